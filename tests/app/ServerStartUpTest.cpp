#include "Answers.h"
#include "AppSuite.h"
#include "Engines.h"
#include "KeyringSession.h"
#include "ServerEnv.h"

#include "app/Connections.h"
#include "accounts/ScreenWindows.h"
#include "app/StartUp.h"
#include "common/Session.h"
#include "core/OdbcRegistry.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using testsupport::Answers;
using testsupport::Suite;
using platform::MsgResult;
using platform::OdbcRegistry;

// The server engine against the live server: the configuration names the
// server, the settings store its driver and credentials. The company's tax
// number holds the process id, so that each run makes databases of its own.
class ServerSuite : public ::testing::Test {
protected:
    void SetUp() override
    {
        voz::resetSession();
        const auto p = testsupport::serverParams();
        if (!p)
            GTEST_SKIP() << "no database server (VOZ_PG_* unset)";
        params = *p;
        ASSERT_TRUE(suite.ok());
        unifyNo = QStringLiteral("V%1").arg(QCoreApplication::applicationPid());
        names = {QStringLiteral("AIS"), unifyNo + QStringLiteral("GLS01"), unifyNo + QStringLiteral("ICS01"),
                 unifyNo + QStringLiteral("VAT01")};
        ASSERT_TRUE(suite.writeConfig(QStringLiteral("[GLS]\nSYSENGINE=SQL\nSERVERNAME=%1:%2\n[END]\n")
                                          .arg(params.host)
                                          .arg(params.port)
                                          .toUtf8()));
        suite.login(QStringLiteral("t"), unifyNo, QStringLiteral("01"));
        suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("ServerDriver"), params.driver);
        suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("User"), params.user);
        suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("Password"), params.password);

        dao::DbError e;
        admin = dao::Database::openConnect(testsupport::serverConnect(params, QStringLiteral("postgres")), params.user,
                                           params.password, &e);
        ASSERT_TRUE(admin) << e.text.toStdString();
        // The umbrella database is one name for every run: runs side by side take turns,
        // or one would drop it under the other. The lock goes with the connection.
        dao::ResultTable held;
        ASSERT_TRUE(admin->queryNative(QStringLiteral("SELECT pg_advisory_lock(4242010)"), {}, &held, &e)) << e.text.toStdString();
        aisExisted = existing().contains(QStringLiteral("AIS"));
    }

    void TearDown() override
    {
        voz::resetSession();
        if (!admin || !madeDatabases)
            return;
        // The umbrella database is shared by name; it goes only when this run made it.
        for (const QString& name : names) {
            if (name == QLatin1String("AIS") && aisExisted)
                continue;
            dao::DbError e;
            QString n = name;
            EXPECT_TRUE(admin->execNative(
                QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(n.replace(QLatin1Char('"'), QLatin1String("\"\""))),
                {}, &e))
                << e.text.toStdString();
        }
    }

    // Which of the run's database names the server holds.
    QStringList existing()
    {
        QStringList found;
        for (const QString& name : names) {
            dao::ResultTable r;
            dao::DbError e;
            EXPECT_TRUE(admin->queryNative(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {name}, &r, &e))
                << e.text.toStdString();
            if (!r.rows.empty())
                found << name;
        }
        return found;
    }

    // The run's databases made on the server as --setup-server makes them; the session starts afresh after.
    void makeDatabases()
    {
        voz::StartFailure failure;
        ASSERT_TRUE(voz::LoadSuiteSettings(suite.program(), &failure)) << failure.message.toStdString();
        QString report;
        madeDatabases = true;
        ASSERT_TRUE(voz::SetupServerDatabases(&report)) << report.toStdString();
        voz::resetSession();
    }

    std::unique_ptr<dao::Database> connect(const QString& database)
    {
        dao::DbError e;
        auto db = dao::Database::openConnect(testsupport::serverConnect(params, database), params.user, params.password, &e);
        EXPECT_TRUE(db) << database.toStdString() << ": " << e.text.toStdString();
        return db;
    }

    testsupport::ServerParams params;
    Suite suite;
    QString unifyNo;
    QStringList names;
    std::unique_ptr<dao::Database> admin;
    bool aisExisted = false;
    bool madeDatabases = false;
};

