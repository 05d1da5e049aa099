/*
 * Checks one statement against the translator for every dialect, in both loud and quiet mode, and
 * reports the first fault as text. A TranslatorCheck owns one in-memory SQLite database, loaded
 * with the Jet functions and a few tables, and reuses it for every call to check. For each
 * successful SQLite translation, check hands each SQL text to unparsable, which only prepares it
 * and never runs it. spliceWords and mutate are separate from the class: they derive a new
 * statement from a given one using a caller-owned random generator.
 */
#pragma once

// One input against the translator: every dialect, loud and quiet. It must
// come back as a translation or a translator error (never a crash or a hang),
// and a translation for the embedded engine must compile there: a statement
// the engine cannot even parse from a translation that reported success is a
// translator fault. Shared by the fuzz target and the seeded pass in the tests.

#include "dao/sql/JetTranslator.h"
#include "dao/sqlite/JetFunctions.h"

#include <QStringList>

#include <sqlite3.h>

#include <optional>
#include <random>

namespace fuzzcheck {

class TranslatorCheck {
public:
    TranslatorCheck()
    {
        // The results of open and of each CREATE are not checked. The Jet functions are registered
        // so that translated calls to them do not fail as "no such function".
        sqlite3_open(":memory:", &db_);
        dao::sqlite::registerJetFunctions(db_);
        for (const char* s : {
                 "CREATE TABLE GLF010 (AcCode TEXT PRIMARY KEY, AcName TEXT, AcType TEXT, AcDC TEXT, AcSort TEXT, "
                 "AcAMT REAL, AcSub TEXT)",
                 "CREATE TABLE GLF06B (AcCode TEXT PRIMARY KEY, AcName TEXT, Notes TEXT)",
                 "CREATE TABLE GLF020 (VoucherNo TEXT PRIMARY KEY, VouDate TEXT, Belong TEXT)",
                 "CREATE TABLE GLF030 (VoucherNo TEXT, VouSEQ TEXT, AcCode TEXT, Debit REAL, Credit REAL)",
                 "CREATE TABLE t (a TEXT, b TEXT, c REAL, d TEXT, e TEXT, n INTEGER)",
             })
            sqlite3_exec(db_, s, nullptr, nullptr, nullptr);
    }
    // Copying is deleted because the object owns db_, and two copies would close the same handle
    // twice.
    ~TranslatorCheck() { sqlite3_close(db_); }
    TranslatorCheck(const TranslatorCheck&) = delete;
    TranslatorCheck& operator=(const TranslatorCheck&) = delete;

    // Empty when every translation is sound; else what went wrong.
    QString check(const QString& statement)
    {
        using dao::sql::ChildRef;
        // This covers six combinations, three dialects times two modes, and stops at the first
        // fault.
        for (const dao::Dialect dialect : {dao::Dialect::SQLite, dao::Dialect::PostgreSQL, dao::Dialect::SqlServer}) {
            for (const bool quiet : {false, true}) {
                dao::sql::TranslateOptions o;
                o.dialect = dialect;
                o.quiet = quiet;
                // In this callback only GLF010 has a child: GLF030, joined on AcCode. Every other
                // table has none.
                o.childrenOf = [](const QString& table) {
                    if (table.compare(QLatin1String("GLF010"), Qt::CaseInsensitive) == 0)
                        return QList<ChildRef>{ChildRef{QStringLiteral("GLF030"), {QStringLiteral("AcCode")},
                                                        {QStringLiteral("AcCode")}}};
                    return QList<ChildRef>{};
                };
                // The table name is ignored here: AcAMT is Double, VouDate is Date, and every
                // other column counts as Text.
                o.columnType = [](const QString&, const QString& column) -> std::optional<dao::FieldType> {
                    if (column.compare(QLatin1String("AcAMT"), Qt::CaseInsensitive) == 0)
                        return dao::FieldType::Double;
                    if (column.compare(QLatin1String("VouDate"), Qt::CaseInsensitive) == 0)
                        return dao::FieldType::Date;
                    return dao::FieldType::Text;
                };
                const dao::sql::Translation t = dao::sql::translate(statement, o);
                // A rejection is acceptable only if it carries both a nonzero number and some
                // text. In that case the next combination is tried.
                if (t.error.isError()) {
                    if (t.error.number == 0 || t.error.text.isEmpty())
                        return QStringLiteral("an error without number or text");
                    continue;
                }
                // Only translations for the embedded engine are compiled. Statements of kind Other
                // and those with an external source or target are skipped.
                if (dialect != dao::Dialect::SQLite || t.kind == dao::sql::StatementKind::Other
                    || t.externalSource || t.externalTarget)
                    continue;
                // The restricted SQL is completed by appending "1)" before it is prepared. Parts
                // the translation left empty stay empty and pass unchecked.
                for (const QString& sql : {t.sql, t.rowIdSelect,
                                           t.restrictedSql.isEmpty() ? QString() : t.restrictedSql + QLatin1String("1)"),
                                           t.rowSource}) {
                    const QString fault = unparsable(sql);
                    if (!fault.isEmpty())
                        return QStringLiteral("%1 for %2").arg(fault, sql);
                }
            }
        }
        // An empty string means all six combinations passed.
        return {};
    }

private:
    // The engine's complaint when it cannot parse `sql` at all; names it does
    // not know and the like are the statement's own business.
    QString unparsable(const QString& sql)
    {
        // An absent part, such as a missing row-id select, counts as sound.
        if (sql.isEmpty())
            return {};
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        // The statement is only prepared, never stepped, so the tables are never changed.
        // Finalizing a null statement is a no-op in SQLite.
        const int rc = sqlite3_prepare_v2(db_, text.constData(), int(text.size()), &st, nullptr);
        sqlite3_finalize(st);
        if (rc == SQLITE_OK)
            return {};
        const QString message = QString::fromUtf8(sqlite3_errmsg(db_));
        // Only these messages count as faults. Errors such as a missing table or column are left
        // to the statement.
        static const char* const faults[] = {"syntax error", "unrecognized token", "incomplete input",
                                             "wrong number of arguments", "no such function"};
        for (const char* f : faults)
            if (message.contains(QLatin1String(f)))
                return message;
        return {};
    }

