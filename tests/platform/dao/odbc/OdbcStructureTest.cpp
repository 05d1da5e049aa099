// Structure: what createTable makes is what introspection reads back, and the
// single changes land.
#include "ServerFixture.h"

#include "dao/odbc/OdbcSql.h"

#include <QDateTime>

#include <algorithm>

using namespace dao;

namespace {

// Builds the parent table that every test in this file uses: ten fields in a fixed order, five of
// them with defaults, and three indexes (a primary key on AcCode, a unique NameIdx on AcName and a
// plain two-column SeqIdx). FieldsComeBackAsCreated compares fields by position, so reordering
// this list changes what it expects.
TableDef accounts()
{
    TableDef t;
    t.name = QStringLiteral("Accounts");
    FieldDef name = makeField(QStringLiteral("AcName"), FieldType::Text, 60);
    // The text default is given as a quoted literal and reads back as the bare text (none), while
    // the Now() default of Opened reads back as the expression text Now().
    name.defaultValue = QStringLiteral("\"(none)\"");
    FieldDef balance = makeField(QStringLiteral("Balance"), FieldType::Currency);
    balance.defaultValue = 0;
    FieldDef opened = makeField(QStringLiteral("Opened"), FieldType::Date);
    opened.defaultValue = QStringLiteral("Now()");
    FieldDef closed = makeField(QStringLiteral("Closed"), FieldType::Boolean);
    closed.defaultValue = false;
    FieldDef level = makeField(QStringLiteral("Level"), FieldType::Integer);
    level.defaultValue = 1;
    // AcCode and Seq are built as required and the rest are optional; only the two Text fields
    // carry a size (10 and 60).
    t.fields = {makeField(QStringLiteral("AcCode"), FieldType::Text, 10, true),
                name,
                makeField(QStringLiteral("Notes"), FieldType::Memo),
                balance,
                makeField(QStringLiteral("Rate"), FieldType::Double),
                opened,
                closed,
                level,
                makeField(QStringLiteral("Seq"), FieldType::Long, 0, true),
                makeField(QStringLiteral("Pic"), FieldType::Binary)};
    // SeqIdx lists Seq before Level, and IndexesComeBackWithTheirNames expects that column order
    // back.
    t.indexes = {makeIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("AcCode")}, true, true),
                 makeIndex(QStringLiteral("NameIdx"), {QStringLiteral("AcName")}, false, true),
                 makeIndex(QStringLiteral("SeqIdx"), {QStringLiteral("Seq"), QStringLiteral("Level")})};
    return t;
}

// The child table: AcCode here is optional and unindexed, so rows with a NULL AcCode are accepted,
// which FieldChanges relies on.
TableDef entries()
{
    TableDef t;
    t.name = QStringLiteral("Entries");
    t.fields = {makeField(QStringLiteral("EntryId"), FieldType::Long, 0, true),
                makeField(QStringLiteral("AcCode"), FieldType::Text, 10),
                makeField(QStringLiteral("Amount"), FieldType::Currency)};
    t.indexes = {makeIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("EntryId")}, true, true)};
    return t;
}

// Links Accounts.AcCode to Entries.AcCode with only UpdateCascade set, so changing a parent key
// rewrites the matching child rows; RelationAndTableChanges starts from this and clears the
// attributes.
RelationDef accountsEntries()
{
    RelationDef r;
    r.name = QStringLiteral("AccountsEntries");
    r.table = QStringLiteral("Accounts");
    r.foreignTable = QStringLiteral("Entries");
    r.fields = {QStringLiteral("AcCode")};
    r.foreignFields = {QStringLiteral("AcCode")};
    r.attributes = odbc::relattr::UpdateCascade;
    return r;
}

// Returns a pointer into list for the first index whose name equals name exactly, case included,
// or null; the pointer is valid only while list is.
const IndexDef* findIndex(const QList<IndexDef>& list, const char* name)
{
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const IndexDef& i) { return i.name == QLatin1String(name); });
    return it == list.end() ? nullptr : &*it;
}

// Field names in the order the backend returned them.
QStringList names(const QList<FieldDef>& fields)
{
    QStringList out;
    for (const auto& f : fields)
        out << f.name;
    return out;
}

