#include "LikePattern.h"

#include <vector>

namespace dao::sql {

namespace {

struct Range {
    QChar low;
    QChar high;
};

struct Element {
    enum Kind { Literal, AnyRun, AnyOne, Digit, Set } kind = Literal;
    QChar c;                    // Literal
    bool negated = false;       // Set
    std::vector<Range> ranges;  // Set
};

std::vector<Element> parse(const QString& p)
{
    std::vector<Element> out;
    for (int i = 0; i < p.size();) {
        Element e;
        const QChar c = p[i];
        if (c == QLatin1Char('*')) {
            e.kind = Element::AnyRun;
            ++i;
        } else if (c == QLatin1Char('?')) {
            e.kind = Element::AnyOne;
            ++i;
        } else if (c == QLatin1Char('#')) {
            e.kind = Element::Digit;
            ++i;
        } else if (c == QLatin1Char('[')) {
            e.kind = Element::Set;
            int j = i + 1;
            if (j < p.size() && p[j] == QLatin1Char('!')) {
                e.negated = true;
                ++j;
            }
            for (bool first = true; j < p.size() && (p[j] != QLatin1Char(']') || first); first = false) {
                Range r{p[j], p[j]};
                if (j + 2 < p.size() && p[j + 1] == QLatin1Char('-') && p[j + 2] != QLatin1Char(']')) {
                    r.high = p[j + 2];
                    j += 3;
                } else {
                    ++j;
                }
                e.ranges.push_back(r);
            }
            i = j < p.size() ? j + 1 : j;
        } else {
            e.c = c;
            ++i;
        }
        out.push_back(std::move(e));
    }
    return out;
}

QString escaped(QChar c, const QString& special, QChar escape = QLatin1Char('\\'))
{
    return special.contains(c) ? QString(escape) + c : QString(c);
}

}  // namespace

bool likeNeedsRegex(const QString& pattern)
{
    for (const Element& e : parse(pattern)) {
        if (e.kind == Element::Digit || e.kind == Element::Set)
            return true;
    }
    return false;
}

QString likeToIlike(const QString& pattern)
{
    static const QString special = QStringLiteral("%_\\");
    QString out;
    for (const Element& e : parse(pattern)) {
        switch (e.kind) {
        case Element::AnyRun: out += QLatin1Char('%'); break;
        case Element::AnyOne: out += QLatin1Char('_'); break;
        case Element::Literal: out += escaped(e.c, special); break;
        // Not expressible; callers ask likeNeedsRegex first.
        case Element::Digit: out += QLatin1Char('#'); break;
        case Element::Set: out += QLatin1Char('['); break;
        }
    }
    return out;
}

QString likeToRegex(const QString& pattern)
{
    static const QString special = QStringLiteral(".^$*+?()[]{}|\\");
    static const QString inSet = QStringLiteral("\\[]^-");
    QString out = QStringLiteral("^");
    for (const Element& e : parse(pattern)) {
        switch (e.kind) {
        case Element::AnyRun: out += QLatin1String(".*"); break;
        case Element::AnyOne: out += QLatin1Char('.'); break;
        case Element::Digit: out += QLatin1String("[0-9]"); break;
        case Element::Literal: out += escaped(e.c, special); break;
        case Element::Set:
            if (e.ranges.empty()) {
                // Nothing is in an empty set; everything is outside it.
                out += e.negated ? QStringLiteral(".") : QStringLiteral("[^\\s\\S]");
                break;
            }
            out += e.negated ? QStringLiteral("[^") : QStringLiteral("[");
            for (const Range& r : e.ranges) {
                out += escaped(r.low, inSet);
                if (r.high != r.low)
                    out += QLatin1Char('-') + escaped(r.high, inSet);
            }
            out += QLatin1Char(']');
            break;
        }
    }
    return out + QLatin1Char('$');
}

QString likeToSqlServer(const QString& pattern)
{
    QString out;
    for (const Element& e : parse(pattern)) {
        switch (e.kind) {
        case Element::AnyRun: out += QLatin1Char('%'); break;
        case Element::AnyOne: out += QLatin1Char('_'); break;
        case Element::Digit: out += QLatin1String("[0-9]"); break;
        case Element::Literal:
            if (e.c == QLatin1Char('%') || e.c == QLatin1Char('_'))
                out += QLatin1Char('[') + QString(e.c) + QLatin1Char(']');
            else
                out += e.c;
            break;
        case Element::Set:
            if (e.ranges.empty() && e.negated) {
                out += QLatin1Char('_');
                break;
            }
            out += e.negated ? QStringLiteral("[^") : QStringLiteral("[");
            for (const Range& r : e.ranges) {
                out += r.low;
                if (r.high != r.low)
                    out += QLatin1Char('-') + QString(r.high);
            }
            out += QLatin1Char(']');
            break;
        }
    }
    return out;
}

}  // namespace dao::sql
