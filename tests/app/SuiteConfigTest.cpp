/*
 * Checks how start-up turns a suite's configuration file and its stored settings into session
 * values, and when it refuses to start. Two small text helpers are pinned first: the database
 * folder derived from a program folder, and the section header made from a command. Each
 * SuiteSettings row builds a temporary suite and writes a configuration file as raw bytes. It then
 * logs in, stores the command and selection settings, calls LoadSuiteSettings and compares every
 * session field. Each StartUpRefusal row runs the full StartUp against a missing, unreadable or
 * unusable file, and it must fail before any database is opened or any question is asked.
 */
#include "Answers.h"
#include "AppSuite.h"

#include "app/StartUp.h"
#include "app/SuiteConfig.h"
#include "common/Session.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using testsupport::Suite;

// One input text and the exact text a helper must return. The name becomes the test's suffix, so
// it must stay a valid gtest name made of letters, digits and underscores.
struct TextCase {
    const char* name;
    QString input;
    QString expected;
};
// Printing only the name keeps failure output short instead of dumping both QString members.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
// Names each generated test after its row, as in
// Folders/DefaultDatabasePath.KeepsOneCharacterAfterTheSuiteFolderName/lowerCase.
std::string caseName(const ::testing::TestParamInfo<TextCase>& i) { return i.param.name; }

class DefaultDatabasePath : public ::testing::TestWithParam<TextCase> {};

TEST_P(DefaultDatabasePath, KeepsOneCharacterAfterTheSuiteFolderName)
{
    EXPECT_EQ(voz::defaultDatabasePath(GetParam().input), GetParam().expected);
}

// The cut is made at the first match of the suite folder name, in any case, and keeps one
// character after it before KvDbs is appended. So "/RoZor1/RoZor/GLS" keeps "/RoZor" plus "1" and
// gives "/RoZor1KvDbs". Backslash separators stay as they are, and a path without the name still
// yields "/homeKvDbs".
INSTANTIATE_TEST_SUITE_P(
    Folders, DefaultDatabasePath,
    ::testing::Values(TextCase{"suiteFolder", QStringLiteral("/opt/RoZor/GLS"), QStringLiteral("/opt/RoZor/KvDbs")},
                      TextCase{"lowerCase", QStringLiteral("/opt/rozor/gls"), QStringLiteral("/opt/rozor/KvDbs")},
                      TextCase{"windowsFolder", QStringLiteral("C:\\RoZor\\GLS"), QStringLiteral("C:\\RoZor\\KvDbs")},
                      TextCase{"firstOccurrence", QStringLiteral("/RoZor1/RoZor/GLS"), QStringLiteral("/RoZor1KvDbs")},
                      TextCase{"noSuiteFolder", QStringLiteral("/home/kv/prog"), QStringLiteral("/homeKvDbs")}),
    caseName);

class BracketedSection : public ::testing::TestWithParam<TextCase> {};

TEST_P(BracketedSection, AddsOnlyTheMissingBracket)
{
    EXPECT_EQ(voz::bracketedSection(GetParam().input), GetParam().expected);
}

// Each bracket is added only when it is missing, so a bracketed command comes back unchanged and a
// null string becomes "[]".
INSTANTIATE_TEST_SUITE_P(Commands, BracketedSection,
                         ::testing::Values(TextCase{"bare", QStringLiteral("GLS"), QStringLiteral("[GLS]")},
                                           TextCase{"bracketed", QStringLiteral("[GLS]"), QStringLiteral("[GLS]")},
                                           TextCase{"closingOnly", QStringLiteral("GLS]"), QStringLiteral("[GLS]")},
                                           TextCase{"openingOnly", QStringLiteral("[GLS"), QStringLiteral("[GLS]")},
                                           TextCase{"empty", QString(), QStringLiteral("[]")}),
                         caseName);

