// The connection-free text work of the ODBC backend: connect strings, error
// classes, identifiers, DDL and column defaults.
#include "SchemaBuilders.h"
#include "dao/odbc/OdbcSql.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace dao;
using namespace dao::odbc;

namespace {

// Converts to std::string so EXPECT_EQ can compare against plain literals and print both sides
// readably when a case fails.
std::string s(const QString& q) { return q.toStdString(); }

// Reads a key back through parseConnect, matching the key in any case. This checks the value after
// quoting and parsing, not the raw text.
QString valueOf(const QString& connect, const char* key)
{
    for (const auto& a : parseConnect(connect))
        if (a.key.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return a.value;
    // A missing key yields a marker unlike any tested password, so a dropped PWD fails the
    // comparison instead of matching.
    return QStringLiteral("<absent>");
}

}  // namespace

// A leading ODBC; prefix is dropped in either case, as in the first two rows. UID and PWD are
// appended each with a trailing ';', and a separator is added when the input lacks one. A key
// already present under any spelling or case, such as uid or Password, is kept as written and not
// added again. Empty user and password leave "DSN=x" exactly as given.
TEST(OdbcConnectString, AddsUserAndPasswordOnlyWhereMissing)
{
    struct Case {
        const char* connect;
        const char* user;
        const char* password;
        const char* expected;
    };
    // The last two rows show quoting. "p;w}" becomes {p;w}}}, with its brace doubled inside the
    // braces. " lead" is braced because of its leading space.
    const Case cases[] = {
        {"ODBC;DSN=books;", "kv", "pw", "DSN=books;UID=kv;PWD=pw;"},
        {"odbc;DSN=books", "kv", "pw", "DSN=books;UID=kv;PWD=pw;"},
        {"DRIVER={PostgreSQL Unicode};SERVER=h;PORT=5;DATABASE=d", "kv", "pw",
         "DRIVER={PostgreSQL Unicode};SERVER=h;PORT=5;DATABASE=d;UID=kv;PWD=pw;"},
        {"DSN=x;uid=other;", "kv", "pw", "DSN=x;uid=other;PWD=pw;"},
        {"DSN=x;Password={a;b}", "kv", "pw", "DSN=x;Password={a;b};UID=kv;"},
        {"DSN=x", "", "", "DSN=x"},
        {"ODBC;DSN=books;", "kv", "", "DSN=books;UID=kv;"},   // no empty PWD to hide ~/.pgpass
        {"DSN=x;", "kv", "p;w}", "DSN=x;UID=kv;PWD={p;w}}};"},
        {"DSN=x;", "kv", " lead", "DSN=x;UID=kv;PWD={ lead};"},
    };
    // Streaming the input after the check names the failing row, since the loop hides which case
    // ran.
    for (const auto& c : cases)
        EXPECT_EQ(s(buildConnect(QString::fromUtf8(c.connect), QString::fromUtf8(c.user),
                                 QString::fromUtf8(c.password))),
                  c.expected)
            << c.connect;
}

// Each password is appended after a braced DRIVER value and read back through parseConnect. It
// must come back exactly, so quoting has to be undone by the parser. SERVER must still read "h",
// which shows the braced DRIVER value did not swallow the next pair.
TEST(OdbcConnectString, PasswordsSurviveQuotingAndNeverShowWhenScrubbed)
{
    // These cover the pair separator, braces, doubled braces, '=', surrounding spaces and
    // non-ASCII text.
    const char* passwords[] = {"5736", "a;b", "{braced}", "close}}twice", "x=y", " spaced ", "パスワード"};
    for (const char* raw : passwords) {
        const QString pw = QString::fromUtf8(raw);
        const QString full = buildConnect(QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=h;"), "kv", pw);
        EXPECT_EQ(s(valueOf(full, "PWD")), s(pw)) << full.toStdString();
        EXPECT_EQ(s(valueOf(full, "SERVER")), "h");
        // The scrubbed form must contain no trace of the password text, must show PWD=*** in its
        // place, and must leave the braced DRIVER value intact.
        const QString shown = scrubConnect(full);
        EXPECT_FALSE(shown.contains(pw)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String("PWD=***")));
        EXPECT_TRUE(shown.contains(QLatin1String("DRIVER={PostgreSQL Unicode}")));
    }
}

// scrubConnect also drops the ODBC; prefix and ends every pair with ';', so "DSN=x" becomes
// "DSN=x;". An empty input stays empty.
TEST(OdbcConnectString, ScrubKeepsEverythingButPasswords)
{
    // In the second row, {se;cr}}et} is masked as one value. The ';' and doubled brace inside it
    // split nothing, and the braced DRIVER value {A;B} survives untouched.
    const std::pair<const char*, const char*> cases[] = {
        {"DSN=x;PWD=secret;UID=kv", "DSN=x;PWD=***;UID=kv;"},
        {"ODBC;DRIVER={A;B};Password={se;cr}}et};SERVER=h", "DRIVER={A;B};Password=***;SERVER=h;"},
        {"DSN=x", "DSN=x;"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(s(scrubConnect(QString::fromUtf8(in))), out) << in;
}

// Only a DRIVER value naming PostgreSQL is recognised. A DSN named PostgreSQL and a driver given
// by its library file name both return false.
TEST(OdbcConnectString, PostgresDriverKeepsFailedStatementsToUs)
{
    EXPECT_TRUE(namesPostgresDriver(QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=h;")));
    EXPECT_TRUE(namesPostgresDriver(QStringLiteral("ODBC;driver=psqlodbcw.so;")) == false);
    EXPECT_FALSE(namesPostgresDriver(QStringLiteral("DSN=PostgreSQL;")));
    EXPECT_FALSE(namesPostgresDriver(QStringLiteral("DRIVER={ODBC Driver 18 for SQL Server};")));
    // withPostgresOptions drops the ODBC; prefix and removes the caller's Protocol pair. It then
    // appends Protocol=7.4-0 and CommLog=0 after the other pairs, which keep their order and
    // braced values.
    EXPECT_EQ(s(withPostgresOptions(QStringLiteral("ODBC;DSN=x;Protocol=7.4-2;UID=kv"))),
              "DSN=x;UID=kv;Protocol=7.4-0;CommLog=0;");
    EXPECT_EQ(s(withPostgresOptions(QStringLiteral("DRIVER={A;B};PWD={p;w}"))),
              "DRIVER={A;B};PWD={p;w};Protocol=7.4-0;CommLog=0;");
    // A CommLog the caller set stays where it is, and only Protocol is appended.
    EXPECT_EQ(s(withPostgresOptions(QStringLiteral("DSN=x;CommLog=1"))), "DSN=x;CommLog=1;Protocol=7.4-0;")
        << "a log the user asks for stays";
}

// splitInsertRow accepts only INSERT … VALUES with a single parenthesised row. head is everything
// before that row's '(', and row is the tuple without any trailing ';'. marks counts '?' that lie
// outside quotes.
TEST(OdbcStatements, AOneRowInsertSplitsIntoHeadAndRow)
{
    struct Case {
        const char* sql;
        const char* head;  // nullptr: not a one-row INSERT that can take more rows
        const char* row;
        int marks;
    };
    // In the third row, the string literal 'it''s (?) VALUES' contains a doubled quote, a paren, a
    // '?' and the word VALUES, yet marks stays 2. A quoted identifier named values or "?" is
    // skipped the same way. Leading spaces, lower case and "values(" with no space pass through
    // into head.
    const Case cases[] = {
        {"INSERT INTO t (a, b) VALUES (?, ?)", "INSERT INTO t (a, b) VALUES ", "(?, ?)", 2},
        {"  insert into t (a,b,c) values(?,?,10);", "  insert into t (a,b,c) values", "(?,?,10)", 2},
        {"INSERT INTO t (a, b) VALUES (?, 'it''s (?) VALUES', lower(?))", "INSERT INTO t (a, b) VALUES ",
         "(?, 'it''s (?) VALUES', lower(?))", 2},
        {"INSERT INTO \"values\" (\"?\") VALUES (?)", "INSERT INTO \"values\" (\"?\") VALUES ", "(?)", 1},
        {"INSERT INTO t (a) VALUES ((SELECT max(x) FROM u WHERE y = ?))", "INSERT INTO t (a) VALUES ",
         "((SELECT max(x) FROM u WHERE y = ?))", 1},
        {"INSERT INTO t (a) VALUES (?), (?)", nullptr, nullptr, 0},
        {"INSERT INTO t (a) VALUES (?) ON CONFLICT DO NOTHING", nullptr, nullptr, 0},
        {"INSERT INTO t (a) VALUES (?) RETURNING a", nullptr, nullptr, 0},
        {"INSERT INTO t (a) SELECT ? FROM u", nullptr, nullptr, 0},
        {"INSERT INTO t (a) VALUES ('unclosed)", nullptr, nullptr, 0},
        {"INSERT INTO t (a) VALUES (?", nullptr, nullptr, 0},
        {"UPDATE t SET a = ? WHERE b = ?", nullptr, nullptr, 0},
        {"INSERT INTO t (a) VALUES (?); DELETE FROM t", nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        InsertRow got;
        const bool split = splitInsertRow(QString::fromUtf8(c.sql), &got);
        EXPECT_EQ(split, c.head != nullptr) << c.sql;
        // The null check keeps a std::string comparison away from nullptr when the split
        // unexpectedly succeeds; the EXPECT above has already reported that case.
        if (!split || !c.head)
            continue;
        EXPECT_EQ(s(got.head), c.head) << c.sql;
        EXPECT_EQ(s(got.row), c.row) << c.sql;
        EXPECT_EQ(got.marks, c.marks) << c.sql;
    }
}

// unnestInsert turns the single row into a SELECT over unnest, with one array parameter per mark
// cast to the given type plus "[]". The n-th '?' becomes u.pn, while literals, function calls and
// a '?' inside 'x?' stay as they were. One statement can then carry every row as arrays.
TEST(OdbcStatements, AllRowsAtOnceUnnestOneArrayPerMark)
{
    const struct {
        const char* sql;
        QStringList types;
        const char* expected;
    } cases[] = {
        {"INSERT INTO t (a, b) VALUES (?, ?)", {QStringLiteral("text"), QStringLiteral("double precision")},
         "INSERT INTO t (a, b) SELECT u.p1, u.p2 FROM unnest(?::text[], ?::double precision[]) AS u(p1, p2)"},
        {"insert into t (a, b, c, d) values (?, 'x?', lower(?), 10);", {QStringLiteral("text"), QStringLiteral("text")},
         "insert into t (a, b, c, d) SELECT u.p1, 'x?', lower(u.p2), 10 FROM unnest(?::text[], ?::text[]) AS u(p1, p2)"},
    };
    for (const auto& c : cases) {
        InsertRow row;
        // The types list holds one entry per mark, two in both rows.
        ASSERT_TRUE(splitInsertRow(QString::fromUtf8(c.sql), &row)) << c.sql;
        EXPECT_EQ(s(unnestInsert(row, c.types)), c.expected);
    }
}

// splitKeyedUpdate accepts an UPDATE whose WHERE holds only "column = ?" terms joined by AND.
// keyMarks are zero-based positions among all marks. In the second row, a and b use marks 0 and 1,
// so the keys are {2, 3}.
TEST(OdbcStatements, UpdatesPickingRowsByKeysUnnestTheirRows)
{
    const struct {
        const char* sql;
        const char* expected;  // nullptr: not such an UPDATE
        QList<int> keyMarks;
    } cases[] = {
        {"UPDATE icf220 SET itemname = ? WHERE itemcode = ?",
         "UPDATE icf220 SET itemname = u.p1 FROM unnest(?::text[], ?::text[]) AS u(p1, p2) WHERE itemcode = u.p2", {1}},
        {"UPDATE t SET a = ?, b = b + ?, c = 10, d = 'x?' WHERE t.k1 = ? AND \"K2\" = ?;",
         "UPDATE t SET a = u.p1, b = b + u.p2, c = 10, d = 'x?' FROM unnest(?::text[], ?::text[], ?::text[], ?::text[]) "
         "AS u(p1, p2, p3, p4) WHERE t.k1 = u.p3 AND \"K2\" = u.p4",
         {2, 3}},
        {"UPDATE t SET k = ? WHERE k = ?", nullptr, {}},
        {"UPDATE t SET a = ? WHERE k > ?", nullptr, {}},
        {"UPDATE t SET a = ? WHERE k = ? OR j = ?", nullptr, {}},
        {"UPDATE t SET a = ? WHERE k = 5", nullptr, {}},
        {"UPDATE t SET a = (SELECT b FROM u WHERE c = ?) WHERE k = ?", nullptr, {}},
        {"UPDATE t SET a = ?", nullptr, {}},
        {"DELETE FROM t WHERE k = ?", nullptr, {}},
    };
    for (const auto& c : cases) {
        KeyedUpdate u;
        const bool split = splitKeyedUpdate(QString::fromUtf8(c.sql), &u);
        EXPECT_EQ(split, c.expected != nullptr) << c.sql;
        if (!split || !c.expected)
            continue;
        EXPECT_EQ(u.keyMarks, c.keyMarks) << c.sql;
        // The QStringList constructor repeats "text" u.marks times, so the expected array casts
        // are all text[].
        EXPECT_EQ(s(unnestUpdate(u, QStringList(u.marks, QStringLiteral("text")))), c.expected);
    }
}

// classify maps a SQLSTATE, native error number and message to an ErrorClass. The state is matched
// in any letter case, so 42p01 equals 42P01. Several states share one class: 40001, 40P01 and
// 55P03 are all Locked.
TEST(OdbcErrors, SqlStatesAndServerNumbersMapToClasses)
{
    struct Case {
        const char* state;
        int native;
        const char* message;
        ErrorClass expected;
    };
    const Case cases[] = {
        {"23505", 7, "", ErrorClass::UniqueViolation},
        {"23503", 7, "", ErrorClass::ForeignKeyViolation},
        {"23502", 7, "", ErrorClass::NotNullViolation},
        {"23514", 7, "", ErrorClass::CheckViolation},
        {"22001", 7, "", ErrorClass::ValueTooLong},
        {"42601", 7, "", ErrorClass::Syntax},
        {"42P01", 7, "", ErrorClass::NoSuchTable},
        {"42p01", 7, "", ErrorClass::NoSuchTable},
        {"42703", 7, "", ErrorClass::NoSuchColumn},
        {"40001", 7, "", ErrorClass::Locked},
        {"40P01", 7, "", ErrorClass::Locked},
        {"55P03", 7, "", ErrorClass::Locked},
        {"25006", 7, "", ErrorClass::ReadOnly},
        {"42501", 7, "", ErrorClass::ReadOnly},
        {"08001", 101, "", ErrorClass::Connection},
        {"08S01", 0, "", ErrorClass::Connection},
        {"28P01", 0, "", ErrorClass::Connection},
        {"42883", 7, "", ErrorClass::Other},
        // SQL Server: generic states, the number decides
        {"23000", 2627, "Violation of PRIMARY KEY constraint", ErrorClass::UniqueViolation},
        {"23000", 2601, "Cannot insert duplicate key row", ErrorClass::UniqueViolation},
        {"23000", 547, "The DELETE statement conflicted with the REFERENCE constraint \"FK_a\".",
         ErrorClass::ForeignKeyViolation},
        {"23000", 547, "The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_a\".",
         ErrorClass::ForeignKeyViolation},
        {"23000", 547, "The INSERT statement conflicted with the CHECK constraint \"CK_a\".",
         ErrorClass::CheckViolation},
        {"23000", 515, "Cannot insert the value NULL", ErrorClass::NotNullViolation},
        {"22001", 8152, "String or binary data would be truncated", ErrorClass::ValueTooLong},
        {"42S02", 208, "Invalid object name", ErrorClass::NoSuchTable},
        {"42S22", 207, "Invalid column name", ErrorClass::NoSuchColumn},
        {"42000", 102, "Incorrect syntax near", ErrorClass::Syntax},
        {"40001", 1205, "deadlock victim", ErrorClass::Locked},
        {"HY000", 1222, "Lock request time out period exceeded", ErrorClass::Locked},
        {"23000", 0, "", ErrorClass::Other},
        {"HY000", 1, "", ErrorClass::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify(QString::fromLatin1(c.state), c.native, QString::fromUtf8(c.message)), c.expected)
            << c.state << " " << c.native;
}

// primaryRecord skips the leading 01000 record and returns 23505 rather than the later HY000. With
// only that record, it returns it. An empty list yields a record whose state is empty.
TEST(OdbcErrors, TheFirstNonWarningRecordExplains)
{
    const DiagRecord warn{QStringLiteral("01000"), 0, QStringLiteral("notice")};
    const DiagRecord dup{QStringLiteral("23505"), 7, QStringLiteral("duplicate")};
    const DiagRecord later{QStringLiteral("HY000"), 1, QStringLiteral("later")};
    EXPECT_EQ(s(primaryRecord({warn, dup, later}).state), "23505");
    EXPECT_EQ(s(primaryRecord({warn}).state), "01000");
    EXPECT_TRUE(primaryRecord({}).state.isEmpty());
}

// For PostgreSQL, names are folded to lower case, non-ASCII letters included, so ÄPFEL becomes
// äpfel. They stay bare unless quoting is needed: reserved words after folding (order, user, desc,
// time), spaces, a leading digit, an embedded quote (which is doubled) and the empty name. CJK
// letters, '_' and '$' stay bare.
TEST(OdbcIdentifiers, FoldedToLowerCaseAndQuotedWhenNeeded)
{
    const std::pair<const char*, const char*> postgres[] = {
        {"AcCode", "accode"},        {"Order", "\"order\""},   {"user", "\"user\""},
        {"科目", "科目"},            {"My Field", "\"my field\""}, {"a\"b", "\"a\"\"b\""},
        {"1abc", "\"1abc\""},        {"ÄPFEL", "äpfel"},       {"_x$1", "_x$1"},
        {"Desc", "\"desc\""},        {"Time", "\"time\""},     {"", "\"\""},
    };
    for (const auto& [in, out] : postgres)
        EXPECT_EQ(s(ident(QString::fromUtf8(in), Dialect::PostgreSQL)), out) << in;
    // SQL Server brackets every name, keeps its case and doubles a ']'.
    EXPECT_EQ(s(ident(QStringLiteral("Order"), Dialect::SqlServer)), "[Order]");
    EXPECT_EQ(s(ident(QStringLiteral("a]b"), Dialect::SqlServer)), "[a]]b]");
}

// physicalIndexName joins the folded table name, '_' and the logical name, which keeps its case.
// logicalIndexName strips that prefix again.
TEST(OdbcIdentifiers, IndexNamesArePrefixedAndReadBack)
{
    const QString physical = physicalIndexName(QStringLiteral("Accounts"), QStringLiteral("PrimaryKey"),
                                               Dialect::PostgreSQL);
    EXPECT_EQ(s(physical), "accounts_PrimaryKey");
    EXPECT_EQ(s(logicalIndexName(QStringLiteral("Accounts"), physical, Dialect::PostgreSQL)), "PrimaryKey");
    // Names made elsewhere come back as they are.
    EXPECT_EQ(s(logicalIndexName(QStringLiteral("Accounts"), QStringLiteral("other_idx"), Dialect::PostgreSQL)),
              "other_idx");
    // A name equal to the bare prefix comes back whole rather than as an empty name.
    EXPECT_EQ(s(logicalIndexName(QStringLiteral("Accounts"), QStringLiteral("accounts_"), Dialect::PostgreSQL)),
              "accounts_");
    // exactIdent quotes without folding, keeping "Sec" capitalised and doubling the embedded
    // quote.
    EXPECT_EQ(s(exactIdent(QStringLiteral("Sec\"key"), Dialect::PostgreSQL)), "\"Sec\"\"key\"");
    EXPECT_EQ(s(exactIdent(QStringLiteral("Seckey"), Dialect::SqlServer)), "[Seckey]");
}

namespace {

// Three defaults of different kinds: a number, a Now() expression and false. User has size 0, and
// both DDL tests show it as a 255-character column. The third index, named like the relation and
// built with a further flag, produces no statement of its own in either DDL test.
TableDef sampleTable()
{
    TableDef t;
    t.name = QStringLiteral("Entries");
    FieldDef code = makeField(QStringLiteral("AcCode"), FieldType::Text, 10, true);
    FieldDef user = makeField(QStringLiteral("User"), FieldType::Text, 0);
    FieldDef memo = makeField(QStringLiteral("Note"), FieldType::Memo);
    FieldDef amount = makeField(QStringLiteral("Amount"), FieldType::Currency);
    amount.defaultValue = 0;
    FieldDef when = makeField(QStringLiteral("Posted"), FieldType::Date);
    when.defaultValue = QStringLiteral("Now()");
    FieldDef flag = makeField(QStringLiteral("Done"), FieldType::Boolean);
    flag.defaultValue = false;
    t.fields = {code, user, memo, amount, when, flag};
    t.indexes = {makeIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("AcCode"), QStringLiteral("Posted")}, true, true),
                 makeIndex(QStringLiteral("ByUser"), {QStringLiteral("User")}, false, true),
                 makeIndex(QStringLiteral("AccountsEntries"), {QStringLiteral("AcCode")}, false, false, true)};
    return t;
}

// Entries holds the key that references Accounts. DDL puts the FOREIGN KEY on entries and
// REFERENCES accounts. Only UpdateCascade is set.
RelationDef sampleRelation()
{
    RelationDef r;
    r.name = QStringLiteral("AccountsEntries");
    r.table = QStringLiteral("Accounts");
    r.foreignTable = QStringLiteral("Entries");
    r.fields = {QStringLiteral("AcCode")};
    r.foreignFields = {QStringLiteral("AcCode")};
    r.attributes = relattr::UpdateCascade;
    return r;
}

}  // namespace

// Only relations whose foreignTable is this table are emitted, so the copy pointing at Other adds
// nothing. The primary key and the relation become constraints inside CREATE TABLE, and the unique
// index is the one separate statement. Index constraints get the table prefix; the relation's
// constraint name does not.
TEST(OdbcDdl, PostgreSqlTableWithKeyIndexesAndRelation)
{
    RelationDef elsewhere = sampleRelation();
    elsewhere.foreignTable = QStringLiteral("Other");
    const QStringList sql = createTableStatements(sampleTable(), {sampleRelation(), elsewhere}, Dialect::PostgreSQL);
    ASSERT_EQ(sql.size(), 2) << sql.join(u'\n').toStdString();
    EXPECT_EQ(s(sql[0]),
              "CREATE TABLE entries (accode varchar(10) COLLATE \"C\" NOT NULL, \"user\" varchar(255) COLLATE \"C\", "
              "note text COLLATE \"C\", amount numeric(19,4) DEFAULT 0, posted timestamp DEFAULT LOCALTIMESTAMP, "
              "done boolean DEFAULT FALSE, CONSTRAINT \"entries_PrimaryKey\" PRIMARY KEY (accode, posted), "
              "CONSTRAINT \"AccountsEntries\" FOREIGN KEY (accode) REFERENCES accounts (accode) ON UPDATE CASCADE "
              "DEFERRABLE INITIALLY IMMEDIATE)");
    EXPECT_EQ(s(sql[1]), "CREATE UNIQUE INDEX \"entries_ByUser\" ON entries (\"user\")");
}

// The SQL Server form keeps original case in brackets. It uses a binary collation, 0 for false and
// GETDATE() for Now(), and has no DEFERRABLE clause.
TEST(OdbcDdl, SqlServerTableWithKeyIndexesAndRelation)
{
    const QStringList sql = createTableStatements(sampleTable(), {sampleRelation()}, Dialect::SqlServer);
    ASSERT_EQ(sql.size(), 2);
    EXPECT_EQ(s(sql[0]),
              "CREATE TABLE [Entries] ([AcCode] nvarchar(10) COLLATE Latin1_General_BIN2 NOT NULL, "
              "[User] nvarchar(255) COLLATE Latin1_General_BIN2, [Note] nvarchar(max) COLLATE Latin1_General_BIN2, "
              "[Amount] decimal(19,4) DEFAULT 0, [Posted] datetime DEFAULT GETDATE(), [Done] bit DEFAULT 0, "
              "CONSTRAINT [Entries_PrimaryKey] PRIMARY KEY ([AcCode], [Posted]), "
              "CONSTRAINT [AccountsEntries] FOREIGN KEY ([AcCode]) REFERENCES [Accounts] ([AcCode]) "
              "ON UPDATE CASCADE)");
    EXPECT_EQ(s(sql[1]), "CREATE UNIQUE INDEX [Entries_ByUser] ON [Entries] ([User])");
}

// Single widens to double precision or float. Byte is smallint in PostgreSQL, and Memo ignores
// size.
TEST(OdbcDdl, ColumnTypesPerFieldType)
{
    struct Case {
        FieldType type;
        int size;
        const char* postgres;
        const char* sqlServer;
    };
    const Case cases[] = {
        {FieldType::Text, 20, "varchar(20) COLLATE \"C\"", "nvarchar(20) COLLATE Latin1_General_BIN2"},
        {FieldType::Memo, 0, "text COLLATE \"C\"", "nvarchar(max) COLLATE Latin1_General_BIN2"},
        {FieldType::Double, 0, "double precision", "float"},
        {FieldType::Single, 0, "double precision", "float"},
        {FieldType::Currency, 0, "numeric(19,4)", "decimal(19,4)"},
        {FieldType::Long, 0, "integer", "int"},
        {FieldType::Integer, 0, "smallint", "smallint"},
        {FieldType::Byte, 0, "smallint", "tinyint"},
        {FieldType::Boolean, 0, "boolean", "bit"},
        {FieldType::Date, 0, "timestamp", "datetime"},
        {FieldType::Binary, 0, "bytea", "varbinary(max)"},
    };
    for (const auto& c : cases) {
        FieldDef f = makeField(QStringLiteral("f"), c.type, c.size);
        EXPECT_EQ(s(columnType(f, Dialect::PostgreSQL)), c.postgres);
        EXPECT_EQ(s(columnType(f, Dialect::SqlServer)), c.sqlServer);
    }
}

TEST(OdbcDdl, RelationAndIndexStatements)
{
    // The standalone relation statement repeats the inline foreign-key clause after ALTER TABLE on
    // the referencing table.
    EXPECT_EQ(s(addRelationStatement(sampleRelation(), Dialect::PostgreSQL)),
              "ALTER TABLE entries ADD CONSTRAINT \"AccountsEntries\" FOREIGN KEY (accode) REFERENCES accounts (accode) "
              "ON UPDATE CASCADE DEFERRABLE INITIALLY IMMEDIATE");
    RelationDef cascadeDelete = sampleRelation();
    // With DeleteCascade alone, only ON DELETE CASCADE appears.
    cascadeDelete.attributes = relattr::DeleteCascade;
    EXPECT_TRUE(foreignKeyClause(cascadeDelete, Dialect::PostgreSQL).contains(QLatin1String("ON DELETE CASCADE")));
    EXPECT_FALSE(foreignKeyClause(cascadeDelete, Dialect::PostgreSQL).contains(QLatin1String("ON UPDATE")));

    const IndexDef pk = makeIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("Id")}, true, true);
    // A primary key index becomes a constraint added by ALTER TABLE. A plain index becomes CREATE
    // INDEX with folded, and where needed quoted, column names.
    EXPECT_EQ(s(createIndexStatement(QStringLiteral("T"), pk, Dialect::PostgreSQL)),
              "ALTER TABLE t ADD CONSTRAINT \"t_PrimaryKey\" PRIMARY KEY (id)");
    const IndexDef plain = makeIndex(QStringLiteral("ByName"), {QStringLiteral("Name"), QStringLiteral("Order")});
    EXPECT_EQ(s(createIndexStatement(QStringLiteral("T"), plain, Dialect::PostgreSQL)),
              "CREATE INDEX \"t_ByName\" ON t (name, \"order\")");
}

// Database names are always quoted exactly and never folded, so mixed case and a leading digit
// survive. PostgreSQL also gets TEMPLATE template0 and UTF8 encoding.
TEST(OdbcDdl, DatabasesKeepTheirExactNames)
{
    struct Case {
        const char* name;
        Dialect dialect;
        const char* create;
    };
    const Case cases[] = {
        {"12345678GLS01", Dialect::PostgreSQL, "CREATE DATABASE \"12345678GLS01\" TEMPLATE template0 ENCODING 'UTF8'"},
        {"A\"B", Dialect::PostgreSQL, "CREATE DATABASE \"A\"\"B\" TEMPLATE template0 ENCODING 'UTF8'"},
        {"12345678GLS01", Dialect::SqlServer, "CREATE DATABASE [12345678GLS01]"},
        {"A]B", Dialect::SqlServer, "CREATE DATABASE [A]]B]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s(createDatabaseStatement(QString::fromUtf8(c.name), c.dialect)), c.create);
    // The existence checks take the database name as a bound parameter, not as quoted text.
    EXPECT_EQ(s(databaseExistsQuery(Dialect::PostgreSQL)), "SELECT 1 FROM pg_database WHERE datname = ?");
    EXPECT_EQ(s(databaseExistsQuery(Dialect::SqlServer)), "SELECT 1 FROM sys.databases WHERE name = ?");
}

// For text, the value is single-quoted with quotes doubled. A value already wrapped in double
// quotes loses them and has inner "" halved, so "say ""hi""" gives 'say "hi"'. SQL Server adds the
// N prefix, and a null string gives ''.
TEST(OdbcDdl, DefaultLiterals)
{
    struct Case {
        FieldType type;
        QVariant value;
        Dialect dialect;
        const char* expected;
    };
    const Case cases[] = {
        {FieldType::Text, QStringLiteral("abc"), Dialect::PostgreSQL, "'abc'"},
        {FieldType::Text, QStringLiteral("\"it's\""), Dialect::PostgreSQL, "'it''s'"},
        {FieldType::Text, QStringLiteral("\"say \"\"hi\"\"\""), Dialect::PostgreSQL, "'say \"hi\"'"},
        {FieldType::Memo, QStringLiteral("O'Neil"), Dialect::SqlServer, "N'O''Neil'"},
        {FieldType::Text, QString(), Dialect::PostgreSQL, "''"},
        {FieldType::Boolean, true, Dialect::PostgreSQL, "TRUE"},
        {FieldType::Boolean, QStringLiteral("No"), Dialect::PostgreSQL, "FALSE"},
        {FieldType::Boolean, QStringLiteral("-1"), Dialect::PostgreSQL, "TRUE"},
        {FieldType::Boolean, QStringLiteral("Yes"), Dialect::SqlServer, "1"},
        {FieldType::Long, 0, Dialect::PostgreSQL, "0"},
        {FieldType::Long, QStringLiteral("=5"), Dialect::PostgreSQL, "5"},
        {FieldType::Integer, -3, Dialect::PostgreSQL, "-3"},
        {FieldType::Double, 1.5, Dialect::PostgreSQL, "1.5"},
        {FieldType::Double, 0.1, Dialect::PostgreSQL, "0.1"},
        {FieldType::Currency, QStringLiteral("0"), Dialect::PostgreSQL, "0"},
        {FieldType::Currency, 12.3456, Dialect::PostgreSQL, "12.3456"},
        {FieldType::Date, QStringLiteral("Now()"), Dialect::PostgreSQL, "LOCALTIMESTAMP"},
        {FieldType::Date, QStringLiteral("=Date()"), Dialect::PostgreSQL, "CURRENT_DATE"},
        {FieldType::Date, QStringLiteral("Date()"), Dialect::SqlServer, "CAST(GETDATE() AS date)"},
        {FieldType::Date, QDate(2024, 1, 31), Dialect::PostgreSQL, "'2024-01-31 00:00:00'"},
        {FieldType::Date, QStringLiteral("#2024/01/31 10:20:30#"), Dialect::PostgreSQL, "'2024-01-31 10:20:30'"},
        {FieldType::Long, QVariant(), Dialect::PostgreSQL, ""},
        {FieldType::Binary, QByteArray("x"), Dialect::PostgreSQL, ""},
    };
    for (const auto& c : cases) {
        FieldDef f = makeField(QStringLiteral("f"), c.type);
        f.defaultValue = c.value;
        EXPECT_EQ(s(defaultLiteral(f, c.dialect)), c.expected) << c.value.toString().toStdString();
    }
}

// parseDefault reverses the catalog text. It strips ::casts, the outer parens SQL Server adds and
// the N prefix, then unquotes. The result has a type chosen by the field: int for Long, double for
// Currency, bool, QString or QDateTime.
TEST(OdbcDdl, DefaultsReadBackFromTheCatalog)
{
    struct Case {
        const char* columnDef;
        FieldType type;
        QVariant expected;
    };
    const Case cases[] = {
        {"'abc'::character varying", FieldType::Text, QStringLiteral("abc")},
        {"'it''s'::text", FieldType::Memo, QStringLiteral("it's")},
        {"'(none)'::character varying", FieldType::Text, QStringLiteral("(none)")},
        {"0", FieldType::Long, 0},
        {"'-1'::integer", FieldType::Long, -1},
        {"1.5", FieldType::Double, 1.5},
        {"0", FieldType::Currency, 0.0},
        {"'-2.5'::numeric", FieldType::Currency, -2.5},
        {"true", FieldType::Boolean, true},
        {"false", FieldType::Boolean, false},
        {"LOCALTIMESTAMP", FieldType::Date, QStringLiteral("Now()")},
        {"CURRENT_DATE", FieldType::Date, QStringLiteral("Date()")},
        {"'2024-01-31 10:20:30'::timestamp without time zone", FieldType::Date,
         QDateTime(QDate(2024, 1, 31), QTime(10, 20, 30))},
        {"((0))", FieldType::Long, 0},
        {"(N'abc')", FieldType::Text, QStringLiteral("abc")},
        {"('(x)')", FieldType::Text, QStringLiteral("(x)")},
        {"(getdate())", FieldType::Date, QStringLiteral("Now()")},
        {"((1))", FieldType::Boolean, true},
        {"NULL", FieldType::Text, QVariant()},
        {"NULL::character varying", FieldType::Text, QVariant()},
    };
    for (const auto& c : cases) {
        const QVariant got = parseDefault(QString::fromUtf8(c.columnDef), c.type);
        // typeId is checked first because QVariant equality also holds across numeric types, so
        // int 0 would otherwise pass for Currency's 0.0.
        EXPECT_EQ(got.typeId(), c.expected.typeId()) << c.columnDef;
        EXPECT_EQ(got, c.expected) << c.columnDef << " -> " << got.toString().toStdString();
    }
}
