#pragma once

#include <QString>
#include <QVariant>

namespace voz {

// A value as every screen cleans it before comparing it or writing it into a
// statement: null or missing (an invalid variant) becomes the empty text,
// blanks around it go, then one trailing control character is dropped.
// Numbers and dates become their text.
void NormalizeValue(QVariant& value);
void NormalizeValue(QString& value);

// The same cleaning, as a new text; the value itself stays as it was.
QString NormalizedValue(const QVariant& value);
QString NormalizedValue(const QString& value);

// Whether the value, once normalised, holds anything but blanks (a text that
// begins with a control character holds nothing). The value is left as it is:
// a caller that goes on with the clean text takes NormalizedValue first.
bool HasValue(const QVariant& value);
bool HasValue(const QString& value);

// A number as the runtime turned it into text (the "General Number" format):
// fifteen significant digits, an exponent written with E.
QString GeneralNumber(double value);

// A field or argument value as text: null as empty, dates in the short date
// form (yyyy/MM/dd, with the time when it has one), numbers plainly.
QString ValueText(const QVariant& value);

}  // namespace voz
