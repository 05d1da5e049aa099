/*
 * Checks which suite folder a run picks and how a new or existing suite is laid out from the
 * package's read-only data. The SuiteChoice fixture builds a package tree under the temporary
 * folder and a request that points at it. Each test changes one part of the request, calls
 * PrepareSuite through prepare, and then inspects the returned program location and the files on
 * disk. The choice tests fix the order of sources, the layout tests fix what is copied, linked,
 * kept and created, and the refusal tests fix the exit code and a message naming the folder.
 */
#include "AppSuite.h"

#include "app/StartUp.h"
#include "app/SuiteLocation.h"
#include "common/Session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using testsupport::Suite;

// Makes the parent folders, truncates any old file, and reports success only when every byte was
// written, so a short write fails the caller's assertion.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Returns a marker instead of an empty array when the file cannot be opened, so a missing copy
// shows plainly in the failure output.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The installed program (<tmp>/usr/lib/voz010) with the package's read-only
// copy of a new suite (<tmp>/usr/share/voz010), as the Debian package lays
// them out, and the user's data folder <tmp>/data.
class SuiteChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary suite must exist, since every folder below hangs from its tmp path.
        ASSERT_TRUE(suite.ok());
        suite.login();
        QDir().mkpath(programFolder());
        // The package holds the real configuration template from the source tree plus small marker
        // files. Their distinct text lets a test tell each copy apart.
        const struct {
            const char* file;
            QByteArray bytes;
        } files[] = {
            {"AIS/KvSys.INF", readBytes(QStringLiteral(VOZ_SOURCE_DIR "/templates/KvSys.INF"))},
            {"KvDbs/AIS.MDB", "umbrella"},
            {"KvDbs/Corvane/GLS.MDB", "ledger template"},
            {"KvDbs/Corvane/ICS.MDB", "inventory template"},
            {"GLS/GLSMenu.MDB", "menu"},
            {"GLS/GLR010.rpt", "report"},
        };
        // Each file is written and then made read-only for everyone, so the tests can check that
        // copies in the user's suite become writable again.
        for (const auto& f : files) {
            const QString path = data() + QLatin1Char('/') + QLatin1String(f.file);
            ASSERT_TRUE(writeFile(path, f.bytes)) << path.toStdString();
            // The package's files belong to root: nobody writes them.
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        }
    }

    QString programFolder() const { return suite.tmp() + QStringLiteral("/usr/lib/voz010"); }
    QString data() const { return suite.tmp() + QStringLiteral("/usr/share/voz010"); }
    QString userData() const { return suite.tmp() + QStringLiteral("/data"); }
    // The suite a run lays out when the user data folder is its only source.
    QString userSuite() const { return userData() + QStringLiteral("/RoZor"); }

    // Sets the program folder, name, user data folder and package data, but no command line or
    // environment, so the user data folder is the only source unless a test adds one.
    voz::SuiteRequest request() const
    {
        voz::SuiteRequest r;
        r.programFolder = programFolder();
        r.programName = QStringLiteral("voz010");
        r.userDataFolder = userData();
        r.packageData = data();
        return r;
    }

    // Prepares the suite; the program location, or the failure's code and message.
    voz::ProgramLocation prepare(const voz::SuiteRequest& r, voz::StartFailure* failure = nullptr)
    {
        voz::ProgramLocation program;
        voz::StartFailure own;
        // A caller that passes no failure expects success. One that passes its own may expect a
        // refusal. In both cases the returned flag must agree with the failure's state.
        voz::StartFailure* f = failure ? failure : &own;
        const bool ok = voz::PrepareSuite(r, &program, f);
        EXPECT_EQ(ok, !f->failed()) << f->message.toStdString();
        if (!failure) {
            EXPECT_TRUE(ok) << f->message.toStdString();
        }
        return program;
    }

    Suite suite;
};

