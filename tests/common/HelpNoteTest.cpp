/*
 * Tests voz::ShowHelpNote against an install tree built in a temporary folder. The session's
 * ProgramFolder is RoZor/GLS, and RoZor/AIS/VIZedo.EXE is a shell script that writes its
 * arguments, one per line, to a .args file beside it. XDG_CONFIG_HOME is pointed into the same
 * folder, so the settings ShowHelpNote writes can be read back by a SettingsStore under the ROZOR
 * key, one section per system. The cases cover blank texts filled from the session, given texts
 * trimmed, and a missing note program.
 */
#include "Answers.h"
#include "common/HelpNote.h"
#include "common/Session.h"
#include "core/MessageService.h"
#include "core/SettingsStore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using platform::MsgRequest;
using platform::MsgResult;

// The suite's install tree in a temporary folder: the program in RoZor/GLS,
// the note program (a script that records its arguments) in RoZor/AIS.
class HelpNote : public ::testing::Test {
protected:
    void SetUp() override
    {
        voz::resetSession();
        // The old value, and whether one was set, are kept so that TearDown can restore or unset
        // the variable.
        m_hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        m_oldXdg = qgetenv("XDG_CONFIG_HOME");
        // Redirects the configuration folder into the temporary tree, where setting() reads it
        // back.
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("RoZor/GLS")));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("RoZor/AIS")));
        voz::Session& s = voz::session();
        // The note program is looked for in the AIS folder beside this GLS folder, as
        // installNoteProgram places it.
        s.ProgramFolder = dir.filePath(QStringLiteral("RoZor/GLS"));
        s.ProgramName = QStringLiteral("VOZ010");
        s.ProgramTitle = QStringLiteral("會計科目檔");
    }
    void TearDown() override
    {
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
        // The script writes to a .tmp file and then renames it, so the .args file only ever
        // appears complete and argumentsOf never reads half a list.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\"\nmv \"$0.tmp\" \"$0.args\"\n");
        f.close();
        // The owner's execute bit is needed for the script to start.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    static QStringList argumentsOf(const QString& program)
    {
        QFile out(program + QStringLiteral(".args"));
        // Polls every 20 ms for up to 10 s for the script's output; if it never appears, the
        // result is the marker "<not started>".
        QDeadlineTimer deadline(10000);
        while (!out.exists() && !deadline.hasExpired())
            QThread::msleep(20);
        if (!out.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not started>")};
        QStringList lines = QString::fromUtf8(out.readAll()).split(QLatin1Char('\n'));
        // Drops the empty piece after the final newline that printf writes.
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
    // A blank id and empty name and system must be filled from ProgramName, ProgramTitle and
    // "GLS", and written back into the variables passed by reference.
    QString form = QStringLiteral("frmVOZ010D"), object = QStringLiteral("txtFile1"), id = QStringLiteral("  "),
            name, system;
    ASSERT_TRUE(voz::ShowHelpNote(form, object, id, name, system));
    // The note program receives only the system as its argument.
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
    // The trimmed system " ICS " becomes both the argument and the settings section.
    EXPECT_EQ(argumentsOf(program), QStringList{QStringLiteral("ICS")});
    EXPECT_EQ(setting(QStringLiteral("ICS"), QStringLiteral("ProjectID")), QStringLiteral("ICM240"));
    EXPECT_EQ(setting(QStringLiteral("ICS"), QStringLiteral("ProjectName")), QStringLiteral("單據主檔"));
    // Settings go only under the given system's section; the GLS section stays unwritten.
    EXPECT_EQ(setting(QStringLiteral("GLS"), QStringLiteral("ProjectID")), QStringLiteral("<none>"));
}

TEST_F(HelpNote, MissingNoteProgramIsToldAndTheProgramGoesOn)
{
    // No script is installed here, so ShowHelpNote must report the missing program in a box and
    // return false.
    testsupport::Answers answer(MsgResult::Ok);
    QList<MsgRequest>& boxes = answer.asked;
    QString form = QStringLiteral("frmVOZ010D"), object = QStringLiteral("txtFile0"), id, name, system;
    EXPECT_FALSE(voz::ShowHelpNote(form, object, id, name, system));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].title, QStringLiteral("會計科目檔"));
    EXPECT_EQ(boxes[0].style, 48);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("VIZedo.EXE"))) << boxes[0].text.toStdString();
    // The settings were written all the same.
    EXPECT_EQ(setting(QStringLiteral("GLS"), QStringLiteral("ObjectName")), QStringLiteral("txtFile0"));
}

}  // namespace
