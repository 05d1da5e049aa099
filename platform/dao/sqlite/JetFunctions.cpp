/*
 * Implements the desktop dialect's text, number, date and LIKE functions as SQLite user functions,
 * so that translated queries run on a SQLite connection. Each fn callback reads its sqlite3_value
 * arguments and sets one result on the context. Where the dialect works on text, the callback
 * first turns the arguments into text through displayText. Most callbacks return Null when their
 * first argument is Null, and characters are counted as Unicode code points through toUcs4. Dates
 * are parsed from a short list of text forms and written back as ISO text. registerJetFunctions
 * binds every callback from one table and also replaces SQLite's own like, so that the LIKE
 * operator follows the dialect's wildcards.
 */
#include "JetFunctions.h"

#include "../sql/LikePattern.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <sqlite3.h>

#include <cmath>

namespace dao::sqlite {
namespace {

// Reads the argument as UTF-8 using its byte length, so text holding a zero byte is kept whole.
// The length is read after the text, the order in which SQLite's byte count matches the converted
// text; a Null argument gives a null pointer and so an empty QString.
QString argText(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

bool isNull(sqlite3_value* v) { return sqlite3_value_type(v) == SQLITE_NULL; }

// SQLITE_TRANSIENT makes SQLite take its own copy, because u is freed when this function returns.
void resultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray u = s.toUtf8();
    sqlite3_result_text(ctx, u.constData(), u.size(), SQLITE_TRANSIENT);
}

// Numbers become text the way the desktop engine shows them: no trailing
// ".0", up to 15 significant digits.
QString displayText(sqlite3_value* v)
{
    // For example, the integer 12 gives "12", the double 2.0 gives "2", and 0.1 + 0.2 gives "0.3"
    // at 15 digits; a blob yields empty text, the same as Null.
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return QString::number(sqlite3_value_double(v), 'g', 15);
    case SQLITE_BLOB:
        return QString();
    default:
        return argText(v);
    }
}

// Functions of the dialect return Null for a Null text argument.
#define NULL_IN_NULL_OUT(i)                 \
    if (isNull(argv[i])) {                  \
        sqlite3_result_null(ctx);           \
        return;                             \
    }

// Text functions count characters, as the server does, not UTF-16 units:
// an emoji is one character.
QList<uint> chars(sqlite3_value* v)
{
    // A text made of one letter and one emoji has two code points, where QString::size would count
    // three UTF-16 units.
    return displayText(v).toUcs4();
}

// Clamps from to 0..size and n to what is left after from, so out-of-range arguments give a
// shorter or empty text instead of reading past the list; with 5 characters, from 3 and n 10 give
// the last 2.
QString fromChars(const QList<uint>& c, qsizetype from, qsizetype n)
{
    from = qBound<qsizetype>(0, from, c.size());
    n = qBound<qsizetype>(0, n, c.size() - from);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(c.constData() + from), n);
}

void fnLeft(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    // Fast path for stored text: when the first n bytes are all ASCII, they are returned as they
    // are, without decoding. n is capped at the byte count, so Left("abc", 10) copies 3 bytes; for
    // "aé" and n 2 the second byte is not ASCII, k stops at 1 and the general path below runs.
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        // Codes and numbers are ASCII: their first characters are their first bytes.
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
        const int size = sqlite3_value_bytes(argv[0]);
        const int n = qMin(size, qMax(0, sqlite3_value_int(argv[1])));
        int k = 0;
        while (k < n && static_cast<unsigned char>(p[k]) < 0x80)
            ++k;
        if (k == n) {
            sqlite3_result_text(ctx, p, n, SQLITE_TRANSIENT);
            return;
        }
    }
    // The general path also serves numbers and non-ASCII text: a negative count becomes 0, and
    // fromChars caps the count at the length.
    const QList<uint> c = chars(argv[0]);
    resultText(ctx, fromChars(c, 0, qMax(0, sqlite3_value_int(argv[1]))));
}

void fnRight(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    const QList<uint> c = chars(argv[0]);
    // n is capped at the length so that the start c.size() - n is never negative; Right("Hello",
    // 2) starts at 3 and gives "lo".
    const qsizetype n = qMin<qsizetype>(c.size(), qMax(0, sqlite3_value_int(argv[1])));
    resultText(ctx, fromChars(c, c.size() - n, n));
}