// One start-up in a temporary suite: where the program sits, what the
// configuration file holds (bytes, in any code page), what the settings say,
// and the session values that must come out. "{tmp}" stands for the
// temporary folder.
struct ConfigCase {
    const char* name;
    QString programFolder;
    QString configFile;
    QByteArray contents;
    // The defaults describe the plain case: command GLS, no selection, and expected values of
    // Access, no server name, the suite's own KvDbs and no suffix. The builders below change only
    // what a row is about.
    QString command = QStringLiteral("GLS");
    QString selection;
    QString engine = QStringLiteral("Access");
    QString serverName;
    QString databasePath = QStringLiteral("{tmp}/RoZor/KvDbs");
    QString suffix;
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

// Base row with the program in RoZor/GLS and the configuration in the sibling AIS folder, so the
// default database path applies. With nothing else changed, the row expects engine Access.
ConfigCase row(const char* name, const QByteArray& contents)
{
    ConfigCase c;
    c.name = name;
    c.programFolder = QStringLiteral("RoZor/GLS");
    c.configFile = QStringLiteral("RoZor/AIS/KvSys.INF");
    c.contents = contents;
    return c;
}

// Keeps one file that sets SQL for GLS and moves only the program folder and the configuration
// file, so the expected SQL engine can come only from this file being found.
ConfigCase located(const char* name, const QString& programFolder, const QString& configFile,
                   const QString& databasePath = QStringLiteral("{tmp}/RoZor/KvDbs"))
{
    ConfigCase c = row(name, "[GLS]\nSYSENGINE=SQL\n[END]\n");
    c.programFolder = programFolder;
    c.configFile = configFile;
    c.engine = QStringLiteral("SQL");
    c.databasePath = databasePath;
    return c;
}

// Takes the row by value and returns the changed copy, so builders nest, as in
// expecting(withCommand(row(...)), ...).
ConfigCase withCommand(ConfigCase c, const QString& command)
{
    c.command = command;
    return c;
}

// Sets all three expected values at once. A row that passes only an engine therefore also expects
// no server name and the default database path.
ConfigCase expecting(ConfigCase c, const QString& engine, const QString& serverName = {},
                     const QString& databasePath = QStringLiteral("{tmp}/RoZor/KvDbs"))
{
    c.engine = engine;
    c.serverName = serverName;
    c.databasePath = databasePath;
    return c;
}

// Selection rows keep an Access file and vary only the stored Login/Selection value and the suffix
// it must produce. With the session's user t, UnifyNo A and Account 01 checked below, "2" gives
// "_A.01", "1" gives "_t" and "3" gives none.
ConfigCase withSelection(const char* name, const QString& selection, const QString& suffix)
{
    ConfigCase c = row(name, "[GLS]\nSYSENGINE=Access\n[END]\n");
    c.selection = selection;
    c.suffix = suffix;
    return c;
}

class SuiteSettings : public ::testing::TestWithParam<ConfigCase> {
protected:
    // Resetting first keeps values from an earlier test out of this one. The suite must have made
    // its temporary folder, because every path below lies in it.
    void SetUp() override
    {
        voz::resetSession();
        ASSERT_TRUE(suite.ok());
    }
    void TearDown() override { voz::resetSession(); }
    // Turns an expected path into the real one by replacing {tmp}. Only the database path is
    // compared this way.
    QString placed(const QString& text) const { return QString(text).replace(QStringLiteral("{tmp}"), suite.tmp()); }

