// The installed program on a virtual X display with a window manager, driven
// by real key events: what the offscreen tests cannot see (focus moves by the
// window manager and by mnemonics, message boxes answered by keys, the window
// manager's close, the reply to a calling program). Results are read from the
// database files and the settings store.

#include "Engines.h"
#include "GuiApp.h"
#include "core/SettingsStore.h"
#include "dao/Database.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;

namespace {

// Polls until `done` holds or the time is up; never a long fixed sleep.
bool waitUntil(const std::function<bool()>& done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

class Desktop : public testing::Test {
protected:
    void SetUp() override
    {
        guiApp();
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " is missing: run scripts/setup --test";
        ASSERT_TRUE(m_dir.isValid());
        // Nothing of the real user's is read or written, here or in the program.
        for (const char* d : {"home", "config"})
            QDir().mkpath(m_dir.filePath(d));
        qputenv("HOME", m_dir.filePath("home").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toLocal8Bit());
        qputenv("ODBCINI", m_dir.filePath("odbc.ini").toLocal8Bit());

        QProcess install;
        install.start(VOZ_CMAKE, {"--install", VOZ_BUILD_DIR, "--prefix", m_dir.filePath("inst")});
        ASSERT_TRUE(install.waitForFinished(120000) && install.exitCode() == 0) << install.readAllStandardError().toStdString();
        m_suite = m_dir.filePath("inst/RoZor");
        platform::SettingsStore store;
        store.set("RoZor", "AIS", "Command", "GLS");
        store.set("RoZor", "Login", "User", "t");
        store.set("RoZor", "Login", "UnifyNo", "A");
        store.set("RoZor", "Login", "Account", "01");
        startDisplay();
    }

    void TearDown() override
    {
        for (QProcess* p : {&m_program, &m_wm, &m_x})
            stop(*p);
    }

    // Asked first, so the display leaves no lock file or socket behind.
    static void stop(QProcess& p)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

    // The company with a small chart.
    void makeCompany()
    {
        const QString folder = m_suite + "/KvDbs/t.01";
        QDir().mkpath(folder);
        dao::DbError e;
        ASSERT_TRUE(dao::Database::compact(m_suite + "/KvDbs/Corvane/GLS.MDB", folder + "/GLS.MDB", &e)) << e.text.toStdString();
        auto db = dao::Database::openFile(folder + "/GLS.MDB", &e);
        ASSERT_TRUE(db);
        for (const char* row : {"('1100', '現金', '1', 'M', '1111', 1000)", "('1102', '零用金', '1', 'M', '1111', 0)",
                                "('2101', '短期借款', '1', 'M', '2101', 1500)"})
            ASSERT_TRUE(db->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort, AcAMT) VALUES %1;").arg(row),
                                    dao::ExecOption::FailOnError, &e))
                << e.text.toStdString();
    }

    QString rows(const QString& select)
    {
        dao::DbError e;
        auto db = dao::Database::openFile(m_suite + "/KvDbs/t.01/GLS.MDB", &e);
        return db ? rowsText(*db, select) : "<" + e.text + ">";
    }

