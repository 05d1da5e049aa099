#pragma once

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

namespace testsupport {
// Polls until `done` holds or the time is up; never a long fixed sleep.
inline bool waitUntil(const std::function<bool()>& done, int ms = 15000)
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
        // Whatever the keys did, every reference still names an account of the chart.
        if (m_companyMade)
            EXPECT_EQ(orphanReferences(), QString()) << "references to codes the chart no longer holds";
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

    // The company with a small chart, and rows in every table of the ledger,
    // inventory and sales-tax databases that refer to its accounts.
    void makeCompany()
    {
        const QString folder = companyFolder();
        QDir().mkpath(folder);
        dao::DbError e;
        for (const char* file : {"GLS.MDB", "ICS.MDB", "VAT.MDB"})
            ASSERT_TRUE(dao::Database::compact(m_suite + "/KvDbs/Corvane/" + file, folder + "/" + file, &e)) << e.text.toStdString();
        const char* const chart[] = {"('1100', '現金', '1', 'M', '1111', 1000)", "('1102', '零用金', '1', 'M', '1111', 0)",
                                     "('2101', '短期借款', '1', 'M', '2101', 1500)"};
        const struct {
            const char* file;
            QStringList statements;
        } rows[] = {
            {"GLS.MDB",
             {"INSERT INTO GLF020 (VoucherNo) VALUES ('A000000001');",
              "INSERT INTO GLF030 (VoucherNo, VouSEQ, AcCode, Debit, Credit) VALUES ('A000000001', '0001', '1102', 10, 0);",
              "INSERT INTO GLF050 (AssetNo, AssetName, AcCode, DeprAcCode) VALUES ('F01', '機器', '1100', '1102');",
              "INSERT INTO GLF060 (CheckNo, NoteKind, AcCode, Amount) VALUES ('C01', 'R', '1102', 5);",
              "INSERT INTO GLF080 (RecordNo, AcCode) VALUES ('G01', '1102');",
              "INSERT INTO GLF0201 (VoucherNo) VALUES ('T01');",
              "INSERT INTO GLF0301 (VoucherNo, VouSEQ, AcCode) VALUES ('T01', '0001', '1102');",
              "INSERT INTO GLF06B (AcCode, AcName) VALUES ('1102', '零用金');"}},
            {"ICS.MDB",
             {"INSERT INTO ICF110 (CustomerID, AcCodeAR, AcCodeNR) VALUES ('K01', '1102', '1100');",
              "INSERT INTO ICF120 (SupplierID, AcCodeAP, AcCodeNP) VALUES ('S01', '2101', '1102');",
              "INSERT INTO ICF210 (Category, AcCode, AcCodeS) VALUES ('A', '1102', '1100');",
              "INSERT INTO ICF230 (BillCode, AcCodeD, AcCodeC) VALUES ('01', '1102', '2101');"}},
        };
        auto gls = dao::Database::openFile(folder + "/GLS.MDB", &e);
        auto vat = dao::Database::openFile(folder + "/VAT.MDB", &e);
        ASSERT_TRUE(gls && vat) << e.text.toStdString();
        for (const char* row : chart)
            for (dao::Database* db : {gls.get(), vat.get()})
                ASSERT_TRUE(db->execute(QString("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort, AcAMT) VALUES %1;").arg(row),
                                        dao::ExecOption::FailOnError, &e))
                    << e.text.toStdString();
        for (const auto& r : rows) {
            auto db = dao::Database::openFile(folder + "/" + r.file, &e);
            ASSERT_TRUE(db) << e.text.toStdString();
            for (const QString& sql : r.statements)
                ASSERT_TRUE(db->execute(sql, dao::ExecOption::FailOnError, &e)) << sql.toStdString() << ": " << e.text.toStdString();
        }
        m_companyMade = true;
    }

    QString companyFolder() const { return m_suite + "/KvDbs/t.01"; }

    // "file table.field=code" for every reference to a code the ledger's chart does not hold.
    QString orphanReferences()
    {
        static const struct {
            const char* file;
            const char* table;
            const char* field;
        } references[] = {
            {"GLS.MDB", "GLF030", "AcCode"},   {"GLS.MDB", "GLF050", "AcCode"},   {"GLS.MDB", "GLF050", "DeprAcCode"},
            {"GLS.MDB", "GLF060", "AcCode"},   {"GLS.MDB", "GLF080", "AcCode"},   {"GLS.MDB", "GLF0301", "AcCode"},
            {"GLS.MDB", "GLF06B", "AcCode"},   {"ICS.MDB", "ICF110", "AcCodeAR"}, {"ICS.MDB", "ICF110", "AcCodeNR"},
            {"ICS.MDB", "ICF120", "AcCodeAP"}, {"ICS.MDB", "ICF120", "AcCodeNP"}, {"ICS.MDB", "ICF210", "AcCode"},
            {"ICS.MDB", "ICF210", "AcCodeS"},  {"ICS.MDB", "ICF230", "AcCodeD"},  {"ICS.MDB", "ICF230", "AcCodeC"},
            {"VAT.MDB", "GLF010", "AcCode"},
        };
        dao::DbError e;
        auto gls = dao::Database::openFile(companyFolder() + "/GLS.MDB", &e);
        if (!gls)
            return "<" + e.text + ">";
        const QStringList codes = rowsText(*gls, "SELECT AcCode FROM GLF010 ORDER BY AcCode;").split(';');
        QStringList orphans;
        for (const auto& r : references) {
            auto db = dao::Database::openFile(companyFolder() + "/" + r.file, &e);
            if (!db)
                return "<" + e.text + ">";
            const QString used = rowsText(*db, QString("SELECT DISTINCT %1 FROM %2 WHERE %1 IS NOT NULL AND %1 <> '';")
                                                   .arg(r.field, r.table));
            for (const QString& code : used.split(';', Qt::SkipEmptyParts))
                if (!codes.contains(code))
                    orphans << QString("%1 %2.%3=%4").arg(r.file, r.table, r.field, code);
        }
        return orphans.join(", ");
    }

    QString rows(const QString& select)
    {
        dao::DbError e;
        auto db = dao::Database::openFile(companyFolder() + "/GLS.MDB", &e);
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

    // Opens the grid by its key; its window once it has the focus, or empty when it did not come up.
    QString showGrid()
    {
        keys({"ctrl+g"});
        QString grid;
        if (!waitUntil([&] {
                grid = activeWindow();
                return !grid.isEmpty() && grid != m_main;
            }))
            return {};
        QThread::msleep(300);
        return grid;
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
    bool m_companyMade = false;
    QString m_suite;
    QString m_display;
    QString m_main;
    QProcess m_x, m_wm, m_program;
};

}  // namespace testsupport
