// The chart files kept in tests/corpus/import, each with its expected
// outcome: a clear error and nothing changed, or the value stored exactly as
// written.

#include "Corpus.h"
#include "EngineTest.h"
#include "LedgerTest.h"
#include "TextPrinting.h"

#include "chart/ChartTransfer.h"
#include "dao/Database.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>

namespace {

using testsupport::Engine;
using testsupport::fileBytes;
using testsupport::kCorpus;
using testsupport::LedgerTest;
using testsupport::rowsText;
using testsupport::tableRows;

const QString kChart = QStringLiteral("SELECT AcCode, AcName, AcType, AcRML, AcSort, AcAMT FROM GLF010 ORDER BY AcCode;");

// ---------------------------------------------------------------------------
// Import files: refused whole with the line and the reason, or stored so that
// the export gives back what the file meant.

struct ImportCase {
    std::string name;
    QString input;        // a file of the corpus, or @fifo, @dev-zero, @folder, @huge, @missing
    QString outcome;      // stored, refused (the problems exactly), refused-containing
    QString expectation;
};
void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name; }

std::vector<ImportCase> importCases()
{
    std::vector<ImportCase> cases;
    for (const QStringList& r : tableRows(kCorpus + QStringLiteral("/import/cases.tsv"))) {
        ImportCase c{QString(r.value(0)).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_")).toStdString(),
                     r.value(0), r.value(1), r.value(2)};
        cases.push_back(c);
    }
    return cases;
}

class ImportCorpus : public LedgerTest<std::tuple<Engine, ImportCase>> {
protected:
    QString inputPath(const QString& input)
    {
        if (input == QLatin1String("@dev-zero"))
            return QStringLiteral("/dev/zero");
        if (input == QLatin1String("@folder"))
            return files.path();
        if (input == QLatin1String("@missing"))
            return files.filePath(QStringLiteral("missing.csv"));
        if (input == QLatin1String("@fifo")) {
            const QString fifo = files.filePath(QStringLiteral("chart.fifo"));
            EXPECT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            return fifo;
        }
        if (input == QLatin1String("@huge")) {
            // Sparse: the size is there without the bytes.
            QFile f(files.filePath(QStringLiteral("huge.csv")));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(voz::ChartFileMaxBytes + 1));
            return f.fileName();
        }
        return kCorpus + QStringLiteral("/import/") + input;
    }
};

TEST_P(ImportCorpus, RefusedWithTheReasonOrStoredAsWritten)
{
    const ImportCase& c = std::get<1>(GetParam());
    dao::Database* gls = newLedger();
    ASSERT_TRUE(gls);
    ASSERT_TRUE(gls->execute(QStringLiteral("INSERT INTO GLF010 (AcCode, AcName, AcType, AcRML, AcSort, AcAMT) "
                                            "VALUES ('1111', '現金', '1', 'M', '1111', 500);"),
                             dao::ExecOption::FailOnError));
    const QString before = rowsText(*gls, kChart);
    const QString input = inputPath(c.input);

    const voz::ChartTransferResult r = voz::ImportChart(*gls, input);

    if (c.outcome == QLatin1String("stored")) {
        ASSERT_TRUE(r.ok) << r.problems.join(QLatin1Char('\n')).toStdString();
        // The export is the reference, byte for byte; imported into an empty
        // chart and exported again, it stays the same.
        const QString exported = files.filePath(QStringLiteral("exported.csv"));
        ASSERT_TRUE(voz::ExportChart(*gls, exported).ok);
        EXPECT_EQ(fileBytes(exported), fileBytes(kCorpus + QStringLiteral("/import/") + c.expectation))
            << fileBytes(exported).toStdString();
        dao::Database* other = newLedger();
        ASSERT_TRUE(other);
        const voz::ChartTransferResult again = voz::ImportChart(*other, exported);
        ASSERT_TRUE(again.ok) << again.problems.join(QLatin1Char('\n')).toStdString();
        const QString reexported = files.filePath(QStringLiteral("reexported.csv"));
        ASSERT_TRUE(voz::ExportChart(*other, reexported).ok);
        EXPECT_EQ(fileBytes(reexported), fileBytes(exported));
        return;
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.rows, 0);
    if (c.outcome == QLatin1String("refused")) {
        EXPECT_EQ(r.problems.join(QLatin1Char('\n')), QString(c.expectation).replace(QStringLiteral("{file}"), input));
    } else {
        ASSERT_EQ(r.problems.size(), 1);
        EXPECT_TRUE(r.problems[0].contains(c.expectation)) << r.problems[0].toStdString();
    }
    EXPECT_EQ(rowsText(*gls, kChart), before);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ImportCorpus, ::testing::Combine(testsupport::allEngines(), ::testing::ValuesIn(importCases())),
                         testsupport::EngineCaseName());

}  // namespace
