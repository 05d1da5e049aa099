#pragma once

#include "../DbError.h"
#include "../Dialect.h"
#include "../Schema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Text work of the ODBC backend that needs no connection: connect strings,
// error classes, identifiers and the DDL of both servers. Kept apart so it
// can be checked without a server.
namespace dao::odbc {

// Relation attribute bits the program stores with a relation.
namespace relattr {
constexpr int Unique = 0x1;
constexpr int DontEnforce = 0x2;
constexpr int UpdateCascade = 0x100;
constexpr int DeleteCascade = 0x1000;
}  // namespace relattr

// --- connect strings --------------------------------------------------------

struct ConnectAttr {
    QString key;    // as written
    QString value;  // braces removed, "}}" undone
    QString raw;    // the "key=value" text as written
};

QList<ConnectAttr> parseConnect(const QString& connect);
// Drops a leading "ODBC;" and appends UID/PWD unless the string names them.
QString buildConnect(const QString& connect, const QString& user, const QString& password);
// The connect string with every password value replaced, for messages.
QString scrubConnect(const QString& connect);
// A value as an attribute value, in braces when it would break the string.
QString connectValue(const QString& value);
// Whether the string names a PostgreSQL driver (not a DSN).
bool namesPostgresDriver(const QString& connect);
// The string with the PostgreSQL driver told to leave failed statements to
// us (its own recovery undoes the whole transaction after a syntax error) and
// to write no log of its own unless the string asks for one.
QString withPostgresOptions(const QString& connect);

// --- statements ---------------------------------------------------------------

// An INSERT of one row of values, "INSERT INTO t (...) VALUES (...)" with
// nothing after the row: the text before the row, the row, and the number
// of parameter marks in it. Many rows go in one statement as the head
// followed by the row repeated.
struct InsertRow {
    QString head;
    QString row;
    int marks = 0;
};
bool splitInsertRow(const QString& sql, InsertRow* out);
// The INSERT taking every row at once on PostgreSQL: one array parameter per
// mark, of the server's type in `arrayTypes` ("text", "double precision"),
// unnested into the row's expressions in their place.
QString unnestInsert(const InsertRow& insert, const QStringList& arrayTypes);

// An UPDATE whose rows are picked by "column = ?" terms joined by AND:
// "UPDATE t SET a = ?, b = b + ? WHERE k1 = ? AND k2 = ?". Each mark in
// text order, and which of them pick the row (`keyMarks`, from 0). False
// for any other UPDATE, or one that sets a column it picks rows by.
struct KeyedUpdate {
    QString sql;
    int marks = 0;
    QList<int> keyMarks;
};
bool splitKeyedUpdate(const QString& sql, KeyedUpdate* out);
// The UPDATE taking every row at once on PostgreSQL, as unnestInsert does;
// right only when no two rows pick the same keys.
QString unnestUpdate(const KeyedUpdate& update, const QStringList& arrayTypes);

// --- errors -------------------------------------------------------------------

struct DiagRecord {
    QString state;   // SQLSTATE
    int native = 0;
    QString message;
};

ErrorClass classify(const QString& sqlState, int nativeError, const QString& message);
// The record that explains the failure: the first one that is not a warning.
DiagRecord primaryRecord(const QList<DiagRecord>& records);

// --- identifiers --------------------------------------------------------------

// A table, column or constraint name as the server stores it, quoted when the
// bare name would be read as something else.
QString ident(const QString& name, Dialect dialect);
// The name the server folds `name` to (lower case on PostgreSQL).
QString storedName(const QString& name, Dialect dialect);
bool isReservedWord(const QString& lowerName);

// A name used exactly as given: index and constraint names keep their case so
// that they read back as the program wrote them.
QString exactIdent(const QString& name, Dialect dialect);

// Index and key constraint names share one namespace per database on both
// servers, while the program repeats names such as "PrimaryKey" on every table.
QString physicalIndexName(const QString& table, const QString& index, Dialect dialect);
QString logicalIndexName(const QString& table, const QString& physical, Dialect dialect);

// --- DDL ------------------------------------------------------------------------

QString columnType(const FieldDef& field, Dialect dialect);
QString defaultLiteral(const FieldDef& field, Dialect dialect);  // empty: none
QString columnDefinition(const FieldDef& field, Dialect dialect);
QString foreignKeyClause(const RelationDef& relation, Dialect dialect);
QStringList createTableStatements(const TableDef& def, const QList<RelationDef>& asChild, Dialect dialect);
QString createIndexStatement(const QString& table, const IndexDef& index, Dialect dialect);
QString addRelationStatement(const RelationDef& relation, Dialect dialect);

// Databases on the server: a query with the name as its one parameter, which
// returns a row when the database exists, and the statement that creates one
// under exactly that name (the data sources name it so).
QString databaseExistsQuery(Dialect dialect);
QString createDatabaseStatement(const QString& name, Dialect dialect);

// A column default as the catalog reports it, back as a value of the field's type.
QVariant parseDefault(const QString& columnDef, FieldType type);

}  // namespace dao::odbc