TEST_F(ServerSuite, SetUpDatabasesThenStartUpThroughTheDataSources)
{
    const voz::ProgramLocation program = suite.program();
    voz::StartFailure failure;
    ASSERT_TRUE(voz::LoadSuiteSettings(program, &failure)) << failure.message.toStdString();
    ASSERT_EQ(voz::session().ServerName, QStringLiteral("%1:%2").arg(params.host).arg(params.port));

    QString report;
    madeDatabases = true;
    ASSERT_TRUE(voz::SetupServerDatabases(&report)) << report.toStdString();
    EXPECT_EQ(existing(), names);
    for (const QString& name : names.mid(1))
        EXPECT_TRUE(report.contains(name + QStringLiteral("：已建立"))) << report.toStdString();

    // The company's tables come from the templates; its name is ours to set.
    const QString companyName = QStringLiteral("測試商行-") + unifyNo;
    {
        auto gls = connect(names[1]);
        ASSERT_TRUE(gls);
        dao::DbError e;
        auto tmpl = dao::Database::openFile(testsupport::templatePath(QStringLiteral("GLS.MDB")), &e);
        ASSERT_TRUE(tmpl) << e.text.toStdString();
        const QString sorts = QStringLiteral("SELECT AcSort, SortName FROM GLF610 ORDER BY AcSort;");
        EXPECT_EQ(testsupport::rowsText(*gls, sorts), testsupport::rowsText(*tmpl, sorts));
        ASSERT_TRUE(gls->execute(QStringLiteral("UPDATE GLSPAR SET xBegin = %1 WHERE xForm = '公司基本資料' "
                                                "AND Frame = '公司名稱' AND Label = '公司名稱';")
                                     .arg(dao::quoted(companyName)),
                                 dao::ExecOption::FailOnError, &e))
            << e.text.toStdString();
        ASSERT_EQ(gls->recordsAffected(), 1);
    }

    // A second run finds everything in place and changes nothing.
    ASSERT_TRUE(voz::SetupServerDatabases(&report)) << report.toStdString();
    for (const QString& name : names)
        EXPECT_TRUE(report.contains(name + QStringLiteral("：已存在，未變更"))) << report.toStdString();
    {
        auto gls = connect(names[1]);
        ASSERT_TRUE(gls);
        EXPECT_EQ(testsupport::rowsText(*gls, QStringLiteral("SELECT xBegin FROM GLSPAR WHERE xForm = '公司基本資料';")),
                  companyName);
    }

    voz::resetSession();
    Answers answers(MsgResult::Yes);
    ASSERT_TRUE(voz::StartUp(program, voz::Interaction::Batch, &failure)) << failure.message.toStdString();
    const voz::Session& s = voz::session();
    ASSERT_NE(s.AisDatabase, nullptr);
    ASSERT_NE(s.GlsDatabase, nullptr);
    EXPECT_TRUE(s.GlsDatabase->isServer());
    EXPECT_TRUE(s.AisDatabase->hasTable(QStringLiteral("RoZorPar")));
    EXPECT_EQ(s.CompanyName, companyName);
    // The path fields are emptied: the databases are reached by their data sources alone.
    EXPECT_TRUE(s.AisPath.isEmpty());
    EXPECT_TRUE(s.GlsPath.isEmpty());
    EXPECT_TRUE(s.GlsConnect.contains(QStringLiteral("DSN=RoZorGLS"))) << s.GlsConnect.toStdString();
    EXPECT_TRUE(answers.asked.isEmpty());

    // The screen's load step takes the classification codes from the template the
    // installed suite keeps under its database folder, not beside the program.
    {
        dao::DbError e;
        ASSERT_TRUE(s.GlsDatabase->execute(QStringLiteral("DELETE FROM GLF610;"), dao::ExecOption::FailOnError, &e));
        QString error;
        EXPECT_TRUE(voz::RefreshClassificationCodes(&error)) << error.toStdString();
        auto tmpl = dao::Database::openFile(testsupport::templatePath(QStringLiteral("GLS.MDB")), &e);
        ASSERT_TRUE(tmpl) << e.text.toStdString();
        const QString sorts = QStringLiteral("SELECT AcSort, SortName FROM GLF610 ORDER BY AcSort;");
        EXPECT_EQ(testsupport::rowsText(*s.GlsDatabase, sorts), testsupport::rowsText(*tmpl, sorts));
    }

    voz::OpenSubsystemDatabase(QStringLiteral("ICS"), s.UnifyNo, s.Account);
    ASSERT_NE(s.IcsDatabase, nullptr);
    EXPECT_TRUE(s.IcsDatabase->hasTable(QStringLiteral("ICF220")));

    // Each data source names its server database, the driver and where the server is.
    // The company's own names beside the shared ones.
    const QList<QPair<QString, QString>> sources = {{QStringLiteral("RoZorAIS"), names[0]},
                                                    {QStringLiteral("RoZorGLS"), names[1]},
                                                    {QStringLiteral("RoZorICS"), names[2]},
                                                    {QStringLiteral("RoZorGLS_%1_01").arg(unifyNo), names[1]},
                                                    {QStringLiteral("RoZorICS_%1_01").arg(unifyNo), names[2]}};
    for (const auto& [dsn, database] : sources) {
        EXPECT_EQ(OdbcRegistry::attribute(dsn, QStringLiteral("Database")), database) << dsn.toStdString();
        EXPECT_EQ(OdbcRegistry::attribute(dsn, QStringLiteral("Driver")), params.driver) << dsn.toStdString();
        EXPECT_EQ(OdbcRegistry::attribute(dsn, QStringLiteral("Servername")), params.host) << dsn.toStdString();
        EXPECT_EQ(OdbcRegistry::attribute(dsn, QStringLiteral("Port")), QString::number(params.port)) << dsn.toStdString();
    }
    EXPECT_FALSE(suite.readFile(suite.odbcIni()).contains(params.password));
}

