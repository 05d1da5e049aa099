// Two workstations on one company, each with its own connections: a code
// change carried into the ledger, inventory and sales-tax databases all or
// not at all, and the other station finding the account under its new code.

#include "EngineTest.h"
#include "Engines.h"
#include "GuiApp.h"
#include "ServerEnv.h"
#include "chart/CodeCascade.h"
#include "common/Session.h"
#include "dao/Database.h"
#include "opening/OpeningVoucher.h"

#include <QDate>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <tuple>

using testsupport::Engine;

namespace {

// Where the cascade is made to fail: a statement refused by a trigger, or a
// deferred check that refuses the transaction only at its commit.
struct CascadeCase {
    const char* name;
    const char* database;   // "ICS" or "VAT"; empty: nothing fails
    const char* table;
    const char* column;
    // When true, the failure comes from a deferred check at commit; when false, the statement
    // itself is refused.
    bool atCommit;
};
// gtest prints a parameter through this function, so test output shows the case name instead of
// raw bytes.
void PrintTo(const CascadeCase& c, std::ostream* os) { *os << c.name; }

// The fixture makes ledger (GLS), inventory (ICS) and sales-tax (VAT) databases for the engine in
// a temporary folder. It points the global session at them, so code under test finds them there.
template <typename Param>
class Company : public testsupport::PerEngineTest<Param> {
protected:
    void SetUp() override
    {
        testsupport::guiApp();
        voz::resetSession();
        testsupport::PerEngineTest<Param>::SetUp();
        // A skipped engine returns here, before any database is made.
        if (this->IsSkipped())
            return;
        ASSERT_TRUE(m_dir.isValid());
        // Only the ledger's location is kept, because secondStation reopens only the ledger.
        m_gls = testsupport::makeDatabase(this->engine(), QStringLiteral("GLS"), m_dir, &m_glsLocation);
        m_ics = testsupport::makeDatabase(this->engine(), QStringLiteral("ICS"), m_dir);
        m_vat = testsupport::makeDatabase(this->engine(), QStringLiteral("VAT"), m_dir);
        ASSERT_TRUE(m_gls && m_ics && m_vat);
        voz::Session& s = voz::session();
        s.Engine = sqlite() ? QStringLiteral("Access") : QStringLiteral("SQL");
        s.GlsDatabase = m_gls.get();
        s.IcsDatabase = m_ics.get();
        s.VatDatabase = m_vat.get();
        s.UnifyNo = QStringLiteral("12345678");
        s.AmountDecimals = 2;
        // Each class 1 to 9 spans a single digit: class 3, for example, runs from "3" to "3".
        for (int c = 1; c <= 9; ++c)
            s.ClassFirst[size_t(c)] = s.ClassLast[size_t(c)] = QString::number(c);
    }
    void TearDown() override
    {
        voz::resetSession();
        m_gls.reset();
        m_ics.reset();
        m_vat.reset();
        // The server databases are dropped only after the fixture's connections are released.
        testsupport::dropServerDatabases();
    }

    bool sqlite() const { return this->engine() == Engine::SQLite; }

    // run sends SQL through the portable execute path. native sends engine-specific SQL, such as
    // trigger DDL, unchanged.
    void run(dao::Database& db, const QString& sql)
    {
        dao::DbError e;
        ASSERT_TRUE(db.execute(sql, dao::ExecOption::FailOnError, &e))
            << sql.toStdString() << "\n" << e.text.toStdString() << " " << e.engineText.toStdString();
    }
    void native(dao::Database& db, const QString& sql)
    {
        dao::DbError e;
        ASSERT_TRUE(db.execNative(sql, {}, &e)) << sql.toStdString() << "\n" << e.engineText.toStdString();
    }

    // The other workstation's own connection to the ledger.
    std::unique_ptr<dao::Database> secondStation() { return testsupport::openAgain(this->engine(), m_glsLocation); }