    Suite suite;
};

TEST_P(SuiteSettings, FillTheSessionFromTheFileAndTheStore)
{
    const ConfigCase& c = GetParam();
    const QString file = suite.tmp() + QLatin1Char('/') + c.configFile;
    // The parent folders are made first, since rows place the file at different depths below the
    // temporary folder.
    QDir().mkpath(QFileInfo(file).path());
    ASSERT_TRUE(suite.writeConfig(c.contents, file));
    suite.login();
    // The Command setting picks the section header that is read. The Selection setting picks the
    // settings suffix.
    suite.setSetting(QStringLiteral("AIS"), QStringLiteral("Command"), c.command);
    suite.setSetting(QStringLiteral("Login"), QStringLiteral("Selection"), c.selection);

    // The program folder must exist on disk before loading. The program name is the same for every
    // row.
    const voz::ProgramLocation program{suite.tmp() + QLatin1Char('/') + c.programFolder, QStringLiteral("voz010")};
    QDir().mkpath(program.folder);
    voz::StartFailure failure;
    // The failure message is printed with the assertion, so a refused row shows its reason.
    ASSERT_TRUE(voz::LoadSuiteSettings(program, &failure)) << failure.message.toStdString();

    const voz::Session& s = voz::session();
    EXPECT_EQ(s.Engine, c.engine);
    EXPECT_EQ(s.ServerName, c.serverName);
    EXPECT_EQ(s.DatabasePath, placed(c.databasePath));
    EXPECT_EQ(s.SettingsSuffix, c.suffix);
    // ProgramFolder must equal the folder passed in, unchanged, even when the configuration file
    // lies elsewhere.
    EXPECT_EQ(s.ProgramFolder, program.folder);
    EXPECT_EQ(s.User, QStringLiteral("t"));
    EXPECT_EQ(s.UnifyNo, QStringLiteral("A"));
    EXPECT_EQ(s.Account, QStringLiteral("01"));
}

// "會計" and "資料許" in code page 950; the last byte of 許 is the byte of "\".
const QByteArray kBig5Accounting("\xb7\x7c\xad\x70");
const QByteArray kBig5DataXu("\xb8\xea\xae\xc6\xb3\x5c");
// "禮簡" in code page 950: its bytes are also well-formed UTF-8 ("§²").
const QByteArray kBig5ThatLooksLikeUtf8("\xc2\xa7\xc2\xb2");

// Only SERVERNAME is taken from outside the selected section. An [ICS] section holding SQL and its
// own DATABASEPATH still leaves Access and the default path, yet it supplies server A, and a key
// in the selected section wins over that pre-scan. The command must match a whole header in any
// case, so GL misses [GLS] and the row falls back to Access, while x[GL]y counts as a header.
// [end] in any case closes the section. Values are trimmed and a trailing separator is dropped.
INSTANTIATE_TEST_SUITE_P(
    Files, SuiteSettings,
    ::testing::Values(
        located("programFolderEndingInLowerCaseGls", QStringLiteral("RoZor/gls"), QStringLiteral("RoZor/AIS/KvSys.INF")),
        located("programFolderBelowGls", QStringLiteral("RoZor/GLS/Tools"), QStringLiteral("RoZor/AIS/KvSys.INF")),
        located("programFolderElsewhere", QStringLiteral("RoZor/Bin"), QStringLiteral("AIS/KvSys.INF")),
        located("defaultPathFoundWithoutRegardToCase", QStringLiteral("rozor/gls"), QStringLiteral("rozor/AIS/KvSys.INF"),
                QStringLiteral("{tmp}/rozor/KvDbs")),
        expecting(row("serverNameOfTheSelectedSectionWins",
                      "[ICS]\nSERVERNAME=A\n[END]\n[GLS]\nSYSENGINE=SQL\nSERVERNAME=B\n[END]\n"),
                  QStringLiteral("SQL"), QStringLiteral("B")),
        expecting(row("serverNameOfAnotherSectionFromThePreScan",
                      "[ICS]\nSYSENGINE=SQL\nSERVERNAME=A\nDATABASEPATH=/elsewhere\n[END]\n"),
                  QStringLiteral("Access"), QStringLiteral("A")),
        expecting(row("preScanPassesOverServerNameWithoutEquals", "SERVERNAME\nSERVERNAME = C \n"),
                  QStringLiteral("Access"), QStringLiteral("C")),
        expecting(withCommand(row("commandAlreadyBracketed", "[GLS]\nSYSENGINE=SQL\n[END]\n"), QStringLiteral("[GLS]")),
                  QStringLiteral("SQL")),
        expecting(withCommand(row("commandWithClosingBracketOnly", "[GLS]\nSYSENGINE=SQL\n[END]\n"),
                              QStringLiteral("GLS]")),
                  QStringLiteral("SQL")),
        expecting(withCommand(row("commandInLowerCase", "[GLS]\nSYSENGINE=SQL\n[END]\n"), QStringLiteral("gls")),
                  QStringLiteral("SQL")),
        withCommand(row("shorterSectionNameDoesNotMatchLongerHeader", "[GLS]\nSYSENGINE=SQL\n[END]\n"),
                    QStringLiteral("GL")),
        expecting(withCommand(row("sectionHeaderFoundInsideALine", "x[GL]y\nSYSENGINE=SQL\n[END]\n"), QStringLiteral("GL")),
                  QStringLiteral("SQL")),
        expecting(row("headerLineIsReadForKeys", "[GLS] SYSENGINE=SQL\n"), QStringLiteral("SQL")),
        expecting(row("endClosesTheSection", "[GLS]\nSERVERNAME=B\n[end]\nSYSENGINE=SQL\n"), QStringLiteral("Access"),
                  QStringLiteral("B")),
        // A path of another system is relative here: it is taken from the suite's folder.
        expecting(row("databasePathTrimmedThenTrailingBackslashRemoved", "[GLS]\ndatabasepath = D:\\Data\\ \n[END]\n"),
                  QStringLiteral("Access"), {}, QStringLiteral("{tmp}/RoZor/D:/Data")),
        expecting(row("databasePathTrailingSlashRemoved", "[GLS]\nDATABASEPATH=/srv/kv/\n[END]\n"),
                  QStringLiteral("Access"), {}, QStringLiteral("/srv/kv")),
        expecting(row("windowsLineEndings", "[GLS]\r\nSYSENGINE=SQL\r\nSERVERNAME=db1\r\nDATABASEPATH=/srv/kv\r\n[END]\r\n"),
                  QStringLiteral("SQL"), QStringLiteral("db1"), QStringLiteral("/srv/kv")),
        expecting(row("windowsLineEndingsAfterABlank", "[GLS]\r\nSYSENGINE=SQL \r\nDATABASEPATH = /srv/kv \r\n[END]\r\n"),
                  QStringLiteral("SQL"), {}, QStringLiteral("/srv/kv")),
        expecting(row("byteOrderMark", "\xef\xbb\xbf[GLS]\nSYSENGINE=SQL\n[END]\n"), QStringLiteral("SQL")),
        expecting(row("codePage950", "[GLS]\nDATABASEPATH=/srv/" + kBig5Accounting + "\n[END]\n"),
                  QStringLiteral("Access"), {}, QStringLiteral("/srv/會計")),
        // Valid both ways and neither folder there: UTF-8 (the folder that exists decides otherwise).
        expecting(row("codePage950WhoseBytesAlsoReadAsUtf8", "[GLS]\nDATABASEPATH=/srv/" + kBig5ThatLooksLikeUtf8 + "\n[END]\n"),
                  QStringLiteral("Access"), {}, QStringLiteral("/srv/§²")),
        expecting(row("utf8", QStringLiteral("[GLS]\nDATABASEPATH=/srv/會計§\n[END]\n").toUtf8()), QStringLiteral("Access"), {},
                  QStringLiteral("/srv/會計§")),
        expecting(row("codePage950EndingInBackslashByte", "[GLS]\nDATABASEPATH=/srv/" + kBig5DataXu + "\n[END]\n"),
                  QStringLiteral("Access"), {}, QStringLiteral("/srv/資料許")),
        withSelection("selectionOfTheCompany", QStringLiteral("2"), QStringLiteral("_A.01")),
        withSelection("selectionOfTheUser", QStringLiteral("1"), QStringLiteral("_t")),
        withSelection("otherSelection", QStringLiteral("3"), QString())),
    [](const auto& i) { return std::string(i.param.name); });

// Start-ups that cannot go on: the message names the configuration file and
// the program ends with a code other than 0, before any database is opened.
struct RefusalCase {
    const char* name;
    QByteArray contents;     // empty: no file
    // Makes a folder at the configuration path, so a file of that name exists but cannot be read
    // as a file.
    bool folderInstead = false;
    // Text, besides the configuration path, that the failure message must contain, such as the
    // refused engine name.
    QString alsoSays;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class StartUpRefusal : public ::testing::TestWithParam<RefusalCase> {
protected:
    void SetUp() override
    {
        voz::resetSession();
        ASSERT_TRUE(suite.ok());
        // Every case gets the company file t.01 first, so the cases differ only in their
        // configuration file.
        ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    }
    void TearDown() override { voz::resetSession(); }

    Suite suite;
};

TEST_P(StartUpRefusal, NamesTheFileAndEndsWithAnErrorCode)
{
    const RefusalCase& c = GetParam();
    // folderInstead wins over contents. Empty contents without it writes nothing, which gives the
    // missing-file case.
    if (c.folderInstead) {
        ASSERT_TRUE(QDir().mkpath(suite.configPath()));
    } else if (!c.contents.isEmpty()) {
        ASSERT_TRUE(suite.writeConfig(c.contents));
    }
    suite.login();
    // Answers every message box with Yes and records each one. asked must stay empty, so the
    // refusal is reported without asking the user anything.
    testsupport::Answers answers(platform::MsgResult::Yes);

    voz::StartFailure failure;
    // Even in window mode StartUp must return false and fill failure instead of going on.
    EXPECT_FALSE(voz::StartUp(suite.program(), voz::Interaction::Window, &failure));
    EXPECT_NE(failure.exitCode, 0);
    EXPECT_TRUE(failure.message.contains(suite.configPath())) << failure.message.toStdString();
    EXPECT_TRUE(failure.message.contains(c.alsoSays)) << failure.message.toStdString();
    // Both database handles stay null, because the refusal comes before either database is opened.
    EXPECT_EQ(voz::session().AisDatabase, nullptr);
    EXPECT_EQ(voz::session().GlsDatabase, nullptr);
    EXPECT_TRUE(answers.asked.isEmpty());
}

// A SYSENGINE line with no '=' counts as an empty engine and is quoted as SYSENGINE="" in the
// message. An engine value that opens no database, here Oracle, is named in the message.
INSTANTIATE_TEST_SUITE_P(
    Files, StartUpRefusal,
    ::testing::Values(RefusalCase{"missingFile", {}, false, QStringLiteral("找不到")},
                      RefusalCase{"unreadableFile", {}, true, QStringLiteral("無法讀取")},
                      RefusalCase{"engineLineWithoutEquals", "[GLS]\nSYSENGINE\nDATABASEPATH=/srv\n[END]\n", false,
                                  QStringLiteral("SYSENGINE=\"\"")},
                      RefusalCase{"engineOpeningNoDatabase", "[GLS]\nSYSENGINE=Oracle\n[END]\n", false,
                                  QStringLiteral("Oracle")}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
