// The installed program on a virtual X display with a window manager, driven
// by real key events: what the offscreen tests cannot see (focus moves by the
// window manager and by mnemonics, message boxes answered by keys, the window
// manager's close, the reply to a calling program). Results are read from the
// database files and the settings store.

#include "DesktopFixture.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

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
    const QString grid = showGrid();
    ASSERT_FALSE(grid.isEmpty()) << "the grid did not come up";
    mnemonic("alt+e");
    // The first cell is 1100's code: typed over and confirmed, the cascade runs behind its wait message.
    typeText("1109");
    keys({"Return"});
    ASSERT_TRUE(waitUntil([&] { return activeWindow() != grid; })) << "no question came up";
    keys({"alt+y"});
    EXPECT_TRUE(waitUntil([&] { return rows("SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1109';") == "現金"; }))
        << rows("SELECT GLF010.AcCode FROM GLF010;").toStdString();
    QThread::msleep(500);
    EXPECT_EQ(m_program.state(), QProcess::Running) << "the wait message's going ended the program";
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF020 WHERE Left(GLF020.VoucherNo,2) = '**';"), "0") << "no exit processing ran";
    // Still taking keys: Enter went on to the name, which is saved.
    typeText("Cash");
    keys({"Return"});
    EXPECT_TRUE(waitUntil([&] { return rows("SELECT GLF010.AcName FROM GLF010 WHERE GLF010.AcCode = '1109';") == "Cash"; }))
        << rows("SELECT GLF010.AcCode, GLF010.AcName FROM GLF010;").toStdString();
}

// A message box over the grid of the hidden screen goes, and the program goes on:
// only the screen's close ends it, with its exit processing, once.
TEST_F(Desktop, AMessageBoxOverTheGridLeavesTheProgramRunningUntilTheScreenCloses)
{
    makeCompany();
    startProgram({});
    const QString grid = showGrid();
    ASSERT_FALSE(grid.isEmpty()) << "the grid did not come up";
    mnemonic("alt+e");
    typeText("1102");  // over 1100's code: a code the chart holds is refused with a box
    keys({"Return"});
    ASSERT_TRUE(waitUntil([&] { return activeWindow() != grid; })) << "no message box came up";
    keys({"Return"});
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == grid; })) << "the message box did not go";
    QThread::msleep(500);
    EXPECT_EQ(m_program.state(), QProcess::Running) << "the message box's going ended the program";
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF020 WHERE Left(GLF020.VoucherNo,2) = '**';"), "0") << "the exit processing ran under the grid";
    EXPECT_EQ(rows("SELECT Count(*) FROM GLF010 WHERE GLF010.AcCode = '1100';"), "1");

    keys({"alt+F4"});  // the grid goes back to the screen
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == m_main; })) << "the screen did not come back";
    QThread::msleep(300);
    EXPECT_EQ(m_program.state(), QProcess::Running) << "the grid's going ended the program";
    mnemonic("alt+x");
    int rc = -1;
    ASSERT_TRUE(finished(&rc));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(rows("SELECT GLF030.AcCode, GLF030.Debit FROM GLF030 WHERE GLF030.AcCode = '1100';"), "1100|1000")
        << "the close wrote the opening voucher";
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
