/*
 * Checks the template definitions in two ways. The first is in memory: templates::tables,
 * relations and rows are compared with fixed expectations and with rules every table must keep.
 * The second is on disk: each kind is built into a SQLite file in a temporary folder and then
 * queried. TemplateFile::buildInto is the shared path for the file tests, and it returns the
 * connection even when the build failed, so each test asserts on the pointer first. The last test
 * places every file through templatePath and writeTemplateFiles and checks that an old unreadable
 * file is replaced.
 */
#include "TemplateChecks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <set>

using templates::Kind;
using namespace templatetest;

namespace {

// The kind's file name as a std::string, e.g. "GLS.MDB", for trace and failure messages.
std::string kindName(Kind kind) { return s(templates::fileName(kind)); }

// Field notation for the layouts below: T<n> text, D double, L long, Dt date.
dao::FieldDef parseField(const QString& notation)
{
    const QStringList parts = notation.trimmed().split(QLatin1Char(':'));
    dao::FieldDef f;
    f.name = parts.at(0);
    const QString t = parts.at(1);
    if (t == QLatin1String("D"))
        f.type = dao::FieldType::Double;
    else if (t == QLatin1String("L"))
        f.type = dao::FieldType::Long;
    else if (t == QLatin1String("Dt"))
        f.type = dao::FieldType::Date;
    else if (t == QLatin1String("M"))
        f.type = dao::FieldType::Memo;
    else {
        // Any code other than D, L, Dt or M is taken as Text. The characters after the first one
        // are the size.
        f.type = dao::FieldType::Text;
        // "T10".mid(1) is "10". A bare "T" gives toInt() of an empty string, which is 0.
        f.size = t.mid(1).toInt();
    }
    return f;
}

// Linear search by exact, case-sensitive name. It returns a pointer into defs, so the list must
// outlive the result, which is why callers keep defs in a local.
const dao::TableDef* findTable(const QList<dao::TableDef>& defs, const QString& name)
{
    for (const auto& d : defs)
        if (d.name == name)
            return &d;
    return nullptr;
}

TEST(TemplateDefinitions, FileNames)
{
    // Every kind maps to the file name it must have, including the menu, whose file name is
    // GLSMenu.MDB rather than the kind's name.
    const std::map<Kind, const char*> expected = {
        {Kind::Gls, "GLS.MDB"},           {Kind::Ics, "ICS.MDB"}, {Kind::Vat, "VAT.MDB"},
        {Kind::ErrorMsg, "ErrorMsg.MDB"}, {Kind::Ais, "AIS.MDB"}, {Kind::Menu, "GLSMenu.MDB"},
    };
    // Comparing the counts fails if allKinds() holds a kind that this map does not list.
    ASSERT_EQ(templates::allKinds().size(), int(expected.size()));
    for (const auto& [kind, name] : expected)
        EXPECT_EQ(s(templates::fileName(kind)), name);
}

TEST(TemplateDefinitions, EachDatabaseHasItsTables)
{
    const std::map<Kind, QStringList> expected = {
        {Kind::Gls, {"GLF010", "GLF020", "GLF030", "GLF050", "GLF060", "GLF06A", "GLF06B", "GLF080", "GLF0201",
                     "GLF0301", "GLF510", "GLF610", "GLF810", "GLF910", "xVersion", "GLSPAR"}},
        {Kind::Ics, {"ICF110", "ICF120", "ICF210", "ICF220", "ICF230", "ICF240", "ICF250", "ICSPAR", "xVersion"}},
        {Kind::Vat, {"GLF010", "VATPAR", "xVersion"}},
        {Kind::Ais, {"AISPAR", "RoZorPar"}},
        {Kind::ErrorMsg, {"ErrorMsg"}},
        {Kind::Menu, {"GLSMenu"}},
    };
    // Both lists are sorted before comparing, so only the set of names is checked, not their
    // order; a duplicated name still makes the lists differ.
    for (const auto& [kind, names] : expected) {
        QStringList got;
        for (const auto& t : templates::tables(kind))
            got << t.name;
        QStringList sortedGot = got, sortedWant = names;
        sortedGot.sort();
        sortedWant.sort();
        EXPECT_EQ(sortedGot, sortedWant) << kindName(kind);
    }
}

// Layouts the other programs read by position or by name. `exact` tables must
// have these columns only, in this order; the others may carry more columns.
TEST(TemplateDefinitions, Layouts)
{
    // `exact` chooses how fields are matched: by position and total count, or by name anywhere in
    // the table.
    struct Layout {
        Kind kind;
        const char* table;
        bool exact;
        const char* fields;
    };
    const Layout layouts[] = {
        {Kind::Gls, "GLF010", true,
         "AcCode:T10 AcName:T50 AcType:T1 AcRML:T1 AcDC:T1 AcSort:T10 AcCTS:T10 AcPage:T1 AcAMT:D"},
        {Kind::Vat, "GLF010", true,
         "AcCode:T10 AcName:T50 AcType:T1 AcRML:T1 AcDC:T1 AcSort:T10 AcCTS:T10 AcPage:T1 AcAMT:D"},
        {Kind::Gls, "GLF020", true,
         "VouDate:Dt VoucherNo:T12 VouKind:T1 PrintMark:T1 Belong:T1 CreateDate:Dt CreatePeople:T20 "
         "AllotUnifyNo:T12 SysNote:T20 xCurrency:T10 ExchangeRate:D RateDate:Dt"},
        {Kind::Gls, "GLF030", true,
         "VoucherNo:T12 VouSEQ:T4 AcCode:T10 VouRemark:T100 Control:T100 VouType:T1 Debit:D Credit:D GroupID:T12 "
         "Notes:T30 CheckNo:T10 RejectAMT:D RejectValue:T100 AuditSymbol:T10 ForeignDebit:D ForeignCredit:D"},
        {Kind::Gls, "GLF050", false, "AssetNo:T10 AssetName:T50 AcCode:T10 GetDate:Dt Cost:D Life:L"},
        {Kind::Gls, "GLF060", false, "CheckNo:T10 DueDate:Dt AcCode:T10 Amount:D BankNo:T10"},
        {Kind::Gls, "GLF06A", true, "BankNo:T10 BankName:T50"},
        {Kind::Gls, "GLF06B", true, "AcCode:T10 AcName:T50 BankNo:T10 AccountNo:T16 Notes:T50"},
        {Kind::Gls, "GLF080", false, "AcCode:T10"},
        {Kind::Gls, "GLF0201", false, "VoucherNo:T12 VoucherName:T50"},
        {Kind::Gls, "GLF0301", false, "VoucherNo:T12 VouSEQ:T4 AcCode:T10 Debit:D Credit:D"},
        {Kind::Gls, "GLF510", true, "PhraseNo:T10 Phrase:T100"},
        {Kind::Gls, "GLF610", true, "AcSort:T10 SortName:T50"},
        {Kind::Gls, "GLF910", true, "AcCTs:T10 CTsName:T50"},
        {Kind::Gls, "xVersion", true, "xVersion:L VersionValue:T20 Description:T100"},
        {Kind::Gls, "GLSPAR", true, "xForm:T50 Frame:T50 Label:T50 xBegin:T100 xEnd:T100 Note:T255"},
        {Kind::Ics, "ICSPAR", true, "xForm:T50 Frame:T50 Label:T50 xBegin:T100 xEnd:T100 Note:T255"},
        {Kind::Vat, "VATPAR", true, "xForm:T50 Frame:T50 Label:T50 xBegin:T100 xEnd:T100 Note:T255"},
        {Kind::Ais, "AISPAR", true, "xForm:T50 Frame:T50 Label:T50 xBegin:T100 xEnd:T100 Note:T255"},
        {Kind::Ais, "RoZorPar", true, "FormName:T100 ObjectName:T50 ObjectProperty:T50 PropertyValue:T255"},
        {Kind::ErrorMsg, "ErrorMsg", true, "WrongID:T10 Processor:T255 SystemProcessor:T255"},
        {Kind::Ics, "ICF110", false,
         "CustomerID:T10 Alias:T20 CompanyName:T50 UnifyNo:T8 CloseDay:T2 AcCodeAR:T10 AcCodeNR:T10 CreditAMT:D"},
        {Kind::Ics, "ICF120", false,
         "SupplierID:T10 Alias:T20 CompanyName:T50 UnifyNo:T8 CloseDay:T2 AcCodeAP:T10 AcCodeNP:T10 CreditAMT:D"},
        {Kind::Ics, "ICF210", false, "Category:T10 CategoryName:T50 AcCode:T10 AcCodeS:T10"},
        {Kind::Ics, "ICF220", false,
         "ItemCode:T20 ItemName:T50 PointN:L SafeQTY:D StdCost:D SalePrice:D Rebate:D Category:T10"},
        {Kind::Ics, "ICF230", false, "AcCodeD:T10 AcCodeC:T10"},
        {Kind::Ics, "ICF240", true,
         "BillNo:T12 BillCode:T2 BillDate:Dt InvoiceDate:Dt TaxType:T1 Belong:T1 CreateDate:Dt CreatePeople:T20 "
         "ExchangeRate:D SysNote:T10"},
        {Kind::Ics, "ICF250", false,
         "BillNo:T12 BillSEQ:T4 ItemCode:T20 AMT:D MavgCost:D YavgCost:D CavgCost:D TaxAMT:D ForeignAMT:D Rebate:D"},
        {Kind::Menu, "GLSMenu", false, "ProgramID:T10 Caption:T50"},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(kindName(l.kind) + "/" + l.table);
        const auto defs = templates::tables(l.kind);
        const dao::TableDef* def = findTable(defs, QString::fromLatin1(l.table));
        ASSERT_TRUE(def);
        const QStringList wanted = QString::fromLatin1(l.fields).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (l.exact) {
            // Only exact layouts pin the column count. The other tables may define more columns
            // than are listed.
            ASSERT_EQ(def->fields.size(), wanted.size());
        }
        for (int i = 0; i < wanted.size(); ++i) {
            const dao::FieldDef want = parseField(wanted.at(i));
            // For exact tables the i-th column must be the i-th wanted one. Otherwise field()
            // looks the column up by name and may return null, which the next assert catches.
            const dao::FieldDef* got = l.exact ? &def->fields.at(i) : def->field(want.name);
            ASSERT_TRUE(got) << s(want.name);
            EXPECT_EQ(s(got->name), s(want.name));
            EXPECT_EQ(got->type, want.type) << s(want.name);
            // Sizes are compared for every type, so a non-text field must have the same size as
            // the one parseField leaves unset.
            EXPECT_EQ(got->size, want.size) << s(want.name);
        }
    }
}

TEST(TemplateDefinitions, Keys)
{
    // A null name accepts any name for the primary index. fields is the primary key in its order.
    struct Key {
        Kind kind;
        const char* table;
        const char* name;  // nullptr: any
        QStringList fields;
    };
    const Key keys[] = {
        {Kind::Gls, "GLF010", "Seckey", {"AcCode"}},
        {Kind::Vat, "GLF010", "Seckey", {"AcCode"}},
        {Kind::Gls, "GLF020", "Seckey", {"VoucherNo"}},
        {Kind::Gls, "GLF030", "Seckey", {"VoucherNo", "VouSEQ"}},
        {Kind::Gls, "GLF050", nullptr, {"AssetNo"}},
        {Kind::Gls, "GLF060", nullptr, {"CheckNo"}},
        {Kind::Gls, "GLF06A", nullptr, {"BankNo"}},
        {Kind::Gls, "GLF06B", "PrimaryKey", {"AcCode"}},
        {Kind::Gls, "GLF0201", nullptr, {"VoucherNo"}},
        {Kind::Gls, "GLF0301", nullptr, {"VoucherNo", "VouSEQ"}},
        {Kind::Gls, "GLF510", nullptr, {"PhraseNo"}},
        {Kind::Gls, "GLF610", nullptr, {"AcSort"}},
        {Kind::Gls, "GLF910", nullptr, {"AcCTs"}},
        {Kind::Gls, "xVersion", nullptr, {"xVersion"}},
        {Kind::Gls, "GLSPAR", nullptr, {"xForm", "Frame", "Label"}},
        {Kind::Ais, "RoZorPar", nullptr, {"FormName", "ObjectName", "ObjectProperty"}},
        {Kind::ErrorMsg, "ErrorMsg", nullptr, {"WrongID"}},
        {Kind::Ics, "ICF110", nullptr, {"CustomerID"}},
        {Kind::Ics, "ICF120", nullptr, {"SupplierID"}},
        {Kind::Ics, "ICF210", nullptr, {"Category"}},
        {Kind::Ics, "ICF220", nullptr, {"ItemCode"}},
        {Kind::Ics, "ICF240", nullptr, {"BillNo"}},
        {Kind::Ics, "ICF250", nullptr, {"BillNo", "BillSEQ"}},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(kindName(k.kind) + "/" + k.table);
        const auto defs = templates::tables(k.kind);
        const dao::TableDef* def = findTable(defs, QString::fromLatin1(k.table));
        ASSERT_TRUE(def);
        // The primary key must be exactly these columns in this order; for example GLF030 is
        // VoucherNo then VouSEQ.
        EXPECT_EQ(def->primaryKey(), k.fields);
        // When a name is given, every index marked primary is checked against it.
        // ConsistentDefinitions separately requires exactly one primary index per table.
        if (k.name)
            for (const auto& ix : def->indexes)
                if (ix.primary) {
                    EXPECT_EQ(s(ix.name), k.name);
                }
    }

    // Columns the screens search by carry an index of their own.
    struct Indexed {
        Kind kind;
        const char* table;
        const char* field;
    };
    const Indexed indexed[] = {
        {Kind::Gls, "GLF010", "AcSort"},   {Kind::Gls, "GLF020", "VouDate"},  {Kind::Gls, "GLF030", "AcCode"},
        {Kind::Gls, "GLF050", "AcCode"},   {Kind::Gls, "GLF060", "AcCode"},   {Kind::Gls, "GLF080", "AcCode"},
        {Kind::Ics, "ICF110", "AcCodeAR"}, {Kind::Ics, "ICF110", "AcCodeNR"}, {Kind::Ics, "ICF120", "AcCodeAP"},
        {Kind::Ics, "ICF120", "AcCodeNP"}, {Kind::Ics, "ICF210", "AcCode"},   {Kind::Ics, "ICF210", "AcCodeS"},
        {Kind::Ics, "ICF230", "AcCodeD"},  {Kind::Ics, "ICF230", "AcCodeC"},  {Kind::Vat, "GLF010", "AcSort"},
    };
    for (const Indexed& i : indexed) {
        const auto defs = templates::tables(i.kind);
        const dao::TableDef* def = findTable(defs, QString::fromLatin1(i.table));
        ASSERT_TRUE(def) << i.table;
        bool found = false;
        for (const auto& ix : def->indexes)
            found = found || (!ix.primary && ix.fields == QStringList{QString::fromLatin1(i.field)});
        EXPECT_TRUE(found) << i.table << "." << i.field;
    }
}

// Rules every table follows: one primary key, unique, over required columns
// that exist; other text columns optional; index and relation columns exist.
TEST(TemplateDefinitions, ConsistentDefinitions)
{
    // Table, index and column names are lowercased before insertion, so two names that differ only
    // in case count as duplicates.
    for (Kind kind : templates::allKinds()) {
        const auto defs = templates::tables(kind);
        std::set<QString> names;
        for (const auto& def : defs) {
            SCOPED_TRACE(kindName(kind) + "/" + s(def.name));
            EXPECT_TRUE(names.insert(def.name.toLower()).second) << "table twice";
            int primaries = 0;
            std::set<QString> indexNames;
            for (const auto& ix : def.indexes) {
                EXPECT_TRUE(indexNames.insert(ix.name.toLower()).second) << "index name twice: " << s(ix.name);
                // An empty index stops this test, since the field checks that follow would have
                // nothing to check.
                ASSERT_FALSE(ix.fields.isEmpty());
                for (const QString& f : ix.fields)
                    EXPECT_TRUE(def.field(f)) << s(ix.name) << " names " << s(f);
                if (ix.primary) {
                    ++primaries;
                    EXPECT_TRUE(ix.unique);
                }
            }
            EXPECT_EQ(primaries, 1);
            const QStringList key = def.primaryKey();
            std::set<QString> fieldNames;
            for (const auto& f : def.fields) {
                EXPECT_TRUE(fieldNames.insert(f.name.toLower()).second) << "column twice: " << s(f.name);
                const bool inKey = key.contains(f.name);
                // required must be true exactly for key columns. A key column left optional and a
                // non-key column marked required both fail.
                EXPECT_EQ(f.required, inKey) << s(f.name);
                // Text columns need a positive size, and every other type must have size 0.
                if (f.type == dao::FieldType::Text) {
                    EXPECT_GT(f.size, 0) << s(f.name);
                } else {
                    EXPECT_EQ(f.size, 0) << s(f.name);
                }
            }
        }
        for (const auto& r : templates::relations(kind)) {
            const dao::TableDef* parent = findTable(defs, r.table);
            const dao::TableDef* child = findTable(defs, r.foreignTable);
            ASSERT_TRUE(parent && child) << s(r.name);
            // the parent comes first, so the child can refer to it when created
            EXPECT_LT(parent - defs.constData(), child - defs.constData()) << s(r.name);
            // A relation must name the parent's full primary key in order, and each parent/child
            // column pair must match in type and size.
            EXPECT_EQ(parent->primaryKey(), r.fields) << s(r.name);
            ASSERT_EQ(r.fields.size(), r.foreignFields.size());
            for (int i = 0; i < r.fields.size(); ++i) {
                const dao::FieldDef* pf = parent->field(r.fields.at(i));
                const dao::FieldDef* cf = child->field(r.foreignFields.at(i));
                ASSERT_TRUE(pf && cf) << s(r.name);
                EXPECT_EQ(pf->type, cf->type) << s(r.name);
                EXPECT_EQ(pf->size, cf->size) << s(r.name);
            }
        }
    }
}

TEST(TemplateDefinitions, RelationsOfTheLedger)
{
    QStringList got;
    // Each relation is rendered as "name child.columns -> parent.columns", e.g. "GLF010GLF030
    // GLF030.AcCode -> GLF010.AcCode". The list is then sorted, so the order relations() returns
    // does not matter.
    for (const auto& r : templates::relations(Kind::Gls))
        got << QStringLiteral("%1 %2.%3 -> %4.%5")
                   .arg(r.name, r.foreignTable, r.foreignFields.join(QLatin1Char(',')), r.table,
                        r.fields.join(QLatin1Char(',')));
    got.sort();
    EXPECT_EQ(got, QStringList({QStringLiteral("GLF010GLF030 GLF030.AcCode -> GLF010.AcCode"),
                                QStringLiteral("GLF010GLF050 GLF050.AcCode -> GLF010.AcCode")}));
    // Every kind other than the ledger must have no relations.
    for (Kind kind : {Kind::Ics, Kind::Vat, Kind::ErrorMsg, Kind::Ais, Kind::Menu})
        EXPECT_TRUE(templates::relations(kind).isEmpty()) << kindName(kind);
}

// The data files parse, fit their columns and do not repeat a key.
TEST(TemplateDefinitions, DataFilesFitTheirTables)
{
    // Minimum row counts, keyed by file base name and table. After the loop, every key must also
    // have been seen in the data.
    const std::map<QString, size_t> atLeast = {
        {"GLS/GLF610", 60}, {"GLS/GLF910", 10}, {"GLS/GLF810", 3},   {"GLS/GLSPAR", 16},
        {"GLS/xVersion", 1}, {"ICS/xVersion", 1}, {"VAT/xVersion", 1}, {"ErrorMsg/ErrorMsg", 4},
        {"GLSMenu/GLSMenu", 2},
    };
    std::set<QString> seen;
    for (Kind kind : templates::allKinds()) {
        QString problem;
        const auto data = templates::rows(kind, &problem);
        EXPECT_TRUE(problem.isEmpty()) << s(problem);
        const auto defs = templates::tables(kind);
        for (const auto& t : data) {
            // completeBaseName strips ".MDB", so Kind::Gls with GLF610 gives "GLS/GLF610" and
            // Kind::Menu gives "GLSMenu/...".
            const QString id = QFileInfo(templates::fileName(kind)).completeBaseName() + QLatin1Char('/') + t.table;
            SCOPED_TRACE(s(id));
            seen.insert(id);
            const dao::TableDef* def = findTable(defs, t.table);
            ASSERT_TRUE(def);
            const QStringList key = def->primaryKey();
            for (const QString& k : key)
                ASSERT_TRUE(t.columns.contains(k)) << "key column " << s(k) << " missing";
            std::set<QString> keys;
            for (const auto& row : t.rows) {
                // Each row must hold one value per column. With key columns asserted present, the
                // indexOf lookup below stays in range.
                ASSERT_EQ(row.size(), t.columns.size());
                QStringList keyValues;
                for (const QString& k : key) {
                    const QVariant v = row.at(t.columns.indexOf(k));
                    EXPECT_FALSE(v.isNull()) << "key " << s(k) << " empty";
                    keyValues << v.toString();
                }
                // Key values are joined with QChar(1), so ("1","23") and ("12","3") stay distinct.
                // A repeated key makes insert return false.
                EXPECT_TRUE(keys.insert(keyValues.join(QChar(1))).second) << s(keyValues.join(QLatin1Char('/')));
            }
            if (atLeast.count(id)) {
                EXPECT_GE(t.rows.size(), atLeast.at(id));
            }
        }
    }
    // Fails for an expected table that has no data at all, which the minimum check inside the loop
    // cannot see.
    for (const auto& [id, n] : atLeast)
        EXPECT_TRUE(seen.count(id)) << s(id) << " has no rows";
}

TEST(TemplateDefinitions, ErrorMessages)
{
    const auto data = templates::rows(Kind::ErrorMsg);
    ASSERT_EQ(data.size(), 1);
    const auto& t = data.front();
    const int id = t.columns.indexOf(QStringLiteral("WrongID"));
    const int proc = t.columns.indexOf(QStringLiteral("Processor"));
    const int sys = t.columns.indexOf(QStringLiteral("SystemProcessor"));
    ASSERT_TRUE(id >= 0 && proc >= 0 && sys >= 0);
    std::map<QString, QVariantList> byId;
    for (const auto& row : t.rows)
        byId[row.at(id).toString()] = row;
    // Each of these ids must exist and have Processor text that is neither empty nor EXIT.
    for (const char* wanted : {"3022", "3200", "3197", "3260"}) {
        ASSERT_TRUE(byId.count(QString::fromLatin1(wanted))) << wanted;
        const QString text = byId[QString::fromLatin1(wanted)].at(proc).toString();
        EXPECT_FALSE(text.isEmpty()) << wanted;
        EXPECT_NE(text, QStringLiteral("EXIT")) << wanted;
    }
    // Counts the two ways a row can end with EXIT: in SystemProcessor, or in Processor with
    // SystemProcessor empty. Each must occur at least once.
    int exitBySystem = 0, exitByProcessor = 0;
    for (const auto& [key, row] : byId) {
        if (row.at(sys).toString() == QLatin1String("EXIT"))
            ++exitBySystem;
        if (row.at(proc).toString() == QLatin1String("EXIT") && row.at(sys).toString().isEmpty())
            ++exitByProcessor;
    }
    EXPECT_GE(exitBySystem, 1);
    EXPECT_GE(exitByProcessor, 1);
}

// ---------------------------------------------------------------- SQLite files

class TemplateFile : public ::testing::TestWithParam<Kind> {
protected:
    // Opens a new file in dir named after the kind and builds into it. Failures are reported with
    // EXPECT, so the caller's ASSERT_TRUE(db) decides whether the test stops. A null db is
    // returned before build is tried, and after a failed build the open connection is still
    // returned.
    std::unique_ptr<dao::Database> buildInto(Kind kind)
    {
        EXPECT_TRUE(dir.isValid());
        dao::DbError error;
        auto db = dao::Database::openFile(dir.filePath(templates::fileName(kind)), &error, true);
        EXPECT_TRUE(db) << s(error.text);
        if (!db)
            return db;
        EXPECT_TRUE(templates::build(*db, kind, &error)) << s(error.text) << " " << s(error.engineText) << " "
                                                           << s(error.sql);
        return db;
    }
    // Each test gets its own fixture, so each test gets a fresh folder, which QTemporaryDir
    // removes with its contents when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_P(TemplateFile, StructureAndKeys)
{
    auto db = buildInto(GetParam());
    ASSERT_TRUE(db);
    EXPECT_FALSE(db->inTransaction());
    expectStructure(*db, GetParam());
    expectKeysRefuseDuplicates(*db, GetParam());
}

TEST_P(TemplateFile, RowsMatchTheDataFiles)
{
    auto db = buildInto(GetParam());
    ASSERT_TRUE(db);
    const auto data = templates::rows(GetParam());
    for (const dao::TableDef& def : templates::tables(GetParam())) {
        // A table with no entry in the data files must be empty. If a table appeared twice in the
        // data, the last entry's count would be used.
        size_t expected = 0;
        for (const auto& t : data)
            if (t.table == def.name)
                expected = t.rows.size();
        EXPECT_EQ(readAll(*db, QStringLiteral("SELECT * FROM ") + def.name).size(), expected) << s(def.name);
    }
}

// Test names use the base file name, e.g. AllKinds/TemplateFile.StructureAndKeys/GLS or
// .../GLSMenu.
INSTANTIATE_TEST_SUITE_P(AllKinds, TemplateFile,
                         ::testing::Values(Kind::Gls, Kind::Ics, Kind::Vat, Kind::ErrorMsg, Kind::Ais, Kind::Menu),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             return QFileInfo(templates::fileName(info.param)).completeBaseName().toStdString();
                         });

// Same buildInto and temporary folder, for tests that are not run per kind.
class TemplateLedgerFile : public TemplateFile {};

TEST_F(TemplateLedgerFile, ClassificationCodes)
{
    auto db = buildInto(Kind::Gls);
    ASSERT_TRUE(db);
    expectClassificationCodes(*db);
}

TEST_F(TemplateLedgerFile, ParameterRows)
{
    auto db = buildInto(Kind::Gls);
    ASSERT_TRUE(db);
    expectParameterRows(*db);
}

TEST_F(TemplateLedgerFile, AccountRelations)
{
    auto db = buildInto(Kind::Gls);
    ASSERT_TRUE(db);
    expectAccountRelations(*db);
}

TEST_F(TemplateLedgerFile, VersionIsOneInEachCompanyDatabase)
{
    // Each kind has its own file name, so the three builds share the fixture's folder without
    // clashing.
    for (Kind kind : {Kind::Gls, Kind::Ics, Kind::Vat}) {
        SCOPED_TRACE(kindName(kind));
        auto db = buildInto(kind);
        ASSERT_TRUE(db);
        expectVersionOne(*db);
    }
}

TEST_F(TemplateLedgerFile, AccountAmountDefaultsToZero)
{
    auto db = buildInto(Kind::Gls);
    ASSERT_TRUE(db);
    // The insert supplies only AcCode, so AcAMT must come from the column's default, which must be
    // a non-null 0.
    ASSERT_EQ(failureOf(*db, QStringLiteral("INSERT INTO GLF010 (AcCode) VALUES ('1111')")), 0);
    const auto rows = readAll(*db, QStringLiteral("SELECT AcAMT FROM GLF010 WHERE AcCode = '1111'"));
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_FALSE(rows.front().at(0).isNull());
    EXPECT_EQ(rows.front().at(0).toDouble(), 0.0);
}

// A database that already holds one of the tables is left exactly as it was.
TEST_F(TemplateLedgerFile, FailedBuildLeavesNothingBehind)
{
    dao::DbError error;
    auto db = dao::Database::openFile(dir.filePath(QStringLiteral("GLS.MDB")), &error, true);
    ASSERT_TRUE(db) << s(error.text);
    // A table named like one of the ledger's but with an unrelated column, created first so that
    // build meets a table that already exists.
    dao::TableDef clash;
    clash.name = QStringLiteral("GLF610");
    dao::FieldDef other;
    other.name = QStringLiteral("Other");
    other.type = dao::FieldType::Long;
    clash.fields = {other};
    ASSERT_TRUE(db->createTable(clash, {}, &error)) << s(error.text);

    EXPECT_FALSE(templates::build(*db, Kind::Gls, &error));
    EXPECT_TRUE(error.isError());
    EXPECT_FALSE(db->inTransaction());
    QStringList left;
    // Only ordinary tables are counted, so tables with other attributes are ignored. The one table
    // left must be the one created above, so none of the build's tables may remain.
    for (const auto& t : db->tables())
        if (t.attributes == dao::tableattr::Ordinary)
            left << t.name;
    EXPECT_EQ(left, QStringList{QStringLiteral("GLF610")});
}

// ---------------------------------------------------------------- suite layout

TEST(TemplateFiles, WritesTheSuiteLayoutAndReplacesOldFiles)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString kvdbs = root.filePath(QStringLiteral("KvDbs"));
    const QString program = root.filePath(QStringLiteral("GLS"));
    // Four files go in the Corvane folder under KvDbs, AIS.MDB sits directly in KvDbs, and the
    // menu goes in the program folder.
    const std::map<Kind, QString> where = {
        {Kind::Gls, kvdbs + QStringLiteral("/Corvane/GLS.MDB")},
        {Kind::Ics, kvdbs + QStringLiteral("/Corvane/ICS.MDB")},
        {Kind::Vat, kvdbs + QStringLiteral("/Corvane/VAT.MDB")},
        {Kind::ErrorMsg, kvdbs + QStringLiteral("/Corvane/ErrorMsg.MDB")},
        {Kind::Ais, kvdbs + QStringLiteral("/AIS.MDB")},
        {Kind::Menu, program + QStringLiteral("/GLSMenu.MDB")},
    };
    for (const auto& [kind, path] : where)
        EXPECT_EQ(QDir::cleanPath(templates::templatePath(kind, kvdbs, program)), QDir::cleanPath(path));

