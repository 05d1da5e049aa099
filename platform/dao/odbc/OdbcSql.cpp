/*
 * Builds and takes apart the text this ODBC layer sends to a database: connect strings, single-row
 * statements, identifiers, table definitions and column defaults, plus a mapping of server error
 * states to error classes. parseConnect splits a connect string into key, value and raw text, and
 * buildConnect, namesPostgresDriver, withPostgresOptions and scrubConnect all work from that list
 * after any ODBC prefix is stripped. splitInsertRow and splitKeyedUpdate recognise one-row
 * statements, and their results feed unnestInsert and unnestUpdate, which turn each parameter mark
 * into an array parameter so that one statement carries many rows. ident, columnType and
 * defaultLiteral assemble DDL through columnDefinition and createTableStatements, while
 * parseDefault reads a stored default back into a value. Dialect chooses between SQL Server syntax
 * and the PostgreSQL form throughout.
 */
#include "OdbcSql.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSet>

#include <optional>

namespace dao::odbc {

// --- connect strings --------------------------------------------------------

QList<ConnectAttr> parseConnect(const QString& connect)
{
    // Walks the string once, one attribute per pass: skip ';' and spaces, read the key up to '='
    // or ';', then the value. Example: "DSN=x; PWD={a;b}}c}" gives DSN with "x" (raw "DSN=x") and
    // PWD with "a;b}c" (raw "PWD={a;b}}c}"). A key with no '=' yields an empty value.
    QList<ConnectAttr> out;
    const qsizetype n = connect.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (connect[i] == u';' || connect[i].isSpace()))
            ++i;
        if (i >= n)
            break;
        const qsizetype start = i;
        while (i < n && connect[i] != u'=' && connect[i] != u';')
            ++i;
        ConnectAttr attr;
        attr.key = connect.mid(start, i - start).trimmed();
        // Only plain spaces are skipped before the value when deciding whether it is braced.
        if (i < n && connect[i] == u'=') {
            ++i;
            qsizetype v = i;
            while (v < n && connect[v] == u' ')
                ++v;
            if (v < n && connect[v] == u'{') {
                // Braced value: ';' is literal inside, "}}" stands for '}'.
                i = v + 1;
                while (i < n) {
                    if (connect[i] == u'}') {
                        if (i + 1 < n && connect[i + 1] == u'}') {
                            attr.value += u'}';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    attr.value += connect[i++];
                }
                // Anything between the closing brace and the next ';' stays out of the value but
                // is kept in raw.
                while (i < n && connect[i] != u';')
                    ++i;
            } else {
                while (i < n && connect[i] != u';')
                    ++i;
                attr.value = connect.mid(v, i - v).trimmed();
            }
        }
        // raw is the attribute's own text without its ';', so callers can rejoin attributes
        // unchanged.
        attr.raw = connect.mid(start, i - start);
        out.append(attr);
    }
    return out;
}

namespace {

// Compares the key against each name, ignoring case.
bool isKey(const QString& key, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool isPasswordKey(const QString& key) { return isKey(key, {"PWD", "PASSWORD"}); }
bool isUserKey(const QString& key) { return isKey(key, {"UID", "USER", "USERNAME", "USER ID"}); }

// Example: "odbc;DSN=x" becomes "DSN=x", and a bare "ODBC" becomes empty, so callers parse only
// the attributes.
QString stripOdbcPrefix(const QString& connect)
{
    QString s = connect.trimmed();
    if (s.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive))
        s = s.mid(5);
    else if (s.compare(QLatin1String("ODBC"), Qt::CaseInsensitive) == 0)
        s.clear();
    return s;
}

}  // namespace

// Returns the value as it is when it has no ';', '{' or '}' and no surrounding whitespace;
// otherwise braces it with each '}' doubled, so "a}b" becomes "{a}}b}", which parseConnect reads
// back as "a}b".
QString connectValue(const QString& value)
{
    const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}')
                       && value == value.trimmed();
    if (plain)
        return value;
    QString v = value;
    v.replace(u'}', QLatin1String("}}"));
    return u'{' + v + u'}';
}

// Adds UID and PWD only when no alias of that key is already present and the given value is
// non-empty. Example: "DSN=x", user "u", password "p;q" gives "DSN=x;UID=u;PWD={p;q};".
QString buildConnect(const QString& connect, const QString& user, const QString& password)
{
    QString s = stripOdbcPrefix(connect);
    bool hasUser = false;
    bool hasPassword = false;
    for (const auto& attr : parseConnect(s)) {
        hasUser = hasUser || isUserKey(attr.key);
        hasPassword = hasPassword || isPasswordKey(attr.key);
    }
    const auto append = [&s](const QString& key, const QString& value) {
        // A separator is added only when needed, so an existing trailing ';' is not doubled.
        if (!s.isEmpty() && !s.endsWith(u';'))
            s += u';';
        s += key + u'=' + connectValue(value) + u';';
    };
    if (!hasUser && !user.isEmpty())
        append(QStringLiteral("UID"), user);
    if (!hasPassword && !password.isEmpty())
        append(QStringLiteral("PWD"), password);
    return s;
}

