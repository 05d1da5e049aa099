// The classification codes come from the company template at every start, in
// one transaction: on a server too, and never leaving the table empty.

#include "Engines.h"
#include "SessionTest.h"
#include "accounts/ScreenWindows.h"
#include "common/Session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Each test runs once per engine in the instantiation at the end, so the refresh is checked
// against both the SQLite file and the PostgreSQL server.
class ClassificationRefresh : public SessionGlsTest<Engine> {
protected:
    void SetUp() override
    {
        SessionGlsTest::SetUp();
        // When the base fixture skipped this engine or failed fatally, m_db cannot be relied on,
        // so nothing below may run.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The Corvane folder starts empty: a test that wants a template copies GLS.MDB into it,
        // and leaving it out is how the missing-template case is made.
        QDir().mkpath(m_dir.filePath("KvDbs/Corvane"));
        QDir().mkpath(m_dir.filePath("KvDbs/t.01"));
        // The session is pointed at the temporary KvDbs tree so the refresh looks for its template
        // there.
        voz::session().DatabasePath = m_dir.filePath("KvDbs");
        voz::session().CompanyFolder = m_dir.filePath("KvDbs/t.01");
        // The company's classification rows are replaced by one sentinel row, 'ZZ', that the
        // template lacks: its absence shows a refresh, and its survival shows that a failed one
        // changed nothing.
        ASSERT_TRUE(m_db->execute("DELETE FROM GLF610;", dao::ExecOption::FailOnError));
        ASSERT_TRUE(m_db->execute("INSERT INTO GLF610 (AcSort, SortName) VALUES ('ZZ', '舊的');", dao::ExecOption::FailOnError));
    }
};

TEST_P(ClassificationRefresh, TemplateRowsReplaceTheCompanys)
{
    ASSERT_TRUE(QFile::copy(templatePath("GLS.MDB"), m_dir.filePath("KvDbs/Corvane/GLS.MDB")));
    QString error;
    ASSERT_TRUE(voz::RefreshClassificationCodes(&error)) << error.toStdString();
    EXPECT_EQ(rowsText(*m_db, "SELECT Count(*) FROM GLF610 WHERE GLF610.AcSort = 'ZZ';"), "0");
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF610.AcSort FROM GLF610 WHERE GLF610.AcSort = '1112';"), "1112");
    dao::DbError e;
    auto copy = dao::Database::openFile(templatePath("GLS.MDB"), &e);
    ASSERT_TRUE(copy);
    // Equal counts in the company table and the template file show that every template row arrived
    // and that no company row was kept beside them.
    EXPECT_EQ(rowsText(*m_db, "SELECT Count(*) FROM GLF610;"), rowsText(*copy, "SELECT Count(*) FROM GLF610;"));
}

// No template was copied in, so the refresh must fail with a reason and leave the single sentinel
// row exactly as SetUp wrote it.
TEST_P(ClassificationRefresh, MissingTemplateKeepsTheRowsThereWere)
{
    QString error;
    EXPECT_FALSE(voz::RefreshClassificationCodes(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(rowsText(*m_db, "SELECT GLF610.AcSort, GLF610.SortName FROM GLF610;"), "ZZ|舊的");
}

// Test names come from engineName, so each engine's results are reported under its own name.
INSTANTIATE_TEST_SUITE_P(Engines, ClassificationRefresh, testing::Values(Engine::SQLite, Engine::PostgreSQL),
                         [](const auto& info) { return engineName(info.param).toStdString(); });

}  // namespace
