/*
 * Tests voz::FindPathNoCase against a temporary tree whose real names differ in case from the
 * paths asked for. Each case compares the resolved path with the spelling on disk. The cases show
 * that backslashes are accepted and ".." is collapsed even past a folder that does not exist. They
 * also show that an exact spelling wins over a case-insensitive match, and that from the first
 * missing component on, the rest keeps the spelling asked for.
 */
#include "common/PathCase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct PathCase {
    const char* name;
    const char* asked;      // relative to the temporary folder
    const char* found;
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class FindPath : public ::testing::TestWithParam<PathCase> {
protected:
    void SetUp() override
    {
        // Twins/a and Twins/A differ only in case, which gives the exact-spelling case two
        // candidates.
        for (const char* file : {"KvDbs/Corvane/ErrorMsg.MDB", "RoZor/AIS/VIZedo.EXE", "Twins/a/x", "Twins/A/x"}) {
            const QString path = dir.filePath(QString::fromLatin1(file));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile f(path);
            // Opening for writing creates the empty file; what it holds does not matter.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    // QTemporaryDir removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_P(FindPath, ResolvesWithoutRegardToCase)
{
    const PathCase& c = GetParam();
    // The base ends with '/', so the relative case paths are appended directly.
    const QString base = dir.path() + QLatin1Char('/');
    EXPECT_EQ(voz::FindPathNoCase(base + QString::fromLatin1(c.asked)), base + QString::fromLatin1(c.found));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindPath,
    ::testing::Values(
        PathCase{"exact", "KvDbs/Corvane/ErrorMsg.MDB", "KvDbs/Corvane/ErrorMsg.MDB"},
        PathCase{"upperFolder", "KvDbs/CORVANE/ErrorMsg.MDB", "KvDbs/Corvane/ErrorMsg.MDB"},
        PathCase{"everyComponent", "kvdbs/corvane/errormsg.mdb", "KvDbs/Corvane/ErrorMsg.MDB"},
        PathCase{"backslashes", "KvDbs\\CORVANE\\ErrorMsg.MDB", "KvDbs/Corvane/ErrorMsg.MDB"},
        PathCase{"parentFolder", "RoZor/GLS/../Ais/VIZedo.EXE", "RoZor/AIS/VIZedo.EXE"},
        PathCase{"exactSpellingPreferred", "Twins/A/x", "Twins/A/x"},
        PathCase{"missingKeepsTheRestAsWritten", "KvDbs/corvane/NoSuch/GLS.MDB", "KvDbs/Corvane/NoSuch/GLS.MDB"},
        PathCase{"missingFile", "RoZor/ais/vizedo.exe.bak", "RoZor/AIS/vizedo.exe.bak"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
