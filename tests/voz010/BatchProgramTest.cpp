/*
 * Runs the built voz010 program as a separate process against a temporary suite. It checks the
 * exit codes, standard output, standard error and written files for chart import, export and
 * printing. BatchProgram::SetUp copies the binary into the suite's GLS folder and writes the
 * access configuration. run() starts the program with a home, configuration folder and ODBC file
 * that point into the suite. Tests that need a company call makeCompanyFile first, and the disk
 * tests skip when their SmallDisk cannot be mounted.
 */
#include "AppSuite.h"
#include "SmallDisk.h"
#include "dao/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using testsupport::Suite;

QString samplePath()
{
    return QStringLiteral(VOZ_SOURCE_DIR) + QStringLiteral("/data/sample-chart.csv");
}

// exitCode stays -1 when the run timed out and becomes -2 when the process did not exit normally,
// so both differ from the program's own exit codes.
struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// The built program, installed into a temporary suite and run there as a
// person would run it, with nothing of the real user's in its environment.
class BatchProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(suite.ok());
        const QString built = QStringLiteral(VOZ_BINARY_DIR) + QStringLiteral("/suite/GLS/voz010");
        ASSERT_TRUE(QFileInfo::exists(built)) << built.toStdString() << " is not built";
        program = suite.root() + QStringLiteral("/GLS/voz010");
        ASSERT_TRUE(QFile::copy(built, program));
        // The copy is made readable, writable and executable for its owner only.
        QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(suite.writeAccessConfig());
        suite.login();
    }

    RunResult run(const QStringList& arguments)
    {
        QProcess p;
        // Starts from the system environment, then replaces or removes each variable that would
        // lead the program to the real user's home, settings, ODBC file or session bus.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), suite.tmp() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), suite.configRoot());
        env.insert(QStringLiteral("ODBCINI"), suite.odbcIni());
        // The offscreen platform lets the program start without a display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));   // nor the user's keyring
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        RunResult r;
        // Waits at most 60 seconds. A program still running is killed and waited for so it does
        // not outlive the test, and r is returned with exitCode -1.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "voz010 did not finish: " << arguments.join(QLatin1Char(' ')).toStdString();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        // Both streams are read in full after the process ends and decoded as UTF-8.
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // The folder of company t.01 that makeCompanyFile creates. The early-end tests check whether
    // it exists.
    QString company() const { return suite.kvdbs() + QStringLiteral("/t.01"); }

    Suite suite;
    QString program;
};

TEST_F(BatchProgram, ImportsTheSampleChartAndExportsItBack)
{
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    const QString sample = suite.readFile(samplePath());
    // One account per line after the header, counting newline characters, so the last line must
    // end with one. A header and three accounts each ending in '\n' give 4 - 1 = 3.
    const qsizetype accounts = sample.count(QLatin1Char('\n')) - 1;
    ASSERT_GT(accounts, 0);

    const RunResult in = run({QStringLiteral("--import-chart"), samplePath()});
    EXPECT_EQ(in.exitCode, 0) << in.err.toStdString();
    EXPECT_EQ(in.out.trimmed(), QStringLiteral("匯入：%1 筆會計科目").arg(accounts));

    const QString exported = suite.tmp() + QStringLiteral("/exported.csv");
    const RunResult out = run({QStringLiteral("--export-chart"), exported});
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    EXPECT_EQ(out.out.trimmed(), QStringLiteral("匯出：%1 筆會計科目").arg(accounts));
    // The export of what was imported must equal the sample file exactly.
    EXPECT_EQ(suite.readFile(exported), sample);

    // The same chart again: every code is taken, nothing is written.
    const RunResult again = run({QStringLiteral("--import-chart"), samplePath()});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("第 2 行：科目代號「1」已存在於會計科目檔"))) << again.err.toStdString();
    const RunResult after = run({QStringLiteral("--export-chart"), exported});
    EXPECT_EQ(after.exitCode, 0);
    EXPECT_EQ(suite.readFile(exported), sample);
}

