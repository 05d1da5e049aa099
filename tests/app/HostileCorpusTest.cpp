// The hostile configuration files and login values kept in tests/corpus, each
// with its expected outcome: the database folder, or a refusal that names the
// setting.

#include "Answers.h"
#include "AppSuite.h"
#include "Corpus.h"

#include "app/StartUp.h"
#include "common/Session.h"
#include "core/SettingsStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using testsupport::fileBytes;
using testsupport::kCorpus;
using testsupport::tableRows;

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

    testsupport::Suite suite;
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
    if (r[6].startsWith(QLatin1String("file:"))) {
        QFile made(suite.root() + QLatin1Char('/') + r[6].mid(5));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    } else if (r[6] != QLatin1String("-")) {
        ASSERT_TRUE(QDir().mkpath(suite.root() + QLatin1Char('/') + r[6]));
    }
    suite.login(user, unifyNo, account);
    const QString escapeTarget = QDir::cleanPath(suite.kvdbs() + QLatin1Char('/') + user + QLatin1Char('.') + account);
    const bool targetExisted = QFileInfo::exists(escapeTarget);
    testsupport::Answers answers(platform::MsgResult::Yes);

    voz::StartFailure failure;
    QElapsedTimer took;
    took.start();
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
    // Refused at once: nothing here is worth waiting for.
    EXPECT_LT(took.elapsed(), 5000);
}

INSTANTIATE_TEST_SUITE_P(Corpus, ConfigCorpus, ::testing::ValuesIn(configCases()),
                         [](const auto& i) { return i.param.name; });

}  // namespace
