/*
 * Wraps one SQL statement that is translated once into the database's dialect and then run with
 * one row of bound values or with many rows. A translation error is stored and returned by every
 * later run rather than raised at construction. Under ExecOption::Quiet, a constraint refusal on a
 * single run counts as success with zero rows, while runRows reports refusals through `refused`.
 * Other failures go through the database's mapError with the statement's verb and target table.
 */
#include "RowStatement.h"

namespace voz {
namespace {

QString verbOf(dao::sql::StatementKind kind)
{
    // Only insert, update and delete get a verb; any other statement kind passes an empty verb to
    // mapError.
    switch (kind) {
    case dao::sql::StatementKind::Insert: return QStringLiteral("INSERT");
    case dao::sql::StatementKind::Update: return QStringLiteral("UPDATE");
    case dao::sql::StatementKind::Delete: return QStringLiteral("DELETE");
    default: return QString();
    }
}

bool isRefusal(dao::ErrorClass kind)
{
    // These four constraint classes mean the row itself was refused, not that the statement failed
    // to run.
    return kind == dao::ErrorClass::UniqueViolation || kind == dao::ErrorClass::ForeignKeyViolation
           || kind == dao::ErrorClass::NotNullViolation || kind == dao::ErrorClass::CheckViolation;
}

}  // namespace

RowStatement::RowStatement(dao::Database& db, const QString& statement, dao::ExecOption option)
    : m_db(db), m_option(option)
{
    dao::sql::TranslateOptions o;
    o.dialect = db.dialect();
    o.quiet = option == dao::ExecOption::Quiet;
    const dao::sql::Translation tr = dao::sql::translate(statement, o);
    m_translateError = tr.error;
    // The source text goes into the error when the translation supplied none, so the report still
    // shows what failed.
    if (m_translateError.isError() && m_translateError.sql.isEmpty())
        m_translateError.sql = statement;
    m_sql = tr.sql;
    m_verb = verbOf(tr.kind);
    m_table = tr.targetTable;
}

bool RowStatement::run(const QVariantList& values, dao::DbError* error, qint64* rowsAffected)
{
    // The count is zeroed first, so a failure or a quiet refusal reports no rows.
    if (rowsAffected)
        *rowsAffected = 0;
    if (m_translateError.isError()) {
        if (error)
            *error = m_translateError;
        return false;
    }
    dao::DbError raw;
    qint64 n = 0;
    if (m_db.execNative(m_sql, values, &raw, &n)) {
        if (rowsAffected)
            *rowsAffected = n;
        return true;
    }
    // A quiet refusal returns true with rowsAffected still 0. VoucherLineWriter::insert relies on
    // this to report `written` as false.
    if (m_option == dao::ExecOption::Quiet && isRefusal(raw.kind))
        return true;
    raw.sql = m_sql;
    if (error)
        *error = m_db.mapError(raw, m_verb, m_table);
    return false;
}

bool RowStatement::runRows(const std::vector<QVariantList>& rows, dao::DbError* error, qint64* done, bool* refused)
{
    if (done)
        *done = 0;
    if (refused)
        *refused = false;
    // With nothing to run, the call succeeds with zero done.
    if (rows.empty())
        return true;
    if (m_translateError.isError()) {
        if (error)
            *error = m_translateError;
        return false;
    }
    dao::DbError raw;
    qint64 n = 0;
    // Without a count asked, the engine may batch any statement, not only inserts.
    const bool ok = m_db.execNativeRows(m_sql, rows, &raw, done ? &n : nullptr);
    // The count is clamped to 0..rows.size(), so when done < size, rows[done] is a valid index for
    // the first row not written. For example, 3 rows with an engine count of 5 give 3.
    if (done)
        *done = qBound(qint64(0), n, qint64(rows.size()));
    if (ok)
        return true;
    // Unlike run, a refusal is never swallowed here, even under Quiet; the caller learns of it
    // only through `refused`.
    if (refused)
        *refused = isRefusal(raw.kind);
    raw.sql = m_sql;
    if (error)
        *error = m_db.mapError(raw, m_verb, m_table);
    return false;
}

}  // namespace voz
