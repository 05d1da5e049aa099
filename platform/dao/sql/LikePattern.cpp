/*
 * Reads the program's LIKE patterns and either matches them against a value or rewrites them for
 * other engines. Two readers share the same syntax. parse yields QChar elements that the ILIKE,
 * regex and SQL Server rewriters walk in order. compile yields code-point cells with literals
 * case-folded, and likeMatches steps these through the value's code points. Set bounds stay as
 * written in both forms, and takes folds them only at match time. No state is shared between
 * calls: each function reads the pattern afresh.
 */
#include "LikePattern.h"

#include <QList>

#include <utility>
#include <vector>

namespace dao::sql {

namespace {

// One member of a bracket set; a lone character is stored with low equal to high.
struct Range {
    QChar low;
    QChar high;
};

// One pattern element; c is used only by Literal, and negated and ranges only by Set.
struct Element {
    enum Kind { Literal, AnyRun, AnyOne, Digit, Set } kind = Literal;
    QChar c;                    // Literal
    bool negated = false;       // Set
    std::vector<Range> ranges;  // Set
};

// Scans left to right, and each wildcard or literal becomes one element. Inside brackets a ']' in
// first place is a member, and "x-]" yields x and '-' as separate members, so "[]a-]" gives the
// members ']', 'a' and '-'.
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
            // first lets the loop take a ']' that directly follows '[' or '[!' as a member instead
            // of the closing bracket.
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
            // Skips the closing ']' when there is one; an unclosed set leaves i at the end of the
            // pattern.
            i = j < p.size() ? j + 1 : j;
        } else {
            e.c = c;
            ++i;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// The matcher works on code points, so that '?' takes one character whatever
// its size in UTF-16.
struct Cell {
    enum Kind { Literal, AnyRun, AnyOne, Digit, Set } kind = Literal;
    char32_t c = 0;             // Literal, folded
    bool negated = false;
    // Set bounds as written, not folded; takes folds them on each test.
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

// Same grammar as parse, but over code points from toUcs4. Consecutive stars collapse into one
// AnyRun, so "a**b" compiles to three cells.
std::vector<Cell> compile(const QString& pattern)
{
    const QList<uint> p = pattern.toUcs4();
    std::vector<Cell> out;
    for (qsizetype i = 0; i < p.size();) {
        Cell e;
        const char32_t c = p[i];
        if (c == U'*') {
            e.kind = Cell::AnyRun;
            ++i;
            // A run of stars is one star.
            if (!out.empty() && out.back().kind == Cell::AnyRun)
                continue;
        } else if (c == U'?') {
            e.kind = Cell::AnyOne;
            ++i;
        } else if (c == U'#') {
            e.kind = Cell::Digit;
            ++i;
        } else if (c == U'[') {
            e.kind = Cell::Set;
            qsizetype j = i + 1;
            if (j < p.size() && p[j] == U'!') {
                e.negated = true;
                ++j;
            }
            for (bool first = true; j < p.size() && (p[j] != U']' || first); first = false) {
                std::pair<char32_t, char32_t> r{char32_t(p[j]), char32_t(p[j])};
                if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
                    r.second = p[j + 2];
                    j += 3;
                } else {
                    ++j;
                }
                e.ranges.push_back(r);
            }
            i = j < p.size() ? j + 1 : j;
        } else {
            // Literals are stored case-folded so that takes can compare them with the folded value
            // character.
            e.c = QChar::toCaseFolded(c);
            ++i;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Whether cell e accepts one value character, given both as written (c) and case-folded. AnyRun is
// never asked here by likeMatches, so it falls through to false.
bool takes(const Cell& e, char32_t c, char32_t folded)
{
    switch (e.kind) {
    case Cell::Literal: return e.c == folded;
    case Cell::AnyOne: return true;
    // Only ASCII '0' to '9' count, not other Unicode digits.
    case Cell::Digit: return c >= U'0' && c <= U'9';
    case Cell::Set: {
        bool hit = false;
        for (const auto& [low, high] : e.ranges) {
            const char32_t fl = QChar::toCaseFolded(low);
            const char32_t fh = QChar::toCaseFolded(high);
            // A character hits a range either as written or after folding it and the bounds, so
            // [a-z] accepts 'Q' because 'q' lies between 'a' and 'z'.
            if ((c >= low && c <= high) || (folded >= fl && folded <= fh))
                hit = true;
        }
        // The inequality flips the result for a negated set.
        return hit != e.negated;
    }
    case Cell::AnyRun: break;
    }
    return false;
}

// Prefixes escape when c is one of the characters in special; otherwise returns c alone.
QString escaped(QChar c, const QString& special, QChar escape = QLatin1Char('\\'))
{
    return special.contains(c) ? QString(escape) + c : QString(c);
}

}  // namespace

bool likeMatches(const QString& pattern, const QString& value)
{
    // Every element but '*' takes exactly one character, so on a mismatch it
    // is enough to let the last '*' take one character more: no element is
    // ever tried twice at the same place after the same star.
    const std::vector<Cell> p = compile(pattern);
    const QList<uint> s = value.toUcs4();
    const size_t m = p.size();
    const qsizetype n = s.size();
    size_t pi = 0;
    qsizetype si = 0;
    // star holds the index of the last '*' seen, with m meaning none; resume is the value index up
    // to which that star currently reaches.
    size_t star = m;            // none yet
    qsizetype resume = 0;
    while (si < n) {
        if (pi < m && p[pi].kind == Cell::AnyRun) {
            star = pi++;
            resume = si;
            continue;
        }
        if (pi < m && takes(p[pi], s[si], QChar::toCaseFolded(char32_t(s[si])))) {
            ++pi;
            ++si;
            continue;
        }
        if (star == m)
            return false;
        // Backtrack by restarting just after the last star and giving it one more character. For
        // "a*c" against "abc", 'b' fails against 'c', so the star takes 'b', and 'c' then matches
        // at index 2.
        pi = star + 1;
        si = ++resume;
    }
    // Trailing stars can match nothing, so "ab*" accepts "ab".
    while (pi < m && p[pi].kind == Cell::AnyRun)
        ++pi;
    return pi == m;
}

bool likeNeedsRegex(const QString& pattern)
{
    // Only '#' and sets force the regex form; '*' and '?' have ILIKE equivalents.
    for (const Element& e : parse(pattern)) {
        if (e.kind == Element::Digit || e.kind == Element::Set)
            return true;
    }
    return false;
}

QString likeToIlike(const QString& pattern)
{
    // ILIKE's wildcards and its default escape must be escaped when literal, so a literal '%'
    // becomes "\%".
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
    // special holds the regex metacharacters escaped outside brackets; inSet holds those that
    // change meaning inside a bracket expression.
    static const QString special = QStringLiteral(".^$*+?()[]{}|\\");
    static const QString inSet = QStringLiteral("\\[]^-");
    // Anchored at both ends because LIKE must match the whole value, whereas ~* finds a match
    // anywhere.
    QString out = QStringLiteral("^");
    for (const Element& e : parse(pattern)) {
        switch (e.kind) {
        case Element::AnyRun: out += QLatin1String(".*"); break;
        case Element::AnyOne: out += QLatin1Char('.'); break;
        case Element::Digit: out += QLatin1String("[0-9]"); break;
        case Element::Literal: out += escaped(e.c, special); break;
        case Element::Set:
            // ranges is empty only when the pattern ends right after '[' or '[!'.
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
            // Brackets make SQL Server read '%' or '_' literally, so "50%" becomes "50[%]".
            if (e.c == QLatin1Char('%') || e.c == QLatin1Char('_'))
                out += QLatin1Char('[') + QString(e.c) + QLatin1Char(']');
            else
                out += e.c;
            break;
        case Element::Set:
            // A negated empty set matches any one character, which '_' expresses.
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
