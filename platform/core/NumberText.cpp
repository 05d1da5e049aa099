#include "NumberText.h"

#include <cmath>

namespace platform {
namespace {

// The full-width forms an input method types in its full-width mode.
QChar halfWidth(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0xFF10 && u <= 0xFF19)
        return QChar(char16_t(u'0' + (u - 0xFF10)));
    switch (u) {
    case 0xFF0B: return QLatin1Char('+');
    case 0xFF0C: return QLatin1Char(',');
    case 0xFF0D: return QLatin1Char('-');
    case 0xFF0E: return QLatin1Char('.');
    default: return c;
    }
}

bool digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// [+-][blank]digits[.digits] or [+-][blank].digits, then [eEdD][+-]digits; the
// exponent letter comes back as 'e' so the conversion below understands it.
bool plainForm(QString& t)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        ++i;
        while (i < n && t[i].isSpace())
            ++i;
    }
    const qsizetype signEnd = i;
    qsizetype digits = 0;
    while (i < n && digit(t[i]))
        ++i, ++digits;
    if (i < n && t[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && digit(t[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && QStringLiteral("eEdD").contains(t[i])) {
        t[i] = QLatin1Char('e');
        ++i;
        if (i < n && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
            ++i;
        if (i == n || !digit(t[i]))
            return false;
        while (i < n && digit(t[i]))
            ++i;
    }
    if (i != n)
        return false;
    if (signEnd > 1)
        t.remove(1, signEnd - 1);
    return true;
}

}  // namespace

QString numberText(const QString& text)
{
    QString t;
    t.reserve(text.size());
    for (const QChar c : text) {
        const QChar h = halfWidth(c);
        if (h != QLatin1Char(','))
            t += h;
    }
    t = t.trimmed();
    return plainForm(t) ? t : QString();
}

std::optional<double> readNumber(const QString& text)
{
    const QString t = numberText(text);
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    // A value the double cannot hold (overflow, or a vanishing one) is no number either.
    if (!ok || !std::isfinite(value) || std::fabs(value) >= NumberLimit)
        return std::nullopt;
    return value;
}

}  // namespace platform
