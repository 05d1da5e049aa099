#pragma once

#include "../DbError.h"
#include "../Dialect.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace dao::sql {

enum class StatementKind {
    Select,
    Insert,
    Update,
    Delete,
    SelectInto,   // SELECT ... INTO T [IN 'file'] FROM ...
    Other,        // DDL and anything passed through
};

// A child table that refers to a parent table: child.childColumns -> parent.parentColumns.
struct ChildRef {
    QString childTable;
    QStringList childColumns;
    QStringList parentColumns;
};

struct TranslateOptions {
    Dialect dialect = Dialect::SQLite;
    // Rewrite so that rows the engine would refuse are skipped instead of
    // failing the statement: INSERT skips existing keys, UPDATE (SQLite) skips
    // rows that would break a constraint, DELETE keeps rows other tables refer to.
    bool quiet = false;
    // Tables referring to a given table; used by quiet DELETE. May be empty.
    std::function<QList<ChildRef>(const QString& table)> childrenOf;
};

// An external database named by IN 'file'.
struct ExternalDb {
    QString path;
    QString alias;   // schema name under which SQLite attaches it ("ext1", ...)
};

struct Translation {
    DbError error;                  // number set: the statement was refused
    StatementKind kind = StatementKind::Other;
    QString targetTable;            // Insert/Update/Delete/SelectInto, unqualified as written
    QStringList sourceTables;       // tables of the (outermost) FROM of a Select, as written
    QString sql;                    // the statement in the target dialect

    // SQLite: attach these before running `sql`, detach after.
    QList<ExternalDb> attach;

    // Servers cannot reach a file: the database copies rows across instead.
    // externalSource: INSERT INTO target [(targetColumns)] SELECT ... FROM x IN 'file':
    //   run `externalSelect` (SQLite dialect, IN removed) on the file and insert
    //   its rows into `targetTable` on the server.
    // externalTarget: SELECT ... INTO target IN 'file' FROM ...:
    //   run `sql` (a plain SELECT in the server dialect) on the server and create
    //   `targetTable` in the file from its rows.
    bool externalSource = false;
    bool externalTarget = false;
    QString externalPath;
    QString externalSelect;
    QStringList targetColumns;
};

// Translates one statement of the program's dialect into `options.dialect`.
// Pure: no I/O; safe to call from any thread.
Translation translate(const QString& statement, const TranslateOptions& options);

}  // namespace dao::sql