// A chart imported and never opened on the screen already carries each account's
// debit/credit nature as the close would set it.
TEST_F(BatchProgram, AnImportedChartHasItsNaturesWithoutAClose)
{
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    const QString chart = QStringLiteral(VOZ_SOURCE_DIR) + QStringLiteral("/data/business-chart.csv");
    const RunResult in = run({QStringLiteral("--import-chart"), chart});
    ASSERT_EQ(in.exitCode, 0) << in.err.toStdString();

    dao::DbError error;
    auto gls = dao::Database::openFile(company() + QStringLiteral("/GLS.MDB"), &error);
    ASSERT_TRUE(gls) << error.text.toStdString();
    auto rs = gls->openRecordset(QStringLiteral("SELECT AcCode, AcDC FROM GLF010 ORDER BY AcCode;"),
                                 dao::RecordsetType::Snapshot, &error);
    ASSERT_TRUE(rs) << error.text.toStdString();
    ASSERT_GT(rs->recordCount(), 500);
    // Credit for classes 2, 3, 4 and 7 and the asset-side accounts of credit nature; debit for the rest.
    const QStringList creditPrefixes = {"1159", "1122", "1124", "1137", "1302", "1620", "1422", "1432",
                                        "1442", "1452", "1462", "1492", "1493", "1520", "1530"};
    int credit = 0;
    for (int r = 0; r < rs->recordCount(); ++r) {
        const QString code = rs->valueAt(r, 0).toString();
        // A code is credit when its first character is 2, 3, 4 or 7 or its first four characters
        // are in creditPrefixes. For example "2101" and "11221" expect C, while "1111" expects D.
        const bool c = QStringLiteral("2347").contains(code.left(1)) || creditPrefixes.contains(code.left(4));
        credit += c;
        EXPECT_EQ(rs->valueAt(r, 1).toString(), c ? QStringLiteral("C") : QStringLiteral("D")) << code.toStdString();
    }
    // Together with the count of over 500 rows, this makes sure the per-row checks covered many
    // accounts of both natures.
    EXPECT_GT(credit, 100);
}

// A chart saved by a spreadsheet on Traditional-Chinese Windows (code page 950) is
// read as such and said so; exported in that code page it is the same file again.
TEST_F(BatchProgram, ReadsAndWritesTheChartInCodePage950)
{
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    // 現金 and 銷貨收入 in code page 950.
    const QByteArray cp950("AcCode,AcName,AcType,AcRML,AcSort,AcAMT\n"
                           "1111,\xB2\x7B\xAA\xF7,1,M,1111,86500\n"
                           "4111,\xBE\x50\xB3\x66\xA6\xAC\xA4\x4A,5,M,41,0\n");
    const QString source = suite.tmp() + QStringLiteral("/excel.csv");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(cp950) == cp950.size());
    }

    // With utf-8 forced, the program must refuse the file with exit code 1 rather than fall back.
    const RunResult forced = run({QStringLiteral("--import-chart"), source, QStringLiteral("--encoding"), QStringLiteral("utf-8")});
    EXPECT_EQ(forced.exitCode, 1);
    EXPECT_TRUE(forced.err.contains(QStringLiteral("%1 不是 UTF-8 編碼的檔案：第 2 行有不是 UTF-8 的位元組。").arg(source))) << forced.err.toStdString();

    // Without --encoding the program falls back on its own and reports this on standard output
    // before the import count.
    const RunResult in = run({QStringLiteral("--import-chart"), source});
    EXPECT_EQ(in.exitCode, 0) << in.err.toStdString();
    EXPECT_EQ(in.out.trimmed(), QStringLiteral("%1 不是 UTF-8 編碼，已依 CP950（Big5）編碼讀取。\n匯入：2 筆會計科目").arg(source));

    const QString utf8 = suite.tmp() + QStringLiteral("/utf8.csv");
    const QString back = suite.tmp() + QStringLiteral("/cp950.csv");
    ASSERT_EQ(run({QStringLiteral("--export-chart"), utf8}).exitCode, 0);
    EXPECT_EQ(suite.readFile(utf8), QStringLiteral("AcCode,AcName,AcType,AcRML,AcSort,AcAMT\n1111,現金,1,M,1111,86500\n"
                                                   "4111,銷貨收入,5,M,41,0\n"));
    // The "--encoding=cp950" form is used here and "--encoding utf-8" above, so both spellings are
    // exercised. The export must reproduce the original bytes exactly.
    const RunResult out = run({QStringLiteral("--encoding=cp950"), QStringLiteral("--export-chart"), back});
    EXPECT_EQ(out.exitCode, 0) << out.err.toStdString();
    QFile written(back);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), cp950);
}