void fnMid(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    const QList<uint> c = chars(argv[0]);
    // Positions are 1-based, and a start below 1 counts as 1. Without a third argument, or with a
    // Null one, the length is the whole text and fromChars cuts it to what remains: Mid("Hello",
    // 2, 3) gives "ell" and Mid("Hello", 2) gives "ello".
    const int start = qMax(1, sqlite3_value_int(argv[1]));
    const qsizetype len = argc > 2 && !isNull(argv[2]) ? qMax(0, sqlite3_value_int(argv[2])) : c.size();
    resultText(ctx, fromChars(c, start - 1, len));
}

void fnLen(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    // The length of a number is the length of its display text, so 12.5 gives 4.
    sqlite3_result_int(ctx, int(chars(argv[0]).size()));
}

void fnSpace(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    // A negative count gives empty text.
    resultText(ctx, QString(qMax(0, sqlite3_value_int(argv[0])), QLatin1Char(' ')));
}

// The dialect's trims remove blanks only, not tabs or line ends.
QString trimBlanks(const QString& s, bool left, bool right)
{
    // Only ' ' is removed, so "  a\t " trimmed on both sides gives "a\t", because the tab stops
    // the right-hand scan.
    int b = 0;
    int e = int(s.size());
    if (left)
        while (b < e && s.at(b) == QLatin1Char(' '))
            ++b;
    if (right)
        while (e > b && s.at(e - 1) == QLatin1Char(' '))
            --e;
    return s.mid(b, e - b);
}

void fnTrim(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    resultText(ctx, trimBlanks(displayText(argv[0]), true, true));
}

void fnLTrim(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    resultText(ctx, trimBlanks(displayText(argv[0]), true, false));
}

void fnRTrim(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    resultText(ctx, trimBlanks(displayText(argv[0]), false, true));
}

void fnUCase(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    resultText(ctx, displayText(argv[0]).toUpper());
}

void fnLCase(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    resultText(ctx, displayText(argv[0]).toLower());
}