    sqlite3* db_ = nullptr;
};

// Pieces the mutations splice in: the dialect's own words and troublemakers.
inline const QStringList& spliceWords()
{
    static const QStringList words = {
        QStringLiteral(" AND "), QStringLiteral(" OR "), QStringLiteral(" NOT "), QStringLiteral("("),
        QStringLiteral(")"), QStringLiteral("'"), QStringLiteral("\""), QStringLiteral("["), QStringLiteral("]"),
        QStringLiteral("#"), QStringLiteral("#2024/01/05#"), QStringLiteral(" & "), QStringLiteral(" + "),
        QStringLiteral(" Mod "), QStringLiteral(" Like '*a?[!b-d]#*'"), QStringLiteral(" IN 'x.mdb'"),
        QStringLiteral(" SELECT "), QStringLiteral(" FROM "), QStringLiteral(" WHERE "), QStringLiteral(" UNION "),
        QStringLiteral("Nz("), QStringLiteral("IIf("), QStringLiteral("InStr("), QStringLiteral("Mid("),
        QStringLiteral("Val("), QStringLiteral("CStr("), QStringLiteral(","), QStringLiteral("*"), QStringLiteral("?"),
        QStringLiteral("--"), QStringLiteral("/*"), QStringLiteral(";"), QStringLiteral("\\"), QStringLiteral("現金"),
        QStringLiteral("ÿ"), QStringLiteral("😀"), QStringLiteral("\n"), QStringLiteral("NULL"), QStringLiteral("1e308"),
        QStringLiteral(" INNER JOIN GLF030 ON GLF010.AcCode = GLF030.AcCode "), QStringLiteral(" TOP 5 "),
        QStringLiteral(" DISTINCTROW "), QStringLiteral(" ORDER BY 1 "), QStringLiteral(" GROUP BY AcCode "),
    };
    return words;
}

// One mutation of a statement: cut, duplicate, splice or swap a piece.
inline QString mutate(const QString& input, std::mt19937& rng)
{
    QString s = input;
    // Between one and four edits are applied, each on the string left by the previous one.
    const int steps = 1 + int(rng() % 4);
    for (int k = 0; k < steps; ++k) {
        const int n = int(s.size());
        // The position falls in 0..n and the length in 0..min(12, n). For example, with n = 5 both
        // range over 0..5; an empty string gives 0 and 0.
        const int at = n ? int(rng() % uint(n + 1)) : 0;
        const int len = n ? int(rng() % uint(qMin(12, n) + 1)) : 0;
        switch (rng() % 5) {
        // QString::remove clamps a range that runs past the end, so a cut near the end just
        // shortens the string.
        case 0: s.remove(at, len); break;
        // This copies a piece starting at an independently drawn position into at. mid clamps the
        // piece at the end of the string.
        case 1: s.insert(at, s.mid(int(rng() % uint(n + 1)), len)); break;
        case 2: s.insert(at, spliceWords().at(int(rng() % uint(spliceWords().size())))); break;
        // This overwrites one character with an ASCII code from 0 to 127, control characters and
        // NUL included. It does nothing when at is the end.
        case 3: if (at < n) s[at] = QChar(char16_t(rng() % 128)); break;
        // This inserts a single code unit from 0x20 up to 0x301F.
        default: s.insert(at, QChar(char16_t(0x20 + rng() % 0x3000))); break;
        }
    }
    return s;
}

}  // namespace fuzzcheck
