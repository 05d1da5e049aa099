// The hostile inputs kept in tests/corpus, each with its expected outcome:
// a clear error and nothing changed, or the value stored exactly as written.

#include "AppSuite.h"

#include "chart/ChartTransfer.h"
#include "app/StartUp.h"
#include "common/Session.h"
#include "core/SettingsStore.h"
#include "dao/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ostream>

namespace {

using apptest::LedgerTest;
using testsupport::Engine;
using testsupport::rowsText;

const QString kCorpus = QStringLiteral(VOZ_SOURCE_DIR) + QStringLiteral("/tests/corpus");
const QString kChart = QStringLiteral("SELECT AcCode, AcName, AcType, AcRML, AcSort, AcAMT FROM GLF010 ORDER BY AcCode;");

QString unescaped(const QString& field)
{
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != QLatin1Char('\\') || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const QChar c = field[++i];
        out += c == QLatin1Char('t') ? QChar('\t') : c == QLatin1Char('n') ? QChar('\n') : c;
    }
    return out;
}

// The rows of a corpus table, its comment line left out.
QList<QStringList> tableRows(const QString& file)
{
    QList<QStringList> rows;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        QStringList fields;
        for (const QString& f : line.split(QLatin1Char('\t')))
            fields << unescaped(f);
        rows << fields;
    }
    return rows;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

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
        EXPECT_EQ(fileBytes(exported), fileBytes(kCorpus + QStringLiteral("/import/") + c.expectation));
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

INSTANTIATE_TEST_SUITE_P(Corpus, ImportCorpus, ::testing::Combine(apptest::allEngines(), ::testing::ValuesIn(importCases())),
                         apptest::EngineCaseName());

// ---------------------------------------------------------------------------
// Configuration files and login values: the database folder they give, or a
// refusal that names the setting, before anything is made on disk.

struct ConfigCase {
    std::string name;
    QStringList row;   // name, file, written as, User, UnifyNo, Account, folder made, outcome, expectation
};
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

std::vector<ConfigCase> configCases()
{
    std::vector<ConfigCase> cases;
    for (const QStringList& r : tableRows(kCorpus + QStringLiteral("/config/cases.tsv")))
        cases.push_back({r.value(0).toStdString(), r});
    return cases;
}

class ConfigCorpus : public ::testing::TestWithParam<ConfigCase> {
protected:
    void SetUp() override
    {
        voz::resetSession();
        ASSERT_TRUE(suite.ok());
    }
    void TearDown() override { voz::resetSession(); }

    apptest::Suite suite;
};

TEST_P(ConfigCorpus, GivesTheFolderOrARefusalNamingTheSetting)
{
    const QStringList& r = GetParam().row;
    const QString user = r[3], unifyNo = r[4], account = r[5];
    auto placed = [&](QString s) {
        return s.replace(QStringLiteral("{suite}"), suite.root()).replace(QStringLiteral("{tmp}"), suite.tmp());
    };
    QByteArray bytes = fileBytes(kCorpus + QStringLiteral("/config/") + r[1]);
    bytes.replace("{suite}", QFile::encodeName(suite.root()));
    const QString configFile = suite.root() + QStringLiteral("/AIS/") + r[2];
    ASSERT_TRUE(suite.writeConfig(bytes, configFile));
    if (r[6] != QLatin1String("-")) {
        ASSERT_TRUE(QDir().mkpath(suite.root() + QLatin1Char('/') + r[6]));
    }
    suite.login(user, unifyNo, account);
    const QString escapeTarget = QDir::cleanPath(suite.kvdbs() + QLatin1Char('/') + user + QLatin1Char('.') + account);
    const bool targetExisted = QFileInfo::exists(escapeTarget);
    apptest::Answers answers(platform::MsgResult::Yes);

    voz::StartFailure failure;
    if (r[7] == QLatin1String("path")) {
        ASSERT_TRUE(voz::LoadSuiteSettings(suite.program(), &failure)) << failure.message.toStdString();
        EXPECT_EQ(voz::session().DatabasePath, placed(r[8]));
        return;
    }
    EXPECT_FALSE(voz::StartUp(suite.program(), voz::Interaction::Batch, &failure));
    EXPECT_NE(failure.exitCode, 0);
    EXPECT_TRUE(failure.message.contains(placed(r[8]))) << failure.message.toStdString();
    // The message names the file that holds the value.
    const QString store = platform::SettingsStore().filePath(QStringLiteral("RoZor"));
    EXPECT_TRUE(failure.message.contains(configFile) || failure.message.contains(store)) << failure.message.toStdString();
    EXPECT_EQ(QFileInfo::exists(escapeTarget), targetExisted) << escapeTarget.toStdString();
    EXPECT_EQ(voz::session().GlsDatabase, nullptr);
    EXPECT_TRUE(answers.asked.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Corpus, ConfigCorpus, ::testing::ValuesIn(configCases()),
                         [](const auto& i) { return i.param.name; });

}  // namespace
