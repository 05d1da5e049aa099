/*
 * Translates a statement once, at construction, keeping the engine's SQL, its verb and target
 * table for mapping errors, and any translation error, which every later run reports without
 * reaching the engine. run executes it with one row of values; runRows hands the engine a list of
 * rows and reports how many went in before a failure.
 */
#include "RowStatement.h"

namespace dao {
namespace {

QString verbOf(sql::StatementKind kind)
{
    switch (kind) {
    case sql::StatementKind::Insert: return QStringLiteral("INSERT");
    case sql::StatementKind::Update: return QStringLiteral("UPDATE");
    case sql::StatementKind::Delete: return QStringLiteral("DELETE");
    // Other kinds get an empty verb for error mapping.
    default: return QString();
    }
}

bool isRefusal(ErrorClass kind)
{
    // The constraint refusals that a quiet single run passes over.
    return kind == ErrorClass::UniqueViolation || kind == ErrorClass::ForeignKeyViolation
           || kind == ErrorClass::NotNullViolation || kind == ErrorClass::CheckViolation;
}

}  // namespace

RowStatement::RowStatement(Database& db, const QString& statement, ExecOption option)
    : m_db(db), m_option(option)
{
    sql::TranslateOptions o;
    o.dialect = db.dialect();
    o.quiet = option == ExecOption::Quiet;
    const sql::Translation tr = sql::translate(statement, o);
    m_translateError = tr.error;
    if (m_translateError.isError() && m_translateError.sql.isEmpty())
        m_translateError.sql = statement;
    m_sql = tr.sql;
    m_verb = verbOf(tr.kind);
    m_table = tr.targetTable;
}

bool RowStatement::run(const QVariantList& values, DbError* error, qint64* rowsAffected)
{
    if (rowsAffected)
        *rowsAffected = 0;
    if (m_translateError.isError()) {
        if (error)
            *error = m_translateError;
        return false;
    }
    DbError raw;
    qint64 n = 0;
    if (m_db.execNative(m_sql, values, &raw, &n)) {
        if (rowsAffected)
            *rowsAffected = n;
        return true;
    }
    // A quiet run counts a refused row as success, leaving rowsAffected at 0.
    if (m_option == ExecOption::Quiet && isRefusal(raw.kind))
        return true;
    raw.sql = m_sql;
    if (error)
        *error = m_db.mapError(raw, m_verb, m_table);
    return false;
}

bool RowStatement::runRows(const std::vector<QVariantList>& rows, DbError* error, qint64* done, bool* refused)
{
    if (done)
        *done = 0;
    if (refused)
        *refused = false;
    if (rows.empty())
        return true;
    if (m_translateError.isError()) {
        if (error)
            *error = m_translateError;
        return false;
    }
    DbError raw;
    qint64 n = 0;
    // Without a count asked, the engine may batch any statement, not only inserts.
    const bool ok = m_db.execNativeRows(m_sql, rows, &raw, done ? &n : nullptr);
    if (done)
        *done = qBound(qint64(0), n, qint64(rows.size()));
    if (ok)
        return true;
    if (refused)
        *refused = isRefusal(raw.kind);
    raw.sql = m_sql;
    if (error)
        *error = m_db.mapError(raw, m_verb, m_table);
    return false;
}

}  // namespace dao