// Which suite a run takes when several are at hand. In the expected folder
// "{tmp}" is the temporary folder.
struct ChoiceCase {
    const char* name;
    // Each flag adds one source to the request. folder is the program folder the run must end up
    // with.
    bool commandLine;
    bool besideProgram;
    bool environment;
    bool userData;
    QString folder;
};
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class SuiteChoiceOrder : public SuiteChoice, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SuiteChoiceOrder, TakesTheStrongestAndLaysOutOnlyThat)
{
    const ChoiceCase& c = GetParam();
    const QString tmp = suite.tmp();
    voz::SuiteRequest r = request();
    if (c.commandLine)
        r.commandLine = tmp + QStringLiteral("/named");
    if (c.besideProgram) {
        // An older suite the program was copied into: its AIS folder is beside GLS.
        r.programFolder = tmp + QStringLiteral("/old/RoZor/GLS");
        ASSERT_TRUE(QDir().mkpath(r.programFolder));
        // Only the AIS folder is made, with no configuration file in it, and that is enough for
        // the suite beside the program to be taken.
        ASSERT_TRUE(QDir().mkpath(tmp + QStringLiteral("/old/RoZor/AIS")));
    }
    if (c.environment)
        r.environment = tmp + QStringLiteral("/shared");
    if (!c.userData)
        r.userDataFolder.clear();

    const voz::ProgramLocation program = prepare(r);

    const QString expected = QString(c.folder).replace(QStringLiteral("{tmp}"), tmp);
    EXPECT_EQ(program.folder, expected);
    EXPECT_EQ(program.name, QStringLiteral("voz010"));
    // The chosen root is the expected folder's parent, for example {tmp}/shared for
    // {tmp}/shared/GLS.
    const QString chosenRoot = QFileInfo(expected).path();
    // Only the chosen root may receive a configuration file. In the beside-program row none of
    // these three roots is chosen, so none of them gets one.
    for (const QString& root : {tmp + QStringLiteral("/named"), tmp + QStringLiteral("/shared"), userSuite()}) {
        EXPECT_EQ(QFileInfo::exists(root + QStringLiteral("/AIS/KvSys.INF")), root == chosenRoot) << root.toStdString();
    }
    // A suite the program sits in is taken as it stands.
    EXPECT_FALSE(QFileInfo::exists(tmp + QStringLiteral("/old/RoZor/AIS/KvSys.INF")));
}

// Each row drops the source that won the row before. With every source present the command line
// wins, then the suite beside the program, then the environment, and last the user data folder's
// RoZor suite.
INSTANTIATE_TEST_SUITE_P(
    Sources, SuiteChoiceOrder,
    ::testing::Values(ChoiceCase{"commandLineBeforeAll", true, true, true, true, QStringLiteral("{tmp}/named/GLS")},
                      ChoiceCase{"besideProgramBeforeEnvironment", false, true, true, true, QStringLiteral("{tmp}/old/RoZor/GLS")},
                      ChoiceCase{"environmentBeforeUserData", false, false, true, true, QStringLiteral("{tmp}/shared/GLS")},
                      ChoiceCase{"userDataLast", false, false, false, true, QStringLiteral("{tmp}/data/RoZor/GLS")}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(SuiteChoice, ANewSuiteHasThePackagesFilesWritableAndItsReportsLinked)
{
    // With only the user data folder set, a new suite is laid out in <data>/RoZor and its GLS
    // folder is returned.
    const voz::ProgramLocation program = prepare(request());
    const QString root = userSuite();
    ASSERT_EQ(program.folder, root + QStringLiteral("/GLS"));

    // Databases, the menu and the configuration are real copies, not links. They are writable by
    // the owner although the package's files are read-only, and they hold the same bytes.
    for (const char* file : {"AIS/KvSys.INF", "KvDbs/AIS.MDB", "KvDbs/Corvane/GLS.MDB", "KvDbs/Corvane/ICS.MDB", "GLS/GLSMenu.MDB"}) {
        const QFileInfo copy(root + QLatin1Char('/') + QLatin1String(file));
        EXPECT_TRUE(copy.isFile() && !copy.isSymLink()) << file;
        EXPECT_TRUE(copy.permissions() & QFile::WriteOwner) << file;
        EXPECT_EQ(readBytes(copy.filePath()), readBytes(data() + QLatin1Char('/') + QLatin1String(file))) << file;
    }
    // Reports stay in the package and are reached through a link instead of a copy.
    const QFileInfo report(root + QStringLiteral("/GLS/GLR010.rpt"));
    EXPECT_TRUE(report.isSymLink());
    EXPECT_EQ(report.symLinkTarget(), data() + QStringLiteral("/GLS/GLR010.rpt"));
    // The backup and Temp folders are created even though the package has neither.
    for (const char* folder : {"KvDbs/BackUP", "Temp"})
        EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + QLatin1String(folder)).isDir()) << folder;
    // No half-made copy is left behind.
    for (const char* folder : {"AIS", "KvDbs", "KvDbs/Corvane", "GLS"})
        EXPECT_TRUE(QDir(root + QLatin1Char('/') + QLatin1String(folder)).entryList({QStringLiteral("*.part")}).isEmpty()) << folder;

    // The start-up reads the new suite, its databases in its own KvDbs.
    voz::StartFailure failure;
    ASSERT_TRUE(voz::LoadSuiteSettings(program, &failure)) << failure.message.toStdString();
    // The copied template loads without failure and points the databases at the suite's own KvDbs
    // folder.
    EXPECT_EQ(voz::session().DatabasePath, root + QStringLiteral("/KvDbs"));
    EXPECT_EQ(voz::session().ProgramFolder, root + QStringLiteral("/GLS"));
}

