#pragma once

#include "../DbError.h"
#include "../Dialect.h"
#include "../FieldType.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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
    // A statement whose refused rows are skipped instead of failing it: DELETE
    // keeps the rows other tables refer to by itself; UPDATE, DELETE and
    // INSERT ... SELECT also get the pieces below to redo the work a few rows
    // at a time when the engine refuses the statement as a whole.
    bool quiet = false;
    // Tables referring to a given table; used by quiet DELETE. May be empty.
    std::function<QList<ChildRef>(const QString& table)> childrenOf;
    // The type of a table's column, where the dialect's meaning depends on it
    // ('+' of two texts, Nz of a number, a date turned into text). May be empty.
    std::function<std::optional<FieldType>(const QString& table, const QString& column)> columnType;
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
    // A Select of one part whose rows come in the order of one column,
    // ascending, and nothing else: that column as written and the statement
    // without its ORDER BY, so that the rows can be read a range of that
    // column at a time. Empty otherwise.
    QString orderColumn;
    QString unorderedSql;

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

    // Quiet UPDATE and DELETE: `rowIdSelect` gives the engine's id of every
    // target row (no guards), and `restrictedSql` + "id, id, ..." + ")" is the
    // statement limited to those rows. Empty where the engine has no row ids.
    QString rowIdSelect;
    QString restrictedSql;
    bool guarded = false;           // the DELETE keeps referred rows itself
    // Quiet INSERT ... SELECT: the rows to insert, and the statement's head
    // ("INSERT INTO t (a, b)") that a VALUES list completes.
    QString rowSource;
    QString insertHead;
};

// Translates one statement of the program's dialect into `options.dialect`.
// Pure: no I/O; safe to call from any thread.
Translation translate(const QString& statement, const TranslateOptions& options);

}  // namespace dao::sql