    static QString rows(dao::Database& db, const QString& select) { return testsupport::rowsText(db, select); }

    QTemporaryDir m_dir;
    QString m_glsLocation;
    std::unique_ptr<dao::Database> m_gls, m_ics, m_vat;
};

// Account 1123 with amount 5. The same row goes into both the ledger and the sales-tax chart.
const QString kAccount = QStringLiteral(
    "INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) VALUES ('1123', '應收帳款', '1', 'M', 'D', '1123', 5);");

class Cascade : public Company<std::tuple<Engine, CascadeCase>> {
protected:
    // Every place the account's code is kept, database by database.
    QString codes()
    {
        // The result reads "ledger chart, ledger lines / inventory customer, inventory category /
        // sales-tax chart", for example "1123 1123 / 1123 1123 / 1123".
        return rows(*m_gls, QStringLiteral("SELECT AcCode FROM GLF010;")) + QStringLiteral(" ")
               + rows(*m_gls, QStringLiteral("SELECT AcCode FROM GLF030;")) + QStringLiteral(" / ")
               + rows(*m_ics, QStringLiteral("SELECT AcCodeAR FROM ICF110;")) + QStringLiteral(" ")
               + rows(*m_ics, QStringLiteral("SELECT AcCode FROM ICF210;")) + QStringLiteral(" / ")
               + rows(*m_vat, QStringLiteral("SELECT AcCode FROM GLF010;"));
    }

