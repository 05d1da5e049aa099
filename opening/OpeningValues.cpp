/*
 * Reads loosely typed field values into dates, amounts and text. Null or invalid values become the
 * absent date, zero or empty text, and none of these functions reports an error. DateOrAbsent
 * accepts real dates, date-times and date-shaped text. NumberOrZero uses HoldsNumber for the
 * native numeric types and parses text through platform::readNumber.
 */
#include "OpeningValues.h"

#include "common/Values.h"
#include "core/NumberText.h"

#include <QDateTime>

namespace voz {

QDate AbsentDate()
{
    return QDate(1911, 1, 1);
}

QDate DateOrAbsent(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return AbsentDate();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().isValid() ? value.toDate() : AbsentDate();
    case QMetaType::QDateTime: {
        const QDate d = value.toDateTime().date();
        return d.isValid() ? d : AbsentDate();
    }
    case QMetaType::QString: {
        // A date written as text in the short or the ISO form still is a date.
        const QString text = value.toString().trimmed();
        // The text is trimmed and only its first ten characters are parsed. The next character, if
        // any, must be a blank or 'T', so a date followed by a time still reads. A month or day
        // written with one digit does not match either form.
        for (const QString& form : {QStringLiteral("yyyy/MM/dd"), QStringLiteral("yyyy-MM-dd")}) {
            const QDate d = QDate::fromString(text.left(10), form);
            if (d.isValid() && (text.size() == 10 || text.at(10) == QLatin1Char(' ') || text.at(10) == QLatin1Char('T')))
                return d;
        }
        return AbsentDate();
    }
    default:
        return AbsentDate();
    }
}

bool HoldsNumber(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return false;
    // Only native integer and floating types count, so bool, char and numeric text all give false.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

double NumberOrZero(const QVariant& value)
{
    if (HoldsNumber(value))
        return value.toDouble();
    // Text that platform::readNumber cannot read gives 0, as does any other non-numeric type such
    // as a date or bool.
    if (value.typeId() == QMetaType::QString)
        return platform::readNumber(value.toString()).value_or(0.0);
    return 0.0;
}

QString TrimBlanks(const QString& value)
{
    qsizetype first = 0;
    qsizetype last = value.size();
    // Only the space character is stripped, whereas QString::trimmed also removes tabs and line
    // breaks. An all-blank text gives the empty text.
    while (first < last && value.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && value.at(last - 1) == QLatin1Char(' '))
        --last;
    return value.mid(first, last - first);
}

QString TextOrEmpty(const QVariant& value)
{
    // The result is empty but not null, so isNull() is false even for a null field.
    if (!value.isValid() || value.isNull())
        return QString(QLatin1String(""));
    return ValueText(value);
}

}  // namespace voz
