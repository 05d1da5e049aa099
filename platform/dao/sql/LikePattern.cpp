#include "LikePattern.h"

namespace dao::sql {

namespace {

// The closing bracket of a set that opens at `open`, or -1 when the set is
// never closed (the bracket is then an ordinary character).
int setEnd(const QString& p, int open)
{
    return p.indexOf(QLatin1Char(']'), open + 1);
}

}  // namespace

bool likeNeedsRegex(const QString& pattern)
{
    for (int i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('#'))
            return true;
        if (pattern[i] == QLatin1Char('[') && setEnd(pattern, i) > 0)
            return true;
    }
    return false;
}

QString likeToIlike(const QString& pattern)
{
    QString out;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('*'))
            out += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            out += QLatin1Char('_');
        else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + QString(c);
        else
            out += c;
    }
    return out;
}

QString likeToRegex(const QString& pattern)
{
    static const QString special = QStringLiteral(".^$*+?()[]{}|\\");
    QString out = QStringLiteral("^");
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('*')) {
            out += QLatin1String(".*");
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('.');
        } else if (c == QLatin1Char('#')) {
            out += QLatin1String("[0-9]");
        } else if (c == QLatin1Char('[') && setEnd(pattern, i) > 0) {
            const int end = setEnd(pattern, i);
            QString set = pattern.mid(i + 1, end - i - 1);
            const bool negated = set.startsWith(QLatin1Char('!'));
            if (negated)
                set.remove(0, 1);
            i = end;
            // [] stands for nothing at all and [!] for any one character.
            if (set.isEmpty()) {
                out += negated ? QStringLiteral(".") : QString();
                continue;
            }
            QString body = negated ? QStringLiteral("^") : QString();
            // Inside a set only the range dash keeps a meaning.
            for (const QChar s : set) {
                if (s == QLatin1Char('\\') || s == QLatin1Char('[') || s == QLatin1Char(']') || s == QLatin1Char('^'))
                    body += QLatin1Char('\\');
                body += s;
            }
            out += QLatin1Char('[') + body + QLatin1Char(']');
        } else {
            if (special.contains(c))
                out += QLatin1Char('\\');
            out += c;
        }
    }
    out += QLatin1Char('$');
    return out;
}

QString likeToSqlServer(const QString& pattern)
{
    QString out;
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('*')) {
            out += QLatin1Char('%');
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('_');
        } else if (c == QLatin1Char('#')) {
            out += QLatin1String("[0-9]");
        } else if (c == QLatin1Char('%') || c == QLatin1Char('_')) {
            out += QLatin1Char('[') + QString(c) + QLatin1Char(']');
        } else if (c == QLatin1Char('[')) {
            const int end = setEnd(pattern, i);
            if (end < 0) {
                out += QLatin1String("[[]");
                continue;
            }
            QString set = pattern.mid(i + 1, end - i - 1);
            i = end;
            if (set.isEmpty())
                continue;
            if (set == QLatin1String("!")) {
                out += QLatin1Char('_');
                continue;
            }
            if (set.startsWith(QLatin1Char('!')))
                set.replace(0, 1, QLatin1Char('^'));
            out += QLatin1Char('[') + set + QLatin1Char(']');
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace dao::sql
