/*
 * Reads the structure of the connection's schema (tables, columns, indexes and foreign keys) and
 * turns the driver's result rows into TableInfo, FieldDef, IndexDef and RelationDef. Most reads
 * run an ODBC catalog function through OdbcStatements::catalog; PostgreSQL foreign keys come from
 * one query through statement() instead. Every public method first resolves the schema through
 * schema(), which stores the server's answer on the OdbcConnection so the query runs at most until
 * it succeeds. Result columns are read by position as the ODBC catalog result sets lay them out,
 * and rows too short for the positions read are skipped. Multi-column keys are collected in maps
 * keyed by ordinal, so fields come out in key order whatever order the rows arrive in.
 */
#include "OdbcCatalog.h"

#include "OdbcErrors.h"
#include "OdbcValues.h"

#include <QHash>

#include <algorithm>
#include <map>
#include <utility>

namespace dao::odbc {

// Asked of the server when a catalog call first needs it, not on every connect.
QString OdbcCatalog::schema()
{
    // A schema already on the connection wins, so the server is asked only while it is empty.
    if (!m_connection.schema().isEmpty())
        return m_connection.schema();
    const bool sqlServer = m_connection.dialect() == Dialect::SqlServer;
    ResultTable r;
    DbError ignored;
    // A failed query is dropped into `ignored`, and a failure or an empty answer leaves the
    // connection's schema empty, so the next call asks the server again.
    if (m_statements.statement(sqlServer ? QStringLiteral("SELECT SCHEMA_NAME()") : QStringLiteral("SELECT current_schema()"),
                               {}, &r, nullptr, &ignored)
        && !r.rows.empty() && !r.rows[0].isEmpty())
        m_connection.setSchema(r.rows[0][0].toString());
    // The dialect's default is returned but not stored, so it never hides a later successful
    // answer from the server.
    if (m_connection.schema().isEmpty())
        return sqlServer ? QStringLiteral("dbo") : QStringLiteral("public");
    return m_connection.schema();
}

bool OdbcCatalog::rawIndexes(const QString& table, QList<RawIndex>* out, DbError* error)
{
    const QString name = storedName(table, m_connection.dialect());
    // SQLPrimaryKeys and SQLStatistics take ordinary arguments, not search patterns, so the schema
    // and name are passed without the escaping pattern() adds.
    const QString schema = this->schema();
    ResultTable pk;
    if (!m_statements.catalog(
            [&](SQLHSTMT h) {
                return SQLPrimaryKeysW(h, nullptr, 0, wide(schema), SQL_NTS, wide(name), SQL_NTS);
            },
            &pk, error, QStringLiteral("SQLPrimaryKeys(%1)").arg(name)))
        return false;
    // PK_NAME is result column 5; every row of one key carries the same name, so the last non-null
    // one is kept. It stays empty when the table has no primary key or the driver reports no name,
    // and then no index is marked primary.
    QString pkName;
    for (const auto& row : pk.rows)
        if (row.size() > 5 && !row[5].isNull())
            pkName = row[5].toString();

    ResultTable stats;
    if (!m_statements.catalog(
            [&](SQLHSTMT h) {
                return SQLStatisticsW(h, nullptr, 0, wide(schema), SQL_NTS, wide(name), SQL_NTS, SQL_INDEX_ALL,
                                      SQL_QUICK);
            },
            &stats, error, QStringLiteral("SQLStatistics(%1)").arg(name)))
        return false;

    QList<RawIndex> result;
    QHash<QString, std::map<int, QString>> columns;
    for (const auto& row : stats.rows) {
        // Result positions: 3 is NON_UNIQUE, 5 INDEX_NAME, 6 TYPE, 7 ORDINAL_POSITION and 8
        // COLUMN_NAME. The SQL_TABLE_STAT row describes the table rather than an index, and rows
        // without an index or column name carry nothing to group.
        if (row.size() < 9 || row[6].toInt() == SQL_TABLE_STAT || row[5].isNull() || row[8].isNull())
            continue;
        const QString physical = row[5].toString();
        // A linear search by physical name keeps indexes in the order they first appear in the
        // driver's rows.
        auto it = std::find_if(result.begin(), result.end(),
                               [&](const RawIndex& r) { return r.physical == physical; });
        if (it == result.end()) {
            RawIndex raw;
            raw.physical = physical;
            raw.def.name = logicalIndexName(table, physical, m_connection.dialect());
            raw.def.primary = !pkName.isEmpty() && physical == pkName;
            // NON_UNIQUE of 0 means unique, and a primary key counts as unique whatever the row
            // says.
            raw.def.unique = raw.def.primary || row[3].toInt() == 0;
            result.append(raw);
        }
        // Keyed by ordinal, so rows (2, "b") then (1, "a") give fields a, b; a repeated ordinal
        // overwrites the earlier column.
        columns[physical][row[7].toInt()] = row[8].toString();
    }
    // `*out` is assigned only here, so on any failure above it keeps what the caller had.
    for (auto& raw : result)
        for (const auto& [pos, column] : columns[raw.physical])
            raw.def.fields << column;
    *out = result;
    return true;
}

QList<TableInfo> OdbcCatalog::tables(DbError* error)
{
    ResultTable t;
    // SQLTables reads its schema and table arguments as patterns, hence the escaping; "%" matches
    // every table, and the type "TABLE" leaves out views.
    const QString schema = m_connection.pattern(this->schema());
    const QString all = QStringLiteral("%");
    const QString type = QStringLiteral("TABLE");
    if (!m_statements.catalog(
            [&](SQLHSTMT h) {
                return SQLTablesW(h, nullptr, 0, wide(schema), SQL_NTS, wide(all), SQL_NTS, wide(type), SQL_NTS);
            },
            &t, error, QStringLiteral("SQLTables")))
        return {};
    QList<TableInfo> out;
    for (const auto& row : t.rows)
        if (row.size() > 2 && !row[2].isNull())
            out.append(TableInfo{row[2].toString(), tableattr::Ordinary});
    return out;
}

QList<FieldDef> OdbcCatalog::fields(const QString& table, DbError* error)
{
    const QString name = storedName(table, m_connection.dialect());
    const QString schema = m_connection.pattern(this->schema());
    // Escaped so that a name such as "a_b" cannot also match "axb".
    const QString tablePattern = m_connection.pattern(name);
    const QString all = QStringLiteral("%");
    ResultTable t;
    if (!m_statements.catalog(
            [&](SQLHSTMT h) {
                return SQLColumnsW(h, nullptr, 0, wide(schema), SQL_NTS, wide(tablePattern), SQL_NTS, wide(all),
                                   SQL_NTS);
            },
            &t, error, QStringLiteral("SQLColumns(%1)").arg(name)))
        return {};
    std::map<int, FieldDef> ordered;
    // Columns whose ORDINAL_POSITION is null get 1048576, 1048577 and so on, placing them after
    // all numbered columns in arrival order.
    int fallback = 1 << 20;
    for (const auto& row : t.rows) {
        // Position 16 is ORDINAL_POSITION, the highest one read, so a row needs 17 columns.
        if (row.size() < 17 || row[3].isNull())
            continue;
        // Positions 4, 5, 6 and 8 are DATA_TYPE, TYPE_NAME, COLUMN_SIZE and DECIMAL_DIGITS.
        const ColumnKind kind = kindOf(SQLSMALLINT(row[4].toInt()), row[5].toString(), SQLULEN(row[6].toLongLong()),
                                       SQLSMALLINT(row[8].toInt()));
        FieldDef f;
        f.name = row[3].toString();
        f.type = kind.type;
        f.size = kind.type == FieldType::Text ? kind.size : 0;
        // Only an explicit SQL_NO_NULLS in NULLABLE (position 10) makes a field required; unknown
        // nullability does not.
        f.required = !row[10].isNull() && row[10].toInt() == SQL_NO_NULLS;
        if (!row[12].isNull())
            f.defaultValue = parseDefault(row[12].toString(), f.type);
        const int pos = row[16].isNull() ? fallback++ : row[16].toInt();
        ordered[pos] = f;
    }
    // SQLColumns succeeds with no rows for a name that matches nothing, so an empty result is
    // taken as a missing table.
    if (ordered.empty()) {
        failText(error, ErrorClass::NoSuchTable, QStringLiteral("No table named %1").arg(table));
        return {};
    }
    QList<FieldDef> out;
    for (const auto& [pos, f] : ordered)
        out.append(f);
    return out;
}

// On PostgreSQL one query reads what the driver's catalog call reads one
// table at a time, in one exchange instead of one per table.
QList<RelationDef> OdbcCatalog::postgresRelations(DbError* error)
{
    ResultTable keys;
    // unnest pairs conkey with confkey element by element, and WITH ORDINALITY numbers the pairs,
    // so each row is one column pair of a key. fc is the referencing table and pc the referenced
    // one; relkind 'r' and 'p' keep ordinary and partitioned tables. The ORDER BY keeps each
    // constraint's rows together and in key order.
    if (!m_statements.statement(
            QStringLiteral("SELECT con.conname, pc.relname, fc.relname, con.confupdtype, con.confdeltype, pa.attname, "
                           "fa.attname FROM pg_catalog.pg_constraint con "
                           "JOIN pg_catalog.pg_class fc ON fc.oid = con.conrelid "
                           "JOIN pg_catalog.pg_namespace fn ON fn.oid = fc.relnamespace "
                           "JOIN pg_catalog.pg_class pc ON pc.oid = con.confrelid "
                           "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS k(fk, pk, n) "
                           "JOIN pg_catalog.pg_attribute fa ON fa.attrelid = con.conrelid AND fa.attnum = k.fk "
                           "JOIN pg_catalog.pg_attribute pa ON pa.attrelid = con.confrelid AND pa.attnum = k.pk "
                           "WHERE con.contype = 'f' AND fn.nspname = ? AND fc.relkind IN ('r', 'p') "
                           "ORDER BY fc.relname, con.conname, k.n"),
            {schema()}, &keys, nullptr, error))
        return {};
    QList<RelationDef> out;
    for (const auto& row : keys.rows) {
        if (row.size() < 7)
            continue;
        const QString name = row[0].toString();
        const QString child = row[2].toString();
        // Constraint names are unique only within a table, so a new relation starts when either
        // the name or the referencing table changes.
        if (out.isEmpty() || out.back().name != name || out.back().foreignTable != child) {
            RelationDef rel;
            rel.name = name;
            // As with SQLForeignKeys below, `table` is the referenced side and `foreignTable` the
            // table holding the key.
            rel.table = row[1].toString();
            rel.foreignTable = child;
            // 'c' in confupdtype and confdeltype marks a cascading action.
            if (row[3].toString() == QLatin1String("c"))
                rel.attributes |= relattr::UpdateCascade;
            if (row[4].toString() == QLatin1String("c"))
                rel.attributes |= relattr::DeleteCascade;
            out.append(rel);
        }
        out.back().fields << row[5].toString();
        out.back().foreignFields << row[6].toString();
    }
    return out;
}

QList<RelationDef> OdbcCatalog::relations(DbError* error)
{
    // Only PostgreSQL reads every key in one query; other servers take one catalog call per table.
    if (m_connection.dialect() == Dialect::PostgreSQL)
        return postgresRelations(error);
    // A local error is needed because tables() returns an empty list both on failure and for an
    // empty schema, and `error` may be null.
    DbError e;
    const QList<TableInfo> all = tables(&e);
    if (e.isError()) {
        if (error)
            *error = e;
        return {};
    }
    const QString schema = this->schema();
    QList<RelationDef> out;
    for (const auto& t : all) {
        ResultTable keys;
        if (!m_statements.catalog(
                [&](SQLHSTMT h) {
                    // Only the foreign-key table is named, so the call returns every key that
                    // table holds, whichever table it references.
                    return SQLForeignKeysW(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, wide(schema),
                                           SQL_NTS, wide(t.name), SQL_NTS);
                },
                &keys, error, QStringLiteral("SQLForeignKeys(%1)").arg(t.name)))
            return {};
        QList<RelationDef> own;
        QHash<QString, std::map<int, std::pair<QString, QString>>> pairs;
        for (const auto& row : keys.rows) {
            if (row.size() < 12)
                continue;
            // FK_NAME is position 11; grouping by it is per table, since `own` starts empty for
            // each one.
            const QString name = row[11].toString();
            auto it = std::find_if(own.begin(), own.end(), [&](const RelationDef& r) { return r.name == name; });
            if (it == own.end()) {
                RelationDef rel;
                rel.name = name;
                rel.table = row[2].toString();
                rel.foreignTable = row[6].toString();
                // A null UPDATE_RULE or DELETE_RULE counts as no cascade.
                if (!row[9].isNull() && row[9].toInt() == SQL_CASCADE)
                    rel.attributes |= relattr::UpdateCascade;
                if (!row[10].isNull() && row[10].toInt() == SQL_CASCADE)
                    rel.attributes |= relattr::DeleteCascade;
                own.append(rel);
            }
            // KEY_SEQ (position 8) orders the pairs of PKCOLUMN_NAME and FKCOLUMN_NAME, so both
            // field lists stay aligned in key order.
            pairs[name][row[8].toInt()] = {row[3].toString(), row[7].toString()};
        }
        for (auto& rel : own) {
            for (const auto& [seq, cols] : pairs[rel.name]) {
                rel.fields << cols.first;
                rel.foreignFields << cols.second;
            }
            out.append(rel);
        }
    }
    return out;
}

}  // namespace dao::odbc
