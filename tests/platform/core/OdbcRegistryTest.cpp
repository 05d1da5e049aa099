/*
 * Checks that OdbcRegistry registers, reads back and removes user data sources in the ini file
 * named by the ODBCINI environment variable. Before each test the fixture points ODBCINI at a file
 * in a fresh temporary folder, and afterwards it puts the old value back. fileText reads that file
 * raw, so tests can see what actually reached the disk. The parameterised cases pass attribute
 * strings with carriage-return-separated entries and compare each key's read-back value. The fixed
 * tests cover leaving passwords out, replacing a source on re-registration, keeping other sources
 * intact and refusing blank names or drivers.
 */
#include "core/OdbcRegistry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using platform::OdbcRegistry;

// The driver manager writes user data sources into the file $ODBCINI names;
// each test gets its own, never the user's ~/.odbc.ini.
class OdbcRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before ODBCINI is touched, so a failed temporary folder
        // never redirects the variable.
        ASSERT_TRUE(dir.isValid());
        // Whether the variable was set is kept apart from its value, because unset and
        // set-to-empty differ and TearDown must bring back whichever it was.
        m_hadOdbcIni = qEnvironmentVariableIsSet("ODBCINI");
        m_oldOdbcIni = qgetenv("ODBCINI");
        iniPath = dir.filePath(QStringLiteral("odbc.ini"));
        // The environment holds bytes, so the path is put in the local 8-bit encoding to name the
        // same file the tests later open by QString.
        qputenv("ODBCINI", iniPath.toLocal8Bit());
    }
    void TearDown() override
    {
        // Restoring, rather than always unsetting, leaves a user's own ODBCINI in place after the
        // run.
        if (m_hadOdbcIni)
            qputenv("ODBCINI", m_oldOdbcIni);
        else
            qunsetenv("ODBCINI");
    }
    // A missing or unreadable file reads as an empty string, so a "contains" check fails cleanly;
    // BlankNameOrDriverIsRefused relies on this when nothing was written.
    QString fileText() const
    {
        QFile f(iniPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Made before SetUp runs and destroyed after TearDown, so the ini file and its folder are
    // removed with the fixture.
    QTemporaryDir dir;
    QString iniPath;

private:
    bool m_hadOdbcIni = false;
    QByteArray m_oldOdbcIni;
};

// name labels the case through PrintTo and the test-name generator; attributes holds key=value
// entries, each usually ended by a carriage return.
struct AttributeCase {
    const char* name;
    QString driver;
    QString attributes;
    QList<QPair<QString, QString>> expected;   // key, value as read back
};
void PrintTo(const AttributeCase& c, std::ostream* os) { *os << c.name; }

// Adds a parameter to the fixture, so each attribute case writes into its own ODBCINI file.
class DataSourceAttributes : public OdbcRegistryTest, public ::testing::WithParamInterface<AttributeCase> {};

TEST_P(DataSourceAttributes, EachEntryIsWrittenWithTheDriver)
{
    const AttributeCase& c = GetParam();
    QString why;
    ASSERT_TRUE(OdbcRegistry::registerDataSource(QStringLiteral("RoZorGLS"), c.driver, c.attributes, &why))
        << why.toStdString();
    // The driver argument must come back as a Driver attribute of the source, next to the entries
    // given in attributes.
    EXPECT_EQ(OdbcRegistry::attribute(QStringLiteral("RoZorGLS"), QStringLiteral("Driver")), c.driver);
    for (const auto& [key, value] : c.expected)
        EXPECT_EQ(OdbcRegistry::attribute(QStringLiteral("RoZorGLS"), key), value) << key.toStdString();
    // The section header in the file shows the source went to the redirected file and is not only
    // held in memory.
    EXPECT_TRUE(fileText().contains(QStringLiteral("[RoZorGLS]"))) << fileText().toStdString();
}

// The cases pin the parsing rules: the last entry needs no trailing carriage return, a value keeps
// any later '=' ("Options=a=b" reads back "a=b"), empty entries between separators are skipped,
// and a non-ASCII path round-trips.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataSourceAttributes,
    ::testing::Values(
        AttributeCase{"fileSource", QStringLiteral("SQLite3"), QStringLiteral("DBQ=/data/RoZor/KvDbs/GLS.MDB\r"),
                      {{QStringLiteral("DBQ"), QStringLiteral("/data/RoZor/KvDbs/GLS.MDB")}}},
        AttributeCase{"serverSource", QStringLiteral("PostgreSQL Unicode"),
                      QStringLiteral("Database=AGLS01\rServer=db.example\r"),
                      {{QStringLiteral("Database"), QStringLiteral("AGLS01")},
                       {QStringLiteral("Server"), QStringLiteral("db.example")}}},
        AttributeCase{"lastEntryWithoutSeparator", QStringLiteral("SQLite3"), QStringLiteral("Database=a\rServer=b"),
                      {{QStringLiteral("Database"), QStringLiteral("a")}, {QStringLiteral("Server"), QStringLiteral("b")}}},
        AttributeCase{"chinesePath", QStringLiteral("SQLite3"), QStringLiteral("DBQ=/資料/公司/GLS.MDB\r"),
                      {{QStringLiteral("DBQ"), QStringLiteral("/資料/公司/GLS.MDB")}}},
        AttributeCase{"valueWithEquals", QStringLiteral("SQLite3"), QStringLiteral("Options=a=b\r"),
                      {{QStringLiteral("Options"), QStringLiteral("a=b")}}},
        AttributeCase{"emptyEntriesSkipped", QStringLiteral("SQLite3"), QStringLiteral("\r\rDatabase=x\r\r"),
                      {{QStringLiteral("Database"), QStringLiteral("x")}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OdbcRegistryTest, PasswordsAreNeverWritten)
{
    // Both the PWD spelling and a key named password carry secrets here, and neither may appear in
    // the file.
    ASSERT_TRUE(OdbcRegistry::registerDataSource(QStringLiteral("RoZorAIS"), QStringLiteral("PostgreSQL Unicode"),
                                                 QStringLiteral("Server=h\rUID=sa\rPWD=s3cret\rpassword=hunter2\r")));
    // UID still being written shows that only the password entries are dropped, not the whole
    // source.
    EXPECT_EQ(OdbcRegistry::attribute(QStringLiteral("RoZorAIS"), QStringLiteral("UID")), QStringLiteral("sa"));
    const QString text = fileText();
    EXPECT_FALSE(text.contains(QStringLiteral("s3cret"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2"))) << text.toStdString();
    // The case-insensitive search also rules out a key spelled pwd or Pwd.
    EXPECT_FALSE(text.contains(QStringLiteral("PWD"), Qt::CaseInsensitive)) << text.toStdString();
}

TEST_F(OdbcRegistryTest, RegisteringAgainReplacesTheOldEntries)
{
    ASSERT_TRUE(OdbcRegistry::registerDataSource(QStringLiteral("RoZorGLS"), QStringLiteral("PostgreSQL Unicode"),
                                                 QStringLiteral("Database=AGLS01\rServer=old\r")));
    ASSERT_TRUE(OdbcRegistry::registerDataSource(QStringLiteral("RoZorGLS"), QStringLiteral("SQLite3"),
                                                 QStringLiteral("DBQ=/x/GLS.MDB\r")));
    EXPECT_EQ(OdbcRegistry::attribute(QStringLiteral("RoZorGLS"), QStringLiteral("Driver")), QStringLiteral("SQLite3"));
    // Server existed only in the first registration, so an empty read shows the old entries were
    // cleared, not merged.
    EXPECT_EQ(OdbcRegistry::attribute(QStringLiteral("RoZorGLS"), QStringLiteral("Server")), QString());
    // A single header shows the section was rewritten in place rather than appended again.
    EXPECT_EQ(fileText().count(QStringLiteral("[RoZorGLS]")), 1);
}

TEST_F(OdbcRegistryTest, OtherSourcesAreLeftAlone)
{
    ASSERT_TRUE(OdbcRegistry::registerDataSource(QStringLiteral("RoZorAIS"), QStringLiteral("SQLite3"),
                                                 QStringLiteral("DBQ=/x/AIS.MDB\r")));
    ASSERT_TRUE(OdbcRegistry::registerDataSource(QStringLiteral("RoZorGLS"), QStringLiteral("SQLite3"),
                                                 QStringLiteral("DBQ=/x/GLS.MDB\r")));
    EXPECT_EQ(OdbcRegistry::attribute(QStringLiteral("RoZorAIS"), QStringLiteral("DBQ")), QStringLiteral("/x/AIS.MDB"));
    // Removing one source must leave a sibling section in the same file readable.
    ASSERT_TRUE(OdbcRegistry::removeDataSource(QStringLiteral("RoZorGLS")));
    EXPECT_EQ(OdbcRegistry::attribute(QStringLiteral("RoZorGLS"), QStringLiteral("DBQ")), QString());
    EXPECT_EQ(OdbcRegistry::attribute(QStringLiteral("RoZorAIS"), QStringLiteral("DBQ")), QStringLiteral("/x/AIS.MDB"));
}

TEST_F(OdbcRegistryTest, BlankNameOrDriverIsRefused)
{
    QString why;
    // An empty name is refused and must give a reason.
    EXPECT_FALSE(OdbcRegistry::registerDataSource(QString(), QStringLiteral("SQLite3"), QStringLiteral("DBQ=x\r"), &why));
    EXPECT_FALSE(why.isEmpty());
    // A driver of a single space counts as blank, so blanks are trimmed before the check.
    EXPECT_FALSE(OdbcRegistry::registerDataSource(QStringLiteral("RoZorGLS"), QStringLiteral(" "), QStringLiteral("DBQ=x\r")));
    EXPECT_FALSE(fileText().contains(QStringLiteral("RoZorGLS")));
}

}  // namespace
