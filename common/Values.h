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

// Normalises the value in place, then tells whether anything but blanks is left.
bool HasValue(QVariant& value);
bool HasValue(QString& value);

// A field or argument value as text: null as empty, dates in the short date
// form (yyyy/MM/dd, with the time when it has one), numbers plainly.
QString ValueText(const QVariant& value);

}  // namespace voz
