/*
 * Checks that ProcessLauncher::start passes its arguments to a program unchanged, without a shell.
 * It also checks that start refuses a missing file, a non-executable file and a folder, giving a
 * reason that names the path. writeEcho creates a small shell script in a temporary folder that
 * writes each argument it gets on its own line to a file beside it. waitForOutput polls for that
 * file and returns its lines.
 */
#include "core/ProcessLauncher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using platform::ProcessLauncher;

class ProcessLauncherTest : public ::testing::Test {
protected:
    // A program that writes each argument it receives on a line of its own.
    QString writeEcho(const QString& name, QFile::Permissions permissions)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes to a .tmp file and then renames it, so the .out file appears only once
        // complete; waitForOutput checks only that it exists and relies on this.
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.out.tmp\"\nmv \"$0.out.tmp\" \"$0.out\"\n");
        f.close();
        f.setPermissions(permissions);
        return path;
    }
    static QStringList waitForOutput(const QString& path)
    {
        QFile out(path + QStringLiteral(".out"));
        // Polls every 20 ms for up to 10 seconds; on timeout the single "<no output>" line makes
        // the comparison fail with a readable value.
        QDeadlineTimer deadline(10000);
        while (!out.exists() && !deadline.hasExpired())
            QThread::msleep(20);
        if (!out.open(QIODevice::ReadOnly))
            return {QStringLiteral("<no output>")};
        QStringList lines = QString::fromUtf8(out.readAll()).split(QLatin1Char('\n'));
        // Output ending in a newline leaves an empty last piece after the split: "GLS\n" gives
        // ["GLS", ""], and only "GLS" is kept.
        lines.removeLast();
        return lines;
    }

    QTemporaryDir dir;
    // Owner read, write and execute only; the refusal cases use this mask minus ExeOwner.
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
};

TEST_F(ProcessLauncherTest, ArgumentsArriveExactlyWithoutAShell)
{
    const QString program = writeEcho(QStringLiteral("VIZedo.EXE"), executable);
    const QString marker = dir.filePath(QStringLiteral("injected"));
    // Spaces, ';', $( ), quotes, '*' and non-ASCII text would each be split, run or expanded by a
    // shell; the marker file is created only if some command ran.
    const QStringList args{QStringLiteral("GLS"), QStringLiteral("two words"), QStringLiteral("a;touch ") + marker,
                           QStringLiteral("$(touch ") + marker + QStringLiteral(")"), QStringLiteral("'\"*"),
                           QStringLiteral("會計科目檔")};
    QString why;
    qint64 pid = 0;
    ASSERT_TRUE(ProcessLauncher::start(program, args, &why, &pid)) << why.toStdString();
    EXPECT_GT(pid, 0);
    EXPECT_EQ(waitForOutput(program), args);
    // A missing marker shows that neither touch command was run.
    EXPECT_FALSE(QFile::exists(marker));
}

struct RefusalCase {
    const char* name;
    const char* file;       // relative to the temporary folder
    bool create;
    bool makeExecutable;
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LauncherRefusals : public ProcessLauncherTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(LauncherRefusals, GiveAReasonNamingTheProgram)
{
    const RefusalCase& c = GetParam();
    // The path is built even when nothing is created, so the "missing" case names a file in a
    // folder that does not exist.
    QString path = dir.filePath(QString::fromUtf8(c.file));
    if (c.create)
        writeEcho(QString::fromUtf8(c.file), c.makeExecutable ? executable : QFile::ReadOwner | QFile::WriteOwner);
    QString why;
    EXPECT_FALSE(ProcessLauncher::start(path, {QStringLiteral("GLS")}, &why));
    EXPECT_TRUE(why.contains(path)) << why.toStdString();
    // No output file shows the script never ran, even when it existed.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".out")));
}

// The folder case uses ".", the temporary folder itself.
INSTANTIATE_TEST_SUITE_P(Cases, LauncherRefusals,
                         ::testing::Values(RefusalCase{"missing", "Ais/VIZedo.EXE", false, false},
                                           RefusalCase{"notExecutable", "VIZedo.EXE", true, false},
                                           RefusalCase{"folder", ".", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