// True when any DRIVER attribute's value contains "postgres" in any case.
bool namesPostgresDriver(const QString& connect)
{
    for (const auto& attr : parseConnect(stripOdbcPrefix(connect)))
        if (isKey(attr.key, {"DRIVER"}) && attr.value.contains(QLatin1String("postgres"), Qt::CaseInsensitive))
            return true;
    return false;
}

// Rebuilds from raw attributes, drops every Protocol or A1 so the forced Protocol=7.4-0 is the
// only one, and adds CommLog=0 unless CommLog or B3 was given. Example:
// "ODBC;Driver={PostgreSQL};A1=6.4" gives "Driver={PostgreSQL};Protocol=7.4-0;CommLog=0;".
QString withPostgresOptions(const QString& connect)
{
    QStringList parts;
    bool logAsked = false;
    for (const auto& attr : parseConnect(stripOdbcPrefix(connect))) {
        logAsked = logAsked || isKey(attr.key, {"CommLog", "B3"});
        if (!isKey(attr.key, {"Protocol", "A1"}))
            parts << attr.raw;
    }
    parts << QStringLiteral("Protocol=7.4-0");
    // The machine's driver list may switch the driver's own log on, leaving a
    // file in the shared temporary folder per run; only a user who asks keeps it.
    if (!logAsked)
        parts << QStringLiteral("CommLog=0");
    return parts.join(u';') + u';';
}

// Replaces only password values with "***", keeping the key's spelling; other attributes keep
// their raw text. No attributes gives an empty string, otherwise the result ends in ';'.
QString scrubConnect(const QString& connect)
{
    QStringList parts;
    for (const auto& attr : parseConnect(stripOdbcPrefix(connect)))
        parts << (isPasswordKey(attr.key) ? attr.key + QStringLiteral("=***") : attr.raw);
    return parts.isEmpty() ? QString() : parts.join(u';') + u';';
}

// --- statements ---------------------------------------------------------------

bool splitInsertRow(const QString& sql, InsertRow* out)
{
    // Accepts only "INSERT ... VALUES (row)" with a single row, followed by nothing but spaces or
    // one final ';'. rowStart -1 means VALUES not yet seen and -2 means seen and waiting for '('.
    // Example: "INSERT INTO t (a,b) VALUES (?, ?);" gives head "INSERT INTO t (a,b) VALUES ", row
    // "(?, ?)", marks 2.
    const qsizetype n = sql.size();
    // Matches w ignoring case only at word boundaries, where letters, digits and '_' count as part
    // of a name.
    const auto word = [&](qsizetype at, QLatin1String w) {
        const auto isName = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
        return sql.mid(at, w.size()).compare(w, Qt::CaseInsensitive) == 0 && (at == 0 || !isName(sql[at - 1]))
               && (at + w.size() >= n || !isName(sql[at + w.size()]));
    };
    qsizetype i = 0;
    while (i < n && sql[i].isSpace())
        ++i;
    if (!word(i, QLatin1String("INSERT")))
        return false;
    // The row is the parenthesis after the one VALUES outside quotes and parentheses.
    qsizetype rowStart = -1, rowEnd = -1;
    int depth = 0;
    int marks = 0;
    for (; i < n; ++i) {
        const QChar c = sql[i];
        if (c == u'\'' || c == u'"') {
            // A quoted part is skipped whole; an unclosed quote rejects the statement.
            const qsizetype close = sql.indexOf(c, i + 1);
            if (close < 0)
                return false;
            i = close;  // a doubled quote reads as two quoted parts: the same
            continue;
        }
        // Once the row has closed, a second row such as ",(?)" or any other text rejects.
        if (rowEnd >= 0) {
            if (!c.isSpace() && !(c == u';' && i == n - 1))
                return false;
            continue;
        }
        // Only the outermost '(' right after VALUES starts the row; parentheses nested inside it
        // just count depth.
        if (c == u'(') {
            if (depth++ == 0 && rowStart == -2)
                rowStart = i;
        } else if (c == u')') {
            if (--depth < 0)
                return false;
            if (depth == 0 && rowStart >= 0)
                rowEnd = i;
        } else if (c == u'?') {
            // A mark before the row, such as in a subquery or the column list, rejects, so every
            // counted mark lies in the row.
            if (rowStart < 0)
                return false;
            ++marks;
        } else if (depth == 0 && rowStart == -1 && word(i, QLatin1String("VALUES"))) {
            rowStart = -2;
            // Skips the rest of the word; the loop's increment lands just past it.
            i += 5;
        } else if (depth == 0 && rowStart == -2 && !c.isSpace()) {
            return false;
        } else if (depth == 0 && (word(i, QLatin1String("SELECT")) || word(i, QLatin1String("RETURNING")))) {
            return false;
        }
    }
    if (rowEnd < 0)
        return false;
    out->head = sql.left(rowStart);
    out->row = sql.mid(rowStart, rowEnd - rowStart + 1);
    out->marks = marks;
    return true;
}

namespace {

// `text` with each parameter mark outside quotes as the unnested column
// u.p1, u.p2, ...; the number of marks.
int marksAsColumns(const QString& text, QString* out)
{
    // Quoted parts are copied intact; each '?' outside them becomes u.pN, numbered from 1.
    // Example: "?, 'a?', ?" gives "u.p1, 'a?', u.p2" and returns 2.
    int mark = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            const qsizetype close = text.indexOf(c, i + 1);
            *out += text.mid(i, close < 0 ? -1 : close - i + 1);
            if (close < 0)
                break;
            i = close;
        } else if (c == u'?') {
            *out += QStringLiteral("u.p%1").arg(++mark);
        } else {
            *out += c;
        }
    }
    return mark;
}