// Lists the schema's tables through Backend::tables and fails the current test without stopping it
// if any entry is not Ordinary or if the call reported an error. Names come back as the backend
// stores them, which these tests expect in lower case.
QStringList tableNames(Backend& db)
{
    DbError e;
    QStringList out;
    for (const auto& t : db.tables(&e)) {
        EXPECT_EQ(t.attributes, tableattr::Ordinary) << t.name;
        out << t.name;
    }
    EXPECT_FALSE(e.isError()) << e.engineText;
    return out;
}

}  // namespace

// Every test starts with Accounts and Entries plus their relation, and TearDown drops whatever
// tables are listed at that point, so tables a test makes itself, such as voz_x or Order, are
// removed as well.
class OdbcStructure : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // ServerTest::SetUp skips when no server is configured and then leaves db unset, so
        // nothing below may run.
        if (IsSkipped() || HasFatalFailure())
            return;
        DbError e;
        ASSERT_TRUE(db->createTable(accounts(), {}, &e)) << e.engineText;
        // Entries is created second because its relation names Accounts as the parent, which must
        // already exist.
        ASSERT_TRUE(db->createTable(entries(), {accountsEntries()}, &e)) << e.engineText;
    }
    void TearDown() override
    {
        // A skipped or failed setup leaves no open connection to clean up.
        if (!db || !db->isOpen())
            return;
        DbError e;
        // Each name is quoted for PostgreSQL so reserved or mixed-case names still parse, and
        // CASCADE lets a parent go before its children whatever the list order; failures here are
        // not asserted.
        for (const QString& t : tableNames(*db))
            db->exec(QLatin1String("DROP TABLE ") + odbc::ident(t, Dialect::PostgreSQL) + QLatin1String(" CASCADE"),
                     {}, nullptr, &e);
    }
};

// Field order, lower-cased names, types and sizes must survive a create-and-read round trip, and
// so must the defaults in their typed form.
TEST_F(OdbcStructure, FieldsComeBackAsCreated)
{
    DbError e;
    const QList<FieldDef> got = db->fields(QStringLiteral("Accounts"), &e);
    ASSERT_FALSE(e.isError()) << e.engineText;
    const TableDef def = accounts();
    ASSERT_EQ(got.size(), def.fields.size()) << names(got).join(u',');
    for (qsizetype i = 0; i < got.size(); ++i) {
        const FieldDef& want = def.fields[i];
        EXPECT_EQ(got[i].name, want.name.toLower());
        EXPECT_EQ(got[i].type, want.type) << want.name;
        EXPECT_EQ(got[i].size, want.size) << want.name;
        // AcCode is the primary key column, so it reads back as required whatever flag it was
        // built with.
        EXPECT_EQ(got[i].required, want.required || want.name == u"AcCode") << want.name;
    }
    struct Default {
        const char* field;
        QVariant value;
    };
    // Expected defaults by lower-case name: the quoted text comes back unquoted, the Currency 0 as
    // a double, Now() as text, and fields with no default as an invalid QVariant.
    const Default defaults[] = {
        {"acname", QStringLiteral("(none)")}, {"balance", 0.0}, {"opened", QStringLiteral("Now()")},
        {"closed", false}, {"level", 1}, {"rate", QVariant()}, {"accode", QVariant()},
    };
    for (const auto& d : defaults) {
        const auto it = std::find_if(got.begin(), got.end(), [&](const FieldDef& f) { return f.name == d.field; });
        ASSERT_NE(it, got.end()) << d.field;
        // Type ids are checked separately because QVariant equality can treat numbers of different
        // types as equal; this check makes an int 0 for balance fail.
        EXPECT_EQ(it->defaultValue.typeId(), d.value.typeId()) << d.field;
        EXPECT_EQ(it->defaultValue, d.value) << d.field << ": " << it->defaultValue.toString();
    }

    // The defaults are live: a bare insert fills them in.
    run(QStringLiteral("INSERT INTO accounts (accode, seq) VALUES ('1000', 1)"));
    const ResultTable r = select(QStringLiteral("SELECT acname, balance, closed, level, opened FROM accounts"));
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0][0].toString(), QStringLiteral("(none)"));
    EXPECT_EQ(r.rows[0][1].toDouble(), 0.0);
    EXPECT_EQ(r.rows[0][2], QVariant(false));
    EXPECT_EQ(r.rows[0][3], QVariant(1));
    // Opened took the server's Now(); the check only requires that value to lie within an hour of
    // the local clock.
    EXPECT_LT(qAbs(r.rows[0][4].toDateTime().secsTo(QDateTime::currentDateTime())), 3600);
}