// The settings store may hold the server's password: a store others can read is
// pointed out on the error stream, and the command still runs.
TEST_F(BatchProgram, SaysWhenTheSettingsAreReadableByOthers)
{
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    const QString store = suite.configRoot() + QStringLiteral("/RoZor/RoZor.ini");
    const QString exported = suite.tmp() + QStringLiteral("/exported.csv");
    const QString warning = QStringLiteral("設定檔 %1 其他使用者也能讀取").arg(store);

    const RunResult kept = run({QStringLiteral("--export-chart"), exported});
    EXPECT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    EXPECT_FALSE(kept.err.contains(warning)) << kept.err.toStdString();

    // The first run, with the store as the suite wrote it, must not warn. After group and other
    // read access is added, the next run must warn.
    ASSERT_TRUE(QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const RunResult exposed = run({QStringLiteral("--export-chart"), exported});
    EXPECT_EQ(exposed.exitCode, 0) << exposed.err.toStdString();
    // Exactly once, so the warning is not repeated within one run.
    EXPECT_EQ(exposed.err.count(warning), 1) << exposed.err.toStdString();
}

// A mistake in the report file ends the print with the file and its line, and no PDF.
TEST_F(BatchProgram, AReportFileMistakeEndsThePrintNamingTheLine)
{
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    QFile shipped(QStringLiteral(VOZ_SOURCE_DIR) + QStringLiteral("/reports/GLR010.rpt"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    const QByteArray good = shipped.readAll();
    // Each case replaces the first occurrence of `from` in the shipped report with `to`. The last
    // entry, with empty strings, runs the unchanged report and expects a PDF.
    const struct {
        const char* name;
        QByteArray from, to;
    } mistakes[] = {
        {"unknownFormula", "\"{@SysCompany}\"", "\"{@NoSuchFormula}\""},
        {"detailWithoutHeight", "band detail height=5.2mm", "band detail height=0"},
        {"sumOfAText", "decimals={@PointValue} when=", "decimals={@PointValue} \"{GLF010.AcName}\" when="},
        {"notUtf8", "\"科目代號\"", "\"\xac\xec\xa5\xd8\""},
        {"", {}, {}},
    };
    const QString report = suite.root() + QStringLiteral("/GLS/GLR010.rpt");
    const QString pdf = suite.kvdbs() + QStringLiteral("/out.pdf");
    for (const auto& m : mistakes) {
        QByteArray text = good;
        int line = 0;
        if (!m.from.isEmpty()) {
            const qsizetype at = text.indexOf(m.from);
            ASSERT_GE(at, 0) << m.name;
            // One-based line of the replaced text: the newlines before it plus one. A match on the
            // third line has two newlines before it and gives 3.
            line = int(text.left(at).count('\n')) + 1;
            text.replace(at, m.from.size(), m.to);
        }
        // The report and any earlier PDF are removed before each run, so the PDF existence check
        // reflects only this run.
        QFile::remove(report);
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(text) == text.size());
        f.close();
        QFile::remove(pdf);

        const RunResult r = run({QStringLiteral("--print-chart"), pdf});

        if (!line) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_TRUE(QFileInfo::exists(pdf));
            continue;
        }
        EXPECT_EQ(r.exitCode, 1) << m.name << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("GLR010.rpt 第 %1 行").arg(line))) << m.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf)) << m.name;
    }
}

// Runs that end before any chart is read or written. In the arguments and
// the expected text "{sample}" is the sample file, "{kvdbs}" the database
// folder and "{config}" the configuration file.
struct EndCase {
    const char* name;
    QStringList arguments;
    // company creates t.01 before the run and is also whether t.01 must exist afterwards.
    // configuration false deletes the configuration file first. says is the text standard error
    // must contain after placeholders are filled in.
    bool company;
    bool configuration;
    int exitCode;
    QString says;
};
// Makes gtest print the case's name in failure messages.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class BatchProgramEnds : public BatchProgram, public ::testing::WithParamInterface<EndCase> {};

TEST_P(BatchProgramEnds, WithItsExitCodeAndAMessage)
{
    const EndCase& c = GetParam();
    if (c.company) {
        ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    }
    if (!c.configuration) {
        ASSERT_TRUE(QFile::remove(suite.configPath()));
    }
    // Takes the string by value, so the chained replace calls change only the copy.
    auto placed = [&](QString s) {
        return s.replace(QStringLiteral("{sample}"), samplePath())
            .replace(QStringLiteral("{kvdbs}"), suite.kvdbs())
            .replace(QStringLiteral("{config}"), suite.configPath());
    };
    QStringList arguments;
    for (const QString& a : c.arguments)
        arguments << placed(a);

    const RunResult r = run(arguments);

    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(placed(c.says))) << r.err.toStdString();
    // Ending early must leave standard output empty.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    // A refused start-up leaves no company behind.
    EXPECT_EQ(QFileInfo::exists(company()), c.company);
}

