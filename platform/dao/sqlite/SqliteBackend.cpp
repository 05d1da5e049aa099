#include "SqliteBackend.h"

#include "JetFunctions.h"
#include "SqliteFile.h"
#include "SqliteLinks.h"
#include "SqliteStructure.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <sqlite3.h>

namespace dao {
namespace {

// Doubles any inner double quote and wraps the name, so a"b becomes "a""b" and names holding
// spaces or quotes can be used.
QString q(const QString& ident)
{
    QString s = ident;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString qlist(const QStringList& idents)
{
    QStringList out;
    for (const auto& i : idents)
        out << q(i);
    return out.join(QLatin1String(", "));
}

ErrorClass classify(int extended, const QString& message)
{
    // Constraint kinds need the extended code. Every other error is classed by the primary code in
    // the low 8 bits, so an extended busy code such as SQLITE_BUSY_SNAPSHOT still counts as
    // Locked.
    switch (extended) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        return ErrorClass::UniqueViolation;
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return ErrorClass::ForeignKeyViolation;
    case SQLITE_CONSTRAINT_NOTNULL:
        return ErrorClass::NotNullViolation;
    case SQLITE_CONSTRAINT_CHECK:
        return ErrorClass::CheckViolation;
    default:
        break;
    }
    switch (extended & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ErrorClass::Locked;
    case SQLITE_READONLY:
        return ErrorClass::ReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_NOTADB:
        return ErrorClass::Connection;
    case SQLITE_ERROR:
        // Prepare errors all carry the same code; the message is the only tell.
        if (message.startsWith(QLatin1String("no such table")))
            return ErrorClass::NoSuchTable;
        if (message.startsWith(QLatin1String("no such column")))
            return ErrorClass::NoSuchColumn;
        if (message.contains(QLatin1String("syntax error")) || message.startsWith(QLatin1String("near ")))
            return ErrorClass::Syntax;
        return ErrorClass::Other;
    default:
        return ErrorClass::Other;
    }
}

// A Text field without a size is declared VARCHAR(255). Each name written here is one that
// typeFromDecl maps back to the same FieldType, so a table created here reads back with its types.
QString typeName(const FieldDef& f)
{
    switch (f.type) {
    case FieldType::Text: return QStringLiteral("VARCHAR(%1)").arg(f.size > 0 ? f.size : 255);
    case FieldType::Memo: return QStringLiteral("TEXT");
    case FieldType::Double: return QStringLiteral("DOUBLE");
    case FieldType::Single: return QStringLiteral("FLOAT");
    case FieldType::Currency: return QStringLiteral("CURRENCY");
    case FieldType::Long: return QStringLiteral("INTEGER");
    case FieldType::Integer: return QStringLiteral("SMALLINT");
    case FieldType::Byte: return QStringLiteral("TINYINT");
    case FieldType::Boolean: return QStringLiteral("BOOLEAN");
    case FieldType::Date: return QStringLiteral("DATETIME");
    case FieldType::Binary: return QStringLiteral("BLOB");
    }
    return QStringLiteral("TEXT");
}

FieldInfo typeFromDecl(const QString& decl)
{
    FieldInfo fi;
    // Matching uses the trimmed, upper-cased declaration, so "varchar (50)" is Text of size 50.
    // Any declaration starting with DOUBLE or DATE counts as Double or Date, and one that matches
    // no form, TEXT and an empty one included, becomes Memo.
    const QString d = decl.trimmed().toUpper();
    static const QRegularExpression sized(QStringLiteral("^(VARCHAR|CHAR|NVARCHAR|NCHAR)\\s*\\((\\d+)\\)"));
    const auto m = sized.match(d);
    if (m.hasMatch()) {
        fi.type = FieldType::Text;
        fi.size = m.captured(2).toInt();
    } else if (d.startsWith(QLatin1String("DOUBLE")) || d == QLatin1String("REAL")) {
        fi.type = FieldType::Double;
    } else if (d == QLatin1String("FLOAT")) {
        fi.type = FieldType::Single;
    } else if (d == QLatin1String("CURRENCY")) {
        fi.type = FieldType::Currency;
    } else if (d == QLatin1String("INTEGER") || d == QLatin1String("INT") || d == QLatin1String("LONG")) {
        fi.type = FieldType::Long;
    } else if (d == QLatin1String("SMALLINT")) {
        fi.type = FieldType::Integer;
    } else if (d == QLatin1String("TINYINT")) {
        fi.type = FieldType::Byte;
    } else if (d == QLatin1String("BOOLEAN") || d == QLatin1String("BIT")) {
        fi.type = FieldType::Boolean;
    } else if (d.startsWith(QLatin1String("DATE"))) {
        fi.type = FieldType::Date;
    } else if (d == QLatin1String("BLOB")) {
        fi.type = FieldType::Binary;
    } else {
        fi.type = FieldType::Memo;
    }
    return fi;
}

// Dates live in the file as ISO text so that they sort and compare as text.
QVariant dateFromText(const QString& s)
{
    // A 10-character text is tried first as a plain date and read as that day at midnight. Next
    // comes the form bind writes with a time, and then Qt's ISO form with a T separator.
    if (s.size() == 10) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid())
            return QDateTime(d, QTime(0, 0));
    }
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (dt.isValid())
        return dt;
    dt = QDateTime::fromString(s, Qt::ISODate);
    if (dt.isValid())
        return dt;
    return s;  // not a date: handed back as it is stored
}