TEST_F(SuiteChoice, AnExistingSuiteKeepsItsFilesAndGetsWhatItLacks)
{
    // The first prepare lays the suite out. The test then changes it as a user would before
    // preparing again.
    prepare(request());
    const QString root = userSuite();
    const QByteArray own = "[GLS]\nSYSENGINE=SQL\nSERVERNAME=books\n[END]\n";
    ASSERT_TRUE(writeFile(root + QStringLiteral("/AIS/KvSys.INF"), own));
    // A removed ledger database must come back as the package's copy.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/KvDbs/Corvane/GLS.MDB")));
    // A report link left behind by a package that moved.
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/GLS/GLR010.rpt")));
    // The link now points at a file that does not exist, and preparing again must point it back
    // into the package.
    ASSERT_TRUE(QFile::link(suite.tmp() + QStringLiteral("/gone/GLR010.rpt"), root + QStringLiteral("/GLS/GLR010.rpt")));

    prepare(request());

    // The user's own configuration survives the second prepare byte for byte.
    EXPECT_EQ(readBytes(root + QStringLiteral("/AIS/KvSys.INF")), own);
    EXPECT_EQ(readBytes(root + QStringLiteral("/KvDbs/Corvane/GLS.MDB")), QByteArray("ledger template"));
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/GLS/GLR010.rpt")).symLinkTarget(), data() + QStringLiteral("/GLS/GLR010.rpt"));
}

TEST_F(SuiteChoice, FoldersSpelledInAnotherCaseAreTheSuitesOwn)
{
    // A suite copied from another system spells its folders as it likes.
    const QString root = suite.tmp() + QStringLiteral("/copied");
    // The folders and the configuration file are spelled in lower case. The suite must reuse them
    // instead of adding AIS, KvDbs or GLS beside them.
    ASSERT_TRUE(writeFile(root + QStringLiteral("/ais/kvsys.inf"), "[GLS]\nSYSENGINE=Access\n[END]\n"));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/kvdbs/corvane")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/gls")));
    voz::SuiteRequest r = request();
    r.commandLine = root;

    const voz::ProgramLocation program = prepare(r);

    EXPECT_EQ(program.folder, root + QStringLiteral("/gls"));
    // QStringList::sort is case-sensitive by default, so Temp sorts before the lower-case names.
    QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    folders.sort();
    // Temp is the only new top-level folder. The other three are the suite's own.
    EXPECT_EQ(folders, (QStringList{QStringLiteral("Temp"), QStringLiteral("ais"), QStringLiteral("gls"), QStringLiteral("kvdbs")}));
    EXPECT_EQ(readBytes(root + QStringLiteral("/ais/kvsys.inf")), QByteArray("[GLS]\nSYSENGINE=Access\n[END]\n"));
    // A missing database still arrives, with its own spelling, inside the suite's lower-case
    // folders, and BackUP is made beside them.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/kvdbs/corvane/GLS.MDB")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/kvdbs/BackUP")).isDir());
}