    // an old, unreadable file under one of the names is replaced
    ASSERT_TRUE(QDir().mkpath(kvdbs + QStringLiteral("/Corvane")));
    {
        // The junk file is closed when junk goes out of scope, before writeTemplateFiles runs.
        QFile junk(where.at(Kind::Gls));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a database");
    }

    dao::DbError error;
    ASSERT_TRUE(templates::writeTemplateFiles(kvdbs, program, &error)) << s(error.text) << " " << s(error.engineText);

    for (const auto& [kind, path] : where) {
        SCOPED_TRACE(s(path.mid(root.path().size())));
        ASSERT_TRUE(QFileInfo::exists(path));
        auto db = dao::Database::openFile(path, &error, false);
        ASSERT_TRUE(db) << s(error.text);
        for (const auto& def : templates::tables(kind))
            EXPECT_TRUE(db->hasTable(def.name)) << s(def.name);
    }
    // nothing but the suite's files is left behind
    QStringList corvane = QDir(kvdbs + QStringLiteral("/Corvane")).entryList(QDir::Files);
    corvane.sort();
    EXPECT_EQ(corvane, QStringList({QStringLiteral("ErrorMsg.MDB"), QStringLiteral("GLS.MDB"),
                                    QStringLiteral("ICS.MDB"), QStringLiteral("VAT.MDB")}));
    EXPECT_EQ(QDir(program).entryList(QDir::Files), QStringList{QStringLiteral("GLSMenu.MDB")});

    auto gls = dao::Database::openFile(where.at(Kind::Gls), &error, false);
    ASSERT_TRUE(gls);
    // The replaced ledger file must carry the parameter rows as well as the tables.
    expectParameterRows(*gls);
}

}  // namespace
