#include "Values.h"

#include "dao/SqlText.h"

#include <QDate>
#include <QDateTime>

namespace voz {
namespace {

QString numberText(double v)
{
    // Fifteen significant digits, as the runtime turned a double into text.
    QString s = QString::number(v, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0)
        s[e] = QLatin1Char('E');
    return s;
}

}  // namespace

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
        return numberText(value.toDouble());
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

void NormalizeValue(QString& value)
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
    value = out.isNull() ? QString(QLatin1String("")) : out;
}

void NormalizeValue(QVariant& value)
{
    QString text = ValueText(value);
    NormalizeValue(text);
    value = text;
}

bool HasValue(QString& value)
{
    NormalizeValue(value);
    // Greater than as many blanks as it has characters, compared by code.
    return value > QString(value.size(), QLatin1Char(' '));
}

bool HasValue(QVariant& value)
{
    NormalizeValue(value);
    QString text = value.toString();
    return text > QString(text.size(), QLatin1Char(' '));
}

}  // namespace voz