// Where `word` first stands outside quotes in `text`; -1 when nowhere.
qsizetype wordOutsideQuotes(const QString& text, QLatin1String word)
{
    const auto isName = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'' || c == u'"') {
            // Jumps to the closing quote; with none, the word counts as absent.
            i = text.indexOf(c, i + 1);
            if (i < 0)
                return -1;
        } else if (text.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0 && (i == 0 || !isName(text[i - 1]))
                   && (i + word.size() >= text.size() || !isName(text[i + word.size()]))) {
            return i;
        }
    }
    return -1;
}

// "unnest(?::type[], ...) AS u(p1, ...)": one array parameter per mark.
QString unnestOf(int marks, const QStringList& arrayTypes)
{
    // Each mark takes its array type from arrayTypes by position, "text" when the list is short.
    // Example: marks 2, types {"int4"} gives "unnest(?::int4[], ?::text[]) AS u(p1, p2)".
    QStringList arrays;
    QStringList names;
    for (int m = 1; m <= marks; ++m) {
        arrays << QStringLiteral("?::%1[]").arg(arrayTypes.value(m - 1, QStringLiteral("text")));
        names << QStringLiteral("p%1").arg(m);
    }
    return QStringLiteral("unnest(") + arrays.join(QStringLiteral(", ")) + QStringLiteral(") AS u(")
           + names.join(QStringLiteral(", ")) + u')';
}

}  // namespace

// Expects an InsertRow from splitInsertRow: the row without its parentheses becomes the select
// list and the head is cut before its last VALUES. Example: head "INSERT INTO t (a,b) VALUES ",
// row "(?, ?)" gives "INSERT INTO t (a,b) SELECT u.p1, u.p2 FROM unnest(?::text[], ?::text[]) AS
// u(p1, p2)".
QString unnestInsert(const InsertRow& insert, const QStringList& arrayTypes)
{
    QString select;
    const int marks = marksAsColumns(insert.row.mid(1, insert.row.size() - 2), &select);
    return insert.head.left(insert.head.lastIndexOf(QLatin1String("VALUES"), -1, Qt::CaseInsensitive))
           + QStringLiteral("SELECT ") + select.trimmed() + QStringLiteral(" FROM ") + unnestOf(marks, arrayTypes);
}

namespace {

// The statement as words, marks and quoted parts; false on an unclosed quote.
struct SqlPiece {
    QString text;
    // True for names, numbers and double-quoted parts; splitKeyedUpdate uses it to tell columns
    // from punctuation and string literals.
    bool word = false;
};

// Spaces are dropped and names may contain dots, so "t.col" is one piece; each other character is
// its own piece, so "<=" becomes two. Example: "SET a = ?" gives SET, a, =, ?.
bool piecesOf(const QString& sql, QList<SqlPiece>* out)
{
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'\'' || c == u'"') {
            const qsizetype close = sql.indexOf(c, i + 1);
            if (close < 0)
                return false;
            out->append({sql.mid(i, close - i + 1), c == u'"'});
            i = close + 1;
        } else if (c.isLetterOrNumber() || c == u'_') {
            qsizetype j = i;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'.'))
                ++j;
            out->append({sql.mid(i, j - i), true});
            i = j;
        } else {
            out->append({QString(c), false});
            ++i;
        }
    }
    return true;
}

QString columnName(const QString& word)
{
    // Keeps the last dotted part in lower case without surrounding double quotes: "\"Code\"" and
    // "t.code" both give "code".
    QString name = word.section(u'.', -1).toLower();
    if (name.startsWith(u'"'))
        name = name.mid(1, name.size() - 2);
    return name;
}

}  // namespace