// tables() must report only the schema's own ordinary tables: names come back lower-cased, system
// catalogs such as pg_class are left out, and a view created here never appears.
TEST_F(OdbcStructure, TablesAreTheOrdinaryOnesOfTheSchema)
{
    const QStringList t = tableNames(*db);
    EXPECT_TRUE(t.contains(QStringLiteral("accounts"))) << t.join(u',');
    EXPECT_TRUE(t.contains(QStringLiteral("entries"))) << t.join(u',');
    EXPECT_FALSE(t.contains(QStringLiteral("pg_class")));
    run(QStringLiteral("CREATE VIEW accountview AS SELECT accode FROM accounts"));
    EXPECT_FALSE(tableNames(*db).contains(QStringLiteral("accountview")));
    run(QStringLiteral("DROP VIEW accountview"));
}

// Table names given to fields() are matched literally: the underscore in voz_x must not also match
// vozax, case is ignored (VOZAX finds vozax), and voz% finds no table and reports NoSuchTable
// rather than an empty success.
TEST_F(OdbcStructure, NamesAreNotPatterns)
{
    run(QStringLiteral("CREATE TABLE voz_x (a integer)"));
    run(QStringLiteral("CREATE TABLE vozax (b integer, c integer)"));
    DbError e;
    EXPECT_EQ(names(db->fields(QStringLiteral("voz_x"), &e)), QStringList{QStringLiteral("a")});
    EXPECT_EQ(names(db->fields(QStringLiteral("VOZAX"), &e)), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    // Cleared so the kind checked below comes from the voz% lookup alone.
    e.clear();
    EXPECT_TRUE(db->fields(QStringLiteral("voz%"), &e).isEmpty());
    EXPECT_EQ(e.kind, ErrorClass::NoSuchTable);
}

// Index names keep the case they were created with while their column names come back lower-cased,
// and the primary, unique and foreign flags must match the definitions.
TEST_F(OdbcStructure, IndexesComeBackWithTheirNames)
{
    DbError e;
    const QList<IndexDef> got = db->indexes(QStringLiteral("Accounts"), &e);
    ASSERT_FALSE(e.isError()) << e.engineText;
    ASSERT_EQ(got.size(), 3);
    const IndexDef* pk = findIndex(got, "PrimaryKey");
    const IndexDef* name = findIndex(got, "NameIdx");
    const IndexDef* seq = findIndex(got, "SeqIdx");
    ASSERT_TRUE(pk && name && seq);
    EXPECT_TRUE(pk->primary && pk->unique);
    EXPECT_EQ(pk->fields, QStringList{QStringLiteral("accode")});
    EXPECT_TRUE(!name->primary && name->unique);
    EXPECT_EQ(name->fields, QStringList{QStringLiteral("acname")});
    EXPECT_TRUE(!seq->primary && !seq->unique);
    EXPECT_EQ(seq->fields, (QStringList{QStringLiteral("seq"), QStringLiteral("level")}));
    // None of the Accounts indexes is reported as foreign, even though Entries refers to Accounts.
    for (const auto& i : got)
        EXPECT_FALSE(i.foreign) << i.name;

    // Both tables have a "PrimaryKey"; each reads its own.
    const QList<IndexDef> child = db->indexes(QStringLiteral("Entries"), &e);
    ASSERT_EQ(child.size(), 1);
    EXPECT_EQ(child[0].name, QStringLiteral("PrimaryKey"));
    EXPECT_EQ(child[0].fields, QStringList{QStringLiteral("entryid")});
}

// The relation keeps its mixed-case name while its table and column names read back lower-cased,
// and its UpdateCascade is live: changing the parent key to 1001 carries the child row along.
TEST_F(OdbcStructure, RelationsComeBackAndCascade)
{
    DbError e;
    const QList<RelationDef> got = db->relations(&e);
    ASSERT_FALSE(e.isError()) << e.engineText;
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].name, QStringLiteral("AccountsEntries"));
    EXPECT_EQ(got[0].table, QStringLiteral("accounts"));
    EXPECT_EQ(got[0].foreignTable, QStringLiteral("entries"));
    EXPECT_EQ(got[0].fields, QStringList{QStringLiteral("accode")});
    EXPECT_EQ(got[0].foreignFields, QStringList{QStringLiteral("accode")});
    EXPECT_EQ(got[0].attributes, odbc::relattr::UpdateCascade);

    run(QStringLiteral("INSERT INTO accounts (accode, seq) VALUES ('1000', 1)"));
    run(QStringLiteral("INSERT INTO entries VALUES (1, '1000', 5)"));
    run(QStringLiteral("UPDATE accounts SET accode = '1001'"));
    EXPECT_EQ(column(QStringLiteral("SELECT accode FROM entries")), QStringList{QStringLiteral("1001")});
}

