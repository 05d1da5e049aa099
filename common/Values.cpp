#include "Values.h"

#include "dao/SqlText.h"

#include <QDate>
#include <QDateTime>

namespace voz {

QString GeneralNumber(double value)
{
    QString s = QString::number(value, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0)
        s[e] = QLatin1Char('E');
    return s;
}

QString ValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return GeneralNumber(value.toDouble());
    case QMetaType::QDate:
        return dao::shortDate(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dao::shortDate(dt.date());
        return dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    default:
        return value.toString();
    }
}

QString NormalizedValue(const QString& value)
{
    qsizetype first = 0;
    qsizetype last = value.size();
    while (first < last && value.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && value.at(last - 1) == QLatin1Char(' '))
        --last;
    QString out = value.mid(first, last - first);
    // One control character only; blanks in front of it stay.
    if (!out.isEmpty() && out.back().unicode() < 32)
        out.chop(1);
    return out.isNull() ? QString(QLatin1String("")) : out;
}

QString NormalizedValue(const QVariant& value)
{
    return NormalizedValue(ValueText(value));
}

void NormalizeValue(QString& value)
{
    value = NormalizedValue(value);
}

void NormalizeValue(QVariant& value)
{
    value = NormalizedValue(value);
}

bool HasValue(const QString& value)
{
    // The clean text is greater than as many blanks as it has characters, compared
    // by code, exactly when its first character lies above the blank: and that
    // character is the first one that is not a blank here.
    for (const QChar c : value)
        if (c != QLatin1Char(' '))
            return c.unicode() > 32;
    return false;
}

bool HasValue(const QVariant& value)
{
    return HasValue(ValueText(value));
}

}  // namespace voz
