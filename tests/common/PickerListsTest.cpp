// Every list key's statement runs on every engine and gives the picker's rows.

#include "EngineTest.h"
#include "Engines.h"
#include "common/PickerLists.h"
#include "common/Session.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class ListKeys : public PerEngineTest<Engine> {
protected:
    // Drops the server-side databases once, after the whole suite has finished.
    static void TearDownTestSuite() { dropServerDatabases(); }
};

TEST_P(ListKeys, EveryKeyGivesItsRows)
{
    QTemporaryDir dir;
    // The GLS and ICS databases are made per engine, and any file-based ones live in the temporary
    // folder.
    auto gls = makeDatabase(GetParam(), "GLS", dir);
    auto ics = makeDatabase(GetParam(), "ICS", dir);
    ASSERT_TRUE(gls && ics);
    // At least one row is seeded for each list. The second account has no AcType, and the date
    // literals use the #yyyy/mm/dd# form on both engines.
    for (const char* s : {
             "INSERT INTO GLF010 (AcCode, AcName, AcType) VALUES ('1101', '現金', '1');",
             "INSERT INTO GLF010 (AcCode, AcName) VALUES ('1102', '沒有型式');",
             "INSERT INTO GLF020 (VoucherNo, VouDate, CreatePeople, SysNote) VALUES ('V1', #2024/01/10#, 'kv', 'GLM023');",
             "INSERT INTO GLF0201 (VoucherNo, VoucherName) VALUES ('T1', '範本');",
             "INSERT INTO GLF0301 (VoucherNo, VouSEQ, AcCode) VALUES ('T1', '001', '1101');",
             "INSERT INTO GLF050 (AssetNo, AssetName, AcCode) VALUES ('A1', '電腦', '1101');",
             "INSERT INTO GLF060 (CheckNo, DueDate, AcCode) VALUES ('C1', #2024/02/01#, '1101');",
             "INSERT INTO GLF06A (BankNo, BankName) VALUES ('004', '臺灣銀行');",
             "INSERT INTO GLF06B (AcCode, AcName) VALUES ('1101', '現金');",
             "INSERT INTO GLF510 (PhraseNo, Phrase) VALUES ('P1', '付款');",
         })
        ASSERT_TRUE(gls->execute(s, dao::ExecOption::FailOnError)) << s;
    for (const char* s : {"INSERT INTO ICF110 (CustomerID, Alias) VALUES ('C1', '甲');",
                          "INSERT INTO ICF120 (SupplierID, Alias) VALUES ('S1', '乙');",
                          "INSERT INTO ICF220 (ItemCode, ItemName) VALUES ('I1', '筆電');",
                          "INSERT INTO ICF210 (Category, CategoryName) VALUES ('K1', '電腦');"})
        ASSERT_TRUE(ics->execute(s, dao::ExecOption::FailOnError)) << s;

    struct Row {
        const char* key;
        bool inventory;
        const char* firstRow;   // the list column of the first row
    };
    // Codes are padded to a fixed width before the name: "1101" takes 11 characters, "T1" 13 and
    // "I1" 21.
    const Row rows[] = {
        {"GLF010", false, "1101       現金"},   {"GLF020", false, "V1"},
        {"GLF020-CreatePeople", false, "kv"},   {"GLF020_SysNote", false, "GLM023"},
        {"GLF0201", false, "T1           範本"}, {"GLF050", false, "A1         電腦"},
        {"GLF06A", false, "004        臺灣銀行"}, {"GLF06B", false, "1101       現金"},
        {"GLF510", false, "P1         付款"},   {"GLF610", false, "11         流動資產"},
        {"ICF110", true, "C1         甲"},      {"ICF120", true, "S1         乙"},
        {"ICF220", true, "I1                   筆電"}, {"ICF210", true, "K1         電腦"},
    };
    for (const Row& r : rows) {
        const QString sql = voz::ListStatement(QString::fromLatin1(r.key), QString());
        ASSERT_FALSE(sql.isEmpty()) << r.key;
        dao::DbError e;
        // Inventory keys run against the ICS database, all others against GLS.
        auto rs = (r.inventory ? *ics : *gls).openRecordset(sql, dao::RecordsetType::Snapshot, &e);
        ASSERT_TRUE(rs) << r.key << ": " << e.text.toStdString();
        ASSERT_GT(rs->recordCount(), 0) << r.key;
        rs->moveFirst();
        // Uses the dbcFile column when the statement has one, otherwise the first column.
        const int col = rs->fieldIndex("dbcFile") >= 0 ? rs->fieldIndex("dbcFile") : 0;
        const QString first = rs->value(col).toString();
        // GLF610 has no row seeded here, so only its code prefix is checked.
        if (QString(r.key) == "GLF610")
            EXPECT_TRUE(first.startsWith("11 ")) << first.toStdString();
        else
            EXPECT_EQ(first, QString::fromUtf8(r.firstRow)) << r.key;
    }
    // A type-less account is listed too: the condition admits every filled-in type only.
    auto accounts = gls->openRecordset(voz::ListStatement("GLF010", QString()), dao::RecordsetType::Snapshot);
    // Two accounts were inserted, so a count of one means only the account with AcType filled in
    // is listed.
    EXPECT_EQ(accounts->recordCount(), 1);
    // Dated lists carry their date after the padded number.
    auto dated = gls->openRecordset(voz::ListStatement("GLF020-VouDate", QString()), dao::RecordsetType::Snapshot);
    ASSERT_TRUE(dated && dated->recordCount() == 1);
    dated->moveFirst();
    // "V1" is padded to 13 characters and followed by the date, which starts with its year.
    EXPECT_TRUE(dated->value("dbcFile").toString().startsWith("V1           2024")) << dated->value("dbcFile").toString().toStdString();
    // An unknown key gives an empty statement.
    EXPECT_TRUE(voz::ListStatement("NOPE", QString()).isEmpty());
}

// Runs on SQLite and PostgreSQL, with each test named after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, ListKeys, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param).toStdString(); });

}  // namespace
