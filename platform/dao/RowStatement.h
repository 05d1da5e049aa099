#pragma once

#include "Database.h"

#include <QString>
#include <QVariantList>

#include <vector>

namespace dao {

// A statement of the program's dialect with '?' where its values go,
// translated once for the database's engine and then run once per row with
// that row's values. Writing thousands of rows this way costs little more
// than the engine's own work, and no value ever becomes part of the SQL text.
class RowStatement {
public:
    // Rows worth gathering for one runRows call.
    static constexpr size_t BatchRows = RowsPerExchange;

    RowStatement(Database& db, const QString& statement, ExecOption option = ExecOption::Quiet);

    // Runs the statement with the values in the order of its '?' marks. A
    // quiet statement skips a row the engine refuses (an existing key) without
    // an error, as a quiet execute does; `rowsAffected` then tells.
    bool run(const QVariantList& values, DbError* error, qint64* rowsAffected = nullptr);

    // Runs it once per row, rows batched where the engine can take many in
    // one exchange, stopping at the first row that fails. Every row must land
    // here, quiet or not: a refused row is an error too, `refused` says so,
    // and `done` is the count of rows before it (each row writing one), so
    // the caller can name the row or go on from it with `run`. Without
    // `done` a server may batch updates too.
    bool runRows(const std::vector<QVariantList>& rows, DbError* error, qint64* done = nullptr,
                 bool* refused = nullptr);

private:
    Database& m_db;
    ExecOption m_option;
    QString m_sql;          // in the engine's dialect
    QString m_verb;
    QString m_table;
    DbError m_translateError;
};

}  // namespace dao