// The UTF-8 of a statement's bound texts. The engine is told the text stays
// put (no copy of its own); each parameter keeps its buffer from one run to
// the next, so a loop of rows converts into memory it already has.
using TextBuffers = std::vector<QByteArray>;

// A statement for one call: finalized afterwards, or, when it came from the
// backend's cache, only reset so that the next call with the same text skips
// parsing and planning. Its bound texts live as long as it does.
class Stmt {
public:
    // A cached statement is reset and its bindings cleared, so the next caller starts at the first
    // row with no old parameters; an uncached one is finalized. The destructor body runs before
    // m_own is destroyed, so the texts bound without a copy outlive every use the statement makes
    // of them.
    ~Stmt()
    {
        if (m_cached) {
            sqlite3_reset(m_stmt);
            sqlite3_clear_bindings(m_stmt);
        } else {
            sqlite3_finalize(m_stmt);
        }
    }
    sqlite3_stmt* m_stmt = nullptr;
    bool m_cached = false;
    TextBuffers m_own;
    // Points at m_own for an uncached statement and at the cache entry's buffers for a cached one,
    // so bound texts live as long as the compiled statement that refers to them.
    TextBuffers* m_texts = &m_own;
};

// Statements with '?' parameters are the ones run row after row (record-set
// writes, bulk inserts): parsing them once per text makes such loops cost
// little more than the engine's own work. Texts with the values written in
// are seldom repeated and stay uncached.
class StatementCache {
public:
    static constexpr int Capacity = 64;
    struct Entry {
        sqlite3_stmt* stmt = nullptr;
        TextBuffers texts;
    };
    ~StatementCache() { clear(); }
    Entry* find(const QString& sql)
    {
        // A loop passes the very same text each time: known by its storage,
        // it needs no hashing and comparing of the whole statement.
        for (const Recent& r : m_recent)
            if (r.entry && sql.isSharedWith(r.sql))
                return r.entry;
        // On a hash hit the entry goes into the four-slot ring at m_next, replacing the oldest, so
        // the next call with the same QString is found by the storage test above.
        const auto it = m_statements.constFind(sql);
        if (it == m_statements.constEnd())
            return nullptr;
        m_recent[m_next] = {sql, it.value()};
        m_next = (m_next + 1) % m_recent.size();
        return it.value();
    }
    Entry* insert(const QString& sql, sqlite3_stmt* stmt)
    {
        // Dropping everything when full keeps this simple; a loop refills it at once.
        if (m_statements.size() >= Capacity)
            clear();
        // The cache owns the statement from here on: clear finalizes it and deletes the entry.
        auto* entry = new Entry{stmt, {}};
        m_statements.insert(sql, entry);
        return entry;
    }
    void clear()
    {
        // The ring is emptied before the entries are deleted, so find cannot return a pointer to a
        // freed entry.
        m_recent = {};
        for (Entry* e : std::as_const(m_statements)) {
            sqlite3_finalize(e->stmt);
            delete e;
        }
        m_statements.clear();
    }

private:
    struct Recent {
        QString sql;
        Entry* entry = nullptr;
    };
    QHash<QString, Entry*> m_statements;
    std::array<Recent, 4> m_recent;
    size_t m_next = 0;
};

class SqliteBackend final : public Backend {
public:
    // Takes over an already open connection; the destructor closes it through close.
    explicit SqliteBackend(sqlite3* db) : m_db(db) {}
    ~SqliteBackend() override { close(); }

