// The grid of the installed program driven by keys alone, as a user without a
// mouse drives it under a window manager: each row starts the program on a
// fresh company, opens the grid in modify mode on the first account's code,
// types its keys and reads the chart from the database file. Where the cursor
// ended is shown by what the last keys of the row wrote.

#include "DesktopFixture.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

class GridKeys : public Desktop {
protected:
    // The fixture's company with one more asset account, which nothing refers to.
    void makeChart()
    {
        for (const char* file : {"GLS.MDB", "ICS.MDB", "VAT.MDB"})
            QFile::remove(companyFolder() + "/" + file);
        makeCompany();
        dao::DbError e;
        auto gls = dao::Database::openFile(companyFolder() + "/GLS.MDB", &e);
        ASSERT_TRUE(gls && gls->execute("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort, AcAMT) "
                                        "VALUES ('1105', '雜支', '1', 'M', '1111', 700);",
                                        dao::ExecOption::FailOnError, &e))
            << e.text.toStdString();
    }

    void openGrid()
    {
        m_grid = showGrid();
        ASSERT_FALSE(m_grid.isEmpty()) << "the grid did not come up";
        mnemonic("alt+e");
    }

    // A box in front of the grid answered Yes; false when none came.
    bool answerYes(int waitMs)
    {
        QString box;
        if (!waitUntil([&] {
                box = activeWindow();
                return !box.isEmpty() && box != m_grid;
            }, waitMs))
            return false;
        keys({"alt+y"});
        // An OK box takes no Yes.
        if (!waitUntil([&] { return activeWindow() != box; }, 1500))
            keys({"Return"});
        // Another box may follow (a question, then what it did): the caller answers it next.
        return waitUntil([&] { return activeWindow() != box; }, 8000);
    }

    // Once the boxes are answered, a wait message may come and go before the grid is back.
    void backInTheGrid() { ASSERT_TRUE(waitUntil([&] { return activeWindow() == m_grid; }, 8000)) << "the grid did not come back"; }

    // "{key}" is an xdotool key, "{yes}" answers the question that must come
    // up, "{any}" answers whatever boxes come up; the rest is typed.
    void play(const QString& sequence)
    {
        for (qsizetype i = 0; i < sequence.size();) {
            if (sequence[i] != '{') {
                const qsizetype end = sequence.indexOf('{', i);
                typeText(sequence.mid(i, end < 0 ? -1 : end - i));
                i = end < 0 ? sequence.size() : end;
                continue;
            }
            const qsizetype end = sequence.indexOf('}', i);
            const QString key = sequence.mid(i + 1, end - i - 1);
            i = end + 1;
            if (key == "yes") {
                ASSERT_TRUE(answerYes(5000)) << "no question came up";
                backInTheGrid();
            } else if (key == "any") {
                while (answerYes(1500)) {
                }
                backInTheGrid();
            } else if (key.startsWith("alt+")) {
                mnemonic(key);
            } else {
                keys({key});
                QThread::msleep(150);
            }
        }
    }

    QString m_grid;
};

TEST_F(GridKeys, KeyPaths)
{
    const QString longName = QString("abcdefghij").repeated(5) + "klmno";
    const struct {
        const char* name;
        QString keys;
        const char* select;
        const char* stored;
    } cases[] = {
        // A changed code is asked for, carried, and the cursor goes where the key sends it.
        {"code, Down, code: one account renamed each", "1101{Down}{yes}1103{Down}{yes}{Right}Misc{Return}",
         "SELECT AcCode, AcName FROM GLF010 WHERE AcCode < '2' ORDER BY AcCode;", "1101|現金;1103|零用金;1105|Misc"},
        {"inserted row: code, Enter, its name, its amount", "{Insert}1101{Return}{yes}Petty{Return}55{Return}",
         "SELECT AcCode, AcName, AcAMT FROM GLF010 WHERE AcCode < '1102' ORDER BY AcCode;", "1100|現金|1000;1101|Petty|55"},
        // Amounts typed down the column, then one up.
        {"amounts down the column", "{Return}{Return}24001{Down}50001{Down}12351{Down}{Up}8{Return}",
         "SELECT AcCode, AcAMT FROM GLF010 WHERE AcCode < '2' ORDER BY AcCode;", "1100|24001;1102|8;1105|12351"},
        // List cells replace their value; the arrows and Enter leave them.
        {"type, position and classification typed over", "{Right}{Right}{Right}5{Down}3{Return}l{Return}41{Return}{Right}Probe{Return}",
         "SELECT AcCode, AcName, AcType, AcRML, AcSort FROM GLF010 WHERE AcCode < '2' ORDER BY AcCode;",
         "1100|現金|5|M|1111;1102|零用金|3|L|41;1105|Probe|1|M|1111"},
        // The editors hold what the fields hold; the code's references follow it.
        {"code and name cut to the fields' sizes", "{Down}12345678901{Return}{yes}" + longName + "{Return}",
         "SELECT AcCode, AcName FROM GLF010 WHERE AcCode LIKE '12*';",
         "1234567890|abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij"},
        // A name entered wholly selected is passed by Right and by Left.
        {"Right and Left pass the name", "{Right}{Right}500{Return}{Left}{Left}{Right}{Right}600{Return}",
         "SELECT AcName, AcAMT FROM GLF010 WHERE AcCode = '1100';", "現金|600"},
        // The non-zero filter by its key; an amount set to 0 leaves the cursor on the neighbour.
        {"amount to 0 under the filter", "{alt+v}{Return}{Return}0{Return}300{Return}",
         "SELECT AcCode, AcAMT FROM GLF010 WHERE AcCode IN ('1100', '1105') ORDER BY AcCode;", "1100|0;1105|300"},
        // The range delete by keys, then F5: the grid goes on where it was.
        {"range delete and F5 keep the cursor", "{ctrl+r}1105{Return}1105{alt+y}{any}{F5}{Right}Cash{Return}",
         "SELECT AcCode, AcName FROM GLF010 WHERE AcCode < '2' ORDER BY AcCode;", "1100|Cash;1102|零用金"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeChart();
        startProgram({});
        openGrid();
        play(c.keys);
        EXPECT_TRUE(waitUntil([&] { return rows(c.select) == QString::fromUtf8(c.stored); }, 5000))
            << rows(c.select).toStdString();
        EXPECT_EQ(m_program.state(), QProcess::Running);
        stop(m_program);
        EXPECT_EQ(orphanReferences(), QString()) << "references to codes the chart no longer holds";
        if (HasFatalFailure())
            return;
    }
}

}  // namespace