void fnInStr(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    int start = 1;
    int i = 0;
    // With three arguments the first one is the start position, and a Null start gives Null; the
    // text and the search string then move to argv[1] and argv[2].
    if (argc == 3) {
        NULL_IN_NULL_OUT(0);
        start = qMax(1, sqlite3_value_int(argv[0]));
        i = 1;
    }
    if (isNull(argv[i]) || isNull(argv[i + 1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = displayText(argv[i]);
    const QString f = displayText(argv[i + 1]);
    // The start and the place found are in characters.
    const QList<uint> c = s.toUcs4();
    // A start past the end gives 0 rather than an error, while a start exactly one past the end
    // still searches an empty tail.
    if (start - 1 > c.size()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const QString tail = fromChars(c, start - 1, c.size());
    // The search ignores case. The offset found is in UTF-16 units, so the part before it is
    // counted again in code points and start is added back: InStr(2, "abcabc", "c") searches
    // "bcabc", finds the match at 1 and returns 1 + 2 = 3.
    const qsizetype at = tail.indexOf(f, 0, Qt::CaseInsensitive);
    sqlite3_result_int(ctx, at < 0 ? 0 : int(tail.left(at).toUcs4().size()) + start);
}

void fnNz(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // A non-Null first argument is returned unchanged, keeping its own type. A Null one gives the
    // second argument, or empty text when Nz has only one argument.
    if (!isNull(argv[0]))
        sqlite3_result_value(ctx, argv[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, argv[1]);
    else
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

// Leading number of a text, blanks ignored; 0 when there is none.
double valOf(const QString& text)
{
    QString s;
    for (QChar c : text)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
            s += c;
    int i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    bool dot = false;
    int end = i;
    auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    while (end < s.size() && (digit(s[end]) || (!dot && s[end] == QLatin1Char('.')))) {
        dot = dot || s[end] == QLatin1Char('.');
        ++end;
    }
    return s.left(end).toDouble();
}

void fnVal(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    sqlite3_result_double(ctx, valOf(displayText(argv[0])));
}

void fnCStr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    resultText(ctx, displayText(argv[0]));
}

double numberOf(sqlite3_value* v)
{
    // Text is read by Val's rules, so "12abc" is 12 and "abc" is 0; integers and floats are both
    // taken as doubles.
    if (sqlite3_value_type(v) == SQLITE_TEXT)
        return valOf(argText(v));
    return sqlite3_value_double(v);
}

void fnCDbl(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    sqlite3_result_double(ctx, numberOf(argv[0]));
}

// Whole-number conversions round halves to even, as the dialect does.
void fnCLng(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    // Under the default rounding mode, std::nearbyint gives 2 for 2.5, 4 for 3.5 and -2 for -2.5.
    // jet_cint is registered on this same function.
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(std::nearbyint(numberOf(argv[0]))));
}

QDateTime parseDate(const QString& text)
{
    // Formats are tried in order on the trimmed text and the first that parses wins. The ISO forms
    // come first, then the slash forms with one-digit month and day, and last the month-first
    // form; text that matches none gives an invalid QDateTime.
    static const char* const formats[] = {
        "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "yyyy/M/d H:mm:ss", "yyyy/M/d", "yyyy-M-d", "M/d/yyyy",
    };
    const QString t = text.trimmed();
    for (const char* f : formats) {
        QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
        if (dt.isValid())
            return dt;
    }
    return {};
}

QString isoText(const QDateTime& dt)
{
    // A time of exactly midnight is dropped, so a pure date is written as "yyyy-MM-dd". The
    // backend's bind writes dates the same way, so equal dates compare equal as text.
    return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                    : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void fnCDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    const QDateTime dt = parseDate(displayText(argv[0]));
    // Text that is not a date makes the statement fail with the dialect's Type mismatch error.
    if (!dt.isValid()) {
        sqlite3_result_error(ctx, "Type mismatch", -1);
        return;
    }
    resultText(ctx, isoText(dt));
}

// A stored date in the program's short form; the time only when it has one.
void fnDateText(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    const QDateTime dt = parseDate(displayText(argv[0]));
    // Unlike jet_cdate, a value that is not a date is shown as it is instead of raising an error.
    if (!dt.isValid()) {
        resultText(ctx, displayText(argv[0]));
        return;
    }
    resultText(ctx, dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("yyyy/MM/dd")
                                                         : QStringLiteral("yyyy/MM/dd HH:mm:ss")));
}

// Mod of the dialect: both sides rounded half to even first; the sign is the dividend's.
void fnMod(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Mod(7.5, 2) rounds to 8 mod 2 = 0, and Mod(-7, 3) gives -1 because C++ % keeps the
    // dividend's sign.
    const double a = std::nearbyint(numberOf(argv[0]));
    const double b = std::nearbyint(numberOf(argv[1]));
    // The divisor is checked after rounding, so 0.4 counts as zero.
    if (b == 0) {
        sqlite3_result_error(ctx, "Division by zero", -1);
        return;
    }
    // The bound keeps both magnitudes inside the 64-bit integer range, which ends near ±9.22e18,
    // before the casts below.
    if (!std::isfinite(a) || std::fabs(a) > 9.2e18 || std::fabs(b) > 9.2e18) {
        sqlite3_result_error(ctx, "Overflow", -1);
        return;
    }
    const auto x = static_cast<sqlite3_int64>(a);
    const auto y = static_cast<sqlite3_int64>(b);
    // Any whole number mod -1 is 0, so that case is answered without dividing.
    sqlite3_result_int64(ctx, y == -1 ? 0 : x % y);
}

void fnChr(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    // The argument is a code point, not a byte, so values above 255 give a single Unicode
    // character.
    const char32_t c = char32_t(sqlite3_value_int(argv[0]));
    resultText(ctx, QString::fromUcs4(&c, 1));
}

void fnAsc(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    const QString s = displayText(argv[0]);
    // Empty text has no first character, so it raises the dialect's error.
    if (s.isEmpty()) {
        sqlite3_result_error(ctx, "Invalid procedure call", -1);
        return;
    }
    // The result is the first code point, so an emoji gives its full value rather than half of a
    // surrogate pair.
    sqlite3_result_int(ctx, int(s.toUcs4().constFirst()));
}

void fnDate(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void fnNow(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// Part picks the field at compile time: 0 is the year, 1 the month and 2 the day, matching
// jet_year, jet_month and jet_day in the registration table.
template <int Part>
void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    NULL_IN_NULL_OUT(0);
    const QDateTime dt = parseDate(displayText(argv[0]));
    if (!dt.isValid()) {
        sqlite3_result_error(ctx, "Type mismatch", -1);
        return;
    }
    const QDate d = dt.date();
    sqlite3_result_int(ctx, Part == 0 ? d.year() : Part == 1 ? d.month() : d.day());
}

// '&' of the dialect: Null counts as empty text.
void fnConcat(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // displayText turns Null and blobs into empty text, so any number of arguments, zero included,
    // gives text and never Null.
    QString s;
    for (int i = 0; i < argc; ++i)
        s += displayText(argv[i]);
    resultText(ctx, s);
}

void fnLike(sqlite3_context* ctx, int argc, sqlite3_value** argv)
{
    // SQLite calls like(pattern, value[, escape]).
    if (isNull(argv[0]) || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Both sides go through displayText, so a number is matched by its display text: 12.5 against
    // the pattern "12*" matches.
    sqlite3_result_int(ctx, jetLike(displayText(argv[0]), displayText(argv[1])) ? 1 : 0);
}

// One row of the registration table. args is the argument count SQLite matches on, with -1 meaning
// any number. deterministic lets SQLite reuse a result for equal arguments and allows the function
// in index expressions.
struct Fn {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
    bool deterministic;
};

}  // namespace

bool jetLike(const QString& pattern, const QString& value)
{
    // Both the SQL function and callers outside SQLite reach the same matcher, so they apply the
    // same rules.
    return sql::likeMatches(pattern, value);
}

bool registerJetFunctions(sqlite3* db)
{
    // A name listed twice with different counts, such as jet_mid, jet_instr, jet_nz or like, is a
    // single callback that checks argc. Registering like for 2 and 3 arguments replaces SQLite's
    // built-in LIKE on this connection, ESCAPE form included. jet_date and jet_now are not marked
    // deterministic because they read the clock.
    static const Fn fns[] = {
        {"jet_left", 2, fnLeft, true},     {"jet_right", 2, fnRight, true}, {"jet_mid", 2, fnMid, true},
        {"jet_mid", 3, fnMid, true},       {"jet_len", 1, fnLen, true},     {"jet_space", 1, fnSpace, true},
        {"jet_trim", 1, fnTrim, true},     {"jet_ltrim", 1, fnLTrim, true}, {"jet_rtrim", 1, fnRTrim, true},
        {"jet_ucase", 1, fnUCase, true},   {"jet_lcase", 1, fnLCase, true}, {"jet_instr", 2, fnInStr, true},
        {"jet_instr", 3, fnInStr, true},   {"jet_nz", 1, fnNz, true},       {"jet_nz", 2, fnNz, true},
        {"jet_val", 1, fnVal, true},       {"jet_cstr", 1, fnCStr, true},   {"jet_cdbl", 1, fnCDbl, true},
        {"jet_clng", 1, fnCLng, true},     {"jet_cint", 1, fnCLng, true},   {"jet_cdate", 1, fnCDate, true},
        {"jet_chr", 1, fnChr, true},       {"jet_asc", 1, fnAsc, true},     {"jet_date", 0, fnDate, false},
        {"jet_now", 0, fnNow, false},      {"jet_year", 1, fnDatePart<0>, true},
        {"jet_month", 1, fnDatePart<1>, true}, {"jet_day", 1, fnDatePart<2>, true},
        {"jet_concat", -1, fnConcat, true}, {"jet_datetext", 1, fnDateText, true}, {"jet_mod", 2, fnMod, true}, {"like", 2, fnLike, true},     {"like", 3, fnLike, true},
    };
    // Registration stops at the first failure and returns false; functions registered before it
    // stay in place.
    for (const Fn& f : fns) {
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr)
            != SQLITE_OK)
            return false;
    }
    return true;
}

}  // namespace dao::sqlite