    Dialect dialect() const override { return Dialect::SQLite; }
    QString dbmsName() const override { return QStringLiteral("SQLite"); }
    bool isOpen() const override { return m_db != nullptr; }
    void close() override
    {
        // Cached statements are finalized first, so no statement is left open on the connection
        // when it is closed.
        m_cache.clear();
        if (m_db) {
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
    }

    bool exec(const QString& sql, const QVariantList& params, qint64* rowsAffected, DbError* error) override
    {
        Stmt st;
        if (!prepare(sql, params, &st, error))
            return false;
        int rc;
        // Any rows the statement produces are stepped through and dropped, so a SELECT can be run
        // for its effect alone.
        while ((rc = sqlite3_step(st.m_stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            return fail(error, sql);
        if (rowsAffected)
            *rowsAffected = sqlite3_changes64(m_db);
        return true;
    }

    bool query(const QString& sql, const QVariantList& params, ResultTable* out, DbError* error) override
    {
        Stmt st;
        if (!prepare(sql, params, &st, error))
            return false;
        // out is cleared only after prepare succeeds. A failure while stepping leaves out holding
        // the rows read so far.
        out->columns.clear();
        out->rows.clear();
        const int n = sqlite3_column_count(st.m_stmt);
        QList<bool> declared;
        for (int i = 0; i < n; ++i) {
            // A column read directly from a table has a declared type, and its FieldType comes
            // from that. An expression has none, so it keeps the default FieldInfo type and stays
            // undeclared, and value returns it as stored.
            const char* decl = sqlite3_column_decltype(st.m_stmt, i);
            FieldInfo fi = decl ? typeFromDecl(QString::fromUtf8(decl)) : FieldInfo{};
            fi.name = QString::fromUtf8(sqlite3_column_name(st.m_stmt, i));
            if (const char* t = sqlite3_column_table_name(st.m_stmt, i))
                fi.table = QString::fromUtf8(t);
            out->columns << fi;
            declared << (decl != nullptr);
        }
        int rc;
        QList<bool> typed = declared;
        while ((rc = sqlite3_step(st.m_stmt)) == SQLITE_ROW) {
            QVariantList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) {
                QVariant v = value(st.m_stmt, i, out->columns[i].type, declared[i]);
                // An expression column takes the type of its first value.
                if (!typed[i] && v.isValid()) {
                    typed[i] = true;
                    // The first non-Null value decides the type: a double makes the column Double,
                    // an integer makes it Long, anything else Memo, so count(*) becomes Long.
                    // Later rows do not change it.
                    out->columns[i].type = v.typeId() == QMetaType::Double ? FieldType::Double
                                           : v.typeId() == QMetaType::LongLong ? FieldType::Long
                                                                                : FieldType::Memo;
                }
                row << v;
            }
            out->rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE)
            return fail(error, sql);
        return true;
    }

    // Only the picked columns are converted, so a key list of a large result
    // costs little more than the engine's own scan.
    bool queryEach(const QString& sql, const QVariantList& params, const PickColumns& pick, const TakeRow& take,
                   DbError* error) override
    {
        Stmt st;
        if (!prepare(sql, params, &st, error))
            return false;
        const int n = sqlite3_column_count(st.m_stmt);
        QList<FieldInfo> columns;
        QList<bool> declared;
        for (int i = 0; i < n; ++i) {
            const char* decl = sqlite3_column_decltype(st.m_stmt, i);
            FieldInfo fi = decl ? typeFromDecl(QString::fromUtf8(decl)) : FieldInfo{};
            fi.name = QString::fromUtf8(sqlite3_column_name(st.m_stmt, i));
            if (const char* t = sqlite3_column_table_name(st.m_stmt, i))
                fi.table = QString::fromUtf8(t);
            columns << fi;
            declared << (decl != nullptr);
        }
        // pick sees the full column list once and returns the indexes to convert, in the order
        // take receives them. take must copy what it keeps, since values is cleared for the next
        // row.
        const QList<int> wanted = pick(columns);
        QVariantList values;
        values.reserve(wanted.size());
        int rc;
        while ((rc = sqlite3_step(st.m_stmt)) == SQLITE_ROW) {
            values.clear();
            for (int i : wanted)
                values << value(st.m_stmt, i, columns[i].type, declared[i]);
            take(values);
        }
        if (rc != SQLITE_DONE)
            return fail(error, sql);
        return true;
    }

    bool queryKeys(const QString& sql, const QVariantList& params, const TakeKeyRow& take, DbError* error) override
    {
        Stmt st;
        if (!prepare(sql, params, &st, error))
            return false;
        // Row reads the statement's current row in place. Each accessor asks SQLite for one
        // column, and no QVariant is built unless value is called.
        struct Row final : KeyRow {
            sqlite3_stmt* st = nullptr;
            std::vector<FieldType> types;
            std::vector<bool> declared;
            bool isNull(int c) const override { return sqlite3_column_type(st, c) == SQLITE_NULL; }
            bool text(int c, QByteArrayView* bytes) const override
            {
                // No conversion is done: a value stored as INTEGER reports false here, and integer
                // does the same for text.
                if (sqlite3_column_type(st, c) != SQLITE_TEXT)
                    return false;
                // The view points into SQLite's own memory, which holds only until the next step,
                // so take must copy any bytes it keeps.
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                *bytes = QByteArrayView(p, sqlite3_column_bytes(st, c));
                return true;
            }
            bool integer(int c, qint64* v) const override
            {
                if (sqlite3_column_type(st, c) != SQLITE_INTEGER)
                    return false;
                *v = sqlite3_column_int64(st, c);
                return true;
            }
            QVariant value(int c) const override { return SqliteBackend::value(st, c, types[size_t(c)], declared[size_t(c)]); }
        } row;
        row.st = st.m_stmt;
        // Declared types are read once, before the first step, and shared by every row passed to
        // take.
        for (int i = 0; i < sqlite3_column_count(st.m_stmt); ++i) {
            const char* decl = sqlite3_column_decltype(st.m_stmt, i);
            row.types.push_back(decl ? typeFromDecl(QString::fromUtf8(decl)).type : FieldInfo{}.type);
            row.declared.push_back(decl != nullptr);
        }
        int rc;
        while ((rc = sqlite3_step(st.m_stmt)) == SQLITE_ROW)
            take(row);
        if (rc != SQLITE_DONE)
            return fail(error, sql);
        return true;
    }

    // IMMEDIATE takes the write lock at once, so a busy file is reported here, after the busy
    // timeout, rather than at the first write.
    bool begin(DbError* error) override { return exec(QStringLiteral("BEGIN IMMEDIATE"), {}, nullptr, error); }
    bool commit(DbError* error) override
    {
        if (exec(QStringLiteral("COMMIT"), {}, nullptr, error))
            return true;
        // A deferred constraint that fails leaves the transaction open.
        if (!sqlite3_get_autocommit(m_db))
            exec(QStringLiteral("ROLLBACK"), {}, nullptr, nullptr);
        return false;
    }
    bool rollback(DbError* error) override
    {
        // With autocommit on no transaction is open, so there is nothing to roll back and the call
        // succeeds.
        if (sqlite3_get_autocommit(m_db))
            return true;
        return exec(QStringLiteral("ROLLBACK"), {}, nullptr, error);
    }
    bool inTransaction() const override { return m_db && !sqlite3_get_autocommit(m_db); }
    bool deferForeignKeys(DbError* error) override
    {
        return exec(QStringLiteral("PRAGMA defer_foreign_keys = ON"), {}, nullptr, error);
    }

    QList<TableInfo> tables(DbError* error) override
    {
        ResultTable r;
        // Tables come in the rowid order of their sqlite_master entries. Names starting with
        // sqlite_ are SQLite's own tables and are marked System, and linked tables are appended
        // after the local ones.
        if (!query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid"), {}, &r,
                   error))
            return {};
        QList<TableInfo> out;
        for (const auto& row : r.rows) {
            TableInfo t;
            t.name = row[0].toString();
            if (t.name.startsWith(QLatin1String("sqlite_")))
                t.attributes = tableattr::System;
            out << t;
        }
        sqlite::addLinkedTables(*this, &out);
        return out;
    }

    QList<FieldDef> fields(const QString& table, DbError* error) override
    {
        ResultTable r;
        if (!query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?)"),
                   {table}, &r, error))
            return {};
        QList<FieldDef> out;
        for (const auto& row : r.rows) {
            FieldDef f;
            f.name = row[0].toString();
            const FieldInfo fi = typeFromDecl(row[1].toString());
            f.type = fi.type;
            f.size = fi.size;
            f.required = row[2].toInt() != 0;
            if (!row[3].isNull()) {
                QString d = row[3].toString();
                // A default written as a quoted literal is unquoted and its doubled quotes undone,
                // so 'it''s' becomes it's. Other defaults, such as 0 or a function call, are kept
                // as written.
                if (d.startsWith(QLatin1Char('\'')) && d.endsWith(QLatin1Char('\'')) && d.size() >= 2)
                    d = d.mid(1, d.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
                f.defaultValue = d;
            }
            out << f;
        }
        return out;
    }

    QList<IndexDef> indexes(const QString& table, DbError* error) override
    {
        ResultTable list;
        if (!query(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY seq DESC"),
                   {table}, &list, error))
            return {};
        // The table's CREATE text is read once, before the loop, to recover the primary key's
        // constraint name.
        const QString ddl = tableSql(table);
        QList<IndexDef> out;
        for (const auto& row : list.rows) {
            IndexDef ix;
            const QString physical = row[0].toString();
            const QString origin = row[2].toString();
            ix.unique = row[1].toInt() != 0;
            ix.primary = origin == QLatin1String("pk");
            // Origin "pk" marks the automatic index behind a PRIMARY KEY constraint. Its name
            // comes from the CONSTRAINT clause in the CREATE text, or PrimaryKey when there is
            // none.
            if (ix.primary) {
                static const QRegularExpression pkName(
                    QStringLiteral("CONSTRAINT\\s+\"([^\"]+)\"\\s+PRIMARY\\s+KEY"),
                    QRegularExpression::CaseInsensitiveOption);
                const auto m = pkName.match(ddl);
                ix.name = m.hasMatch() ? m.captured(1) : QStringLiteral("PrimaryKey");
            } else {
                // createIndex stores other indexes as table__name, so that prefix is stripped
                // without regard to case: Orders__ByDate on Orders reads as ByDate. Names without
                // the prefix are kept as they are.
                const QString prefix = table + QLatin1String("__");
                ix.name = physical.startsWith(prefix, Qt::CaseInsensitive) ? physical.mid(prefix.size()) : physical;
            }
            ResultTable cols;
            // A failure reading any one index's columns discards the whole list.
            if (!query(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {physical}, &cols,
                       error))
                return {};
            for (const auto& c : cols.rows)
                ix.fields << c[0].toString();
            out << ix;
        }
        // A key on one INTEGER column is the row id itself and has no index of its own.
        bool hasPrimary = false;
        for (const IndexDef& ix : out)
            hasPrimary = hasPrimary || ix.primary;
        if (!hasPrimary) {
            ResultTable pk;
            // pk > 0 picks the key columns, and ORDER BY pk keeps their order within the key.
            if (!query(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk"), {table}, &pk,
                       error))
                return {};
            if (!pk.rows.empty()) {
                static const QRegularExpression pkName(QStringLiteral("CONSTRAINT\\s+\"([^\"]+)\"\\s+PRIMARY\\s+KEY"),
                                                       QRegularExpression::CaseInsensitiveOption);
                IndexDef ix;
                const auto m = pkName.match(ddl);
                ix.name = m.hasMatch() ? m.captured(1) : QStringLiteral("PrimaryKey");
                ix.primary = true;
                ix.unique = true;
                for (const auto& c : pk.rows)
                    ix.fields << c[0].toString();
                out.prepend(ix);
            }
        }
        return out;
    }

    QList<RelationDef> relations(DbError* error) override
    {
        QList<RelationDef> out;
        for (const TableInfo& t : tables(error)) {
            // Tables with any attribute, such as the System ones that tables() marks, are skipped.
            if (t.attributes != tableattr::Ordinary)
                continue;
            ResultTable r;
            if (!query(QStringLiteral("SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?) "
                                      "ORDER BY id, seq"),
                       {t.name}, &r, error))
                return {};
            const QString ddl = tableSql(t.name);
            int current = -1;
            for (const auto& row : r.rows) {
                if (row[0].toInt() != current) {
                    current = row[0].toInt();
                    RelationDef rel;
                    rel.table = row[1].toString();
                    rel.foreignTable = t.name;
                    out << rel;
                }
                out.last().foreignFields << row[2].toString();
                out.last().fields << row[3].toString();
            }
            // Names are filled only for this table's relations, because they are looked up in this
            // table's CREATE text.
            for (RelationDef& rel : out)
                if (rel.foreignTable == t.name && rel.name.isEmpty())
                    rel.name = relationName(ddl, rel);
        }
        return out;
    }

    bool createTable(const TableDef& def, const QList<RelationDef>& asChild, DbError* error) override
    {
        // The primary key and foreign keys are written into CREATE TABLE, and the other indexes
        // are created afterwards; if one of them fails, the table stays created.
        return exec(createSql(def, asChild), {}, nullptr, error) && createIndexes(def, error);
    }

    bool dropTable(const QString& table, DbError* error) override
    {
        return exec(QStringLiteral("DROP TABLE ") + q(table), {}, nullptr, error);
    }

    bool addField(const QString& table, const FieldDef& field, DbError* error) override
    {
        return exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(q(table), columnSql(field)), {}, nullptr,
                    error);
    }

