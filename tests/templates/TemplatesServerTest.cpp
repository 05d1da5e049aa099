/*
 * Builds the ledger and the other template kinds on a database server instead of a local file.
 * Each ServerTemplate test gets its own scratch database in SetUp, which connects with the
 * server's user and password. TearDown closes that connection before it releases the scratch
 * database. Tests are skipped when serverParams() yields nothing.
 */
#include "TemplateChecks.h"

#include "ServerEnv.h"

#include <memory>
#include <optional>

using templates::Kind;
using namespace templatetest;

namespace {

// The same definitions on a server database: one scratch database per test,
// dropped afterwards.
class ServerTemplate : public ::testing::Test {
protected:
    void SetUp() override
    {
        params = testsupport::serverParams();
        // When no server parameters exist the test is skipped here, so later code in a test that
        // ran can dereference params.
        if (!params)
            GTEST_SKIP() << "no server configured (VOZ_PG_HOST)";
        scratch = std::make_unique<testsupport::ScratchDatabase>(QStringLiteral("tpl"));
        ASSERT_TRUE(scratch->ok()) << s(scratch->error());
        dao::DbError error;
        db = dao::Database::openConnect(scratch->connect(), params->user, params->password, &error);
        ASSERT_TRUE(db) << s(error.text) << " " << s(error.engineText);
    }
    void TearDown() override
    {
        // db may be null if SetUp skipped or failed. The connection is closed and released before
        // scratch is reset, so nothing is connected when the scratch database goes away.
        if (db)
            db->close();
        db.reset();
        scratch.reset();
    }
    bool buildKind(Kind kind)
    {
        dao::DbError error;
        const bool ok = templates::build(*db, kind, &error);
        // EXPECT rather than ASSERT, so each caller decides with ASSERT_TRUE on the returned value
        // whether the test stops.
        EXPECT_TRUE(ok) << s(error.text) << " " << s(error.engineText) << " " << s(error.sql);
        return ok;
    }

    std::optional<testsupport::ServerParams> params;
    std::unique_ptr<testsupport::ScratchDatabase> scratch;
    std::unique_ptr<dao::Database> db;
};

TEST_F(ServerTemplate, LedgerStructureAndKeys)
{
    ASSERT_TRUE(buildKind(Kind::Gls));
    EXPECT_FALSE(db->inTransaction());
    expectStructure(*db, Kind::Gls);
    expectKeysRefuseDuplicates(*db, Kind::Gls);
}

TEST_F(ServerTemplate, LedgerRows)
{
    ASSERT_TRUE(buildKind(Kind::Gls));
    expectClassificationCodes(*db);
    expectParameterRows(*db);
    expectVersionOne(*db);
}

TEST_F(ServerTemplate, LedgerAccountRelations)
{
    ASSERT_TRUE(buildKind(Kind::Gls));
    expectAccountRelations(*db);
}

// Each database of a company is its own server database; the other kinds
// build there as well.
TEST_F(ServerTemplate, OtherKindsBuild)
{
    for (Kind kind : {Kind::Ics, Kind::Vat, Kind::ErrorMsg, Kind::Ais, Kind::Menu}) {
        SCOPED_TRACE(s(templates::fileName(kind)));
        // A fresh scratch database for each kind, because each kind is built into a database of
        // its own. It is destroyed at the end of each iteration, after kdb is closed.
        testsupport::ScratchDatabase other(QStringLiteral("tplk"));
        ASSERT_TRUE(other.ok()) << s(other.error());
        dao::DbError error;
        auto kdb = dao::Database::openConnect(other.connect(), params->user, params->password, &error);
        ASSERT_TRUE(kdb) << s(error.text);
        ASSERT_TRUE(templates::build(*kdb, kind, &error)) << s(error.text) << " " << s(error.engineText);
        expectStructure(*kdb, kind);
        kdb->close();
    }
}

}  // namespace
