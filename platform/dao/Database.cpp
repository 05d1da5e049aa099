/*
 * Wraps one Backend as the program's database: statements are translated into the engine's dialect
 * and run, and the engine's failures are renumbered and reworded as the program knows them.
 * openFile and openConnect make one over a SQLite or an ODBC backend. execute sends each
 * translated statement to a plain run, a quiet run that counts refused rows instead of failing, or
 * a copy from or to another database file. openRecordset fills a RowStore, keyed by the table's
 * primary key where it can be, otherwise read whole. Structure calls clear the cached relations,
 * keys and column types, and most writes take a new change stamp in m_changes.
 */
#include "Database.h"

#include "RowStore.h"
#include "odbc/OdbcBackend.h"
#include "sqlite/SqliteBackend.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <functional>

namespace dao {
namespace {

// One count over every connection, so that a stamp taken on one database
// never matches another opened later at the same address.
quint64 nextChange()
{
    // The pre-increment makes the first stamp 1, and the atomic keeps stamps distinct when
    // connections on several threads take them at once.
    static std::atomic<quint64> count{0};
    return ++count;
}

// The constraint breaks that a quiet statement counts as refused rows instead of failing; any
// other class, such as Locked or Syntax, still fails the statement.
bool isRefusal(ErrorClass k)
{
    return k == ErrorClass::UniqueViolation || k == ErrorClass::ForeignKeyViolation
           || k == ErrorClass::NotNullViolation || k == ErrorClass::CheckViolation;
}

// mapError uses the verb to tell the parent side of a foreign-key failure from the child side;
// Other gives an empty verb, which counts as neither side's writer.
QString verbOf(sql::StatementKind k)
{
    switch (k) {
    case sql::StatementKind::Insert: return QStringLiteral("INSERT");
    case sql::StatementKind::Update: return QStringLiteral("UPDATE");
    case sql::StatementKind::Delete: return QStringLiteral("DELETE");
    case sql::StatementKind::SelectInto: return QStringLiteral("SELECT INTO");
    case sql::StatementKind::Select: return QStringLiteral("SELECT");
    case sql::StatementKind::Other: break;
    }
    return QString();
}

}  // namespace

// Each new connection starts with its own stamp, so it never shares a stamp with an earlier
// database.
Database::Database(std::unique_ptr<Backend> backend, QString name)
    : m_backend(std::move(backend)), m_name(std::move(name)), m_changes(nextChange())
{
}

Database::~Database() = default;

// The database is named by its path. When no backend is made, null is returned and `error` holds
// whatever makeSqliteBackend left in it.
std::unique_ptr<Database> Database::openFile(const QString& path, DbError* error, bool create)
{
    auto backend = makeSqliteBackend(path, create, error);
    if (!backend)
        return nullptr;
    return std::unique_ptr<Database>(new Database(std::move(backend), path));
}

// The connect string becomes the database's name, for example in messages.
std::unique_ptr<Database> Database::openConnect(const QString& connect, const QString& user,
                                                const QString& password, DbError* error)
{
    auto backend = makeOdbcBackend(connect, user, password, error);
    if (!backend)
        return nullptr;
    return std::unique_ptr<Database>(new Database(std::move(backend), connect));
}

bool Database::compact(const QString& source, const QString& target, DbError* error)
{
    return sqliteCompact(source, target, error);
}

FileLock Database::fileLock(const QString& path)
{
    return sqliteFileLock(path);
}

Dialect Database::dialect() const
{
    return m_backend->dialect();
}

QString Database::dbmsName() const
{
    return m_backend->dbmsName();
}

bool Database::isOpen() const
{
    return m_backend && m_backend->isOpen();
}

// An open transaction is rolled back before the close, so nothing half done is left. The attached
// aliases are forgotten as well, since a connection that is opened again has none.
void Database::close()
{
    if (m_backend) {
        if (m_backend->inTransaction())
            m_backend->rollback(nullptr);
        m_backend->close();
    }
    m_attached.clear();
}

// Copies `e` only when the caller asked for the error, and always returns false so that callers
// can write return fail(...).
bool Database::fail(DbError* out, const DbError& e)
{
    if (out)
        *out = e;
    return false;
}

QString Database::engineName(const QString& table) const
{
    // The server folds unquoted names to lower case; so are our tables made there.
    return dialect() == Dialect::PostgreSQL ? table.toLower() : table;
}

// PostgreSQL names are lower-cased inside double quotes to match engineName, SQL Server names go
// in brackets, and SQLite names are quoted as given. For example, Order Date becomes "order date"
// on PostgreSQL and [Order Date] on SQL Server.
QString Database::identifier(const QString& name) const
{
    switch (dialect()) {
    case Dialect::PostgreSQL:
        return QLatin1Char('"') + name.toLower() + QLatin1Char('"');
    case Dialect::SqlServer:
        return QLatin1Char('[') + name + QLatin1Char(']');
    case Dialect::SQLite:
        break;
    }
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Read once and kept until invalidateStructure. The error is not collected, so a failed read
// leaves an empty list cached until the next structure change.
const QList<RelationDef>& Database::cachedRelations()
{
    if (!m_relationsLoaded) {
        m_relations = m_backend->relations(nullptr);
        m_relationsLoaded = true;
    }
    return m_relations;
}

// Called after every structure change, so that the next translation or key lookup reads the engine
// again instead of using stale definitions.
void Database::invalidateStructure()
{
    m_relationsLoaded = false;
    m_relations.clear();
    m_primaryKeys.clear();
    m_columnTypes.clear();
}

// The translator asks back through two callbacks, so relations and column types are read from the
// engine only when a statement needs them.
sql::Translation Database::translate(const QString& statement, bool quiet)
{
    sql::TranslateOptions o;
    o.dialect = dialect();
    o.quiet = quiet;
    // Lists the relations in which `table` is the parent, matched without regard to case, each
    // given as the child table with its fields and the parent fields they refer to.
    o.childrenOf = [this](const QString& table) {
        QList<sql::ChildRef> out;
        for (const RelationDef& r : cachedRelations())
            if (r.table.compare(table, Qt::CaseInsensitive) == 0)
                out << sql::ChildRef{r.foreignTable, r.foreignFields, r.fields};
        return out;
    };
    // Column types are cached per lower-cased table name: the first lookup reads all the table's
    // fields at once. A column that the table lacks gives no type, and the translator decides what
    // follows.
    o.columnType = [this](const QString& table, const QString& column) -> std::optional<FieldType> {
        auto it = m_columnTypes.find(table.toLower());
        if (it == m_columnTypes.end()) {
            QHash<QString, FieldType> types;
            for (const FieldDef& f : fields(table))
                types.insert(f.name.toLower(), f.type);
            it = m_columnTypes.insert(table.toLower(), types);
        }
        const auto found = it->constFind(column.toLower());
        if (found == it->constEnd())
            return std::nullopt;
        return *found;
    };
    sql::Translation tr = sql::translate(statement, o);
    // A translator error that names no statement gets the whole original text, so the message
    // shows what was being run.
    if (tr.error.isError() && tr.error.sql.isEmpty())
        tr.error.sql = statement;
    return tr;
}

// Sets the program's number and wording from the error class. Some classes keep a number that an
// earlier stage already set, and renumber only when it is unset or generic.
DbError Database::mapError(DbError e, const QString& verb, const QString& table)
{
    auto set = [&](int number, const QString& text) {
        e.number = number;
        e.text = text;
    };
    switch (e.kind) {
    case ErrorClass::UniqueViolation:
        set(err::DuplicateKey, QStringLiteral("資料重複：索引或主索引鍵中已有相同的值，所以無法儲存。"));
        break;
    case ErrorClass::ForeignKeyViolation: {
        // A DELETE is always the parent side. An UPDATE is the parent side when the table is the
        // parent in any relation. Anything else, such as an INSERT or an empty verb, is the child
        // side. For example, an UPDATE on Orders, parent of OrderLines, gives RelatedRecordsExist.
        bool parent = verb == QLatin1String("DELETE");
        if (verb == QLatin1String("UPDATE")) {
            for (const RelationDef& r : cachedRelations())
                if (r.table.compare(table, Qt::CaseInsensitive) == 0)
                    parent = true;
        }
        if (parent)
            set(err::RelatedRecordsExist, QStringLiteral("資料表 '%1' 中的記錄已被其他資料表參照，所以無法刪除或變更。").arg(table));
        else
            set(err::RelatedRecordRequired, QStringLiteral("資料表 '%1' 需要有相關的記錄，所以無法新增或變更。").arg(table));
        break;
    }
    case ErrorClass::NotNullViolation:
        set(err::NullNotAllowed, QStringLiteral("欄位不可為 Null 值。"));
        break;
    case ErrorClass::CheckViolation:
        set(err::ValidationRule, QStringLiteral("資料不符合欄位的驗證規則。"));
        break;
    case ErrorClass::ValueTooLong:
        set(err::FieldTooSmall, err::fieldTooSmallText());
        break;
    case ErrorClass::Syntax:
        // A specific number that the translator already set stays; only an unset, generic or
        // ODBC-call number becomes SyntaxError.
        if (e.number == 0 || e.number == err::Generic || e.number == err::OdbcCallFailed)
            set(err::SyntaxError, QStringLiteral("SQL 語法錯誤：%1").arg(e.engineText));
        break;
    case ErrorClass::NoSuchTable:
        set(err::InputTableNotFound, QStringLiteral("找不到資料表：%1").arg(e.engineText));
        break;
    case ErrorClass::NoSuchColumn:
        set(err::TooFewParameters, QStringLiteral("參數太少或欄位名稱錯誤：%1").arg(e.engineText));
        break;
    case ErrorClass::Locked:
        set(err::Locked, QStringLiteral("資料被其他使用者鎖定中，請稍後再試。"));
        break;
    case ErrorClass::Connection:
        // A server that cannot be reached and a file that cannot be opened are numbered
        // differently, but both keep the engine's own text.
        if (e.number == 0 || e.number == err::Generic)
            set(isServer() ? err::OdbcCallFailed : err::CannotOpen, e.engineText);
        break;
    case ErrorClass::Unsupported:
        if (e.number == 0)
            set(err::Unsupported, e.engineText);
        break;
    case ErrorClass::ReadOnly:   // told apart by its class; numbered and worded as the engine said it
    case ErrorClass::Other:
    case ErrorClass::None:
        if (e.number == 0)
            set(isServer() ? err::OdbcCallFailed : err::Generic, e.engineText);
        break;
    }
    // The engine's wording is appended on a new line unless the text already holds it. Other and
    // ReadOnly are left with the text they have.
    if (!e.engineText.isEmpty() && !e.text.contains(e.engineText) && e.kind != ErrorClass::Other
        && e.kind != ErrorClass::ReadOnly)
        e.text += QLatin1Char('\n') + e.engineText;
    return e;
}

// Attaches each external file that a statement names, under the alias the translator chose, by its
// absolute path. The path goes in as a parameter, not as SQL text.
bool Database::attachAll(const QList<sql::ExternalDb>& files, DbError* error)
{
    for (const sql::ExternalDb& f : files) {
        const QString path = QFileInfo(f.path).absoluteFilePath();
        // An alias already bound to this same path needs nothing, so repeated statements over one
        // file do not attach it again.
        if (m_attached.value(f.alias) == path)
            continue;
        if (!QFileInfo::exists(path))
            return fail(error, DbError::make(err::FileNotFound, QStringLiteral("找不到檔案 '%1'。").arg(f.path),
                                             ErrorClass::Connection));
        DbError e;
        // The alias now stands for a different file, so the old one is detached first; ATTACH
        // would refuse an alias that is already in use.
        if (m_attached.contains(f.alias)) {
            if (!m_backend->exec(QStringLiteral("DETACH DATABASE ") + f.alias, {}, nullptr, &e))
                return fail(error, mapError(e, QString(), QString()));
            m_attached.remove(f.alias);
        }
        if (!m_backend->exec(QStringLiteral("ATTACH DATABASE ? AS ") + f.alias, {path}, nullptr, &e))
            return fail(error, mapError(e, QString(), QString()));
        m_attached.insert(f.alias, path);
    }
    return true;
}

bool Database::execute(const QString& statement, ExecOption option, DbError* error)
{
    // The stamp and the counts are reset before anything can fail, so a failed statement still
    // reads as a change with zero records.
    m_changes = nextChange();
    m_recordsAffected = 0;
    m_recordsRefused = 0;
    const bool quiet = option == ExecOption::Quiet;
    const sql::Translation tr = translate(statement, quiet);
    if (tr.error.isError())
        return fail(error, tr.error);
    // Copies between database files are handled before attaching, and use a second Database over
    // the other file instead of an alias.
    if (tr.externalSource)
        return copyFromFile(tr, option, error);
    if (tr.externalTarget)
        return copyToFile(tr, error);
    if (!attachAll(tr.attach, error))
        return false;
    // Only a quiet statement for which the translator gave a way to redo it row by row goes the
    // counted route; any other quiet statement runs plainly below.
    if (quiet && (!tr.restrictedSql.isEmpty() || !tr.rowSource.isEmpty()))
        return executeQuiet(tr, error);

    // A failed statement undoes only itself, also inside a transaction: the
    // server backend keeps its transaction going the way the desktop engine does.
    qint64 n = 0;
    DbError raw;
    const bool ok = m_backend->exec(tr.sql, {}, &n, &raw);
    if (!ok) {
        // With no way to redo by rows, the whole statement counts as one refused record and the
        // call succeeds, as a quiet statement should.
        if (quiet && isRefusal(raw.kind)) {
            // A single row (INSERT ... VALUES), or an engine without row ids.
            m_recordsRefused = 1;
            return true;
        }
        raw.sql = tr.sql;
        return fail(error, mapError(raw, verbOf(tr.kind), tr.targetTable));
    }
    m_recordsAffected = n;
    // DDL and SELECT INTO change the structure, so the cached relations, keys and types go.
    if (tr.kind == sql::StatementKind::Other || tr.kind == sql::StatementKind::SelectInto)
        invalidateStructure();
    // Counted only without attached files, because the target name is then known to be a table of
    // this database. A failed count keeps the number that exec gave.
    if (tr.kind == sql::StatementKind::SelectInto && dialect() == Dialect::SQLite && tr.attach.isEmpty()) {
        // The engine does not count the rows a CREATE TABLE ... AS copies.
        ResultTable count;
        if (m_backend->query(QLatin1String("SELECT count(*) FROM ") + identifier(tr.targetTable), {}, &count, nullptr)
            && !count.rows.empty())
            m_recordsAffected = count.rows.front().value(0).toLongLong();
    }
    return true;
}

// Runs a quiet statement and counts both the rows it changed and the rows it refused. When the
// statement as a whole is refused, it is run again in groups of rows (redoByRows).
bool Database::executeQuiet(const sql::Translation& tr, DbError* error)
{
    const QString verb = verbOf(tr.kind);
    auto failed = [&](DbError e, const QString& sql) {
        e.sql = sql;
        return fail(error, mapError(e, verb, tr.targetTable));
    };
    // One statement to the callers: the counting and the redo see the same rows.
    const bool own = !m_backend->inTransaction();
    DbError raw;
    if (own && !m_backend->begin(&raw))
        return failed(raw, QString());
    auto undo = [&] {
        if (own)
            m_backend->rollback(nullptr);
    };

    // For a guarded statement the matching rows are counted first. The guards may silently skip
    // rows, and the difference is counted as refused: for example, 10 matched and 7 deleted gives
    // 3 refused.
    qint64 matched = 0;
    if (tr.guarded) {
        ResultTable count;
        const QString sql = QLatin1String("SELECT count(*) FROM (") + tr.rowIdSelect + QLatin1String(") AS matched");
        if (!m_backend->query(sql, {}, &count, &raw)) {
            undo();
            return failed(raw, sql);
        }
        matched = count.rows.empty() ? 0 : count.rows.front().value(0).toLongLong();
    }
    qint64 affected = 0;
    qint64 refused = 0;
    // Success with no guard means nothing was refused.
    if (m_backend->exec(tr.sql, {}, &affected, &raw)) {
        // The guards kept the rows other tables refer to.
        refused = tr.guarded ? qMax<qint64>(0, matched - affected) : 0;
    } else if (!isRefusal(raw.kind)) {
        undo();
        return failed(raw, tr.sql);
    } else if (!redoByRows(tr, &affected, &refused, &raw)) {
        undo();
        return failed(raw, raw.sql);
    } else if (tr.guarded) {
        // Both kinds of loss are possible: refusals counted by the redo, and rows the guards kept.
        // The larger of the two is taken, so no row is counted twice.
        refused = qMax<qint64>(refused, matched - affected);
    }
    // A failed commit still rolls back, so that the transaction is never left open; inside the
    // caller's transaction the commit and the undo are skipped.
    if (own && !m_backend->commit(&raw)) {
        undo();
        return failed(raw, QString());
    }
    m_recordsAffected = affected;
    m_recordsRefused = refused;
    return true;
}

// Runs the statement again over its rows in groups. One form has an id list: restrictedSql is
// completed by a comma-separated list of ids and a closing parenthesis. The other inserts rows:
// the rows of rowSource are inserted with insertHead as a VALUES list. The counts are added into
// *affected and *refused.
bool Database::redoByRows(const sql::Translation& tr, qint64* affected, qint64* refused, DbError* raw)
{
    // The rows in groups; a refused group is halved until the refused rows
    // stand alone, so a few refusals cost a few statements more, not one per row.
    constexpr qsizetype kGroup = 256;
    std::function<bool(qsizetype, qsizetype)> runGroup;
    qsizetype total = 0;
    QStringList ids;
    ResultTable rows;
    if (!tr.restrictedSql.isEmpty()) {
        ResultTable found;
        if (!m_backend->query(tr.rowIdSelect, {}, &found, raw)) {
            raw->sql = tr.rowIdSelect;
            return false;
        }
        // On SQLite the ids are integers and are written as numbers. Ids from any other engine
        // must read as two numbers in parentheses before they go into the SQL, quoted; anything
        // else stops the redo with a Generic error.
        static const QRegularExpression tid(QStringLiteral("^\\(\\d+,\\d+\\)$"));
        for (const QVariantList& row : found.rows) {
            const QVariant v = row.value(0);
            if (dialect() == Dialect::SQLite) {
                ids << QString::number(v.toLongLong());
            } else {
                // Ids come from the engine; checked all the same before they become SQL text.
                const QString t = v.toString();
                if (!tid.match(t).hasMatch()) {
                    *raw = DbError::make(err::Generic, QStringLiteral("unexpected row id '%1'").arg(t));
                    return false;
                }
                ids << QLatin1Char('\'') + t + QLatin1Char('\'');
            }
        }
        total = ids.size();
        runGroup = [&](qsizetype b, qsizetype e) {
            const QString sql = tr.restrictedSql + ids.mid(b, e - b).join(QLatin1Char(',')) + QLatin1Char(')');
            qint64 n = 0;
            const bool ok = m_backend->exec(sql, {}, &n, raw);
            if (ok)
                *affected += n;
            else
                raw->sql = sql;
            return ok;
        };
    } else {
        if (!m_backend->query(tr.rowSource, {}, &rows, raw)) {
            raw->sql = tr.rowSource;
            return false;
        }
        total = qsizetype(rows.rows.size());
        // A result without columns still makes a tuple of one mark, so the VALUES list is never
        // empty.
        const qsizetype width = qMax<qsizetype>(1, rows.columns.size());
        // Each row adds one tuple of marks, and its values follow in order. For example, 3 columns
        // and a group of 2 rows give "(?, ?, ?), (?, ?, ?)" with 6 parameters.
        runGroup = [&, width](qsizetype b, qsizetype e) {
            QStringList marks(width, QStringLiteral("?"));
            const QString one = QLatin1Char('(') + marks.join(QLatin1String(", ")) + QLatin1Char(')');
            QStringList tuples;
            QVariantList params;
            for (qsizetype i = b; i < e; ++i) {
                tuples << one;
                params += rows.rows[size_t(i)];
            }
            const QString sql = tr.insertHead + QLatin1String(" VALUES ") + tuples.join(QLatin1String(", "));
            qint64 n = 0;
            const bool ok = m_backend->exec(sql, params, &n, raw);
            if (ok)
                *affected += n;
            else
                raw->sql = sql;
            return ok;
        };
    }
    // Bisection: a group that is refused is split in half until the single refused rows are
    // counted. One bad row in 256 costs about 17 statements instead of 256. Any failure that is
    // not a refusal stops the whole redo.
    std::function<bool(qsizetype, qsizetype)> part = [&](qsizetype b, qsizetype e) {
        if (b >= e || runGroup(b, e))
            return true;
        if (!isRefusal(raw->kind))
            return false;
        if (e - b == 1) {
            ++*refused;
            return true;
        }
        const qsizetype m = b + (e - b) / 2;
        return part(b, m) && part(m, e);
    };
    for (qsizetype b = 0; b < total; b += kGroup)
        if (!part(b, qMin(total, b + kGroup)))
            return false;
    // The refusals met on the way are errors no more, so the caller gets an empty error on
    // success.
    raw->clear();
    return true;
}

// Reads the whole selection from the other file into memory, then inserts it row by row into the
// target table. The columns are the named target columns, or else the source's own column names in
// their order.
bool Database::copyFromFile(const sql::Translation& tr, ExecOption option, DbError* error)
{
    DbError e;
    auto file = openFile(tr.externalPath, &e);
    if (!file)
        return fail(error, e);
    ResultTable rows;
    if (!file->m_backend->query(tr.externalSelect, {}, &rows, &e))
        return fail(error, file->mapError(e, QStringLiteral("SELECT"), QString()));
    QStringList cols = tr.targetColumns;
    if (cols.isEmpty()) {
        for (const FieldInfo& f : rows.columns)
            cols << f.name;
    }
    QStringList ids;
    QStringList marks;
    for (const QString& c : cols) {
        ids << identifier(c);
        marks << QStringLiteral("?");
    }
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(identifier(tr.targetTable), ids.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    // Inside the caller's transaction the caller undoes a failed copy; alone, it is its own.
    const bool own = !m_backend->inTransaction();
    if (own && !m_backend->begin(&e))
        return fail(error, mapError(e, QStringLiteral("INSERT"), tr.targetTable));
    qint64 total = 0;
    qint64 refused = 0;
    for (const QVariantList& row : rows.rows) {
        qint64 n = 0;
        if (!m_backend->exec(sql, row, &n, &e)) {
            // Only a quiet copy skips refused rows, and it counts them; any other failure ends the
            // copy.
            if (option == ExecOption::Quiet && isRefusal(e.kind)) {
                ++refused;
                continue;
            }
            if (own)
                m_backend->rollback(nullptr);
            e.sql = sql;
            return fail(error, mapError(e, QStringLiteral("INSERT"), tr.targetTable));
        }
        total += n;
    }
    if (own && !m_backend->commit(&e))
        return fail(error, mapError(e, QStringLiteral("INSERT"), tr.targetTable));
    m_recordsAffected = total;
    m_recordsRefused = refused;
    return true;
}

// Reads the selection here, then writes it into a new table of the named file. The table is made
// from the result's column names, types and sizes, and the rows are appended in one transaction of
// that file.
bool Database::copyToFile(const sql::Translation& tr, DbError* error)
{
    DbError e;
    ResultTable rows;
    if (!m_backend->query(tr.sql, {}, &rows, &e))
        return fail(error, mapError(e, QStringLiteral("SELECT"), QString()));
    auto file = openFile(tr.externalPath, &e);
    if (!file)
        return fail(error, e);
    TableDef def;
    def.name = tr.targetTable;
    QStringList cols;
    for (const FieldInfo& f : rows.columns) {
        FieldDef fd;
        fd.name = f.name;
        fd.type = f.type;
        fd.size = f.size;
        def.fields << fd;
        cols << f.name;
    }
    // Errors from the file's own calls are already mapped by that Database and pass through as
    // they are.
    if (!file->beginTrans(&e) || !file->createTable(def, {}, &e) || !file->appendRows(def.name, cols, rows.rows, &e)
        || !file->commitTrans(&e))
        return fail(error, e);
    m_recordsAffected = qint64(rows.rows.size());
    return true;
}

// Translates a SELECT and fills a RowStore with it. A dynaset over exactly one table that carries
// the table's whole primary key can be written. Where it can, such a set holds only the keys and
// reads the rest of each row by key when it is needed.
std::unique_ptr<Recordset> Database::openRecordset(const QString& statement, RecordsetType type, DbError* error)
{
    const sql::Translation tr = translate(statement, false);
    if (tr.error.isError()) {
        fail(error, tr.error);
        return nullptr;
    }
    if (tr.kind != sql::StatementKind::Select) {
        fail(error, DbError::make(3219, QStringLiteral("Invalid operation: not a selection."), ErrorClass::Unsupported));
        return nullptr;
    }
    if (!attachAll(tr.attach, error))
        return nullptr;
    auto store = std::make_shared<RowStore>();
    // Writable when it reads one table and carries that table's whole key.
    QString table;
    QStringList key;
    QList<FieldDef> fields;
    if (type == RecordsetType::Dynaset && tr.sourceTables.size() == 1) {
        table = tr.sourceTables.front();
        key = primaryKey(table);
        fields = this->fields(table);
    }
    // A writable set over the engine's own tables keeps only its keys and
    // reads the rest by key; anything else is read whole.
    QString body = tr.sql.trimmed();
    while (body.endsWith(QLatin1Char(';')))
        body = body.chopped(1).trimmed();
    // Keys alone are kept only for a table with a primary key, with no attached file, and not on
    // SQL Server; any other set is read whole.
    const bool mayKey = !key.isEmpty() && tr.attach.isEmpty() && dialect() != Dialect::SqlServer;
    bool keyed = false;
    // Maps the result columns to the table's fields by name, without regard to case. The set is
    // writable only when every key field is among the mapped columns: for example, with key {ID},
    // a result without ID is read-only.
    auto describe = [&](QList<FieldInfo>& columns) {
        store->columns = columns;
        if (table.isEmpty())
            return;
        for (int i = 0; i < store->columns.size(); ++i) {
            for (const FieldDef& f : fields) {
                if (f.name.compare(store->columns[i].name, Qt::CaseInsensitive) == 0) {
                    store->baseColumns << i;
                    store->baseNames << f.name;
                    // Keep the table's own types and sizes: the grid and forms format by them.
                    store->columns[i].type = f.type;
                    store->columns[i].size = f.size;
                    break;
                }
            }
        }
        // A table without a primary key leaves `complete` false, so its set is never writable.
        bool complete = !key.isEmpty();
        for (const QString& k : key) {
            const int idx = store->columnIndex(k);
            if (idx < 0 || !store->baseColumns.contains(idx))
                complete = false;
            else
                store->keyColumns << idx;
        }
        store->baseTable = table;
        store->updatable = complete;
    };
    DbError raw;
    if (mayKey) {
        // The result's columns without its rows, then its keys alone in its
        // order: the engine reads only the key's index where it has one.
        const bool described =
            m_backend->queryEach(QStringLiteral("SELECT * FROM (") + body + QStringLiteral(") AS q WHERE 1 = 0"), {},
                                 [&](QList<FieldInfo>& columns) {
                                     describe(columns);
                                     return QList<int>();
                                 },
                                 [](const QVariantList&) {}, &raw);
        if (described && store->updatable) {
            // The key's columns are named in the statements that read it: each name once in the result.
            bool unique = true;
            QStringList names;
            for (int c : store->keyColumns) {
                for (int i = 0; i < store->columns.size(); ++i)
                    if (i != c && store->columns[i].name.compare(store->columns[c].name, Qt::CaseInsensitive) == 0)
                        unique = false;
                names << QStringLiteral("q.") + identifier(store->columns[c].name);
            }
            if (unique && store->beginKeyed(this, body)) {
                keyed = true;
                const int k = store->keyColumns.front();
                // With a single-column key and the statement already ordered by it, the keys are
                // read in their order only as far as they are used; otherwise all keys are read
                // now.
                const bool inKeyOrder = store->keyColumns.size() == 1 && !tr.unorderedSql.isEmpty()
                                        && tr.orderColumn.compare(store->columns[k].name, Qt::CaseInsensitive) == 0;
                const QString keys = QStringLiteral("SELECT ") + names.join(QLatin1String(", ")) + QStringLiteral(" FROM (")
                                     + body + QStringLiteral(") AS q");
                // In its key's order, listed as far as it is used: a large table opens as fast as a small one.
                if (inKeyOrder) {
                    // beginOrdered fills the caller's error itself.
                    if (!store->beginOrdered(tr.unorderedSql, identifier(store->columns[k].name), error))
                        return nullptr;
                } else if (!m_backend->queryKeys(keys, {}, [&](const KeyRow& r) { store->appendKey(r); }, &raw)) {
                    raw.sql = keys;
                    fail(error, mapError(raw, QStringLiteral("SELECT"), QString()));
                    return nullptr;
                }
            }
        }
        // An attempt at keeping keys that did not finish leaves nothing half filled: a fresh store
        // is read whole below.
        if (!keyed)
            store = std::make_shared<RowStore>();
    }
    if (!keyed) {
        auto pick = [&](QList<FieldInfo>& columns) {
            describe(columns);
            QList<int> wanted;
            for (int i = 0; i < store->columns.size(); ++i)
                wanted << i;
            return wanted;
        };
        if (!m_backend->queryEach(tr.sql, {}, pick, [&](const QVariantList& values) { store->rows.push_back(values); },
                                  &raw)) {
            raw.sql = tr.sql;
            fail(error, mapError(raw, QStringLiteral("SELECT"), QString()));
            return nullptr;
        }
    }
    // A set read whole gets one deleted flag per row, all false.
    if (!keyed)
        store->deleted.assign(store->rows.size(), false);
    store->rebuildLive();
    // The first window is read with the set: what the first screen shows is
    // what it was opened with, and the computed columns get their types.
    if (keyed && !store->live.empty() && !store->row(store->live.front(), &raw) && raw.number != err::RecordDeleted) {
        fail(error, raw);
        return nullptr;
    }
    return std::unique_ptr<Recordset>(new Recordset(this, type, std::move(store), statement));
}

// Hands each row of a translated SELECT to `row` as it is read, with all its columns, and keeps
// none of them.
bool Database::forEachRow(const QString& statement, const std::function<void(const QVariantList& values)>& row,
                          DbError* error)
{
    const sql::Translation tr = translate(statement, false);
    if (tr.error.isError())
        return fail(error, tr.error);
    if (!attachAll(tr.attach, error))
        return false;
    DbError raw;
    const auto all = [](QList<FieldInfo>& columns) {
        QList<int> wanted;
        for (int i = 0; i < columns.size(); ++i)
            wanted << i;
        return wanted;
    };
    if (m_backend->queryEach(tr.sql, {}, all, row, &raw))
        return true;
    raw.sql = tr.sql;
    return fail(error, mapError(raw, QStringLiteral("SELECT"), QString()));
}

// Runs SQL already in the engine's dialect. The engine's error is returned as it is, without
// mapError, so the caller can map it with its own verb and table.
bool Database::execNative(const QString& sql, const QVariantList& params, DbError* error, qint64* rowsAffected)
{
    m_changes = nextChange();
    return m_backend->exec(sql, params, rowsAffected, error);
}

bool Database::execNativeRows(const QString& sql, const std::vector<QVariantList>& rows, DbError* error,
                              qint64* rowsAffected)
{
    return m_backend->execRows(sql, rows, rowsAffected, error);
}

bool Database::queryNative(const QString& sql, const QVariantList& params, ResultTable* out, DbError* error)
{
    return m_backend->query(sql, params, out, error);
}

bool Database::queryKeysNative(const QString& sql, const QVariantList& params, const Backend::TakeKeyRow& take,
                               DbError* error)
{
    return m_backend->queryKeys(sql, params, take, error);
}

// One INSERT per row through execRows, which stops at the first row that fails; the rows before it
// stay written.
bool Database::appendRows(const QString& table, const QStringList& columns, const std::vector<QVariantList>& rows,
                          DbError* error)
{
    m_changes = nextChange();
    QStringList ids;
    QStringList marks;
    for (const QString& c : columns) {
        ids << identifier(c);
        marks << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(identifier(table), ids.join(QLatin1String(", ")), marks.join(QLatin1String(", ")));
    DbError e;
    if (!m_backend->execRows(sql, rows, nullptr, &e)) {
        e.sql = sql;
        return fail(error, mapError(e, QStringLiteral("INSERT"), table));
    }
    return true;
}

// Starts a transaction after detaching the files kept from earlier statements, when no transaction
// is open yet.
bool Database::beginTrans(DbError* error)
{
    DbError e;
    // A file kept attached from an earlier statement would join the
    // transaction and make every commit go through a journal naming both
    // files; a statement that needs it attaches it again.
    if (!m_attached.isEmpty() && !m_backend->inTransaction()) {
        for (auto it = m_attached.constBegin(); it != m_attached.constEnd(); ++it)
            m_backend->exec(QStringLiteral("DETACH DATABASE ") + it.key(), {}, nullptr, nullptr);
        m_attached.clear();
    }
    if (!m_backend->begin(&e))
        return fail(error, mapError(e, QString(), QString()));
    return true;
}

bool Database::commitTrans(DbError* error)
{
    // The stamp is taken even when there is no transaction to commit, or when the commit fails.
    m_changes = nextChange();
    if (!m_backend->inTransaction())
        return fail(error, DbError::make(err::NotInTransaction, QStringLiteral("Commit or Rollback without BeginTrans.")));
    DbError e;
    if (!m_backend->commit(&e)) {
        // A deferred reference checked at commit: someone still refers to a removed key.
        return fail(error, mapError(e, QStringLiteral("DELETE"), QString()));
    }
    return true;
}

bool Database::rollback(DbError* error)
{
    m_changes = nextChange();
    DbError e;
    if (!m_backend->rollback(&e))
        return fail(error, mapError(e, QString(), QString()));
    return true;
}

bool Database::inTransaction() const
{
    return m_backend->inTransaction();
}

bool Database::deferForeignKeys(DbError* error)
{
    DbError e;
    if (!m_backend->deferForeignKeys(&e))
        return fail(error, mapError(e, QString(), QString()));
    return true;
}

// The table is passed under the engine's own name, so a lower-cased table on PostgreSQL is the one
// that gets locked.
bool Database::lockTableForTransaction(const QString& table, TableLock mode, int timeoutSeconds, DbError* error)
{
    m_changes = nextChange();
    DbError e;
    if (!m_backend->lockTable(engineName(table), mode, timeoutSeconds, &e))
        return fail(error, mapError(e, QString(), QString()));
    return true;
}

QList<TableInfo> Database::tables(DbError* error)
{
    return m_backend->tables(error);
}

// Compares names without regard to case. The errors of the table list are not collected, so a
// failed read gives false.
bool Database::hasTable(const QString& table)
{
    for (const TableInfo& t : tables())
        if (t.name.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QList<FieldDef> Database::fields(const QString& table, DbError* error)
{
    return m_backend->fields(engineName(table), error);
}

QList<IndexDef> Database::indexes(const QString& table, DbError* error)
{
    return m_backend->indexes(engineName(table), error);
}

QList<RelationDef> Database::relations(DbError* error)
{
    return m_backend->relations(error);
}

// Cached per lower-cased table name. When several indexes are marked primary, the last one wins. A
// table without one caches an empty key, which makes its record sets read-only.
QStringList Database::primaryKey(const QString& table)
{
    const QString k = table.toLower();
    auto it = m_primaryKeys.constFind(k);
    if (it != m_primaryKeys.constEnd())
        return *it;
    QStringList key;
    for (const IndexDef& ix : indexes(table))
        if (ix.primary)
            key = ix.fields;
    m_primaryKeys.insert(k, key);
    return key;
}

// The caches are cleared before the call, so they are cleared whether the call succeeds or fails.
// The call must write its error into `e`, which is then mapped with no verb or table.
#define STRUCTURE_CALL(call)          \
    invalidateStructure();            \
    DbError e;                        \
    if (!(call))                      \
        return fail(error, mapError(e, QString(), QString())); \
    return true;

bool Database::createTable(const TableDef& def, const QList<RelationDef>& asChild, DbError* error)
{
    STRUCTURE_CALL(m_backend->createTable(def, asChild, &e));
}

bool Database::dropTable(const QString& table, DbError* error)
{
    STRUCTURE_CALL(m_backend->dropTable(engineName(table), &e));
}

bool Database::addField(const QString& table, const FieldDef& field, DbError* error)
{
    STRUCTURE_CALL(m_backend->addField(engineName(table), field, &e));
}

bool Database::dropField(const QString& table, const QString& field, DbError* error)
{
    STRUCTURE_CALL(m_backend->dropField(engineName(table), field, &e));
}

bool Database::renameField(const QString& table, const QString& from, const QString& to, DbError* error)
{
    STRUCTURE_CALL(m_backend->renameField(engineName(table), from, to, &e));
}

bool Database::createIndex(const QString& table, const IndexDef& index, DbError* error)
{
    STRUCTURE_CALL(m_backend->createIndex(engineName(table), index, &e));
}

bool Database::dropIndex(const QString& table, const QString& index, DbError* error)
{
    STRUCTURE_CALL(m_backend->dropIndex(engineName(table), index, &e));
}

bool Database::createRelation(const RelationDef& relation, DbError* error)
{
    STRUCTURE_CALL(m_backend->createRelation(relation, &e));
}

bool Database::dropRelation(const RelationDef& relation, DbError* error)
{
    STRUCTURE_CALL(m_backend->dropRelation(relation, &e));
}

// Both reads write the same error, so a failure in the first can be overwritten by the second.
TableDef Database::tableDef(const QString& table, DbError* error)
{
    TableDef def;
    def.name = table;
    def.fields = fields(table, error);
    def.indexes = indexes(table, error);
    return def;
}

// The engine's own work on its structure: what this connection knew of it goes.
bool Database::structureChanged(bool ok)
{
    // Both are done whether or not the engine call succeeded; `ok` is returned unchanged.
    m_changes = nextChange();
    invalidateStructure();
    return ok;
}

// The table name goes to the engine as given, and the engine's error is returned without mapError.
bool Database::rebuildTable(const QString& table, const RebuildPlan& plan, DbError* error)
{
    return structureChanged(m_backend->rebuildTable(table, plan, error));
}

bool Database::redefineTable(const QString& table, const TableDef& target, const QList<RelationDef>& asChild,
                             DbError* error)
{
    return structureChanged(m_backend->redefineTable(table, target, asChild, error));
}

bool Database::alterField(const QString& table, const FieldDef& field, DbError* error)
{
    return structureChanged(m_backend->alterField(table, field, error));
}

bool Database::createLink(const LinkDef& link, DbError* error)
{
    return structureChanged(m_backend->createLink(link, error));
}

QList<LinkDef> Database::links(DbError* error)
{
    return m_backend->links(error);
}

bool Database::findBrokenReference(const QString& table, const QString& parent, std::optional<qint64>* row,
                                   DbError* error)
{
    return m_backend->findBrokenReference(table, parent, row, error);
}

bool Database::holdForStructureWork(DbError* error)
{
    return m_backend->holdForStructureWork(error);
}

bool Database::copyToFile(const QString& path, DbError* error)
{
    return m_backend->copyToFile(path, error);
}

bool Database::databaseExists(const QString& name, bool* exists, DbError* error)
{
    return m_backend->databaseExists(name, exists, error);
}

bool Database::createDatabase(const QString& name, DbError* error)
{
    return m_backend->createDatabase(name, error);
}

bool Database::checkIntegrity(QStringList* findings, DbError* error)
{
    return m_backend->checkIntegrity(findings, error);
}

// m_active is true only when the transaction began, so the destructor and commit act only on a
// transaction this object started.
Transaction::Transaction(Database& db, DbError* error) : m_db(db)
{
    m_active = m_db.beginTrans(error);
}

// A Transaction that was not committed is rolled back when it goes out of scope.
Transaction::~Transaction()
{
    rollback();
}

// m_active is cleared before the commit, so the destructor never rolls back after a commit that
// failed. Without an active transaction this returns false and leaves `error` untouched.
bool Transaction::commit(DbError* error)
{
    if (!m_active)
        return false;
    m_active = false;
    return m_db.commitTrans(error);
}

// Rollback errors are discarded, because this also runs from the destructor.
void Transaction::rollback()
{
    if (m_active) {
        m_active = false;
        m_db.rollback(nullptr);
    }
}

}  // namespace dao