// In these cases a missing company database ends with 5, a missing configuration or a refused
// --setup-server with 3, argument mistakes with 64, and unreadable or unwritable chart files with
// 1.
INSTANTIATE_TEST_SUITE_P(
    Runs, BatchProgramEnds,
    ::testing::Values(
        EndCase{"importWithoutCompanyDatabase", {QStringLiteral("--import-chart"), QStringLiteral("{sample}")}, false, true, 5,
                QStringLiteral("{kvdbs}/t.01/GLS.MDB")},
        EndCase{"exportWithoutCompanyDatabase", {QStringLiteral("--export-chart"), QStringLiteral("{kvdbs}/out.csv")}, false,
                true, 5, QStringLiteral("{kvdbs}/t.01/GLS.MDB")},
        EndCase{"withoutConfigurationFile", {QStringLiteral("--import-chart"), QStringLiteral("{sample}")}, true, false, 3,
                QStringLiteral("{config}")},
        EndCase{"withoutChartFileName", {QStringLiteral("--import-chart")}, true, true, 64, QStringLiteral("--import-chart")},
        EndCase{"importOfAMissingFile", {QStringLiteral("--import-chart"), QStringLiteral("{kvdbs}/none.csv")}, true, true, 1,
                QStringLiteral("{kvdbs}/none.csv")},
        EndCase{"importOfADevice", {QStringLiteral("--import-chart"), QStringLiteral("/dev/zero")}, true, true, 1,
                QStringLiteral("/dev/zero 不是一般檔案")},
        EndCase{"importOfAFolder", {QStringLiteral("--import-chart"), QStringLiteral("{kvdbs}")}, true, true, 1,
                QStringLiteral("{kvdbs} 不是一般檔案")},
        EndCase{"exportIntoAMissingFolder", {QStringLiteral("--export-chart"), QStringLiteral("{kvdbs}/none/out.csv")}, true,
                true, 1, QStringLiteral("無法寫入 {kvdbs}/none/out.csv")},
        EndCase{"exportOntoAFolder", {QStringLiteral("--export-chart"), QStringLiteral("{kvdbs}")}, true, true, 1,
                QStringLiteral("無法寫入 {kvdbs}")},
        EndCase{"unknownEncoding", {QStringLiteral("--import-chart"), QStringLiteral("{sample}"), QStringLiteral("--encoding"), QStringLiteral("big5")},
                true, true, 64, QStringLiteral("不明的編碼 big5")},
        EndCase{"encodingWithoutName", {QStringLiteral("--export-chart"), QStringLiteral("{kvdbs}/out.csv"), QStringLiteral("--encoding")},
                true, true, 64, QStringLiteral("--encoding 需要編碼")},
        EndCase{"encodingOfAPrint", {QStringLiteral("--print-chart"), QStringLiteral("{kvdbs}/out.pdf"), QStringLiteral("--encoding=cp950")},
                true, true, 64, QStringLiteral("--encoding 只用於")},
        EndCase{"serverSetUpForTheEmbeddedEngine", {QStringLiteral("--setup-server")}, true, true, 3, QStringLiteral("SYSENGINE")}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// --demo-setup with a settings store it cannot write, and a start with one it
// cannot read: each says what failed, with the file and the reason.
TEST_F(BatchProgram, SettingsThatCannotBeWrittenOrReadAreSaidSo)
{
    const QString folder = suite.configRoot() + QStringLiteral("/RoZor");
    const QString store = folder + QStringLiteral("/RoZor.ini");
    // Each --demo-setup run must end with 1 and name the store and the reason. Its error must not
    // contain 缺少, and it must leave no company behind.
    auto demoSetup = [&](const char* says) {
        const RunResult r = run({QStringLiteral("--demo-setup")});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(store)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("缺少"))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(company()));
    };

    // A folder in place of the store means it can be neither written nor read as a file.
    ASSERT_TRUE(QFile::remove(store));
    ASSERT_TRUE(QDir().mkpath(store));
    demoSetup("不是一般檔案");
    // An ordinary command with that store must end with exit code 3 and name the store.
    const RunResult start = run({QStringLiteral("--export-chart"), suite.tmp() + QStringLiteral("/out.csv")});
    EXPECT_EQ(start.exitCode, 3) << start.err.toStdString();
    EXPECT_TRUE(start.err.contains(store) && start.err.contains(QStringLiteral("無法讀取使用者設定檔"))) << start.err.toStdString();

    testsupport::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The settings folder becomes a link onto the small disk. Filling the disk and then making it
    // read-only gives the two system reasons in turn.
    ASSERT_TRUE(QFile::link(disk.path(), folder));
    ASSERT_TRUE(disk.fill());
    demoSetup("No space left on device");
    ASSERT_TRUE(disk.makeReadOnly());
    demoSetup("Read-only file system");
}

}  // namespace