// Adds, renames and drops one column of Entries, checking the table after each step, then expects
// NoSuchColumn for a column that does not exist.
TEST_F(OdbcStructure, FieldChanges)
{
    DbError e;
    FieldDef added = makeField(QStringLiteral("Extra"), FieldType::Text, 5, true);
    added.defaultValue = QStringLiteral("x");
    // The row exists before the column is added, so the new required column has to take its
    // default x for that row; the SELECT below checks that it did.
    run(QStringLiteral("INSERT INTO entries VALUES (1, NULL, 5)"));
    ASSERT_TRUE(db->addField(QStringLiteral("Entries"), added, &e)) << e.engineText;
    EXPECT_EQ(column(QStringLiteral("SELECT extra FROM entries")), QStringList{QStringLiteral("x")});
    QList<FieldDef> f = db->fields(QStringLiteral("Entries"), &e);
    ASSERT_EQ(f.size(), 4);
    EXPECT_EQ(f[3].name, QStringLiteral("extra"));
    EXPECT_EQ(f[3].size, 5);
    EXPECT_TRUE(f[3].required);

    // Order is a reserved word, so the rename only works if the backend quotes the new name; it
    // reads back lower-cased as order.
    ASSERT_TRUE(db->renameField(QStringLiteral("Entries"), QStringLiteral("Extra"), QStringLiteral("Order"), &e))
        << e.engineText;
    EXPECT_EQ(names(db->fields(QStringLiteral("Entries"), &e)),
              (QStringList{QStringLiteral("entryid"), QStringLiteral("accode"), QStringLiteral("amount"),
                           QStringLiteral("order")}));
    ASSERT_TRUE(db->dropField(QStringLiteral("Entries"), QStringLiteral("Order"), &e)) << e.engineText;
    EXPECT_EQ(db->fields(QStringLiteral("Entries"), &e).size(), 3);

    // Cleared so the error kind below reflects only the failed drop.
    e.clear();
    EXPECT_FALSE(db->dropField(QStringLiteral("Entries"), QStringLiteral("Nosuch"), &e));
    EXPECT_EQ(e.kind, ErrorClass::NoSuchColumn) << e.engineText;
}

// Creates and drops a unique index, drops the primary key so that Entries has no indexes left,
// then builds a two-column primary key under the same name.
TEST_F(OdbcStructure, IndexChanges)
{
    DbError e;
    const IndexDef byAmount = makeIndex(QStringLiteral("ByAmount"), {QStringLiteral("Amount")}, false, true);
    ASSERT_TRUE(db->createIndex(QStringLiteral("Entries"), byAmount, &e)) << e.engineText;
    const QList<IndexDef> two = db->indexes(QStringLiteral("Entries"), &e);
    ASSERT_TRUE(findIndex(two, "ByAmount"));
    EXPECT_TRUE(findIndex(two, "ByAmount")->unique);

    ASSERT_TRUE(db->dropIndex(QStringLiteral("Entries"), QStringLiteral("ByAmount"), &e)) << e.engineText;
    // The primary key is dropped by name through the same call as an ordinary index.
    ASSERT_TRUE(db->dropIndex(QStringLiteral("Entries"), QStringLiteral("PrimaryKey"), &e)) << e.engineText;
    EXPECT_TRUE(db->indexes(QStringLiteral("Entries"), &e).isEmpty());

    const IndexDef pk = makeIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("EntryId"), QStringLiteral("AcCode")}, true, true);
    ASSERT_TRUE(db->createIndex(QStringLiteral("Entries"), pk, &e)) << e.engineText;
    const QList<IndexDef> back = db->indexes(QStringLiteral("Entries"), &e);
    ASSERT_EQ(back.size(), 1);
    EXPECT_TRUE(back[0].primary);
    EXPECT_EQ(back[0].fields, (QStringList{QStringLiteral("entryid"), QStringLiteral("accode")}));

    e.clear();
    EXPECT_FALSE(db->dropIndex(QStringLiteral("Entries"), QStringLiteral("Nosuch"), &e));
    // An unknown index only needs to fail; no particular error kind is checked.
    EXPECT_TRUE(e.isError());
}