TEST_F(SuiteChoice, ARelativeFolderIsTakenFromTheCurrentFolder)
{
    // The current folder is changed only for the call and restored before any expectation runs, so
    // later tests do not start from the temporary folder.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(suite.tmp()));
    voz::SuiteRequest r = request();
    r.commandLine = QStringLiteral("books/suite");
    const voz::ProgramLocation program = prepare(r);
    QDir::setCurrent(before);
    // The relative folder books/suite is resolved against the current folder, giving an absolute
    // program folder.
    EXPECT_EQ(program.folder, suite.tmp() + QStringLiteral("/books/suite/GLS"));
    EXPECT_TRUE(QFileInfo::exists(suite.tmp() + QStringLiteral("/books/suite/AIS/KvSys.INF")));
}

// Suites that cannot be made: the run ends with the configuration's code and
// a message naming the folder. "{tmp}" is the temporary folder.
struct RefusalCase {
    const char* name;
    bool packageData;
    bool configured;     // the suite already has its configuration file
    bool fileInTheWay;   // a file where the suite's folder should be
    // Whether prepare must succeed. says is text the failure message must contain, with {tmp}
    // replaced.
    bool ok;
    QString says;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SuiteRefusal : public SuiteChoice, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SuiteRefusal, EndsWithTheConfigurationsCode)
{
    const RefusalCase& c = GetParam();
    const QString root = suite.tmp() + QStringLiteral("/books");
    voz::SuiteRequest r = request();
    r.commandLine = root;
    if (!c.packageData)
        r.packageData = suite.tmp() + QStringLiteral("/usr/share/nothing");
    if (c.configured) {
        ASSERT_TRUE(writeFile(root + QStringLiteral("/AIS/KvSys.INF"), "[GLS]\n[END]\n"));
    }
    if (c.fileInTheWay) {
        // The suite root itself becomes a file, so no folder can be made under it.
        ASSERT_TRUE(writeFile(root, "not a folder"));
    }

    voz::StartFailure failure;
    const voz::ProgramLocation program = prepare(r, &failure);

    // A suite that already has its configuration file needs no package data: its GLS folder is
    // made and returned.
    if (c.ok) {
        EXPECT_FALSE(failure.failed());
        EXPECT_EQ(program.folder, root + QStringLiteral("/GLS"));
        EXPECT_TRUE(QFileInfo(program.folder).isDir());
        return;
    }
    // Every refusal here ends with exit code 3.
    EXPECT_EQ(failure.exitCode, 3);
    EXPECT_TRUE(failure.message.contains(QString(c.says).replace(QStringLiteral("{tmp}"), suite.tmp())))
        << failure.message.toStdString();
    // A refused suite never gains a configuration file it did not already have.
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/AIS/KvSys.INF")) && !c.configured);
}

// newWithoutPackageData names the missing package folder. fileWhereTheFolderShouldBe names the
// suite root.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuiteRefusal,
    ::testing::Values(RefusalCase{"configuredWithoutPackageData", false, true, false, true, {}},
                      RefusalCase{"newWithoutPackageData", false, false, false, false, QStringLiteral("{tmp}/usr/share/nothing")},
                      RefusalCase{"fileWhereTheFolderShouldBe", true, false, true, false, QStringLiteral("{tmp}/books")}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