// A password set empty is none: the connection carries no PWD, and the driver
// takes the password from the user's ~/.pgpass.
TEST_F(ServerSuite, EmptyPasswordLeavesItToThePgpassFile)
{
    ASSERT_NO_FATAL_FAILURE(makeDatabases());
    voz::StartFailure failure;
    suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("Password"), QString());
    ASSERT_EQ(voz::serverPassword(), QString());
    Answers answers(MsgResult::Yes);

    // Without the file the server, which asks every client for a password, refuses.
    ASSERT_FALSE(voz::StartUp(suite.program(), voz::Interaction::Batch, &failure));
    voz::resetSession();

    const QString home = qEnvironmentVariable("HOME");
    ASSERT_TRUE(QDir().mkpath(home));
    QFile pgpass(home + QStringLiteral("/.pgpass"));
    ASSERT_TRUE(pgpass.open(QIODevice::WriteOnly));
    pgpass.write(QStringLiteral("%1:%2:*:%3:%4\n").arg(params.host).arg(params.port).arg(params.user, params.password).toUtf8());
    pgpass.close();
    ASSERT_TRUE(pgpass.setPermissions(QFile::ReadOwner | QFile::WriteOwner));   // the driver ignores a file others can read

    ASSERT_TRUE(voz::StartUp(suite.program(), voz::Interaction::Batch, &failure)) << failure.message.toStdString();
    EXPECT_NE(voz::session().GlsDatabase, nullptr);
    EXPECT_EQ(voz::session().ReportConnect, QStringLiteral("UID=") + params.user);
    EXPECT_TRUE(answers.asked.isEmpty());
}

// The password kept in the desktop keyring reaches the server; the file's is not used.
TEST_F(ServerSuite, PasswordFromTheKeyringConnects)
{
    testsupport::KeyringSession keyring;
    if (!keyring.ok())
        GTEST_SKIP() << keyring.why().toStdString();
    ASSERT_NO_FATAL_FAILURE(makeDatabases());
    voz::StartFailure failure;
    suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("Password"), QStringLiteral("Not-The-Password"));
    ASSERT_TRUE(keyring.store({QStringLiteral("application"), QStringLiteral("RoZor"), QStringLiteral("setting"),
                               QStringLiteral("ODBC.Password")},
                              params.password));
    Answers answers(MsgResult::Yes);

    ASSERT_TRUE(voz::StartUp(suite.program(), voz::Interaction::Batch, &failure)) << failure.message.toStdString();
    EXPECT_NE(voz::session().GlsDatabase, nullptr);
}

TEST_F(ServerSuite, WrongPasswordIsRefusedWithoutShowingIt)
{
    const QString wrong = QStringLiteral("Wrong-Pw-7319");
    suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("Password"), wrong);
    Answers answers(MsgResult::Yes);

    voz::StartFailure failure;
    EXPECT_FALSE(voz::StartUp(suite.program(), voz::Interaction::Batch, &failure));
    EXPECT_NE(failure.exitCode, 0);
    EXPECT_FALSE(failure.message.isEmpty());
    EXPECT_FALSE(failure.message.contains(wrong)) << failure.message.toStdString();

    QString report;
    EXPECT_FALSE(voz::SetupServerDatabases(&report));
    EXPECT_FALSE(report.contains(wrong)) << report.toStdString();
    EXPECT_FALSE(suite.readFile(suite.odbcIni()).contains(wrong));
    EXPECT_TRUE(answers.asked.isEmpty());
}

}  // namespace