    // refuse installs a failure that fires only when the case's column becomes '1124' in the
    // case's table, so the other writes of the cascade still go through.
    void refuse(const CascadeCase& c)
    {
        dao::Database& db = QLatin1String(c.database) == QLatin1String("ICS") ? *m_ics : *m_vat;
        const QString table = QString::fromLatin1(c.table);
        const QString column = QString::fromLatin1(c.column);
        // On SQLite, refusing the statement uses a BEFORE UPDATE trigger that aborts the update.
        if (sqlite() && !c.atCommit) {
            native(db, QStringLiteral("CREATE TRIGGER voz_refuse BEFORE UPDATE ON %1 WHEN NEW.%2 = '1124' "
                                      "BEGIN SELECT RAISE(ABORT, 'refused on purpose'); END")
                           .arg(table, column));
        } else if (sqlite()) {
            // On SQLite at commit, the trigger inserts a child row whose key 'none' has no parent.
            // The deferred foreign key is checked only at COMMIT, so every statement succeeds and
            // the commit is what fails.
            native(db, QStringLiteral("CREATE TABLE voz_parent (k TEXT PRIMARY KEY)"));
            native(db, QStringLiteral("CREATE TABLE voz_child (k TEXT REFERENCES voz_parent(k) DEFERRABLE INITIALLY DEFERRED)"));
            native(db, QStringLiteral("CREATE TRIGGER voz_late AFTER UPDATE ON %1 WHEN NEW.%2 = '1124' "
                                      "BEGIN INSERT INTO voz_child VALUES ('none'); END")
                           .arg(table, column));
        } else {
            // On PostgreSQL, one function raises the error. A deferred constraint trigger runs it
            // at commit; a plain BEFORE trigger runs it on the statement.
            native(db, QStringLiteral("CREATE FUNCTION voz_refuse() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                                      "IF NEW.%1 = '1124' THEN RAISE EXCEPTION 'refused on purpose'; END IF; "
                                      "RETURN NEW; END $f$")
                           .arg(column.toLower()));
            if (c.atCommit)
                native(db, QStringLiteral("CREATE CONSTRAINT TRIGGER voz_refuse AFTER UPDATE ON %1 "
                                          "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION voz_refuse()")
                               .arg(table.toLower()));
            else
                native(db, QStringLiteral("CREATE TRIGGER voz_refuse BEFORE UPDATE ON %1 FOR EACH ROW "
                                          "EXECUTE FUNCTION voz_refuse()")
                               .arg(table.toLower()));
        }
        db.refreshStructure();
    }
};

TEST_P(Cascade, ChangesEveryDatabaseOrNone)
{
    const CascadeCase& c = std::get<1>(GetParam());
    run(*m_gls, kAccount);
    run(*m_gls, QStringLiteral("INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('0001', '001', '1123', 5, 0);"));
    run(*m_ics, QStringLiteral("INSERT INTO ICF110 (CustomerID, AcCodeAR) VALUES ('C1', '1123');"));
    run(*m_ics, QStringLiteral("INSERT INTO ICF210 (Category, AcCode) VALUES ('K1', '1123');"));
    run(*m_vat, kAccount);
    // An empty database name is the "Whole" case, where nothing is made to fail.
    const bool fails = *c.database != 0;
    if (fails)
        refuse(c);

    dao::DbError e;
    // The account is renamed from 1123 to 1124. The callback does the ledger chart's own rename
    // inside the cascade. The cascade is expected to carry the change into every other place that
    // holds the code, or to undo it everywhere.
    const bool ok = voz::CascadeAccountCode(QStringLiteral("1124"), QStringLiteral("1123"), [&](dao::DbError* err) {
        return m_gls->execute(QStringLiteral("UPDATE GLF010 SET AcCode = '1124' WHERE AcCode = '1123';"),
                              dao::ExecOption::FailOnError, err);
    }, &e);
    EXPECT_EQ(ok, !fails) << e.text.toStdString();
    if (fails) {
        EXPECT_FALSE(e.text.isEmpty());
        // After a refusal in either database, every copy of the code must still read 1123.
        EXPECT_EQ(codes(), QStringLiteral("1123 1123 / 1123 1123 / 1123")) << "nothing half-applied";
    } else {
        EXPECT_EQ(codes(), QStringLiteral("1124 1124 / 1124 1124 / 1124"));
    }
    // The cascade must leave no connection in a transaction, whether it commits or rolls back.
    for (dao::Database* db : {m_gls.get(), m_ics.get(), m_vat.get()})
        EXPECT_FALSE(db->inTransaction());
}

// The parameters are 2 engines × 5 cases, making 10 tests, each named after its engine and its
// case, joined by "_".
INSTANTIATE_TEST_SUITE_P(
    Engines, Cascade,
    ::testing::Combine(::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                       ::testing::Values(CascadeCase{"Whole", "", "", "", false},
                                         CascadeCase{"InventoryRefusesARow", "ICS", "ICF210", "AcCode", false},
                                         CascadeCase{"SalesTaxRefusesARow", "VAT", "GLF010", "AcCode", false},
                                         CascadeCase{"InventoryRefusesItsCommit", "ICS", "ICF210", "AcCode", true},
                                         CascadeCase{"SalesTaxRefusesItsCommit", "VAT", "GLF010", "AcCode", true})),
    [](const ::testing::TestParamInfo<std::tuple<Engine, CascadeCase>>& info) {
        return testsupport::engineName(std::get<0>(info.param)).toStdString() + "_" + std::get<1>(info.param).name;
    });

class CodeChangeAndClose : public Company<Engine> {};

TEST_P(CodeChangeAndClose, MeetingOnTheOpeningVoucherBothFinish)
{
    run(*m_gls, kAccount);
    run(*m_gls, QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) "
                               "VALUES ('2101', '借款', '1', 'M', 'C', '', 5);"));
    dao::DbError e;
    // The first close makes an opening voucher from these accounts: debit 1123 5 against credit
    // 2101 5.
    ASSERT_TRUE(voz::BuildOpeningVoucher(*m_gls, nullptr, QDate(2025, 3, 31), &e)) << e.text.toStdString();
    auto otherLedger = secondStation();
    ASSERT_TRUE(otherLedger);

    // The other station closes while this one is in the middle of the code
    // change: its voucher's line is renamed already, the account not yet.
    bool closed = false;
    dao::DbError closeError;
    std::thread station;
    // Inside the callback, the other station's close starts on a thread. The 400 ms sleep lets
    // that close reach the opening voucher before the account itself is renamed.
    const bool ok = voz::CascadeAccountCode(QStringLiteral("1124"), QStringLiteral("1123"), [&](dao::DbError* err) {
        station = std::thread([&] {
            closed = voz::BuildOpeningVoucher(*otherLedger, nullptr, QDate(2025, 3, 31), &closeError);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        return m_gls->execute(QStringLiteral("UPDATE GLF010 SET AcCode = '1124' WHERE AcCode = '1123';"),
                              dao::ExecOption::FailOnError, err);
    }, &e);
    // The callback may never run, leaving the thread unstarted. Joining a thread that is not
    // joinable throws, so the join is guarded.
    if (station.joinable())
        station.join();
    EXPECT_TRUE(ok) << e.number << " " << e.text.toStdString() << " " << e.engineText.toStdString();
    EXPECT_TRUE(closed) << closeError.number << " " << closeError.text.toStdString();
    // The voucher rebuilt by the other station must carry the new code, 1124, and keep the same
    // amounts.
    EXPECT_EQ(rows(*m_gls, QStringLiteral("SELECT AcCode, Debit, Credit FROM GLF030 WHERE Left(VoucherNo,2) = '**' "
                                          "ORDER BY AcCode;")),
              QStringLiteral("1124|5|0;2101|0|5"));
}

INSTANTIATE_TEST_SUITE_P(Engines, CodeChangeAndClose, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return testsupport::engineName(info.param).toStdString();
                         });

