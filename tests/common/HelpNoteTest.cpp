#include "Answers.h"
#include "GuiApp.h"
#include "HelpPages.h"
#include "common/HelpNote.h"
#include "common/HelpWindow.h"
#include "common/Session.h"
#include "core/MessageService.h"
#include "core/SettingsStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using platform::MsgResult;

// The suite's install tree in a temporary folder: the program in RoZor/GLS,
// the note program (a script that records its arguments) in RoZor/AIS.
class HelpNote : public ::testing::Test {
protected:
    void SetUp() override
    {
        voz::resetSession();
        m_hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        m_oldXdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("RoZor/GLS")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("RoZor/AIS")));
        voz::Session& s = voz::session();
        s.ProgramFolder = dir.filePath(QStringLiteral("RoZor/GLS"));
        s.ProgramName = QStringLiteral("VOZ010");
        s.ProgramTitle = QStringLiteral("會計科目檔");
    }
    void TearDown() override
    {
        delete voz::HelpWindow::current();
        if (m_hadXdg)
            qputenv("XDG_CONFIG_HOME", m_oldXdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
        voz::resetSession();
    }

    QString installNoteProgram()
    {
        const QString path = dir.filePath(QStringLiteral("RoZor/AIS/VIZedo.EXE"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.args\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    static QStringList argumentsOf(const QString& program)
    {
        QFile out(program + QStringLiteral(".args"));
        QDeadlineTimer deadline(10000);
        while (!out.exists() && !deadline.hasExpired())
            QThread::msleep(20);
        if (!out.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not started>")};
        QStringList lines = QString::fromUtf8(out.readAll()).split(QLatin1Char('\n'));
        lines.removeLast();
        return lines;
    }
    QString setting(const QString& section, const QString& key) const
    {
        return platform::SettingsStore(dir.filePath(QStringLiteral("config")))
            .get(QStringLiteral("ROZOR"), section, key, QStringLiteral("<none>"));
    }

    QTemporaryDir dir;

private:
    bool m_hadXdg = false;
    QByteArray m_oldXdg;
};

TEST_F(HelpNote, BlankTextsAreFilledInAndGlsIsPassedOn)
{
    const QString program = installNoteProgram();
    QString form = QStringLiteral("frmVOZ010D"), object = QStringLiteral("txtFile1"), id = QStringLiteral("  "),
            name, system;
    ASSERT_TRUE(voz::ShowHelpNote(form, object, id, name, system));
    EXPECT_EQ(argumentsOf(program), QStringList{QStringLiteral("GLS")});
    EXPECT_EQ(id, QStringLiteral("VOZ010"));
    EXPECT_EQ(name, QStringLiteral("會計科目檔"));
    EXPECT_EQ(system, QStringLiteral("GLS"));
    EXPECT_EQ(setting(QStringLiteral("GLS"), QStringLiteral("ProjectID")), QStringLiteral("VOZ010"));
    EXPECT_EQ(setting(QStringLiteral("GLS"), QStringLiteral("ProjectName")), QStringLiteral("會計科目檔"));
    EXPECT_EQ(setting(QStringLiteral("GLS"), QStringLiteral("FormID")), QStringLiteral("frmVOZ010D"));
    EXPECT_EQ(setting(QStringLiteral("GLS"), QStringLiteral("ObjectName")), QStringLiteral("txtFile1"));
}

TEST_F(HelpNote, GivenTextsAreTrimmedAndUsed)
{
    const QString program = installNoteProgram();
    QString form = QStringLiteral("frmICM240"), object = QStringLiteral("DBGrid1"), id = QStringLiteral(" ICM240 "),
            name = QStringLiteral("單據主檔"), system = QStringLiteral(" ICS ");
    ASSERT_TRUE(voz::ShowHelpNote(form, object, id, name, system));
    EXPECT_EQ(argumentsOf(program), QStringList{QStringLiteral("ICS")});
    EXPECT_EQ(setting(QStringLiteral("ICS"), QStringLiteral("ProjectID")), QStringLiteral("ICM240"));
    EXPECT_EQ(setting(QStringLiteral("ICS"), QStringLiteral("ProjectName")), QStringLiteral("單據主檔"));
    EXPECT_EQ(setting(QStringLiteral("GLS"), QStringLiteral("ProjectID")), QStringLiteral("<none>"));
}

TEST_F(HelpNote, WithoutARunnableNoteProgramTheProgramsOwnHelpShowsTheScreensPage)
{
    testsupport::guiApp();
    struct Case {
        const char* name;
        bool notRunnableFileThere;  // else no note program at all
        const char* screen;
        const char* field;
        const char* page;
    };
    const Case cases[] = {
        // Not made for this system: no box about it, the user just gets help.
        {"noNoteProgram", false, "frmVOZ010S", "分類代碼", "print-selection.html"},
        // One that is there but does not start is a fault the user is told of.
        {"noteProgramDoesNotStart", true, "frmVOZ010G", "科目名稱", "grid.html"},
    };
    for (const Case& c : cases) {
        if (c.notRunnableFileThere) {
            QFile notRunnable(dir.filePath(QStringLiteral("RoZor/AIS/VIZedo.EXE")));
            ASSERT_TRUE(notRunnable.open(QIODevice::WriteOnly)) << c.name;
        }
        testsupport::Answers answer(MsgResult::Ok);
        QWidget screen;
        screen.setObjectName(QString::fromUtf8(c.screen));
        screen.show();
        QString form = QStringLiteral("建檔"), object = QString::fromUtf8(c.field), id, name, system;
        EXPECT_FALSE(voz::ShowHelpNote(form, object, id, name, system, &screen)) << c.name;
        if (c.notRunnableFileThere) {
            ASSERT_EQ(answer.asked.size(), 1) << c.name;
            EXPECT_EQ(answer.asked[0].title, QStringLiteral("會計科目檔"));
            EXPECT_EQ(answer.asked[0].style, 48);
            EXPECT_TRUE(answer.asked[0].text.contains(QStringLiteral("VIZedo.EXE"))) << answer.asked[0].text.toStdString();
        } else {
            EXPECT_TRUE(answer.asked.isEmpty()) << c.name;
        }
        voz::HelpWindow* help = voz::HelpWindow::current();
        ASSERT_NE(help, nullptr) << c.name;
        EXPECT_TRUE(help->isVisible()) << c.name;
        EXPECT_EQ(help->browser()->source().fileName(), QString::fromUtf8(c.page)) << c.name;
        // The settings were written all the same, for a note program that works.
        EXPECT_EQ(setting(QStringLiteral("GLS"), QStringLiteral("ObjectName")), QString::fromUtf8(c.field)) << c.name;
    }
}

TEST_F(HelpNote, TheFieldsPartElseTheTopicsPartElseTheTopOfThePage)
{
    testsupport::guiApp();
    struct Case {
        const char* name;
        const char* screen;
        const char* topic;
        const char* field;
        const char* page;
        const char* part;  // "" for the top of the page
    };
    const Case cases[] = {
        {"fieldWithBlanks", "frmVOZ010D", "建檔", "型        式", "maintenance.html", "型式"},
        {"fieldNotOnThePage", "frmVOZ010D", "建檔", "某欄位", "maintenance.html", "建檔"},
        {"noField", "frmVOZ010G", "建檔", "", "grid.html", "建檔"},
        {"topicAtTheTop", "frmVOZ010G", "輸入", "", "grid.html", ""},
        {"neitherOnThePage", "frmVOZ010X", "別的", "別的欄位", "range-delete.html", ""},
        {"screenWithoutAPage", "frmOther", "建檔", "科目名稱", "maintenance.html", "科目名稱"},
    };
    for (const Case& c : cases) {
        QWidget screen;
        screen.setObjectName(QString::fromUtf8(c.screen));
        screen.show();
        voz::HelpWindow* help = voz::HelpWindow::open(&screen, QString::fromUtf8(c.topic), QString::fromUtf8(c.field));
        ASSERT_NE(help, nullptr) << c.name;
        EXPECT_EQ(help->browser()->source().fileName(), QString::fromUtf8(c.page)) << c.name;
        const QString part = QString::fromUtf8(c.part);
        const int top = part.isEmpty() ? 0 : testsupport::anchorTop(help->browser(), part);
        ASSERT_GE(top, 0) << c.name << ": the page has no part " << c.part;
        EXPECT_NEAR(help->browser()->verticalScrollBar()->value(), top, 2) << c.name;
    }
}

}  // namespace
