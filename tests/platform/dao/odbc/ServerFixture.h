/*
 * A gtest base fixture for tests against a live database server: the suite creates one scratch
 * database when server parameters exist, and each test opens its own ODBC backend to it in SetUp.
 * The helpers run, select and column wrap exec and query so that failures report the SQL and the
 * engine's message. Tests skip when no parameters are set. Subclasses must call ServerTest::SetUp
 * first and check for a skip or fatal failure before they use db.
 */
#pragma once

#include "SchemaBuilders.h"
#include "ServerEnv.h"
#include "dao/odbc/OdbcBackend.h"

#include <gtest/gtest.h>

#include <memory>

// One scratch database per test suite, a fresh connection per test. Without
// VOZ_PG_* in the environment every test skips.
class ServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (testsupport::serverParams())
            s_scratch = std::make_unique<testsupport::ScratchDatabase>(QStringLiteral("voz_odbc"));
    }
    static void TearDownTestSuite() { s_scratch.reset(); }

    void SetUp() override
    {
        if (!testsupport::serverParams())
            GTEST_SKIP() << "no database server: VOZ_PG_HOST/VOZ_PG_USER unset (scripts/pg-cluster start DIR PORT)";
        // With parameters present, a missing or failed scratch database is a failure, not a skip.
        ASSERT_TRUE(s_scratch && s_scratch->ok()) << s_scratch->error().toStdString();
        db = connect();
        ASSERT_TRUE(db);
    }

    // Opens a new ODBC backend on the scratch database with the configured user and password; if
    // that fails it records a test failure and returns null.
    static std::unique_ptr<dao::Backend> connect()
    {
        const auto p = testsupport::serverParams();
        dao::DbError e;
        auto b = dao::makeOdbcBackend(s_scratch->connect(), p->user, p->password, &e);
        EXPECT_TRUE(b) << e.text.toStdString();
        return b;
    }

    // The assertion returns only from run; the calling test continues with a fatal failure
    // recorded unless it checks for one.
    void run(const QString& sql, const QVariantList& params = {}, qint64* rows = nullptr)
    {
        dao::DbError e;
        ASSERT_TRUE(db->exec(sql, params, rows, &e)) << sql.toStdString() << ": " << e.engineText.toStdString();
    }

    // Queries on when it is given and db otherwise; on failure the test is marked failed and t is
    // returned as query left it.
    dao::ResultTable select(const QString& sql, const QVariantList& params = {}, dao::Backend* on = nullptr)
    {
        dao::ResultTable t;
        dao::DbError e;
        EXPECT_TRUE((on ? on : db.get())->query(sql, params, &t, &e))
            << sql.toStdString() << ": " << e.engineText.toStdString();
        return t;
    }

    // The first column of every row, as text.
    QStringList column(const QString& sql, const QVariantList& params = {}, dao::Backend* on = nullptr)
    {
        QStringList out;
        for (const auto& row : select(sql, params, on).rows)
            out << row.value(0).toString();
        return out;
    }

    std::unique_ptr<dao::Backend> db;
    // Shared by every test of a suite and reset in TearDownTestSuite.
    static inline std::unique_ptr<testsupport::ScratchDatabase> s_scratch;
};

// Lets gtest messages stream a QString directly.
inline std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }
