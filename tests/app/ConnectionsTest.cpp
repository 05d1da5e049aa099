/*
 * Drives the start-up and the subsystem openers against the embedded engine. It checks, through
 * the session's database handles, the files on disk and the ODBC data-source registry, which files
 * get opened, created or removed. EmbeddedSuite gives each test a fresh session, a written access
 * config and the default login. Its startUp() runs StartUp for a named program and keeps the
 * StartFailure, so assertions can print its message. Each test installs an Answers object before
 * the start-up, so any question asked is recorded and answered without a window; most tests end by
 * requiring that none was asked.
 */
#include "Answers.h"
#include "AppSuite.h"

#include "Engines.h"
#include "KeyringSession.h"
#include "app/Connections.h"
#include "app/StartUp.h"
#include "common/Session.h"
#include "core/OdbcRegistry.h"
#include "dao/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <ostream>

namespace {

using testsupport::Answers;
using testsupport::Suite;
using platform::MsgResult;

// Resolves links and relative parts so two spellings of one file compare equal; QFileInfo gives an
// empty string for a file that does not exist, so two missing files would also compare equal.
QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The file behind an open database handle, or empty.
QString fileOf(const dao::Database* db)
{
    // A null handle gives an empty string, which only matches an expected path that does not exist
    // either.
    return db ? canonical(db->name()) : QString();
}

// A suite with the embedded engine and the login of user t, company A, set 01.
class EmbeddedSuite : public ::testing::Test {
protected:
    // The session is reached through free functions and outlives a single test, so it is reset
    // both here and in TearDown; a failed ASSERT stops SetUp before the login, and gtest then
    // skips the test body.
    void SetUp() override
    {
        voz::resetSession();
        ASSERT_TRUE(suite.ok());
        ASSERT_TRUE(suite.writeAccessConfig());
        suite.login();
    }
    void TearDown() override { voz::resetSession(); }

    // The failure record is cleared first so a message left by an earlier call in the same test
    // cannot be read as this call's; the program is looked up under GLS, named voz010 unless a
    // case gives another name.
    bool startUp(voz::Interaction interaction = voz::Interaction::Window, const QString& programName = QStringLiteral("voz010"))
    {
        failure = {};
        return voz::StartUp(suite.program(QStringLiteral("GLS"), programName), interaction, &failure);
    }
    // The default login's company folder: user t and account set 01 joined by a dot under KvDbs.
    QString company() const { return suite.kvdbs() + QStringLiteral("/t.01"); }

    Suite suite;
    voz::StartFailure failure;
};

// ---------------------------------------------------------------------------
// A compaction copy left behind by a crash is removed and the open goes on.

struct StaleCopyCase {
    // Also used as the test's name suffix by the instantiation's generator, so it must be a valid
    // gtest name of letters, digits and underscores.
    const char* name;
    QString copy;       // under KvDbs
    QString system;     // a subsystem opened after the start-up, or empty
};
// Lets gtest print a failing parameter by its name instead of dumping the raw bytes of a struct
// that holds QStrings.
void PrintTo(const StaleCopyCase& c, std::ostream* os) { *os << c.name; }

class StaleCompactionCopy : public EmbeddedSuite, public ::testing::WithParamInterface<StaleCopyCase> {};

TEST_P(StaleCompactionCopy, IsDeletedAndTheDatabaseOpens)
{
    const StaleCopyCase& c = GetParam();
    // Both the general-ledger and the inventory file exist, so the leftover copy is the only thing
    // in the way of either open.
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01"), QStringLiteral("ICS.MDB")));
    const QString copy = suite.kvdbs() + QLatin1Char('/') + c.copy;
    // Any existing database file serves as the leftover copy; only its removal is checked, not its
    // contents.
    ASSERT_TRUE(QFile::copy(suite.kvdbs() + QStringLiteral("/AIS.MDB"), copy));
    // Every question is answered No and the last check expects none at all, so a prompt about the
    // copy would fail the test.
    Answers answers(MsgResult::No);

    ASSERT_TRUE(startUp()) << failure.message.toStdString();
    // The inventory copy is only looked at when that subsystem is opened, so that case opens ICS
    // after the start-up, with account set 01 to match the login.
    if (!c.system.isEmpty())
        voz::OpenSubsystemDatabase(c.system, QStringLiteral("A"), QStringLiteral("01"));

    EXPECT_FALSE(QFileInfo::exists(copy));
    const voz::Session& s = voz::session();
    EXPECT_EQ(fileOf(s.AisDatabase), canonical(suite.kvdbs() + QStringLiteral("/AIS.MDB")));
    EXPECT_EQ(fileOf(s.GlsDatabase), canonical(company() + QStringLiteral("/GLS.MDB")));
    if (!c.system.isEmpty()) {
        EXPECT_EQ(fileOf(s.IcsDatabase), canonical(company() + QStringLiteral("/ICS.MDB")));
    }
    EXPECT_TRUE(answers.asked.isEmpty());
}

// Each copy sits beside the database it is named after: AIS at the KvDbs root, GLS and ICS inside
// the company folder t.01.
INSTANTIATE_TEST_SUITE_P(
    Copies, StaleCompactionCopy,
    ::testing::Values(StaleCopyCase{"umbrella", QStringLiteral("AIS_Backup.MDB"), {}},
                      StaleCopyCase{"generalLedger", QStringLiteral("t.01/GLS_Backup.MDB"), {}},
                      StaleCopyCase{"inventory", QStringLiteral("t.01/ICS_Backup.MDB"), QStringLiteral("ICS")}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// The company folder follows the login and the program's name.

struct FolderCase {
    const char* name;
    // Passed as the program's name to StartUp; the cases show which names lead to the shared
    // folder.
    QString program;
    QString user;
    QString account;
    QString folder;     // as the session names it, under KvDbs
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

class CompanyFolder : public EmbeddedSuite, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(CompanyFolder, IsWhereTheGeneralLedgerIsOpened)
{
    const FolderCase& c = GetParam();
    // Logs in again over the fixture's default login, always with company code A.
    suite.login(c.user, QStringLiteral("A"), c.account);
    const QString folder = suite.kvdbs() + QLatin1Char('/') + c.folder;
    // The file is only made when missing, so a GLS.MDB already in the folder is reused and then
    // marked like a new one.
    if (!QFileInfo::exists(folder + QStringLiteral("/GLS.MDB"))) {
        ASSERT_TRUE(suite.makeCompanyFile(c.folder));
    }
    // The company name tells which file was opened.
    const QString marker = QStringLiteral("公司-") + QLatin1String(c.name);
    ASSERT_TRUE(Suite::setCompanyName(folder + QStringLiteral("/GLS.MDB"), marker));
    Answers answers(MsgResult::No);

    ASSERT_TRUE(startUp(voz::Interaction::Window, c.program)) << failure.message.toStdString();
    // Compared as built, not canonicalised, so the session must form the folder exactly as KvDbs,
    // a slash and the folder name.
    EXPECT_EQ(voz::session().CompanyFolder, folder);
    EXPECT_EQ(fileOf(voz::session().GlsDatabase), canonical(folder + QStringLiteral("/GLS.MDB")));
    EXPECT_EQ(voz::session().CompanyName, marker);
    EXPECT_TRUE(answers.asked.isEmpty());
}

// Only glr610 and GLR910 go to the shared folder, in either letter case; glr6100 begins with
// glr610 yet gets the login's own folder, so the name is matched whole.
INSTANTIATE_TEST_SUITE_P(
    Logins, CompanyFolder,
    ::testing::Values(
        FolderCase{"userAndAccountSet", QStringLiteral("voz010"), QStringLiteral("t"), QStringLiteral("01"), QStringLiteral("t.01")},
        FolderCase{"sharedFolderForLowerCaseGlr610", QStringLiteral("glr610"), QStringLiteral("t"), QStringLiteral("01"),
                   QStringLiteral("Corvane")},
        FolderCase{"sharedFolderForGlr910", QStringLiteral("GLR910"), QStringLiteral("t"), QStringLiteral("01"),
                   QStringLiteral("Corvane")},
        FolderCase{"longerNameIsNotTheSharedProgram", QStringLiteral("glr6100"), QStringLiteral("t"), QStringLiteral("01"),
                   QStringLiteral("t.01")}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Further databases: the system names compare exactly; a missing inventory
// or sales-tax database is made from its template without a question.

enum class Handle { None, Ics, Vat, UserGls };

struct SubsystemCase {
    const char* name;
    QString system;
    // Passed as the company code; one case gives the shared folder's name in lower case here and
    // is expected to open the shared ICS.MDB.
    QString unifyNo;
    // The one handle among Ics, Vat and UserGls that must be set; the other two must stay null,
    // and None requires all three to be null.
    Handle opened;
    QString file;      // the file opened, under KvDbs
    // When true the file must be absent before the call and match its template's tables
    // afterwards.
    bool created;      // the file is new, made from the template
};
void PrintTo(const SubsystemCase& c, std::ostream* os) { *os << c.name; }

class SubsystemDatabase : public EmbeddedSuite, public ::testing::WithParamInterface<SubsystemCase> {};

TEST_P(SubsystemDatabase, OpensOnlyTheNamedSystem)
{
    const SubsystemCase& c = GetParam();
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    Answers answers(MsgResult::No);
    ASSERT_TRUE(startUp()) << failure.message.toStdString();

    // Only one system is opened per case, so any handle other than the expected one must still be
    // null afterwards.
    voz::OpenSubsystemDatabase(c.system, c.unifyNo, QStringLiteral("01"));

    const voz::Session& s = voz::session();
    // Pairs each enumerator with the handle it names, so one loop checks the opened handle's file
    // and the nullness of the rest.
    const QList<QPair<Handle, dao::Database*>> handles = {
        {Handle::Ics, s.IcsDatabase}, {Handle::Vat, s.VatDatabase}, {Handle::UserGls, s.UserGlsDatabase}};
    for (const auto& [which, db] : handles) {
        if (which == c.opened)
            EXPECT_EQ(fileOf(db), canonical(suite.kvdbs() + QLatin1Char('/') + c.file));
        else
            EXPECT_EQ(db, nullptr) << int(which);
    }
    // A created file is compared with the template of the same file name in the shared folder;
    // both opens share one error record, so it holds whichever failed last.
    if (c.created) {
        dao::DbError e;
        auto made = dao::Database::openFile(suite.kvdbs() + QLatin1Char('/') + c.file, &e);
        auto tmpl = dao::Database::openFile(suite.kvdbs() + QStringLiteral("/Corvane/") + QFileInfo(c.file).fileName(), &e);
        ASSERT_TRUE(made && tmpl) << e.text.toStdString();
        QStringList madeTables, templateTables;
        for (const auto& t : made->tables())
            madeTables << t.name;
        for (const auto& t : tmpl->tables())
            templateTables << t.name;
        // Two empty lists would pass the equality below, hence the separate non-empty check.
        EXPECT_FALSE(madeTables.isEmpty());
        EXPECT_EQ(madeTables, templateTables);
    }
    // Nothing but the named file appears in the company folder.
    QStringList expected = {QStringLiteral("GLS.MDB")};
    if (c.created)
        expected << QFileInfo(c.file).fileName();
    expected.sort();
    EXPECT_EQ(QDir(company()).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_TRUE(answers.asked.isEmpty());
}

// The lower- and mixed-case names open nothing and make no file; a second GLS goes to UserGls on
// the existing t.01/GLS.MDB.
INSTANTIATE_TEST_SUITE_P(
    Systems, SubsystemDatabase,
    ::testing::Values(
        SubsystemCase{"inventoryCreated", QStringLiteral("ICS"), QStringLiteral("A"), Handle::Ics, QStringLiteral("t.01/ICS.MDB"), true},
        SubsystemCase{"salesTaxCreated", QStringLiteral("VAT"), QStringLiteral("A"), Handle::Vat, QStringLiteral("t.01/VAT.MDB"), true},
        SubsystemCase{"lowerCaseInventoryOpensNothing", QStringLiteral("ics"), QStringLiteral("A"), Handle::None, {}, false},
        SubsystemCase{"mixedCaseSalesTaxOpensNothing", QStringLiteral("Vat"), QStringLiteral("A"), Handle::None, {}, false},
        SubsystemCase{"sharedFolderForLowerCaseCorvane", QStringLiteral("ICS"), QStringLiteral("corvane"), Handle::Ics,
                      QStringLiteral("Corvane/ICS.MDB"), false},
        SubsystemCase{"secondGeneralLedgerConnection", QStringLiteral("GLS"), QStringLiteral("A"), Handle::UserGls,
                      QStringLiteral("t.01/GLS.MDB"), false}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// A company without its general-ledger database.

TEST_F(EmbeddedSuite, MissingCompanyDatabaseAnsweredYesIsMadeFromTheTemplate)
{
    // Yes accepts the offer to create, and the company folder must not exist beforehand, so the
    // start-up has to make the folder as well as the file.
    Answers answers(MsgResult::Yes);
    ASSERT_FALSE(QFileInfo::exists(company()));

    ASSERT_TRUE(startUp()) << failure.message.toStdString();

    const QString gls = company() + QStringLiteral("/GLS.MDB");
    // Exactly one question, whose text starts with the full path of the missing file and whose
    // title is the session's program title.
    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_EQ(answers.asked[0].text, gls + QStringLiteral("  的資料庫,現在是否要建立此資料庫?"));
    EXPECT_EQ(answers.asked[0].style, 32 + 4);
    EXPECT_EQ(answers.asked[0].title, voz::session().ProgramTitle);
    ASSERT_NE(voz::session().GlsDatabase, nullptr);
    EXPECT_EQ(fileOf(voz::session().GlsDatabase), canonical(gls));

    // The same ordered query must give the same text on the template and on the new file, and the
    // template must contain a known row, so two empty results cannot make the comparison pass.
    const QString select = QStringLiteral("SELECT AcSort, SortName FROM GLF610 ORDER BY AcSort;");
    dao::DbError e;
    auto tmpl = dao::Database::openFile(testsupport::templatePath(QStringLiteral("GLS.MDB")), &e);
    ASSERT_TRUE(tmpl) << e.text.toStdString();
    const QString templateRows = testsupport::rowsText(*tmpl, select);
    EXPECT_TRUE(templateRows.contains(QStringLiteral("1112|銀行存款"))) << templateRows.toStdString();
    EXPECT_EQ(testsupport::rowsText(*voz::session().GlsDatabase, select), templateRows);
}

struct RefusedCreationCase {
    const char* name;
    voz::Interaction interaction;
    // Given to Answers for every question; the batch case answers Yes and still must fail.
    MsgResult answer;
    // The number of questions the start-up must ask: one in a window, none in a batch run.
    int questions;
};
void PrintTo(const RefusedCreationCase& c, std::ostream* os) { *os << c.name; }

class MissingCompanyDatabase : public EmbeddedSuite, public ::testing::WithParamInterface<RefusedCreationCase> {};

TEST_P(MissingCompanyDatabase, NotCreatedEndsTheStartUp)
{
    const RefusedCreationCase& c = GetParam();
    Answers answers(c.answer);

    // This test makes no company file, so the start-up finds t.01/GLS.MDB missing.
    EXPECT_FALSE(startUp(c.interaction));

    // Any non-zero exit code passes; only the batch run must also name the missing file in its
    // message.
    EXPECT_NE(failure.exitCode, 0);
    EXPECT_EQ(answers.asked.size(), c.questions);
    // Neither the refusal nor the batch run may leave the company folder behind.
    EXPECT_FALSE(QFileInfo::exists(company()));
    if (c.interaction == voz::Interaction::Batch) {
        EXPECT_TRUE(failure.message.contains(company() + QStringLiteral("/GLS.MDB"))) << failure.message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MissingCompanyDatabase,
    ::testing::Values(RefusedCreationCase{"answeredNo", voz::Interaction::Window, MsgResult::No, 1},
                      RefusedCreationCase{"batchRunAsksNothing", voz::Interaction::Batch, MsgResult::Yes, 0}),
    [](const auto& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// The data sources registered for ODBC tools name the SQLite driver and the file.

struct DataSourceCase {
    const char* name;
    // Looked up in the ODBC registry; names ending in _t_01 belong to the company of user t,
    // account set 01.
    QString dsn;
    QString file;    // under KvDbs
};
void PrintTo(const DataSourceCase& c, std::ostream* os) { *os << c.name; }

class EmbeddedDataSource : public EmbeddedSuite, public ::testing::WithParamInterface<DataSourceCase> {};

TEST_P(EmbeddedDataSource, NamesTheSQLiteDriverAndTheFile)
{
    const DataSourceCase& c = GetParam();
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    Answers answers(MsgResult::No);
    ASSERT_TRUE(startUp()) << failure.message.toStdString();
    // ICS and VAT are opened too, so their files are made from the templates and their sources
    // registered.
    voz::OpenSubsystemDatabase(QStringLiteral("ICS"), QStringLiteral("A"), QStringLiteral("01"));
    voz::OpenSubsystemDatabase(QStringLiteral("VAT"), QStringLiteral("A"), QStringLiteral("01"));

    // Each source must name the SQLite3 driver, point at the expected file once links are
    // resolved, carry FKSupport=1, and appear as a bracketed section in the suite's odbc.ini.
    EXPECT_EQ(platform::OdbcRegistry::attribute(c.dsn, QStringLiteral("Driver")), QStringLiteral("SQLite3"));
    const QString database = platform::OdbcRegistry::attribute(c.dsn, QStringLiteral("Database"));
    EXPECT_EQ(canonical(database), canonical(suite.kvdbs() + QLatin1Char('/') + c.file)) << database.toStdString();
    // FKSupport is the attribute whose absence lets the delete through in the driver test further
    // down.
    EXPECT_EQ(platform::OdbcRegistry::attribute(c.dsn, QStringLiteral("FKSupport")), QStringLiteral("1"));
    EXPECT_TRUE(suite.readFile(suite.odbcIni()).contains(QLatin1Char('[') + c.dsn + QLatin1Char(']')));
}

// Only one company is opened, so the shared GLS, ICS and VAT names and the company's own names all
// point at files under t.01.
INSTANTIATE_TEST_SUITE_P(Sources, EmbeddedDataSource,
                         ::testing::Values(DataSourceCase{"umbrella", QStringLiteral("RoZorAIS"), QStringLiteral("AIS.MDB")},
                                           DataSourceCase{"generalLedger", QStringLiteral("RoZorGLS"), QStringLiteral("t.01/GLS.MDB")},
                                           DataSourceCase{"inventory", QStringLiteral("RoZorICS"), QStringLiteral("t.01/ICS.MDB")},
                                           DataSourceCase{"salesTax", QStringLiteral("RoZorVAT"), QStringLiteral("t.01/VAT.MDB")},
                                           DataSourceCase{"companysGeneralLedger", QStringLiteral("RoZorGLS_t_01"),
                                                          QStringLiteral("t.01/GLS.MDB")},
                                           DataSourceCase{"companysInventory", QStringLiteral("RoZorICS_t_01"),
                                                          QStringLiteral("t.01/ICS.MDB")},
                                           DataSourceCase{"companysSalesTax", QStringLiteral("RoZorVAT_t_01"),
                                                          QStringLiteral("t.01/VAT.MDB")}),
                         [](const auto& i) { return std::string(i.param.name); });

// The shared names follow the company opened last; each company's own name stays with it.
TEST_F(EmbeddedSuite, EachCompanyKeepsADataSourceOfItsOwn)
{
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("u.02")));
    Answers answers(MsgResult::No);
    ASSERT_TRUE(startUp()) << failure.message.toStdString();
    // The session is reset between the start-ups, so the second login (user u, company B, set 02)
    // starts fresh while the registry keeps what the first one wrote.
    voz::resetSession();
    suite.login(QStringLiteral("u"), QStringLiteral("B"), QStringLiteral("02"));
    ASSERT_TRUE(startUp()) << failure.message.toStdString();

    // canonical gives an empty string when the named file does not exist, so a wrong or missing
    // path cannot match an existing file.
    auto fileOfSource = [](const QString& dsn) {
        return canonical(platform::OdbcRegistry::attribute(dsn, QStringLiteral("Database")));
    };
    // The shared GLS name now points at u.02, written by the second start-up, while the t_01 name
    // from the first still points at t.01.
    EXPECT_EQ(fileOfSource(QStringLiteral("RoZorGLS")), canonical(suite.kvdbs() + QStringLiteral("/u.02/GLS.MDB")));
    EXPECT_EQ(fileOfSource(QStringLiteral("RoZorGLS_u_02")), canonical(suite.kvdbs() + QStringLiteral("/u.02/GLS.MDB")));
    EXPECT_EQ(fileOfSource(QStringLiteral("RoZorGLS_t_01")), canonical(suite.kvdbs() + QStringLiteral("/t.01/GLS.MDB")));
}

// The company's own name: tax number and account set on a server, the folder's
// login user and account set for the embedded files; none where it would be
// another company's or a name ODBC refuses.
TEST_F(EmbeddedSuite, CompanyDataSourceNames)
{
    // Each row sets the session fields directly, with no start-up, and expects a name or empty for
    // none; the rows show the engine matched regardless of case, a server name from UnifyNo and
    // Account, an embedded name from user and set, and no name for an unknown engine, an empty
    // number, a ']' or ';' in a part, or a space in the user.
    const struct {
        const char* engine;
        const char* user;
        const char* unifyNo;
        const char* account;
        bool sharedFolder;
        const char* expected;
    } cases[] = {
        {"SQL", "t", "87654321", "01", false, "RoZorGLS_87654321_01"},
        {"sql", "", "A", "01", false, "RoZorGLS_A_01"},
        {"Access", "t", "87654321", "01", false, "RoZorGLS_t_01"},
        {"Access", "t", "87654321", "01", true, ""},    // the shared template folder is no company
        {"SQL", "t", "", "01", false, ""},
        {"SQL", "t", "8765]4321", "01", false, ""},
        {"SQL", "t", "87654321", "0;1", false, ""},
        {"Access", "t x", "A", "01", false, ""},
        {"Oracle", "t", "A", "01", false, ""},
    };
    // The same session object serves every row, and each row overwrites Engine, User, UnifyNo,
    // Account, DatabasePath and CompanyFolder before the call.
    for (const auto& c : cases) {
        voz::Session& s = voz::session();
        s.Engine = QString::fromUtf8(c.engine);
        s.User = QString::fromUtf8(c.user);
        s.UnifyNo = QString::fromUtf8(c.unifyNo);
        s.Account = QString::fromUtf8(c.account);
        s.DatabasePath = suite.kvdbs();
        // For the third row this is KvDbs/t.01, and the expected name takes t and 01 from the
        // login instead of the tax number 87654321.
        s.CompanyFolder = c.sharedFolder ? s.DatabasePath + QStringLiteral("/Corvane") : s.DatabasePath + QLatin1Char('/') + s.User
                                                                                             + QLatin1Char('.') + s.Account;
        // A failing row prints its inputs, since the loop gives no other way to tell the rows
        // apart.
        EXPECT_EQ(voz::CompanyDataSourceName(QStringLiteral("GLS")), QString::fromUtf8(c.expected))
            << c.engine << " " << c.user << " " << c.unifyNo << " " << c.account;
    }
}

// Through the driver itself: the company's data source refuses to delete an
// account that a voucher line uses; the same file without the setting would not.
QString executeThroughDriver(const QString& dsn, const QString& sql)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version must be set on the environment before a connection handle can be allocated
    // from it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    QString outcome;
    // Reads only the first diagnostic record; the zeroed buffers give an empty string if nothing
    // is written, and longer text is cut off at the buffer size.
    auto diagnostic = [](SQLSMALLINT type, SQLHANDLE handle) {
        SQLCHAR state[6] = {};
        SQLCHAR text[1024] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length);
        return QString::fromUtf8(reinterpret_cast<const char*>(text));
    };
    // A connection string naming only the source, so the file and the foreign-key setting come
    // from the registered entry alone.
    const QByteArray connect = (QStringLiteral("DSN=") + dsn + QLatin1Char(';')).toUtf8();
    SQLCHAR out[1024] = {};
    SQLSMALLINT outLength = 0;
    // NOPROMPT keeps the driver from showing a dialog, which is why no window handle is passed.
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connect.constData(), SQL_NTS, out, sizeof out, &outLength,
                                        SQL_DRIVER_NOPROMPT))) {
        outcome = QStringLiteral("connect: ") + diagnostic(SQL_HANDLE_DBC, dbc);
    } else {
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        const QByteArray statement = sql.toUtf8();
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)statement.constData(), SQL_NTS)))
            outcome = diagnostic(SQL_HANDLE_STMT, stmt);
        // Handles are freed in the reverse order of allocation; the connection and environment are
        // freed even when the connect failed.
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return outcome;
}

TEST_F(EmbeddedSuite, DataSourceRefusesToDeleteAnAccountInUse)
{
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    Answers answers(MsgResult::No);
    ASSERT_TRUE(startUp()) << failure.message.toStdString();
    dao::Database& gls = *voz::session().GlsDatabase;
    // The account and a voucher line using it are written through the session's own connection,
    // each asserted, so a missing row cannot make the refusal below meaningless.
    for (const char* sql : {"INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort, AcAMT) VALUES ('1102', '銀行存款', '1', 'M', '11', 0);",
                            "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('A000000001', '0001', '1102', 10, 0);"})
        ASSERT_TRUE(gls.execute(QString::fromUtf8(sql), dao::ExecOption::FailOnError)) << sql;
    const QString remaining = QStringLiteral("SELECT COUNT(*) FROM GLF010 WHERE AcCode = '1102';");
    const QString deletion = QStringLiteral("DELETE FROM GLF010 WHERE AcCode = '1102';");

    // Both the shared and the company's own source must refuse, with the foreign-key wording
    // matched in any letter case.
    for (const QString& dsn : {QStringLiteral("RoZorGLS"), QStringLiteral("RoZorGLS_t_01")}) {
        const QString refused = executeThroughDriver(dsn, deletion);
        EXPECT_TRUE(refused.contains(QStringLiteral("FOREIGN KEY"), Qt::CaseInsensitive)) << dsn.toStdString() << ": " << refused.toStdString();
    }
    // Read back through the session's connection, the account must have survived both refused
    // deletes.
    auto rs = gls.openRecordset(remaining, dao::RecordsetType::Snapshot);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0).toInt(), 1);

    // The control: the same driver and file without the setting lets the delete through.
    ASSERT_TRUE(platform::OdbcRegistry::registerDataSource(QStringLiteral("Unguarded"), QStringLiteral("SQLite3"),
                                                           QStringLiteral("Database=") + voz::session().GlsPath + QChar(13)));
    // An empty result means the delete went through, and the count then drops from 1 to 0.
    EXPECT_EQ(executeThroughDriver(QStringLiteral("Unguarded"), deletion), QString());
    rs = gls.openRecordset(remaining, dao::RecordsetType::Snapshot);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value(0).toInt(), 0);
}

// ---------------------------------------------------------------------------
// A server password set empty is none, so that the driver may find its own
// (PostgreSQL's ~/.pgpass); one never set is the suite's fixed one.

TEST_F(EmbeddedSuite, EmptyServerPasswordIsNoneAndTheReportGetsNoPwd)
{
    ASSERT_TRUE(suite.writeConfig("[GLS]\nSYSENGINE=SQL\nSERVERNAME=127.0.0.1:1\n[END]\n"));
    suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("User"), QStringLiteral("kvclerk"));
    EXPECT_EQ(voz::serverPassword(), QStringLiteral("5736"));
    // An empty setting is not the same as an absent one: it yields an empty password rather than
    // the fixed one.
    suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("Password"), QString());
    EXPECT_EQ(voz::serverPassword(), QString());
    Answers answers(MsgResult::Yes);

    // The start-up fails, yet the report connection string it leaves in the session holds only the
    // user, with no PWD part.
    EXPECT_FALSE(startUp(voz::Interaction::Batch));
    EXPECT_EQ(voz::session().ReportConnect, QStringLiteral("UID=kvclerk"));
}

// The desktop keyring, where the user keeps the password there and it is unlocked,
// comes before the settings store; the password shows in no message and no data source.
TEST_F(EmbeddedSuite, ServerPasswordFromTheKeyringElseTheSettings)
{
    // Skipped, not failed, when the test cannot get an unlocked desktop keyring.
    testsupport::KeyringSession keyring;
    if (!keyring.ok())
        GTEST_SKIP() << keyring.why().toStdString();
    ASSERT_TRUE(suite.writeConfig("[GLS]\nSYSENGINE=SQL\nSERVERNAME=127.0.0.1:1\n[END]\n"));
    suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("ServerDriver"), QStringLiteral("PostgreSQL Unicode"));
    suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("Password"), QStringLiteral("from-the-file"));
    EXPECT_EQ(voz::serverPassword(), QStringLiteral("from-the-file"));
    const QString kept = QStringLiteral("Kept-In-Keyring-81");
    // Stored under these attribute pairs, the keyring value takes precedence over the settings
    // file from then on.
    ASSERT_TRUE(keyring.store({QStringLiteral("application"), QStringLiteral("RoZor"), QStringLiteral("setting"),
                               QStringLiteral("ODBC.Password")},
                              kept));

    EXPECT_EQ(voz::serverPassword(), kept);
    Answers answers(MsgResult::Yes);
    EXPECT_FALSE(startUp(voz::Interaction::Batch));
    // Neither the batch failure message nor the odbc.ini written during the failed start-up may
    // contain the keyring password.
    EXPECT_FALSE(failure.message.contains(kept)) << failure.message.toStdString();
    EXPECT_FALSE(suite.readFile(suite.odbcIni()).contains(kept));

    // With the keyring locked the settings value is used again, so a locked keyring does not make
    // the lookup fail.
    ASSERT_TRUE(keyring.lock());
    EXPECT_EQ(voz::serverPassword(), QStringLiteral("from-the-file"));
}

// A settings store that other users can read is pointed out once a run.
TEST_F(EmbeddedSuite, SettingsReadableByOthersAreToldOnce)
{
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    const QString store = suite.configRoot() + QStringLiteral("/RoZor/RoZor.ini");
    ASSERT_TRUE(QFileInfo::exists(store));
    // Adds group and other read bits to the settings file, the condition the start-up must point
    // out.
    ASSERT_TRUE(QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // The notice is answered Ok and is counted among the asked questions like any other.
    Answers answers(MsgResult::Ok);

    // Two start-ups with a reset between them, yet only one notice, so whatever marks it as told
    // is not cleared by resetSession.
    ASSERT_TRUE(startUp()) << failure.message.toStdString();
    voz::resetSession();
    ASSERT_TRUE(startUp()) << failure.message.toStdString();

    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_TRUE(answers.asked[0].text.contains(store)) << answers.asked[0].text.toStdString();
    EXPECT_TRUE(answers.asked[0].text.contains(QStringLiteral("其他使用者也能讀取"))) << answers.asked[0].text.toStdString();
}

// ---------------------------------------------------------------------------
// The server password is a setting; a server that cannot be reached must not
// show it in a message, and no data source may hold it.

TEST_F(EmbeddedSuite, ServerPasswordStaysOutOfMessagesAndDataSources)
{
    // A distinctive password, so any copy of it in a message, report, connection string or
    // odbc.ini is found by a plain substring search.
    const QString password = QStringLiteral("Pw-9f3Kq!x");
    ASSERT_TRUE(suite.writeConfig("[GLS]\nSYSENGINE=SQL\nSERVERNAME=127.0.0.1:1\n[END]\n"));
    suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("ServerDriver"), QStringLiteral("PostgreSQL Unicode"));
    suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("User"), QStringLiteral("kvclerk"));
    suite.setSetting(QStringLiteral("ODBC"), QStringLiteral("Password"), password);
    ASSERT_EQ(voz::serverPassword(), password);
    Answers answers(MsgResult::Yes);

    EXPECT_FALSE(startUp(voz::Interaction::Batch));
    EXPECT_NE(failure.exitCode, 0);
    EXPECT_FALSE(failure.message.isEmpty());
    EXPECT_FALSE(failure.message.contains(password)) << failure.message.toStdString();

    QString report;
    // The server setup fails as well and fills its report, which must also leave the password out.
    EXPECT_FALSE(voz::SetupServerDatabases(&report));
    EXPECT_FALSE(report.isEmpty());
    EXPECT_FALSE(report.contains(password)) << report.toStdString();

    const voz::Session& s = voz::session();
    // The connection strings kept in the session are checked too.
    for (const QString& connect : {s.AisConnect, s.GlsConnect})
        EXPECT_FALSE(connect.contains(password)) << connect.toStdString();
    const QString sources = suite.readFile(suite.odbcIni());
    // The GLS section must be present, so the absence check below is not passing merely because
    // odbc.ini was left empty.
    EXPECT_TRUE(sources.contains(QStringLiteral("[RoZorGLS]"))) << sources.toStdString();
    EXPECT_FALSE(sources.contains(password)) << sources.toStdString();
    EXPECT_TRUE(answers.asked.isEmpty());
}

}  // namespace