// Drops the relation using a lower-cased spelling of its name, shows that orphans are then
// accepted, recreates it without cascade and shows that orphans are refused, and finally checks
// the order dropTable needs.
TEST_F(OdbcStructure, RelationAndTableChanges)
{
    DbError e;
    // Found whatever case the caller spells it in.
    RelationDef spelled = accountsEntries();
    spelled.name = spelled.name.toLower();
    ASSERT_TRUE(db->dropRelation(spelled, &e)) << e.engineText;
    EXPECT_TRUE(db->relations(&e).isEmpty());
    // No account 'none' exists, so this insert succeeds only because the constraint is gone; the
    // DELETE removes the orphan so the relation can be recreated.
    run(QStringLiteral("INSERT INTO entries VALUES (1, 'none', 5)"));
    run(QStringLiteral("DELETE FROM entries"));

    RelationDef plain = accountsEntries();
    plain.attributes = 0;
    ASSERT_TRUE(db->createRelation(plain, &e)) << e.engineText;
    const QList<RelationDef> back = db->relations(&e);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].attributes, 0);
    e.clear();
    // The same orphan insert now fails and is classed as ForeignKeyViolation.
    EXPECT_FALSE(db->exec(QStringLiteral("INSERT INTO entries VALUES (1, 'none', 5)"), {}, nullptr, &e));
    EXPECT_EQ(e.kind, ErrorClass::ForeignKeyViolation);

    // A parent in a relation stays.
    e.clear();
    // dropTable does not cascade: Accounts is refused while Entries still refers to it, and
    // succeeds once Entries is gone.
    EXPECT_FALSE(db->dropTable(QStringLiteral("Accounts"), &e));
    ASSERT_TRUE(db->dropTable(QStringLiteral("Entries"), &e)) << e.engineText;
    ASSERT_TRUE(db->dropTable(QStringLiteral("Accounts"), &e)) << e.engineText;
    const QStringList left = tableNames(*db);
    EXPECT_FALSE(left.contains(QStringLiteral("accounts")) || left.contains(QStringLiteral("entries")));
}

// An index on a missing column makes createTable fail with NoSuchColumn, and neither the table nor
// an open transaction may remain afterwards, so the create is undone as a whole.
TEST_F(OdbcStructure, AFailedCreateLeavesNothingBehind)
{
    TableDef broken = entries();
    broken.name = QStringLiteral("Broken");
    broken.indexes << makeIndex(QStringLiteral("Bad"), {QStringLiteral("NoSuchColumn")});
    DbError e;
    EXPECT_FALSE(db->createTable(broken, {}, &e));
    EXPECT_EQ(e.kind, ErrorClass::NoSuchColumn) << e.engineText;
    EXPECT_FALSE(tableNames(*db).contains(QStringLiteral("broken")));
    EXPECT_FALSE(db->inTransaction());
}

// Table, column and index names that are SQL keywords or non-ASCII must round-trip; the raw INSERT
// quotes the lower-cased forms itself, because that is how createTable stores them.
TEST_F(OdbcStructure, ReservedAndForeignNamesWork)
{
    TableDef t;
    t.name = QStringLiteral("Order");
    t.fields = {makeField(QStringLiteral("User"), FieldType::Text, 10, true),
                makeField(QStringLiteral("Desc"), FieldType::Long),
                makeField(QStringLiteral("金額"), FieldType::Double)};
    t.indexes = {makeIndex(QStringLiteral("PrimaryKey"), {QStringLiteral("User")}, true, true),
                 makeIndex(QStringLiteral("Select"), {QStringLiteral("Desc")})};
    DbError e;
    ASSERT_TRUE(db->createTable(t, {}, &e)) << e.engineText;
    run(QStringLiteral("INSERT INTO \"order\" (\"user\", \"desc\", 金額) VALUES (?, ?, ?)"),
        {QStringLiteral("u"), 1, 2.5});
    EXPECT_EQ(names(db->fields(QStringLiteral("Order"), &e)),
              (QStringList{QStringLiteral("user"), QStringLiteral("desc"), QStringLiteral("金額")}));
    EXPECT_TRUE(findIndex(db->indexes(QStringLiteral("Order"), &e), "Select"));
    ASSERT_TRUE(db->dropIndex(QStringLiteral("Order"), QStringLiteral("Select"), &e)) << e.engineText;
    ASSERT_TRUE(db->dropTable(QStringLiteral("Order"), &e)) << e.engineText;
}