    bool dropField(const QString& table, const QString& field, DbError* error) override
    {
        return exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(q(table), q(field)), {}, nullptr, error);
    }

    bool renameField(const QString& table, const QString& from, const QString& to, DbError* error) override
    {
        return exec(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(q(table), q(from), q(to)), {},
                    nullptr, error);
    }

    bool createIndex(const QString& table, const IndexDef& ix, DbError* error) override
    {
        // SQLite cannot add a primary key to an existing table, so that case goes through rebuild.
        // Other indexes are stored under table__name, which indexes strips again.
        if (ix.primary)
            return rebuild(table, ix, std::nullopt, {}, error);
        return exec(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                        .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(),
                             q(table + QLatin1String("__") + ix.name), q(table), qlist(ix.fields)),
                    {}, nullptr, error);
    }

    bool dropIndex(const QString& table, const QString& index, DbError* error) override
    {
        // The name is first compared, without regard to case, with the primary key's name, since
        // dropping the primary key needs a rebuild. Any other name is taken as a secondary index
        // with the table__ prefix.
        for (const IndexDef& ix : indexes(table, error))
            if (ix.primary && ix.name.compare(index, Qt::CaseInsensitive) == 0)
                return rebuild(table, std::nullopt, std::nullopt, {}, error, /*dropPrimary*/ true);
        return exec(QStringLiteral("DROP INDEX ") + q(table + QLatin1String("__") + index), {}, nullptr, error);
    }

    // Foreign keys are part of a SQLite table: adding or dropping one rebuilds it.
    bool createRelation(const RelationDef& rel, DbError* error) override
    {
        // The child table, foreignTable, is the one rebuilt, because the constraint lives in its
        // definition.
        return rebuild(rel.foreignTable, std::nullopt, rel, {}, error);
    }

    bool dropRelation(const RelationDef& rel, DbError* error) override
    {
        // The child table is re-created without the relation whose name equals rel.name, compared
        // without regard to case.
        return rebuild(rel.foreignTable, std::nullopt, std::nullopt, rel.name, error);
    }

    // No lockTable of its own: a write transaction holds the whole file already.
    bool checkIntegrity(QStringList* findings, DbError* error) override
    {
        return sqlite::checkIntegrity(*this, findings, error);
    }
    bool copyToFile(const QString& path, DbError* error) override { return sqlite::copyToFile(*this, path, error); }
    bool holdForStructureWork(DbError* error) override { return sqlite::holdForStructureWork(*this, error); }
    bool findBrokenReference(const QString& table, const QString& parent, std::optional<qint64>* row,
                             DbError* error) override
    {
        return sqlite::findBrokenReference(*this, table, parent, row, error);
    }
    bool createLink(const LinkDef& link, DbError* error) override { return sqlite::createLink(*this, link, error); }
    QList<LinkDef> links(DbError* error) override { return sqlite::readLinks(*this, error); }
    bool rebuildTable(const QString& table, const RebuildPlan& plan, DbError* error) override
    {
        return sqlite::rebuildTable(*this, table, plan, error);
    }
    bool redefineTable(const QString& table, const TableDef& target, const QList<RelationDef>& asChild,
                       DbError* error) override
    {
        return sqlite::redefineTable(*this, table, target, asChild, error);
    }
    bool alterField(const QString& table, const FieldDef& field, DbError* error) override
    {
        return sqlite::alterField(*this, table, field, error);
    }