namespace {

// An export or a PDF that the disk has room for only in part says the disk is
// full, and leaves no part of a file behind.
TEST_F(BatchProgram, ExportAndPrintOnAFullDiskSayTheDiskIsFull)
{
    ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
    ASSERT_EQ(run({QStringLiteral("--import-chart"), samplePath()}).exitCode, 0);
    ASSERT_TRUE(QFile::copy(QStringLiteral(VOZ_BINARY_DIR) + QStringLiteral("/suite/GLS/GLR010.rpt"),
                            suite.root() + QStringLiteral("/GLS/GLR010.rpt")));
    testsupport::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    // The disk is filled before both commands. Afterwards neither output file may exist, not even
    // in part.
    ASSERT_TRUE(disk.fill(1));
    for (const char* command : {"--export-chart", "--print-chart"}) {
        SCOPED_TRACE(command);
        const QString file = disk.path() + (QLatin1String(command) == QLatin1String("--print-chart") ? QStringLiteral("/chart.pdf")
                                                                                                     : QStringLiteral("/chart.csv"));
        const RunResult r = run({QString::fromLatin1(command), file});
        EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(file) && r.err.contains(QStringLiteral("磁碟已滿"))) << r.err.toStdString();
        // The message must come from the actual failure, not the generic "Unknown error".
        EXPECT_FALSE(r.err.contains(QLatin1String("Unknown error"))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
    }
}

}  // namespace

namespace {

// A company on a disk that is read-only or full: the start says which file and
// which step could not be written, never the engine's bare words alone.
TEST_F(BatchProgram, ReadOnlyOrFullCompanyNamesTheFileAndTheStep)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(VOZ_BINARY_DIR) + QStringLiteral("/suite/GLS/GLR010.rpt"),
                            suite.root() + QStringLiteral("/GLS/GLR010.rpt")));
    ASSERT_TRUE(QDir().mkpath(suite.kvdbs() + QStringLiteral("/BackUP")));
    const struct {
        const char* name;
        const char* change;   // what makes the start write
        const char* command;
        int exitCode;
        // change is SQL run against GLS.MDB, before the disk is changed, so that the next start
        // has something to write. step is the text that identifies the step in the error.
        const char* step;
    } cases[] = {
        {"natures to complete", "UPDATE GLF010 SET AcDC = Null", "--print-chart", 1, "借貸性質"},
        {"upgrade before an export", "DELETE FROM xVersion", "--export-chart", 8, "步驟："},
        {"upgrade before a print", "DELETE FROM xVersion", "--print-chart", 8, "步驟："},
    };
    const QString gls = company() + QStringLiteral("/GLS.MDB");
    // Each case runs twice, once on a full disk and once on a read-only one, each time on a new
    // SmallDisk.
    for (const bool full : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (full ? ", full" : ", read-only"));
            testsupport::SmallDisk disk(4096);
            if (!disk.mounted())
                GTEST_SKIP() << disk.why().toStdString();
            // Removes the previous iteration's link at the company path, then links the company
            // folder onto the new disk.
            QFile::remove(company());
            ASSERT_TRUE(QFile::link(disk.path(), company()));
            ASSERT_TRUE(suite.makeCompanyFile(QStringLiteral("t.01")));
            ASSERT_EQ(run({QStringLiteral("--import-chart"), samplePath()}).exitCode, 0);
            {
                // Inner scope, so the connection is closed before the disk is filled or made
                // read-only.
                auto db = dao::Database::openFile(gls, nullptr);
                ASSERT_TRUE(db && db->execute(QString::fromLatin1(c.change)));
            }
            ASSERT_TRUE(full ? disk.fill() : disk.makeReadOnly());

            // The output goes to the suite's tmp folder, off the small disk, so only writes to the
            // company's files can fail.
            const RunResult r = run({QString::fromLatin1(c.command), suite.tmp() + QStringLiteral("/out")});
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(gls)) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.step))) << r.err.toStdString();
            // The error text must contain no carriage return.
            EXPECT_FALSE(r.err.contains(QLatin1Char('\r'))) << r.err.toStdString();
        }
}

}  // namespace