// Accepts "UPDATE name SET ... WHERE col = ? [AND col = ?]..." with exactly one WHERE. Example:
// "UPDATE t SET a = ?, b = ? WHERE id = ? AND k = ?" gives marks 4 and keyMarks {2, 3}, the
// zero-based positions of the key marks.
bool splitKeyedUpdate(const QString& sql, KeyedUpdate* out)
{
    QList<SqlPiece> p;
    if (!piecesOf(sql, &p) || p.size() < 8 || p[0].text.compare(QLatin1String("UPDATE"), Qt::CaseInsensitive) != 0
        || p[2].text.compare(QLatin1String("SET"), Qt::CaseInsensitive) != 0)
        return false;
    // A final ';' piece is dropped so the key check can end exactly at the last mark.
    if (p.back().text == QLatin1String(";"))
        p.removeLast();
    qsizetype where = -1;
    for (qsizetype i = 3; i < p.size(); ++i)
        if (p[i].word && p[i].text.compare(QLatin1String("WHERE"), Qt::CaseInsensitive) == 0) {
            // A second WHERE, such as one in a subquery, rejects.
            if (where >= 0)
                return false;
            where = i;
        }
    if (where < 0)
        return false;
    KeyedUpdate u;
    // The columns set: each first word of the list and after a comma outside parentheses.
    QStringList setColumns;
    int depth = 0;
    bool expectColumn = true;
    for (qsizetype i = 3; i < where; ++i) {
        const QString& t = p[i].text;
        // Marks inside parentheses in SET count too, so key mark positions follow all of them.
        if (t == QLatin1String("?"))
            ++u.marks;
        if (t == QLatin1String("("))
            ++depth;
        else if (t == QLatin1String(")"))
            --depth;
        else if (depth == 0 && t == QLatin1String(","))
            expectColumn = true;
        else if (expectColumn) {
            // A string literal or punctuation where a column name is expected rejects.
            if (!p[i].word || t.startsWith(u'\''))
                return false;
            setColumns << columnName(t);
            expectColumn = false;
        }
    }
    // Then exactly: column = ? [AND column = ?]...
    for (qsizetype i = where + 1;; i += 4) {
        if (i + 2 >= p.size() || !p[i].word || p[i].text.startsWith(u'\'') || p[i + 1].text != QLatin1String("=")
            || p[i + 2].text != QLatin1String("?"))
            return false;
        // A key column that is also assigned in SET rejects.
        if (setColumns.contains(columnName(p[i].text)))
            return false;
        // Records the key mark's position among all marks, then counts it.
        u.keyMarks << u.marks++;
        if (i + 3 == p.size())
            break;
        // Only AND may join key terms; OR or any other text rejects.
        if (p[i + 3].text.compare(QLatin1String("AND"), Qt::CaseInsensitive) != 0)
            return false;
    }
    u.sql = sql;
    *out = u;
    return true;
}

// Works on the text kept by splitKeyedUpdate. Example: "UPDATE t SET a = ? WHERE id = ?" gives
// "UPDATE t SET a = u.p1 FROM unnest(?::text[], ?::text[]) AS u(p1, p2) WHERE id = u.p2".
QString unnestUpdate(const KeyedUpdate& update, const QStringList& arrayTypes)
{
    QString sql = update.sql.trimmed();
    if (sql.endsWith(u';'))
        sql.chop(1);
    // The arrays go in before WHERE.
    QString out;
    const int marks = marksAsColumns(sql, &out);
    // Searched after marks are replaced, so the position is within out; the space before WHERE
    // stays with the left part.
    const qsizetype where = wordOutsideQuotes(out, QLatin1String("WHERE"));
    return out.left(where) + QStringLiteral("FROM ") + unnestOf(marks, arrayTypes) + u' ' + out.mid(where);
}

// --- errors -------------------------------------------------------------------

ErrorClass classify(const QString& sqlState, int nativeError, const QString& message)
{
    // The state is compared in upper case; specific states are checked first and the whole 08 and
    // 28 classes mean Connection. Only the generic states then consult the native error number.
    // Example: "23000" with 2627 gives UniqueViolation; "40001" with an unlisted number gives
    // Locked.
    const QString s = sqlState.toUpper();
    if (s == QLatin1String("23505"))
        return ErrorClass::UniqueViolation;
    if (s == QLatin1String("23503"))
        return ErrorClass::ForeignKeyViolation;
    if (s == QLatin1String("23502"))
        return ErrorClass::NotNullViolation;
    if (s == QLatin1String("23514"))
        return ErrorClass::CheckViolation;
    if (s == QLatin1String("22001"))
        return ErrorClass::ValueTooLong;
    if (s == QLatin1String("42601"))
        return ErrorClass::Syntax;
    if (s == QLatin1String("42P01") || s == QLatin1String("42S02"))
        return ErrorClass::NoSuchTable;
    if (s == QLatin1String("42703") || s == QLatin1String("42S22"))
        return ErrorClass::NoSuchColumn;
    if (s == QLatin1String("40P01") || s == QLatin1String("55P03"))
        return ErrorClass::Locked;
    // A read-only transaction or server, or a user without the right to write.
    if (s == QLatin1String("25006") || s == QLatin1String("42501"))
        return ErrorClass::ReadOnly;
    if (s.startsWith(QLatin1String("08")) || s.startsWith(QLatin1String("28"))
        || s == QLatin1String("57P01") || s == QLatin1String("57P02") || s == QLatin1String("57P03"))
        return ErrorClass::Connection;

    // SQL Server reports constraint failures under a generic state; its own
    // error number says which one.
    const bool generic = s == QLatin1String("23000") || s == QLatin1String("42000")
                         || s == QLatin1String("HY000") || s == QLatin1String("40001")
                         || s == QLatin1String("37000");
    if (generic) {
        // The switch runs only for generic states, so a specific state is never overridden by the
        // native number.
        switch (nativeError) {
        case 2627: case 2601:
            return ErrorClass::UniqueViolation;
        // The message test is case-sensitive: "CHECK" without "FOREIGN KEY" gives CheckViolation,
        // anything else ForeignKeyViolation.
        case 547:
            // 547 covers both foreign keys and check constraints.
            return message.contains(QLatin1String("CHECK"), Qt::CaseSensitive)
                           && !message.contains(QLatin1String("FOREIGN KEY"), Qt::CaseSensitive)
                       ? ErrorClass::CheckViolation
                       : ErrorClass::ForeignKeyViolation;
        case 515:
            return ErrorClass::NotNullViolation;
        case 8152: case 2628:
            return ErrorClass::ValueTooLong;
        case 102: case 156: case 170:
            return ErrorClass::Syntax;
        case 208:
            return ErrorClass::NoSuchTable;
        case 207:
            return ErrorClass::NoSuchColumn;
        case 1205: case 1222:
            return ErrorClass::Locked;
        default:
            break;
        }
    }
    // A generic state whose native number matched nothing: 40001 gives Locked, 37000 Syntax, the
    // rest Other.
    if (s == QLatin1String("40001"))
        return ErrorClass::Locked;
    if (s == QLatin1String("37000"))
        return ErrorClass::Syntax;
    return ErrorClass::Other;
}