private:
    bool prepare(const QString& sql, const QVariantList& params, Stmt* st, DbError* error)
    {
        // Only statements with parameters use the cache. On a hit the compiled statement is bound
        // again and returned without parsing, and the Stmt later resets it instead of finalizing
        // it.
        if (!params.isEmpty()) {
            if (StatementCache::Entry* cached = m_cache.find(sql)) {
                st->m_stmt = cached->stmt;
                st->m_cached = true;
                st->m_texts = &cached->texts;
                bindAll(st, params);
                return true;
            }
        }
        const QByteArray u = sql.toUtf8();
        // No tail pointer is asked for, so only the first statement in sql is compiled and any
        // text after it is not run.
        if (sqlite3_prepare_v2(m_db, u.constData(), int(u.size()), &st->m_stmt, nullptr) != SQLITE_OK)
            return fail(error, sql);
        if (!st->m_stmt) {  // only blanks or a comment
            if (error)
                *error = DbError::make(err::SyntaxError, QStringLiteral("Empty statement"), ErrorClass::Syntax);
            return false;
        }
        if (!params.isEmpty()) {
            // A newly compiled statement with parameters goes into the cache at once and is bound
            // through the entry's buffers, so the next call with the same text finds it.
            st->m_texts = &m_cache.insert(sql, st->m_stmt)->texts;
            st->m_cached = true;
        }
        bindAll(st, params);
        return true;
    }

    static void bindAll(Stmt* st, const QVariantList& params)
    {
        // The list of buffers only grows, never shrinks, so a shorter parameter list leaves the
        // extra slots untouched. SQLite numbers parameters from 1, hence i + 1 below.
        TextBuffers& texts = *st->m_texts;
        if (texts.size() < size_t(params.size()))
            texts.resize(size_t(params.size()));
        for (int i = 0; i < params.size(); ++i) {
            const QVariant& v = params[i];
            if (v.typeId() == QMetaType::QString)
                bindText(st->m_stmt, i + 1, *static_cast<const QString*>(v.constData()), texts[size_t(i)]);
            else
                bind(st->m_stmt, i + 1, v);
        }
    }

    // Most texts of a row are empty or plain ASCII (codes, marks, numbers):
    // those need neither the engine's copy nor a new buffer.
    static void bindText(sqlite3_stmt* st, int i, const QString& text, QByteArray& buffer)
    {
        // Empty text is bound to a static literal, so no buffer is touched.
        if (text.isEmpty()) {
            sqlite3_bind_text(st, i, "", 0, SQLITE_STATIC);
            return;
        }
        const qsizetype n = text.size();
        const QChar* in = text.constData();
        bool ascii = true;
        for (qsizetype k = 0; k < n && ascii; ++k)
            ascii = in[k].unicode() < 0x80;
        // For ASCII text each UTF-16 unit is one UTF-8 byte, so the text is narrowed into the
        // existing buffer without the encoder: "AB12" fills four bytes. Any other text is encoded
        // with toUtf8, which replaces the buffer.
        if (ascii) {
            buffer.resize(n);
            char* out = buffer.data();
            for (qsizetype k = 0; k < n; ++k)
                out[k] = char(in[k].unicode());
        } else {
            buffer = text.toUtf8();
        }
        // The engine keeps a pointer to buffer without copying it. The buffer belongs to the Stmt
        // or the cache entry and is not changed until this slot is bound again.
        sqlite3_bind_text(st, i, buffer.constData(), int(buffer.size()), SQLITE_STATIC);
    }

    static void bind(sqlite3_stmt* st, int i, const QVariant& v)
    {
        // An invalid or null QVariant becomes SQL NULL, whatever its type.
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(st, i);
            return;
        }
        switch (v.typeId()) {
        case QMetaType::Bool:
            // Booleans are stored as 1 or 0, which value turns back into bool for BOOLEAN columns.
            sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            sqlite3_bind_int64(st, i, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            sqlite3_bind_double(st, i, v.toDouble());
            break;
        case QMetaType::QDate: {
            // A date is written in the same ISO form that jet_cdate produces, so a bound date and
            // a converted one compare equal as text.
            const QByteArray u = v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            // At midnight only the date is written, otherwise the date and the time. This matches
            // isoText in the SQL functions and what dateFromText reads back.
            const QByteArray u = (dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                                            : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                                     .toUtf8();
            sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            sqlite3_bind_blob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            // Any other type is bound as its QString text.
            const QByteArray u = v.toString().toUtf8();
            sqlite3_bind_text(st, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }

    static QVariant value(sqlite3_stmt* st, int i, FieldType type, bool declared)
    {
        // The storage class decides first and the declared type then adjusts the value. Undeclared
        // columns, such as expressions, get the value as stored.
        switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_INTEGER: {
            const qint64 n = sqlite3_column_int64(st, i);
            // An integer in a BOOLEAN column becomes a bool, in a DOUBLE, FLOAT or CURRENCY column
            // a double, and in a textual column its digits as text.
            if (declared && type == FieldType::Boolean)
                return n != 0;
            if (declared && (type == FieldType::Double || type == FieldType::Single || type == FieldType::Currency))
                return double(n);
            if (declared && isTextual(type))
                return QString::number(n);
            return n;
        }
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(st, i);
            // A float in a textual column becomes text with 15 significant digits, as displayText
            // does.
            if (declared && isTextual(type))
                return QString::number(d, 'g', 15);
            return d;
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
            return QByteArray(p, sqlite3_column_bytes(st, i));
        }
        default: {
            const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                                sqlite3_column_bytes(st, i));
            // Text in a column declared as a date becomes a QDateTime when it reads as one;
            // otherwise dateFromText hands it back as text.
            if (declared && type == FieldType::Date)
                return dateFromText(s);
            // Text in a numeric column that parses fully as a number becomes that number. For
            // whole-number types the double is cut toward zero, so "12.7" in an INTEGER column
            // reads as 12; text that does not parse stays text.
            if (declared && isNumeric(type)) {
                bool ok = false;
                const double d = s.toDouble(&ok);
                if (ok)
                    return type == FieldType::Double || type == FieldType::Single || type == FieldType::Currency
                               ? QVariant(d)
                               : QVariant(qint64(d));
            }
            return s;
        }
        }
    }

    bool fail(DbError* error, const QString& sql)
    {
        // Without an error object nothing is read from the connection, and the call just returns
        // false so callers can write return fail(...).
        if (!error)
            return false;
        // The extended code and the message describe the most recent failed call on this
        // connection, so fail must run before anything else uses m_db.
        const int ext = sqlite3_extended_errcode(m_db);
        DbError e;
        e.engineText = QString::fromUtf8(sqlite3_errmsg(m_db));
        e.kind = classify(ext, e.engineText);
        e.nativeCode = QString::number(ext);
        e.number = err::Generic;
        e.text = e.engineText;
        e.sql = sql;
        *error = e;
        return false;
    }

    QString tableSql(const QString& table)
    {
        ResultTable r;
        // COLLATE NOCASE finds the table whatever the case of the given name. With no error
        // object, a failure or a missing table gives empty text.
        if (!query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                   {table}, &r, nullptr)
            || r.rows.empty())
            return {};
        return r.rows.front()[0].toString();
    }

    static QString relationName(const QString& ddl, const RelationDef& rel)
    {
        static const QRegularExpression fk(
            QStringLiteral("CONSTRAINT\\s+\"([^\"]+)\"\\s+FOREIGN\\s+KEY\\s*\\(([^)]*)\\)\\s*REFERENCES\\s+\"?([^\"(\\s]+)"),
            QRegularExpression::CaseInsensitiveOption);
        // Each CONSTRAINT "name" FOREIGN KEY (cols) REFERENCES parent clause is tried in turn. The
        // column list is stripped of quotes and blanks, and the parent and the columns are
        // compared with the relation's without regard to case.
        auto it = fk.globalMatch(ddl);
        while (it.hasNext()) {
            const auto m = it.next();
            QStringList cols;
            for (QString c : m.captured(2).split(QLatin1Char(',')))
                cols << c.trimmed().remove(QLatin1Char('"'));
            if (m.captured(3).compare(rel.table, Qt::CaseInsensitive) == 0
                && cols.join(QLatin1Char(',')).compare(rel.foreignFields.join(QLatin1Char(',')), Qt::CaseInsensitive)
                       == 0)
                return m.captured(1);
        }
        // A relation with no matching named constraint gets the parent name followed by the child
        // name, such as CustomersOrders for Orders referring to Customers.
        return rel.table + rel.foreignTable;
    }

    static QString columnSql(const FieldDef& f)
    {
        QString s = q(f.name) + QLatin1Char(' ') + typeName(f);
        if (f.required)
            s += QLatin1String(" NOT NULL");
        // Numbers and booleans are written as plain numbers with 17 significant digits, enough to
        // read back the same double, so true becomes 1. Other defaults become a quoted literal
        // with single quotes doubled: it's gives 'it''s'.
        if (f.defaultValue.isValid() && !f.defaultValue.isNull()) {
            if (isNumeric(f.type) || f.type == FieldType::Boolean)
                s += QLatin1String(" DEFAULT ") + QString::number(f.defaultValue.toDouble(), 'g', 17);
            else
                s += QLatin1String(" DEFAULT '") + f.defaultValue.toString().replace(QLatin1Char('\''), QLatin1String("''"))
                     + QLatin1Char('\'');
        }
        return s;
    }

    // The primary key and foreign keys become named table constraints, which indexes and
    // relationName read back by those names. name overrides the table name so that rebuild can
    // create its copy under a temporary name.
    static QString createSql(const TableDef& def, const QList<RelationDef>& asChild, const QString& name = {})
    {
        QStringList parts;
        for (const FieldDef& f : def.fields)
            parts << columnSql(f);
        for (const IndexDef& ix : def.indexes)
            if (ix.primary)
                parts << QStringLiteral("CONSTRAINT %1 PRIMARY KEY (%2)").arg(q(ix.name), qlist(ix.fields));
        for (const RelationDef& r : asChild)
            parts << QStringLiteral("CONSTRAINT %1 FOREIGN KEY (%2) REFERENCES %3 (%4)")
                         .arg(q(r.name), qlist(r.foreignFields), q(r.table), qlist(r.fields));
        return QStringLiteral("CREATE TABLE %1 (%2)").arg(q(name.isEmpty() ? def.name : name), parts.join(QLatin1String(", ")));
    }

    bool createIndexes(const TableDef& def, DbError* error)
    {
        // Primary keys are made inside CREATE TABLE and foreign ones belong to relations, so only
        // the remaining indexes are created here.
        for (const IndexDef& ix : def.indexes)
            if (!ix.primary && !ix.foreign && !createIndex(def.name, ix, error))
                return false;
        return true;
    }

    // Re-creates a table with a changed primary key or foreign keys, keeping rows and indexes.
    bool rebuild(const QString& table, std::optional<IndexDef> newPrimary, std::optional<RelationDef> addRelation,
                 const QString& dropRelationName, DbError* error, bool dropPrimary = false)
    {
        // Work order: read the definition back, create the new table as table__rebuild, copy the
        // rows by column name, drop the old table, rename the copy and re-create the secondary
        // indexes. A table with no fields could not be read, and nothing is changed.
        TableDef def;
        def.name = table;
        def.fields = fields(table, error);
        if (def.fields.isEmpty())
            return false;
        // The old primary key is left out when a new one is given or when the key is being
        // dropped.
        for (const IndexDef& ix : indexes(table, error))
            if (!(ix.primary && (newPrimary || dropPrimary)))
                def.indexes << ix;
        if (newPrimary)
            def.indexes << *newPrimary;
        QList<RelationDef> rels;
        // Every relation in which this table is the child is kept, except the one named
        // dropRelationName. Relations in which it is the parent live in other tables and are not
        // touched.
        for (const RelationDef& r : relations(error))
            if (r.foreignTable.compare(table, Qt::CaseInsensitive) == 0
                && r.name.compare(dropRelationName, Qt::CaseInsensitive) != 0)
                rels << r;
        if (addRelation)
            rels << *addRelation;
        // When a transaction is already open the caller owns it. SQLite ignores changes to
        // foreign_keys inside a transaction, so only an outer rebuild turns the checks off and
        // runs its own transaction.
        const bool outer = !inTransaction();
        // Dropping the old table must not cascade into the referring tables.
        if (outer && !exec(QStringLiteral("PRAGMA foreign_keys = OFF"), {}, nullptr, error))
            return false;
        const QString tmp = table + QLatin1String("__rebuild");
        QStringList cols;
        for (const FieldDef& f : def.fields)
            cols << q(f.name);
        // Each step runs only if the one before it succeeded. The secondary indexes come last
        // because DROP TABLE removed them with the old table, which frees their table__ names.
        bool ok = (!outer || begin(error)) && exec(createSql(def, rels, tmp), {}, nullptr, error)
                  && exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(q(tmp), cols.join(QLatin1String(", ")), q(table)),
                          {}, nullptr, error)
                  && exec(QStringLiteral("DROP TABLE ") + q(table), {}, nullptr, error)
                  && exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(q(tmp), q(table)), {}, nullptr, error)
                  && createIndexes(def, error);
        if (ok && addRelation) {
            ResultTable bad;
            // Since the rows were copied with checks off, they are tested once against the new
            // relation. Any row found is a child without a parent, and the rebuild fails.
            ok = query(QStringLiteral("SELECT 1 FROM pragma_foreign_key_check(?)"), {table}, &bad, error);
            if (ok && !bad.rows.empty()) {
                ok = false;
                if (error) {
                    *error = DbError::make(err::RelatedRecordRequired,
                                           QStringLiteral("Rows of %1 refer to keys that %2 lacks").arg(table, addRelation->table),
                                           ErrorClass::ForeignKeyViolation);
                }
            }
        }
        if (outer) {
            ok = ok ? commit(error) : (rollback(nullptr), false);
            exec(QStringLiteral("PRAGMA foreign_keys = ON"), {}, nullptr, nullptr);
        }
        return ok;
    }

    sqlite3* m_db = nullptr;
    StatementCache m_cache;
};

}  // namespace