    void startDisplay()
    {
        // The server picks a free display; tests starting side by side may
        // race for one, so a display the window manager cannot use is given up for another.
        QString log;
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (tryDisplay(&log))
                return;
            stop(m_wm);
            stop(m_x);
        }
        FAIL() << "no virtual display with a window manager: " << log.toStdString();
    }

    bool tryDisplay(QString* log)
    {
        m_x.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp"});
        waitUntil([&] {
            m_x.waitForReadyRead(50);
            return m_x.canReadLine() || m_x.state() == QProcess::NotRunning;
        });
        const QByteArray number = m_x.readLine().trimmed();
        *log += QString::fromLocal8Bit(m_x.readAllStandardError());
        if (number.isEmpty())
            return false;
        m_display = ":" + QString::fromLatin1(number);
        m_wm.setProcessEnvironment(displayEnvironment());
        m_wm.start("openbox", {"--sm-disable"});
        const bool up = waitUntil([&] { return tool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id"); }, 8000);
        if (!up)
            *log += m_display + ": " + QString::fromLocal8Bit(m_wm.readAllStandardError());
        return up;
    }

    QProcessEnvironment displayEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", m_display);
        return env;
    }

    QString tool(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(displayEnvironment());
        p.start(program, args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    void keys(const QStringList& names) { tool("xdotool", QStringList{"key", "--delay", "120"} + names); }
    // A button pressed by its mnemonic clicks 100 ms later (its press is shown
    // first); keys sent before that would reach the fields in the old mode.
    void mnemonic(const QString& key)
    {
        keys({key});
        QThread::msleep(500);
    }
    void typeText(const QString& text) { tool("xdotool", {"type", "--delay", "80", text}); }
    QString activeWindow() { return tool("xdotool", {"getactivewindow"}); }

    // Starts the installed program and waits for its window to take the focus.
    void startProgram(const QStringList& args)
    {
        m_program.setProcessEnvironment(displayEnvironment());
        m_program.start(m_suite + "/GLS/voz010", args);
        ASSERT_TRUE(m_program.waitForStarted());
        ASSERT_TRUE(waitUntil([&] {
            m_main = activeWindow();
            return !m_main.isEmpty() && tool("xdotool", {"getwindowname", m_main}).startsWith("會計科目檔");
        })) << "no window: " << m_program.readAllStandardError().toStdString();
        QThread::msleep(300);  // the first activation runs once the window is up
    }

    // A message box in front of the screen, then answered by keys.
    void answerBox(const QStringList& answer)
    {
        ASSERT_TRUE(waitUntil([&] {
            const QString w = activeWindow();
            return !w.isEmpty() && w != m_main;
        })) << "no message box came up";
        keys(answer);
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == m_main; })) << "the message box did not go";
    }

    bool finished(int* exitCode)
    {
        if (!m_program.waitForFinished(20000))
            return false;
        *exitCode = m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -1;
        return true;
    }

    QString reply()
    {
        return platform::SettingsStore().get("ROZOR", "GLM023", "VOZ010");
    }

    QTemporaryDir m_dir;
    QString m_suite;
    QString m_display;
    QString m_main;
    QProcess m_x, m_wm, m_program;
};

TEST_F(Desktop, EnterWalksToTheAmountAndTheCloseButtonEndsInOrder)
{
    makeCompany();
    startProgram({});
    mnemonic("alt+e");
    keys({"Return", "Return", "Return", "Return"});  // code, name, type, position: the amount is next
    typeText("2000");
    keys({"Return"});
    EXPECT_TRUE(waitUntil([&] { return rows("SELECT GLF010.AcAMT FROM GLF010 WHERE GLF010.AcCode = '1100';") == "2000"; }))
        << rows("SELECT GLF010.AcCode, GLF010.AcSort, GLF010.AcAMT FROM GLF010;").toStdString();
    EXPECT_EQ(rows("SELECT GLF010.AcSort FROM GLF010 WHERE GLF010.AcCode = '1100';"), "1111") << "the classification is untouched";
    keys({"alt+x"});
    int rc = -1;
    ASSERT_TRUE(finished(&rc));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rows("SELECT GLF030.AcCode, GLF030.Debit FROM GLF030 WHERE GLF030.AcCode = '1100';"), "1100|2000")
        << "the close wrote the opening voucher";
}

TEST_F(Desktop, CallerModeCodeChangeByKeysRepliesWithTheNewCode)
{
    makeCompany();
    startProgram({"1102"});
    mnemonic("alt+e");
    typeText("1109");  // replaces the code: entering the field by the mnemonic selected it
    keys({"Return"});
    answerBox({"alt+y"});
    EXPECT_TRUE(waitUntil([&] { return rows("SELECT GLF010.AcCode FROM GLF010 WHERE GLF010.AcName = '零用金';") == "1109"; }))
        << rows("SELECT GLF010.AcCode FROM GLF010;").toStdString();
    keys({"alt+F4"});  // the window manager's close
    int rc = -1;
    ASSERT_TRUE(finished(&rc));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(reply(), "OK:1109:零用金");
}