class Renamed : public Company<Engine> {};

TEST_P(Renamed, TheOtherStationFindsTheNewCodeFromTheRowItRead)
{
    run(*m_gls, kAccount);
    // The test keeps a copy of every field of the row as this station read it, by field name. The
    // lookup later works from that copy.
    auto rs = m_gls->openRecordset(QStringLiteral("SELECT GLF010.* FROM GLF010 WHERE AcCode = '1123';"), dao::RecordsetType::Dynaset);
    ASSERT_TRUE(rs && rs->hasCurrent());
    QVariantMap stored;
    for (int i = 0; i < rs->fieldCount(); ++i)
        stored.insert(rs->field(i).name, rs->value(i));

    auto other = secondStation();
    ASSERT_TRUE(other);
    // While the row is still under its old code, the lookup names nothing.
    EXPECT_EQ(voz::RenamedAccountCode(*m_gls, QStringLiteral("1123"), stored), QString()) << "not renamed yet";
    run(*other, QStringLiteral("UPDATE GLF010 SET AcCode = '1125' WHERE AcCode = '1123';"));
    // The write this station holds is refused as deleted; the lookup names the new code.
    ASSERT_TRUE(rs->edit());
    rs->setValue(QStringLiteral("AcName"), QStringLiteral("我的"));
    // This station's pending edit of the row it holds is refused as deleted, because the other
    // station has moved that row to 1125.
    EXPECT_FALSE(rs->update());
    EXPECT_EQ(rs->lastError().number, dao::err::RecordDeleted);
    // The lookup finds the row that matches the stored fields apart from the code, and names 1125.
    EXPECT_EQ(voz::RenamedAccountCode(*m_gls, QStringLiteral("1123"), stored), QStringLiteral("1125"));

    // Two accounts alike in every field but the code: neither is named.
    run(*other, QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcDC, AcSort, AcAMT) "
                               "VALUES ('1126', '應收帳款', '1', 'M', 'D', '1123', 5);"));
    // A second account matches in every field but the code. With two matches the lookup cannot
    // choose, so it names nothing.
    EXPECT_EQ(voz::RenamedAccountCode(*m_gls, QStringLiteral("1123"), stored), QString());
}

INSTANTIATE_TEST_SUITE_P(Engines, Renamed, ::testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return testsupport::engineName(info.param).toStdString();
                         });

}  // namespace