std::unique_ptr<Backend> makeSqliteBackend(const QString& path, bool create, DbError* error)
{
    // Without create, a missing file is reported as not found before SQLite is asked, which gives
    // a clearer error than the engine's own.
    if (!create && !QFileInfo::exists(path)) {
        if (error)
            *error = DbError::make(err::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path),
                                   ErrorClass::Connection);
        return nullptr;
    }
    sqlite3* db = nullptr;
    // NOMUTEX leaves the connection without SQLite's own locking, so one thread at a time must use
    // it.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        if (error) {
            // The engine's words alone ("unable to open database file") do not say why; the system's do.
            const int cause = db ? sqlite3_system_errno(db) : 0;
            *error = DbError::make(err::CannotOpen,
                                   QStringLiteral("Cannot open database '%1': %2").arg(path, QString::fromUtf8(sqlite3_errmsg(db)))
                                       + (cause ? QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(cause))) : QString()),
                                   ErrorClass::Connection);
        }
        // sqlite3_open_v2 can hand back a connection even when it fails, so it is closed here;
        // closing a null pointer does nothing.
        sqlite3_close_v2(db);
        return nullptr;
    }
    // Extended codes are turned on so that classify can tell constraint kinds apart.
    sqlite3_extended_result_codes(db, 1);
    // A locked file is retried for LockWaitSeconds before SQLITE_BUSY is returned.
    sqlite3_busy_timeout(db, LockWaitSeconds * 1000);
    auto backend = std::make_unique<SqliteBackend>(db);
    DbError e;
    // A file that is not a database fails here, not on first use.
    if (!sqlite::registerJetFunctions(db) || !backend->exec(QStringLiteral("PRAGMA foreign_keys = ON"), {}, nullptr, &e)
        || !backend->exec(QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, nullptr, &e)
        || !sqlite::attachLinks(*backend, &e)) {
        // The engine's error is kept, with its number and text replaced by CannotOpen. Returning
        // null destroys backend, whose destructor closes the connection, so nothing stays open
        // after a failed setup.
        if (error) {
            *error = e;
            error->number = err::CannotOpen;
            error->text = QStringLiteral("Cannot open database '%1': %2").arg(path, e.engineText);
        }
        return nullptr;
    }
    return backend;
}

bool sqliteCompact(const QString& source, const QString& target, DbError* error)
{
    // An existing target is refused, so the copy never writes over a file.
    if (QFileInfo::exists(target)) {
        if (error)
            *error = DbError::make(3204, QStringLiteral("Database '%1' already exists.").arg(target));
        return false;
    }
    auto src = makeSqliteBackend(source, false, error);
    if (!src)
        return false;
    // A failed copy removes whatever part of the target has already been written.
    if (!sqlite::copyToFile(*src, target, error)) {
        QFile::remove(target);
        return false;
    }
    return true;
}

FileLock sqliteFileLock(const QString& path)
{
    return sqlite::fileLock(path);
}

}  // namespace dao
