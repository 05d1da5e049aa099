/*
 * Runs the built voz010 program as a child process and checks how each command line ends: its exit
 * code, what it prints on standard error and standard output, and that it writes nothing into the
 * user's settings or data folders. run() gives the child a temporary HOME, XDG and ODBC
 * environment with every display variable removed, waits for it, and gathers the result into an
 * Outcome. Each EndCase row names its arguments, extra variables and expected texts. tableCodes()
 * and helpExitTable() read the exit-code tables so the help output can be compared with the
 * README.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Outcome {
    // Stays false when the child has not ended within the wait in run(); the fields after it are
    // then read from a killed process.
    bool finished = false;
    bool crashed = false;
    // -1 until run() copies in the child's real exit code.
    int exitCode = -1;
    QString out;
    QString err;
};

// The built program with nothing of the user's and no display: no DISPLAY,
// no WAYLAND_DISPLAY, no QT_QPA_PLATFORM, unless a case sets one.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString tmp() const { return m_dir.path(); }

    Outcome run(const QStringList& arguments, const QList<QPair<QString, QString>>& extra = {})
    {
        // The child starts from this process's environment, minus every variable that could give
        // it a screen or point it at a suite, so the windowed paths must fail with "no display".
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VOZ010_SUITE"})
            env.remove(QLatin1String(name));
        // Home, settings, data and ODBC files all point into the temporary folder, so anything the
        // program writes lands where touchedNothing() can see it.
        env.insert(QStringLiteral("HOME"), tmp() + QStringLiteral("/home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), tmp() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp() + QStringLiteral("/data"));
        env.insert(QStringLiteral("ODBCINI"), tmp() + QStringLiteral("/odbc.ini"));
        // Extra variables are applied last, so a case can bring DISPLAY or QT_QPA_PLATFORM back on
        // purpose.
        for (const auto& [name, value] : extra)
            env.insert(name, value);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tmp());
        p.start(QStringLiteral(VOZ_BINARY_DIR "/suite/GLS/voz010"), arguments);
        Outcome r;
        // Waits at most 60000 ms; on a timeout the child is killed and reaped so the QProcess is
        // never destroyed while it is still running.
        r.finished = p.waitForFinished(60000);
        if (!r.finished) {
            p.kill();
            p.waitForFinished();
        }
        // A killed or crashed child counts as crashed, so a timeout also fails the
        // ASSERT_FALSE(r.crashed) in the test.
        r.crashed = p.exitStatus() != QProcess::NormalExit;
        r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Nothing was written for the user: no settings, no suite.
    bool touchedNothing() const
    {
        // Only the two RoZor folders under the temporary settings and data homes are checked;
        // files elsewhere in the temporary folder do not count.
        return !QFileInfo::exists(tmp() + QStringLiteral("/config/RoZor")) && !QFileInfo::exists(tmp() + QStringLiteral("/data/RoZor"));
    }

private:
    QTemporaryDir m_dir;
};

// The exit codes a text lists in its table: "  64  ..." in the help, "| 64 | ... |" in the README.
QSet<int> tableCodes(const QString& text, const QRegularExpression& row)
{
    // Lines that do not match the row pattern are skipped, and a code listed twice counts once;
    // capture group 1 of the pattern must hold the digits.
    QSet<int> codes;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = row.match(line);
        if (m.hasMatch())
            codes.insert(m.captured(1).toInt());
    }
    return codes;
}

QString helpExitTable(const QString& help)
{
    // Takes everything from the first "結束碼：" onward; without that heading the result is empty, so
    // tableCodes() finds no codes and the set comparison fails.
    const qsizetype at = help.indexOf(QStringLiteral("結束碼："));
    return at < 0 ? QString() : help.mid(at);
}

// How a command line ends. "{tmp}" in an argument is the temporary folder.
struct EndCase {
    const char* name;
    QStringList arguments;
    QList<QPair<QString, QString>> environment;
    int exitCode;
    QString saysOnErr;   // part of the standard error; empty: the standard error is empty
    QString saysOnOut;   // part of the standard output; empty: the standard output is empty
};
// Gives each parameter row its name in failure messages instead of a byte dump.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class CommandLineEnds : public CommandLine, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CommandLineEnds, WithItsCodeAndMessageWithoutAbort)
{
    const EndCase& c = GetParam();
    // "{tmp}" is replaced per run because every test gets its own temporary folder.
    QStringList arguments;
    for (const QString& a : c.arguments)
        arguments << QString(a).replace(QStringLiteral("{tmp}"), tmp());

    const Outcome r = run(arguments, c.environment);

    ASSERT_TRUE(r.finished);
    ASSERT_FALSE(r.crashed) << r.err.toStdString();
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
    if (c.saysOnErr.isEmpty())
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    else
        EXPECT_TRUE(r.err.contains(c.saysOnErr)) << r.err.toStdString();
    if (c.saysOnOut.isEmpty())
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    else
        EXPECT_TRUE(r.out.contains(c.saysOnOut)) << r.out.toStdString();
    // Every row, including the ones that end with an error, must leave the user's folders
    // untouched.
    EXPECT_TRUE(touchedNothing());
}

const QString kNoDisplay = QStringLiteral("沒有可用的顯示器");
const QString kUsage = QStringLiteral("用法請看 voz010 --help");

// In these rows help and version end with 0, usage errors with 64, and every start that needs a
// screen with 69; the test name is the row's name.
INSTANTIATE_TEST_SUITE_P(
    Runs, CommandLineEnds,
    ::testing::Values(
        EndCase{"help", {QStringLiteral("--help")}, {}, 0, {}, QStringLiteral("用法：voz010")},
        EndCase{"shortHelp", {QStringLiteral("-h")}, {}, 0, {}, QStringLiteral("用法：voz010")},
        EndCase{"helpAfterSuite", {QStringLiteral("--suite"), QStringLiteral("{tmp}/s"), QStringLiteral("--help")}, {}, 0, {},
                QStringLiteral("結束碼：")},
        EndCase{"version", {QStringLiteral("--version")}, {}, 0, {}, QStringLiteral("voz010 ")},
        EndCase{"unknownOption", {QStringLiteral("--frobnicate")}, {}, 64, QStringLiteral("不明的選項 --frobnicate"), {}},
        EndCase{"unknownOptionAfterSuite", {QStringLiteral("--suite={tmp}/s"), QStringLiteral("--print")}, {}, 64,
                QStringLiteral("不明的選項 --print"), {}},
        EndCase{"suiteWithoutFolder", {QStringLiteral("--suite")}, {}, 64, kUsage, {}},
        EndCase{"suiteWithEmptyFolder", {QStringLiteral("--suite=")}, {}, 64, kUsage, {}},
        EndCase{"printWithoutFile", {QStringLiteral("--print-chart")}, {}, 64, QStringLiteral("--print-chart 需要檔名"), {}},
        EndCase{"windowWithoutDisplay", {}, {}, 69, kNoDisplay, {}},
        EndCase{"accountWithoutDisplay", {QStringLiteral("1101")}, {}, 69, kNoDisplay, {}},
        EndCase{"newAccountWithoutDisplay", {QStringLiteral("ADDNEW")}, {}, 69, kNoDisplay, {}},
        // A code may begin with a dash: it is an account, not an option.
        EndCase{"dashedAccountWithoutDisplay", {QStringLiteral("-reverse")}, {}, 69, kNoDisplay, {}},
        EndCase{"windowOnSuiteWithoutDisplay", {QStringLiteral("--suite"), QStringLiteral("{tmp}/s")}, {}, 69, kNoDisplay, {}},
        EndCase{"displayThatCannotBeReached", {}, {{QStringLiteral("DISPLAY"), QStringLiteral(":757")}}, 69, kNoDisplay, {}},
        EndCase{"platformThatDoesNotExist", {}, {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("nosuchscreen")}}, 69,
                kNoDisplay, {}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(CommandLine, HelpGivesEachOptionOneLineAndEveryExitCode)
{
    const Outcome help = run({QStringLiteral("--help")});
    ASSERT_EQ(help.exitCode, 0);
    // The short and long help options must print exactly the same text.
    EXPECT_EQ(run({QStringLiteral("-h")}).out, help.out);

    const QStringList lines = help.out.split(QLatin1Char('\n'));
    for (const char* option : {"科目代號", "ADDNEW", "--export-chart", "--import-chart", "--print-chart", "--setup-server",
                               "--demo-setup", "--suite", "-h, --help", "--version"}) {
        // An entry is two spaces, then the option, then whitespace or the end of the line;
        // escaping keeps characters such as "$" or "," in the option names literal.
        const QRegularExpression entry(QStringLiteral("^  %1(\\s|$)").arg(QRegularExpression::escape(QString::fromUtf8(option))));
        EXPECT_EQ(lines.filter(entry).size(), 1) << option;
    }
    for (const char* file : {"KvSys.INF", "$XDG_CONFIG_HOME/RoZor/RoZor.ini", "VOZ010_SUITE", "$XDG_DATA_HOME/RoZor"})
        EXPECT_TRUE(help.out.contains(QLatin1String(file))) << file;

    // A help table row is two spaces, a number, whitespace and then text; for example "  64  ..."
    // gives 64.
    const QSet<int> codes = tableCodes(helpExitTable(help.out), QRegularExpression(QStringLiteral("^  (\\d+)\\s+\\S")));
    EXPECT_EQ(codes, (QSet<int>{0, 1, 2, 3, 4, 5, 6, 8, 64, 69, 74}));

    // The README's table is the same one.
    QFile readme(QStringLiteral(VOZ_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype at = text.indexOf(QStringLiteral("## Exit codes"));
    ASSERT_GE(at, 0);
    // The README table starts at its "## Exit codes" heading and its rows look like "| 64 |" or "|
    // `64` |"; both must list exactly the codes found in the help.
    EXPECT_EQ(tableCodes(text.mid(at), QRegularExpression(QStringLiteral("^\\| `?(\\d+)`? \\|"))), codes);
}

}  // namespace