TEST_F(Desktop, ARefusedSaveOnCloseKeepsTheWindowUntilClosedAgain)
{
    makeCompany();
    startProgram({});
    mnemonic("alt+e");
    keys({"Return"});
    typeText("Mine");
    // Another workstation changes the account meanwhile.
    {
        dao::DbError e;
        auto db = dao::Database::openFile(m_suite + "/KvDbs/t.01/GLS.MDB", &e);
        ASSERT_TRUE(db && db->execute("UPDATE GLF010 SET AcName = 'Theirs' WHERE AcCode = '1100';", dao::ExecOption::FailOnError, &e))
            << e.text.toStdString();
    }
    keys({"alt+F4"});
    answerBox({"Return"});
    // The window stayed, on the account as stored: the change is entered again.
    keys({"Return"});
    typeText("Again");
    keys({"alt+F4"});
    int rc = -1;
    ASSERT_TRUE(finished(&rc));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rows("SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1100';"), "Again");
}

TEST_F(Desktop, ACodeChangedInTheGridLeavesTheProgramRunningOnTheNewCode)
{
    makeCompany();
    startProgram({});
    keys({"ctrl+g"});
    QString grid;
    ASSERT_TRUE(waitUntil([&] {
        grid = activeWindow();
        return !grid.isEmpty() && grid != m_main;
    })) << "the grid did not come up";
    QThread::msleep(300);
    mnemonic("alt+e");
    // The first cell is 1100's code: typed over, the cascade runs behind its wait message.
    typeText("1109");
    keys({"Return"});
    EXPECT_TRUE(waitUntil([&] { return rows("SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1109';") == "現金"; }))
        << rows("SELECT GLF010.AcCode FROM GLF010;").toStdString();
    QThread::msleep(500);
    EXPECT_EQ(m_program.state(), QProcess::Running) << "the wait message's going ended the program";
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF020;"), "0") << "no exit processing ran";
    // Still taking keys: the next cell's name is saved.
    keys({"Right"});
    typeText("Cash");
    keys({"Return"});
    EXPECT_TRUE(waitUntil([&] { return rows("SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1109';") == "Cash"; }))
        << rows("SELECT GLF010.AcCode, GLF010.AcName FROM GLF010;").toStdString();
}

TEST_F(Desktop, TheScreenStaysWhereTheUserPutItAcrossTheGridAndTheNextStart)
{
    makeCompany();
    startProgram({});
    auto place = [&] {
        // X, Y, WIDTH and HEIGHT as the window manager has them.
        return tool("xdotool", {"getwindowgeometry", "--shell", m_main}).split('\n').mid(1, 4).join(' ');
    };
    const QString first = place();
    tool("xdotool", {"windowmove", m_main, "150", "90"});
    ASSERT_TRUE(waitUntil([&] { return place() != first; }, 5000)) << "the window did not move";
    QThread::msleep(300);
    const QString moved = place();

    keys({"ctrl+g"});
    ASSERT_TRUE(waitUntil([&] {
        const QString w = activeWindow();
        return !w.isEmpty() && w != m_main;
    })) << "the grid did not come up";
    QThread::msleep(300);
    keys({"alt+F4"});
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == m_main; })) << "the screen did not come back";
    QThread::msleep(300);
    EXPECT_EQ(place().toStdString(), moved.toStdString()) << "after the grid";

    keys({"alt+x"});
    int rc = -1;
    ASSERT_TRUE(finished(&rc));
    EXPECT_EQ(rc, 0);
    startProgram({});
    EXPECT_EQ(place().toStdString(), moved.toStdString()) << "at the next start";
}

TEST_F(Desktop, ACodeThatLooksLikeAnOptionIsTheProgramsOwn)
{
    makeCompany();
    startProgram({"-reverse"});
    keys({"alt+F4"});
    int rc = -1;
    ASSERT_TRUE(finished(&rc));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(reply(), "-reverse") << "started for the unknown code -reverse, closed unsaved: no OK";
}

TEST(DesktopWithout, HelpAndVersionNeedNoDisplay)
{
    QTemporaryDir dir;
    QProcess install;
    install.start(VOZ_CMAKE, {"--install", VOZ_BUILD_DIR, "--prefix", dir.path()});
    ASSERT_TRUE(install.waitForFinished(120000) && install.exitCode() == 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(name);
    for (const char* option : {"--help", "--version"}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(dir.filePath("RoZor/GLS/voz010"), {option});
        ASSERT_TRUE(p.waitForFinished(20000)) << option;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << option;
        EXPECT_EQ(p.exitCode(), 0) << option;
        EXPECT_TRUE(p.readAllStandardOutput().contains("voz010")) << option;
    }
}

}  // namespace
