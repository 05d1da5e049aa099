/*
 * Decides how each engine's SQL writes a table or column name: bare or quoted, and in which case.
 * writeIdentifier combines isPlainIdentifier, which accepts only ASCII letters, digits and
 * underscore with no leading digit, and isKeyword, which checks the upper-cased name against a
 * word set for the dialect. Each word set is built once, on first use, from one space-separated
 * list. Quoting doubles the closing quote character inside the name, so a name holding quotes or
 * brackets can still be written.
 */
#include "Identifiers.h"

#include <QSet>
#include <QStringList>

namespace dao::sql {

namespace {

QSet<QString> wordSet(const char* words)
{
    // SkipEmptyParts keeps doubled spaces, and the trailing space where two literal pieces meet,
    // from adding an empty word to the set.
    const QStringList list = QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

const QSet<QString>& sqliteKeywords()
{
    // TRUE and FALSE are not keywords there but are read as values.
    static const QSet<QString> words = wordSet(
        "ABORT ACTION ADD AFTER ALL ALTER ALWAYS ANALYZE AND AS ASC ATTACH AUTOINCREMENT BEFORE BEGIN "
        "BETWEEN BY CASCADE CASE CAST CHECK COLLATE COLUMN COMMIT CONFLICT CONSTRAINT CREATE CROSS "
        "CURRENT CURRENT_DATE CURRENT_TIME CURRENT_TIMESTAMP DATABASE DEFAULT DEFERRABLE DEFERRED "
        "DELETE DESC DETACH DISTINCT DO DROP EACH ELSE END ESCAPE EXCEPT EXCLUDE EXCLUSIVE EXISTS "
        "EXPLAIN FAIL FILTER FIRST FOLLOWING FOR FOREIGN FROM FULL GENERATED GLOB GROUP GROUPS HAVING "
        "IF IGNORE IMMEDIATE IN INDEX INDEXED INITIALLY INNER INSERT INSTEAD INTERSECT INTO IS ISNULL "
        "JOIN KEY LAST LEFT LIKE LIMIT MATCH MATERIALIZED NATURAL NO NOT NOTHING NOTNULL NULL NULLS OF "
        "OFFSET ON OR ORDER OTHERS OUTER OVER PARTITION PLAN PRAGMA PRECEDING PRIMARY QUERY RAISE "
        "RANGE RECURSIVE REFERENCES REGEXP REINDEX RELEASE RENAME REPLACE RESTRICT RETURNING RIGHT "
        "ROLLBACK ROW ROWS SAVEPOINT SELECT SET TABLE TEMP TEMPORARY THEN TIES TO TRANSACTION TRIGGER "
        "UNBOUNDED UNION UNIQUE UPDATE USING VACUUM VALUES VIEW VIRTUAL WHEN WHERE WINDOW WITH WITHOUT "
        "TRUE FALSE ROWID OID _ROWID_");
    return words;
}

const QSet<QString>& postgresKeywords()
{
    // Reserved words, the ones reserved except as function or type names,
    // and those that cannot be function or type names: any of them can
    // misparse as a bare column name.
    static const QSet<QString> words = wordSet(
        "ALL ANALYSE ANALYZE AND ANY ARRAY AS ASC ASYMMETRIC BOTH CASE CAST CHECK COLLATE COLUMN "
        "CONSTRAINT CREATE CURRENT_CATALOG CURRENT_DATE CURRENT_ROLE CURRENT_TIME CURRENT_TIMESTAMP "
        "CURRENT_USER DEFAULT DEFERRABLE DESC DISTINCT DO ELSE END EXCEPT FALSE FETCH FOR FOREIGN FROM "
        "GRANT GROUP HAVING IN INITIALLY INTERSECT INTO LATERAL LEADING LIMIT LOCALTIME LOCALTIMESTAMP "
        "NOT NULL OFFSET ON ONLY OR ORDER PLACING PRIMARY REFERENCES RETURNING SELECT SESSION_USER SOME "
        "SYMMETRIC SYSTEM_USER TABLE THEN TO TRAILING TRUE UNION UNIQUE USER USING VARIADIC WHEN WHERE "
        "WINDOW WITH "
        "AUTHORIZATION BINARY COLLATION CONCURRENTLY CROSS CURRENT_SCHEMA FREEZE FULL ILIKE INNER IS "
        "ISNULL JOIN LEFT LIKE NATURAL NOTNULL OUTER OVERLAPS RIGHT SIMILAR TABLESAMPLE VERBOSE "
        "BETWEEN BIGINT BIT BOOLEAN CHAR CHARACTER COALESCE DEC DECIMAL EXISTS EXTRACT FLOAT GREATEST "
        "GROUPING INOUT INT INTEGER INTERVAL LEAST NATIONAL NCHAR NONE NORMALIZE NULLIF NUMERIC OUT "
        "OVERLAY POSITION PRECISION REAL ROW SETOF SMALLINT SUBSTRING TIME TIMESTAMP TREAT TRIM VALUES "
        "VARCHAR XMLATTRIBUTES XMLCONCAT XMLELEMENT XMLEXISTS XMLFOREST XMLNAMESPACES XMLPARSE XMLPI "
        "XMLROOT XMLSERIALIZE XMLTABLE");
    return words;
}

const QSet<QString>& sqlServerKeywords()
{
    static const QSet<QString> words = wordSet(
        "ADD ALL ALTER AND ANY AS ASC AUTHORIZATION BACKUP BEGIN BETWEEN BREAK BROWSE BULK BY CASCADE "
        "CASE CHECK CHECKPOINT CLOSE CLUSTERED COALESCE COLLATE COLUMN COMMIT COMPUTE CONSTRAINT "
        "CONTAINS CONTAINSTABLE CONTINUE CONVERT CREATE CROSS CURRENT CURRENT_DATE CURRENT_TIME "
        "CURRENT_TIMESTAMP CURRENT_USER CURSOR DATABASE DBCC DEALLOCATE DECLARE DEFAULT DELETE DENY "
        "DESC DISK DISTINCT DISTRIBUTED DOUBLE DROP DUMP ELSE END ERRLVL ESCAPE EXCEPT EXEC EXECUTE "
        "EXISTS EXIT EXTERNAL FETCH FILE FILLFACTOR FOR FOREIGN FREETEXT FREETEXTTABLE FROM FULL "
        "FUNCTION GOTO GRANT GROUP HAVING HOLDLOCK IDENTITY IDENTITY_INSERT IDENTITYCOL IF IN INDEX "
        "INNER INSERT INTERSECT INTO IS JOIN KEY KILL LEFT LIKE LINENO LOAD MERGE NATIONAL NOCHECK "
        "NONCLUSTERED NOT NULL NULLIF OF OFF OFFSETS ON OPEN OPENDATASOURCE OPENQUERY OPENROWSET "
        "OPENXML OPTION OR ORDER OUTER OVER PERCENT PIVOT PLAN PRECISION PRIMARY PRINT PROC PROCEDURE "
        "PUBLIC RAISERROR READ READTEXT RECONFIGURE REFERENCES REPLICATION RESTORE RESTRICT RETURN "
        "REVERT REVOKE RIGHT ROLLBACK ROWCOUNT ROWGUIDCOL RULE SAVE SCHEMA SECURITYAUDIT SELECT "
        "SEMANTICKEYPHRASETABLE SEMANTICSIMILARITYDETAILSTABLE SEMANTICSIMILARITYTABLE SESSION_USER "
        "SET SETUSER SHUTDOWN SOME STATISTICS SYSTEM_USER TABLE TABLESAMPLE TEXTSIZE THEN TO TOP TRAN "
        "TRANSACTION TRIGGER TRUNCATE TRY_CONVERT TSEQUAL UNION UNIQUE UNPIVOT UPDATE UPDATETEXT USE "
        "USER VALUES VARYING VIEW WAITFOR WHEN WHERE WHILE WITH WITHIN WRITETEXT");
    return words;
}

QString doubleQuoted(const QString& name)
{
    QString inner = name;
    // A double quote inside the name is doubled: a"b is written as "a""b".
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

}  // namespace

bool isPlainIdentifier(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        // Any character outside ASCII fails the test, so a name with an accented letter is always
        // quoted.
        const char16_t c = name[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        // A digit passes only after the first character: _1 and a1 are plain, 1a is not.
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

bool isKeyword(Dialect dialect, const QString& name)
{
    // The sets hold upper-case words, so this lookup ignores the case the name was written in.
    const QString upper = name.toUpper();
    switch (dialect) {
    case Dialect::SQLite:
        return sqliteKeywords().contains(upper);
    case Dialect::PostgreSQL:
        return postgresKeywords().contains(upper);
    case Dialect::SqlServer:
        return sqlServerKeywords().contains(upper);
    }
    // Reached only for a Dialect value none of the cases above names.
    return false;
}

QString writeIdentifier(Dialect dialect, const QString& name, bool bracketed)
{
    switch (dialect) {
    case Dialect::SQLite:
        // For example Order becomes "Order", Amount stays Amount, and a bracketed [Amount] becomes
        // "Amount".
        if (bracketed || !isPlainIdentifier(name) || isKeyword(dialect, name))
            return doubleQuoted(name);
        return name;
    case Dialect::PostgreSQL: {
        // The name is folded to lower case before both tests, so they judge the text actually
        // written; the bracketed flag plays no part here. E.g. OrderDate becomes orderdate, Order
        // becomes "order", Unit Price becomes "unit price".
        const QString lower = name.toLower();
        if (!isPlainIdentifier(lower) || isKeyword(dialect, lower))
            return doubleQuoted(lower);
        return lower;
    }
    case Dialect::SqlServer:
        if (!isPlainIdentifier(name) || isKeyword(dialect, name)) {
            QString inner = name;
            // Only a closing bracket needs escaping inside brackets: a]b is written [a]]b].
            inner.replace(QLatin1Char(']'), QLatin1String("]]"));
            return QLatin1Char('[') + inner + QLatin1Char(']');
        }
        return name;
    }
    // Reached only for a Dialect value none of the cases names; the name is then returned
    // unchanged.
    return name;
}

}  // namespace dao::sql