DiagRecord primaryRecord(const QList<DiagRecord>& records)
{
    // Picks the first record whose state is outside class 01; when all are in it, the first
    // record; an empty list gives a default DiagRecord.
    for (const auto& r : records)
        if (!r.state.startsWith(QLatin1String("01")))
            return r;
    return records.isEmpty() ? DiagRecord{} : records.first();
}

// --- identifiers --------------------------------------------------------------

bool isReservedWord(const QString& lowerName)
{
    // Reserved words, plus those that cannot name a type or function: quoting
    // them costs nothing, since a quoted lower-case name is the same name.
    static const QSet<QString> words = [] {
        // The set is built once, on first call; lookup is exact, so callers pass the name already
        // in lower case.
        const char* list[] = {
            "all", "analyse", "analyze", "and", "any", "array", "as", "asc", "asymmetric",
            "authorization", "between", "bigint", "binary", "bit", "boolean", "both", "case",
            "cast", "char", "character", "check", "coalesce", "collate", "collation", "column",
            "concurrently", "constraint", "create", "cross", "current_catalog", "current_date",
            "current_role", "current_schema", "current_time", "current_timestamp",
            "current_user", "dec", "decimal", "default", "deferrable", "desc", "distinct", "do",
            "else", "end", "except", "exists", "extract", "false", "fetch", "float", "for",
            "foreign", "freeze", "from", "full", "grant", "greatest", "group", "grouping",
            "having", "ilike", "in", "initially", "inner", "inout", "int", "integer",
            "intersect", "interval", "into", "is", "isnull", "join", "lateral", "leading",
            "least", "left", "like", "limit", "localtime", "localtimestamp", "national",
            "natural", "nchar", "none", "normalize", "not", "notnull", "null", "nullif",
            "numeric", "offset", "on", "only", "or", "order", "out", "outer", "overlaps",
            "overlay", "placing", "position", "precision", "primary", "real", "references",
            "returning", "right", "row", "select", "session_user", "setof", "similar",
            "smallint", "some", "substring", "symmetric", "system_user", "table", "tablesample",
            "then", "time", "timestamp", "to", "trailing", "treat", "trim", "true", "union",
            "unique", "user", "using", "values", "varchar", "variadic", "verbose", "when",
            "where", "window", "with",
        };
        QSet<QString> s;
        for (const char* w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words.contains(lowerName);
}

namespace {

bool isBareIdentifier(const QString& s)
{
    // The first character must be a lower-case ASCII letter, '_' or non-ASCII; later ones may also
    // be digits or '$'. ASCII upper case fails, so "code_2" passes while "2code" and "Code" do
    // not.
    if (s.isEmpty())
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        const bool letter = (c >= u'a' && c <= u'z') || c == u'_' || c.unicode() >= 0x80;
        const bool digit = c >= u'0' && c <= u'9';
        if (!(letter || (i > 0 && (digit || c == u'$'))))
            return false;
        // Upper case outside ASCII would survive unquoted and differ from ours.
        if (c.unicode() >= 0x80 && c.isUpper())
            return false;
    }
    return true;
}

QString identList(const QStringList& names, Dialect dialect)
{
    // Each name goes through ident, joined with ", ".
    QStringList out;
    for (const auto& n : names)
        out << ident(n, dialect);
    return out.join(QLatin1String(", "));
}

QString quotedText(const QString& value, Dialect dialect)
{
    // Single quotes are doubled; SQL Server gets the N prefix, so "it's" gives N'it''s' there and
    // 'it''s' otherwise.
    QString v = value;
    v.replace(u'\'', QLatin1String("''"));
    return (dialect == Dialect::SqlServer ? QStringLiteral("N'") : QStringLiteral("'")) + v + u'\'';
}

}  // namespace

QString storedName(const QString& name, Dialect dialect)
{
    // Case is kept for SQL Server and folded to lower case otherwise, as ident folds names on that
    // side.
    return dialect == Dialect::SqlServer ? name : name.toLower();
}

QString ident(const QString& name, Dialect dialect)
{
    // SQL Server names are always bracketed with ']' doubled. Otherwise the name is folded to
    // lower case and left bare when valid and not reserved, else double-quoted. Example: "Code"
    // gives code, "Order" gives "order", "a b" gives "a b" in quotes.
    if (dialect == Dialect::SqlServer) {
        QString n = name;
        n.replace(u']', QLatin1String("]]"));
        return u'[' + n + u']';
    }
    const QString lower = name.toLower();
    if (isBareIdentifier(lower) && !isReservedWord(lower))
        return lower;
    QString q = lower;
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

QString exactIdent(const QString& name, Dialect dialect)
{
    // Outside SQL Server the name is always quoted without folding, so "Idx" keeps its case.
    if (dialect == Dialect::SqlServer)
        return ident(name, dialect);
    QString q = name;
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

QString physicalIndexName(const QString& table, const QString& index, Dialect dialect)
{
    // The table part follows storedName; the index name is kept as given.
    return storedName(table, dialect) + u'_' + index;
}

QString logicalIndexName(const QString& table, const QString& physical, Dialect dialect)
{
    // Undoes physicalIndexName ignoring case: table "Orders" and "orders_PK" give "PK". A name
    // without the prefix, or equal to it alone, is returned whole.
    const QString prefix = storedName(table, dialect) + u'_';
    if (physical.size() > prefix.size() && physical.startsWith(prefix, Qt::CaseInsensitive))
        return physical.mid(prefix.size());
    return physical;
}

// --- DDL ------------------------------------------------------------------------

QString columnType(const FieldDef& field, Dialect dialect)
{
    // A size of zero or less means 255. SQL Server text over 4000 becomes nvarchar(max), so size 0
    // gives nvarchar(255) there and varchar(255) with collation "C" otherwise.
    const int size = field.size > 0 ? field.size : 255;
    if (dialect == Dialect::SqlServer) {
        switch (field.type) {
        case FieldType::Text:
            return (size > 4000 ? QStringLiteral("nvarchar(max)") : QStringLiteral("nvarchar(%1)").arg(size))
                   + QLatin1String(" COLLATE Latin1_General_BIN2");
        case FieldType::Memo: return QStringLiteral("nvarchar(max) COLLATE Latin1_General_BIN2");
        case FieldType::Double: case FieldType::Single: return QStringLiteral("float");
        case FieldType::Currency: return QStringLiteral("decimal(19,4)");
        case FieldType::Long: return QStringLiteral("int");
        case FieldType::Integer: return QStringLiteral("smallint");
        case FieldType::Byte: return QStringLiteral("tinyint");
        case FieldType::Boolean: return QStringLiteral("bit");
        case FieldType::Date: return QStringLiteral("datetime");
        case FieldType::Binary: return QStringLiteral("varbinary(max)");
        }
        // A type value not listed above gives an empty type.
        return {};
    }
    // Codes compare byte by byte, as they do in the desktop files.
    switch (field.type) {
    case FieldType::Text: return QStringLiteral("varchar(%1) COLLATE \"C\"").arg(size);
    case FieldType::Memo: return QStringLiteral("text COLLATE \"C\"");
    case FieldType::Double: case FieldType::Single: return QStringLiteral("double precision");
    case FieldType::Currency: return QStringLiteral("numeric(19,4)");
    case FieldType::Long: return QStringLiteral("integer");
    // Byte maps to smallint on this side.
    case FieldType::Integer: case FieldType::Byte: return QStringLiteral("smallint");
    case FieldType::Boolean: return QStringLiteral("boolean");
    case FieldType::Date: return QStringLiteral("timestamp");
    case FieldType::Binary: return QStringLiteral("bytea");
    }
    return {};
}

namespace {

std::optional<QDateTime> parseDateText(QString s)
{
    // Strips a #...# wrapping, turns '/' into '-', then tries the formats in order and returns the
    // first valid result.
    s = s.trimmed();
    if (s.size() >= 2 && s.startsWith(u'#') && s.endsWith(u'#'))
        s = s.mid(1, s.size() - 2).trimmed();
    s.replace(u'/', u'-');
    for (const char* fmt : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss",
                            "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime dt = QDateTime::fromString(s, QLatin1String(fmt));
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}

QString numberText(double d, FieldType type)
{
    // Integral types truncate toward zero; other whole values below 1e15 print without a fraction;
    // the rest use the shortest text that reads back the same. Example: 2.5 as Long gives "2", 3.0
    // as Double "3", 0.1 as Double "0.1".
    const bool integral = type == FieldType::Long || type == FieldType::Integer || type == FieldType::Byte;
    if (integral || (d == static_cast<double>(static_cast<qlonglong>(d)) && qAbs(d) < 1e15))
        return QString::number(static_cast<qlonglong>(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

QString defaultLiteral(const FieldDef& field, Dialect dialect)
{
    const QVariant& v = field.defaultValue;
    // No default or a null one gives an empty string, which columnDefinition reads as no DEFAULT
    // clause.
    if (!v.isValid() || v.isNull())
        return {};
    const bool sqlServer = dialect == Dialect::SqlServer;
    const bool isString = v.typeId() == QMetaType::QString;
    QString text = isString ? v.toString().trimmed() : QString();
    // A leading '=' is dropped for non-textual fields, so "=0" is read as "0".
    if (isString && text.startsWith(u'=') && !isTextual(field.type))
        text = text.mid(1).trimmed();

    switch (field.type) {
    case FieldType::Text:
    case FieldType::Memo: {
        // Text defaults use the untrimmed value, not the trimmed text.
        QString s = v.toString();
        // The desktop form writes text defaults as "..." with "" for a quote.
        if (s.size() >= 2 && s.startsWith(u'"') && s.endsWith(u'"'))
            s = s.mid(1, s.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
        return quotedText(s, dialect);
    }
    case FieldType::Boolean: {
        std::optional<bool> b;
        if (!isString) {
            b = v.toBool();
        } else {
            const QString l = text.toLower();
            if (l == u"true" || l == u"yes" || l == u"on" || l == u"-1" || l == u"1")
                b = true;
            else if (l == u"false" || l == u"no" || l == u"off" || l == u"0")
                b = false;
        }
        // A string that is not a known boolean word is passed through as an expression.
        if (!b)
            return text;
        return sqlServer ? (*b ? QStringLiteral("1") : QStringLiteral("0"))
                         : (*b ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    }
    case FieldType::Date: {
        std::optional<QDateTime> dt;
        if (v.typeId() == QMetaType::QDate)
            dt = v.toDate().startOfDay();
        else if (v.typeId() == QMetaType::QDateTime)
            dt = v.toDateTime();
        else if (isString) {
            const QString l = text.toLower();
            // Now() and Date() become the server's current timestamp and current date.
            if (l == u"now()")
                return sqlServer ? QStringLiteral("GETDATE()") : QStringLiteral("LOCALTIMESTAMP");
            if (l == u"date()")
                return sqlServer ? QStringLiteral("CAST(GETDATE() AS date)") : QStringLiteral("CURRENT_DATE");
            dt = parseDateText(text);
            // Text that parses as no known date format is passed through as an expression.
            if (!dt)
                return text;
        }
        // A date value that is not valid gives no default at all.
        if (!dt || !dt->isValid())
            return {};
        return u'\'' + dt->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\'';
    }
    case FieldType::Binary:
        // Binary columns never get a default.
        return {};
    default: {
        bool ok = false;
        // Strings are parsed from the trimmed text, other variants converted directly.
        const double d = isString ? text.toDouble(&ok) : v.toDouble(&ok);
        if (!ok)
            return text;  // an expression: let the server judge it
        return numberText(d, field.type);
    }
    }
}

QString columnDefinition(const FieldDef& field, Dialect dialect)
{
    // Example: a required Long named "Qty" with default 0 gives "qty integer DEFAULT 0 NOT NULL"
    // outside SQL Server.
    QString s = ident(field.name, dialect) + u' ' + columnType(field, dialect);
    const QString def = defaultLiteral(field, dialect);
    if (!def.isEmpty())
        s += QLatin1String(" DEFAULT ") + def;
    if (field.required)
        s += QLatin1String(" NOT NULL");
    return s;
}

QString foreignKeyClause(const RelationDef& relation, Dialect dialect)
{
    // The constraint name keeps its case through exactIdent; an unnamed relation leaves naming to
    // the server.
    QString s;
    if (!relation.name.isEmpty())
        s = QLatin1String("CONSTRAINT ") + exactIdent(relation.name, dialect) + u' ';
    s += QLatin1String("FOREIGN KEY (") + identList(relation.foreignFields, dialect) + QLatin1String(") REFERENCES ")
         + ident(relation.table, dialect) + QLatin1String(" (") + identList(relation.fields, dialect) + u')';
    if (relation.attributes & relattr::UpdateCascade)
        s += QLatin1String(" ON UPDATE CASCADE");
    if (relation.attributes & relattr::DeleteCascade)
        s += QLatin1String(" ON DELETE CASCADE");
    // Lets a transaction rename a code in the children before the parent.
    if (dialect != Dialect::SqlServer)
        s += QLatin1String(" DEFERRABLE INITIALLY IMMEDIATE");
    return s;
}

QString createIndexStatement(const QString& table, const IndexDef& index, Dialect dialect)
{
    // The name keeps its case through exactIdent; a primary index becomes an added constraint,
    // others CREATE INDEX, UNIQUE when flagged.
    const QString name = exactIdent(physicalIndexName(table, index.name, dialect), dialect);
    if (index.primary)
        return QLatin1String("ALTER TABLE ") + ident(table, dialect) + QLatin1String(" ADD CONSTRAINT ") + name
               + QLatin1String(" PRIMARY KEY (") + identList(index.fields, dialect) + u')';
    return QLatin1String(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + name + QLatin1String(" ON ")
           + ident(table, dialect) + QLatin1String(" (") + identList(index.fields, dialect) + u')';
}

QStringList createTableStatements(const TableDef& def, const QList<RelationDef>& asChild, Dialect dialect)
{
    // Primary keys and foreign keys whose child table is this one go inline; the first statement
    // is always CREATE TABLE and separate index statements follow it.
    QStringList parts;
    for (const auto& f : def.fields)
        parts << columnDefinition(f, dialect);
    for (const auto& idx : def.indexes)
        if (idx.primary)
            parts << QLatin1String("CONSTRAINT ") + exactIdent(physicalIndexName(def.name, idx.name, dialect), dialect)
                         + QLatin1String(" PRIMARY KEY (") + identList(idx.fields, dialect) + u')';
    for (const auto& rel : asChild)
        if (rel.foreignTable.compare(def.name, Qt::CaseInsensitive) == 0)
            parts << foreignKeyClause(rel, dialect);

    QStringList out;
    out << QLatin1String("CREATE TABLE ") + ident(def.name, dialect) + QLatin1String(" (") + parts.join(QLatin1String(", "))
               + u')';
    // Indexes a relation made in the desktop file come back with the relation.
    for (const auto& idx : def.indexes)
        if (!idx.primary && !idx.foreign)
            out << createIndexStatement(def.name, idx, dialect);
    return out;
}

QString databaseExistsQuery(Dialect dialect)
{
    // The database name is bound as the one parameter.
    return dialect == Dialect::SqlServer ? QStringLiteral("SELECT 1 FROM sys.databases WHERE name = ?")
                                         : QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?");
}

QString createDatabaseStatement(const QString& name, Dialect dialect)
{
    if (dialect == Dialect::SqlServer)
        return QStringLiteral("CREATE DATABASE ") + exactIdent(name, dialect);
    // Creates from template0 so the UTF8 encoding can be chosen freely.
    return QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(exactIdent(name, dialect));
}

QString addRelationStatement(const RelationDef& relation, Dialect dialect)
{
    // The constraint is added on the child table, the one holding the foreign fields.
    return QLatin1String("ALTER TABLE ") + ident(relation.foreignTable, dialect) + QLatin1String(" ADD ")
           + foreignKeyClause(relation, dialect);
}

// --- defaults read back ---------------------------------------------------------

namespace {

// Drops the parentheses SQL Server wraps around defaults.
QString stripParens(QString s)
{
    // Removes outer parentheses while one pair wraps the whole text: "((0))" gives "0", while
    // "(a)+(b)" stays because its first pair closes before the end.
    s = s.trimmed();
    while (s.size() >= 2 && s.startsWith(u'(') && s.endsWith(u')')) {
        int depth = 0;
        bool wraps = true;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s[i] == u'(')
                ++depth;
            else if (s[i] == u')' && --depth == 0 && i != s.size() - 1) {
                wraps = false;
                break;
            }
        }
        if (!wraps)
            break;
        s = s.mid(1, s.size() - 2).trimmed();
    }
    return s;
}

// 'text'::type or N'text': the text, else nullopt.
std::optional<QString> quotedPart(const QString& s)
{
    // An optional N or E prefix comes before the quote; a doubled quote reads as one, and after
    // the closing quote only nothing or a "::" cast may follow. Example: "'a''b'::text" gives
    // "a'b", while "'a' || 'b'" gives nullopt.
    qsizetype i = 0;
    if (s.startsWith(u'N') || s.startsWith(u'E'))
        i = 1;
    if (i >= s.size() || s[i] != u'\'')
        return std::nullopt;
    QString out;
    for (++i; i < s.size(); ++i) {
        if (s[i] == u'\'') {
            if (i + 1 < s.size() && s[i + 1] == u'\'') {
                out += u'\'';
                ++i;
                continue;
            }
            const QString rest = s.mid(i + 1).trimmed();
            if (rest.isEmpty() || rest.startsWith(QLatin1String("::")))
                return out;
            return std::nullopt;
        }
        out += s[i];
    }
    return std::nullopt;
}

}  // namespace

QVariant parseDefault(const QString& columnDef, FieldType type)
{
    // NULL, empty or a NULL cast gives an invalid QVariant. Unquoted text is cut at its first "::"
    // and unwrapped again, so "(1)::integer" gives bare "1".
    QString s = stripParens(columnDef);
    if (s.isEmpty() || s.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0
        || s.startsWith(QLatin1String("NULL::"), Qt::CaseInsensitive))
        return {};
    const std::optional<QString> quoted = quotedPart(s);
    QString bare = quoted ? *quoted : s;
    if (!quoted) {
        const qsizetype cast = bare.indexOf(QLatin1String("::"));
        if (cast > 0)
            bare = bare.left(cast);
        bare = stripParens(bare);
    }
    const QString lower = bare.toLower();

    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        // Text returns the quoted content, or the whole expression when unquoted.
        return quoted ? QVariant(*quoted) : QVariant(s);
    case FieldType::Boolean:
        if (lower == u"true" || lower == u"1" || lower == u"t")
            return true;
        if (lower == u"false" || lower == u"0" || lower == u"f")
            return false;
        return s;
    case FieldType::Date: {
        if (lower == u"localtimestamp" || lower == u"now()" || lower == u"current_timestamp"
            || lower == u"getdate()")
            return QStringLiteral("Now()");
        if (lower == u"current_date" || lower.startsWith(QLatin1String("cast(getdate() as date")))
            return QStringLiteral("Date()");
        if (const auto dt = parseDateText(bare))
            return *dt;
        return s;
    }
    case FieldType::Binary:
        return s;
    case FieldType::Long: case FieldType::Integer: case FieldType::Byte: {
        bool ok = false;
        // Integers come back as int; a decimal such as "3.7" is truncated to 3 by the double
        // fallback.
        const qlonglong n = bare.toLongLong(&ok);
        if (ok)
            return static_cast<int>(n);
        const double d = bare.toDouble(&ok);
        return ok ? QVariant(static_cast<int>(d)) : QVariant(s);
    }
    default: {
        bool ok = false;
        // Other types come back as double, or as the expression text when the text is not a
        // number.
        const double d = bare.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(s);
    }
    }
}

}  // namespace dao::odbc
