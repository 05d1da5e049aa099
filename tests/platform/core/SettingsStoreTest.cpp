/*
 * Checks SettingsStore, which reads and writes ini-style settings by application, section and key,
 * whatever their letter case. Every test points XDG_CONFIG_HOME at its own temporary folder
 * through EnvGuard, which puts the variable back when it is destroyed. The fixture's members are
 * built in declaration order, so the store exists only after the redirect. The tests cover
 * case-insensitive names, exact value round-trips, keeping the other lines of an existing file,
 * several keys in one write, locking, two stores sharing one file, owner-only permissions, a full
 * disk, unreadable files and symbolic links. The full-disk test is skipped when SmallDisk cannot
 * mount.
 */
#include "core/SettingsStore.h"
#include "core/SafeFiles.h"

#include "SmallDisk.h"

#include <QElapsedTimer>
#include <QLockFile>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <ostream>

namespace {

using platform::SettingsStore;

// Sets a variable for its lifetime and then restores either the earlier value or the unset state.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; string literals do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// A missing file and an empty file both read as an empty string.
QString readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

void writeAll(const QString& path, const QString& text)
{
    // Creates the parent folder first; every path passed here is absolute, so the last '/' is
    // always found.
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile f(path);
    // An ASSERT in a void helper returns from the helper only; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

class SettingsStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Every test points the user's configuration folder at the temporary one,
    // so that a store made without a root can never reach the real settings.
    EnvGuard xdg{"XDG_CONFIG_HOME", dir.path().toUtf8()};
    // Built with no root, so its folder comes from XDG_CONFIG_HOME, already redirected by xdg
    // above it.
    SettingsStore store;
};

// Writes under one spelling of application, section and key and reads under another.
struct NameCase {
    const char* name;
    const char* writeApp;
    const char* writeSection;
    const char* writeKey;
    const char* readApp;
    const char* readSection;
    const char* readKey;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class SettingsNames : public SettingsStoreTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SettingsNames, ReadsWhatAnotherSpellingWrote)
{
    const NameCase& c = GetParam();
    ASSERT_TRUE(store.set(c.writeApp, c.writeSection, c.writeKey, QStringLiteral("值")));
    // The default is a value never written, so getting it back would show the key was not found
    // under the other spelling.
    EXPECT_EQ(store.get(c.readApp, c.readSection, c.readKey, QStringLiteral("default")), QStringLiteral("值"));
    EXPECT_TRUE(store.contains(c.readApp, c.readSection, c.readKey));
}

// Changing case in the application, section and key, alone or together, and a non-ASCII section
// whose key is upper-cased.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsNames,
    ::testing::Values(NameCase{"same", "RoZor", "Login", "User", "RoZor", "Login", "User"},
                      NameCase{"upperApplication", "RoZor", "Login", "User", "ROZOR", "Login", "User"},
                      NameCase{"upperWriter", "ROZOR", "GLM023", "VOZ010", "RoZor", "glm023", "voz010"},
                      NameCase{"upperSection", "RoZor", "Login", "User", "RoZor", "LOGIN", "User"},
                      NameCase{"lowerKey", "RoZor", "Login", "UnifyNo", "rozor", "login", "unifyno"},
                      NameCase{"otherApplication", "Menu", "Main", "Last", "MENU", "main", "LAST"},
                      NameCase{"chineseSection", "RoZor", "會計", "Key", "RoZor", "會計", "KEY"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, SuiteFileIsInTheConfigurationFolderWhateverTheSpelling)
{
    // The spelling given does not change the folder or file name: asking for "ROZOR" still gives
    // RoZor/RoZor.ini.
    const QString expected = dir.path() + QStringLiteral("/RoZor/RoZor.ini");
    EXPECT_EQ(store.filePath(QStringLiteral("ROZOR")), expected);
    ASSERT_TRUE(store.set(QStringLiteral("ROZOR"), QStringLiteral("AIS"), QStringLiteral("Command"), QStringLiteral("X")));
    EXPECT_TRUE(QFile::exists(expected));
    // Only one folder exists after the write, so no second folder was made for the upper-case
    // spelling.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("RoZor")});
}

TEST_F(SettingsStoreTest, RelativeConfigurationHomeIsIgnored)
{
    // Guards are destroyed in reverse order: relative puts XDG_CONFIG_HOME back to the fixture's
    // folder, then home restores HOME.
    EnvGuard home("HOME", dir.path().toUtf8());
    EnvGuard relative("XDG_CONFIG_HOME", "relative/config");
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME/.config.
    EXPECT_EQ(store.filePath(QStringLiteral("RoZor")), dir.path() + QStringLiteral("/.config/RoZor/RoZor.ini"));
}

struct ValueCase {
    const char* name;
    QString value;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

// Each value case gets its own temporary configuration folder from the fixture.
class SettingsValues : public SettingsStoreTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(SettingsValues, KeptExactly)
{
    const QString value = GetParam().value;
    ASSERT_TRUE(store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("Value"), value));
    // A second entry after it proves the value did not spill into the next line.
    ASSERT_TRUE(store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("Next"), QStringLiteral("n")));
    EXPECT_EQ(store.get(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("Value"), QStringLiteral("?")), value);
    EXPECT_EQ(store.get(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("Next")), QStringLiteral("n"));
}

// Values an ini reader could trim, cut or take as syntax: blanks at either end, empty, all three
// line-break forms, ';' and brackets at the start, quotes, backslashes and tabs.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsValues,
    ::testing::Values(ValueCase{"chinese", QStringLiteral("大同商行股份有限公司")},
                      ValueCase{"blanksAround", QStringLiteral("  a b  ")},
                      ValueCase{"fullWidthBlanks", QStringLiteral("核准：　　　　覆核：　　")},
                      ValueCase{"empty", QString()},
                      ValueCase{"onlyBlanks", QStringLiteral("   ")},
                      ValueCase{"reply", QStringLiteral("OK:1101:現金")},
                      ValueCase{"equalsAndSemicolon", QStringLiteral("a=b;c")},
                      ValueCase{"leadingSemicolon", QStringLiteral(";not a comment")},
                      ValueCase{"bracketed", QStringLiteral("[Login]")},
                      ValueCase{"quoted", QStringLiteral("\"quoted\"")},
                      ValueCase{"backslashes", QStringLiteral("C:\\RoZor\\KvDbs\\")},
                      ValueCase{"lineBreaks", QStringLiteral("one\r\ntwo\nthree\rfour")},
                      ValueCase{"tab", QStringLiteral("\ttabbed\t")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, RewriteInAnotherCaseKeepsOneEntryAndTheFirstSpelling)
{
    const QString app = QStringLiteral("RoZor");
    ASSERT_TRUE(store.set(app, QStringLiteral("Login"), QStringLiteral("User"), QStringLiteral("a")));
    // The second write matches the first entry in every part, so it replaces it instead of adding
    // one.
    ASSERT_TRUE(store.set(QStringLiteral("ROZOR"), QStringLiteral("LOGIN"), QStringLiteral("USER"), QStringLiteral("b")));
    EXPECT_EQ(store.get(app, QStringLiteral("Login"), QStringLiteral("User")), QStringLiteral("b"));
    const QString text = readAll(store.filePath(app));
    EXPECT_EQ(text.count(QStringLiteral("[Login]"), Qt::CaseInsensitive), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("User="), Qt::CaseInsensitive), 1) << text.toStdString();
    // The file keeps the first write's spelling of both section and key, with the new value.
    EXPECT_TRUE(text.contains(QStringLiteral("[Login]\nUser=b\n"))) << text.toStdString();
}

TEST_F(SettingsStoreTest, EarlierWriterInAnyCaseIsReadAndItsOtherLinesSurvive)
{
    const QString path = dir.path() + QStringLiteral("/RoZor/RoZor.ini");
    // A file an earlier program wrote: an upper-case section, blanks around '=', comment lines
    // starting ';' and '#', and a blank line between sections.
    const QString original = QStringLiteral("; written by the menu\n"
                                            "[LOGIN]\n"
                                            "user = Tom\n"
                                            "# keep me\n"
                                            "UnifyNo=12345678\n"
                                            "\n"
                                            "[Other]\n"
                                            "x=1\n");
    writeAll(path, original);
    // Reading skips the blanks around '=' and matches the LOGIN section and user key whatever
    // their case.
    EXPECT_EQ(store.get(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("User")), QStringLiteral("Tom"));
    ASSERT_TRUE(store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("User"), QStringLiteral("Ann")));
    QString expected = original;
    // Only the matched line is rewritten, keeping the file's key spelling but without the blanks;
    // every other byte stays as it was.
    expected.replace(QStringLiteral("user = Tom"), QStringLiteral("user=Ann"));
    EXPECT_EQ(readAll(path), expected);
    ASSERT_TRUE(store.set(QStringLiteral("RoZor"), QStringLiteral("login"), QStringLiteral("Account"), QStringLiteral("01")));
    // A new key goes after the section's last entry and before the blank line that ends it.
    expected.replace(QStringLiteral("UnifyNo=12345678\n"), QStringLiteral("UnifyNo=12345678\nAccount=01\n"));
    EXPECT_EQ(readAll(path), expected);
}

// Several keys in one write: each lands as a single write would leave it
// (an existing key in another case keeps its line); one bad name writes none.
TEST_F(SettingsStoreTest, SeveralKeysInOneWrite)
{
    const QString app = QStringLiteral("RoZor");
    ASSERT_TRUE(store.set(app, QStringLiteral("Files"), QStringLiteral("A"), QStringLiteral("old")));
    // The section and key "a" match the existing FILES section and key A in another case, so A is
    // updated in place and B is added.
    ASSERT_TRUE(store.set(app, QStringLiteral("FILES"), {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("B"), QStringLiteral("2")}}));
    EXPECT_EQ(store.get(app, QStringLiteral("Files"), QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(store.get(app, QStringLiteral("Files"), QStringLiteral("B")), QStringLiteral("2"));
    EXPECT_EQ(readAll(store.filePath(app)).count(QStringLiteral("A="), Qt::CaseInsensitive), 1);
    // One bad key ("x=y") makes the whole batch fail, so C, though valid, must not be written
    // either.
    EXPECT_FALSE(store.set(app, QStringLiteral("Files"), {{QStringLiteral("C"), QStringLiteral("3")}, {QStringLiteral("x=y"), QStringLiteral("4")}}));
    EXPECT_FALSE(store.contains(app, QStringLiteral("Files"), QStringLiteral("C")));
}

// A value the store holds already is set without waiting for another writer's lock.
TEST_F(SettingsStoreTest, ValueHeldAlreadyNeedsNoLock)
{
    const QString app = QStringLiteral("RoZor");
    ASSERT_TRUE(store.set(app, QStringLiteral("Place"), QStringLiteral("Top"), QStringLiteral("10")));
    // The lock file is the store's path plus ".lock"; holding it here stands for another writer.
    QLockFile other(store.filePath(app) + QStringLiteral(".lock"));
    ASSERT_TRUE(other.tryLock(0));
    QElapsedTimer t;
    t.start();
    // Finishing well under a second shows the store compared the held value before waiting for the
    // lock.
    EXPECT_TRUE(store.set(app, QStringLiteral("PLACE"), {{QStringLiteral("top"), QStringLiteral("10")}}));
    EXPECT_LT(t.elapsed(), 1000);
}

TEST_F(SettingsStoreTest, MissingEntriesGiveTheDefault)
{
    const QString app = QStringLiteral("RoZor");
    EXPECT_EQ(store.get(app, QStringLiteral("Login"), QStringLiteral("User"), QStringLiteral("d")), QStringLiteral("d"));
    ASSERT_TRUE(store.set(app, QStringLiteral("Login"), QStringLiteral("User"), QStringLiteral("u")));
    EXPECT_EQ(store.get(app, QStringLiteral("Login"), QStringLiteral("Nobody"), QStringLiteral("d")), QStringLiteral("d"));
    // A missing section gives the default just as a missing key does.
    EXPECT_EQ(store.get(app, QStringLiteral("Nowhere"), QStringLiteral("User"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(store.contains(app, QStringLiteral("Nowhere"), QStringLiteral("User")));
}

TEST_F(SettingsStoreTest, RemoveDeletesOnlyThatKey)
{
    const QString app = QStringLiteral("RoZor");
    ASSERT_TRUE(store.set(app, QStringLiteral("CrystalReport"), QStringLiteral("Top"), QStringLiteral("1.5")));
    ASSERT_TRUE(store.set(app, QStringLiteral("CrystalReport"), QStringLiteral("Left"), QStringLiteral("2")));
    // Section and key match in any case here too.
    ASSERT_TRUE(store.remove(app, QStringLiteral("CRYSTALREPORT"), QStringLiteral("top")));
    EXPECT_FALSE(store.contains(app, QStringLiteral("CrystalReport"), QStringLiteral("Top")));
    EXPECT_EQ(store.get(app, QStringLiteral("CrystalReport"), QStringLiteral("Left")), QStringLiteral("2"));
}

TEST_F(SettingsStoreTest, TwoProgramsWritingInTurnKeepBothValues)
{
    // Each program holds its own store object; neither may write back a stale copy.
    SettingsStore other(dir.path());
    const QString app = QStringLiteral("RoZor");
    ASSERT_TRUE(store.set(app, QStringLiteral("GLS"), QStringLiteral("FormID"), QStringLiteral("frmVOZ010D")));
    ASSERT_TRUE(other.set(app, QStringLiteral("GLS"), QStringLiteral("ObjectName"), QStringLiteral("txtFile0")));
    // This write would drop ObjectName if the store wrote back its own earlier copy instead of
    // rereading the file.
    ASSERT_TRUE(store.set(app, QStringLiteral("GLS"), QStringLiteral("ProjectID"), QStringLiteral("VOZ010")));
    EXPECT_EQ(other.get(app, QStringLiteral("GLS"), QStringLiteral("FormID")), QStringLiteral("frmVOZ010D"));
    EXPECT_EQ(store.get(app, QStringLiteral("GLS"), QStringLiteral("ObjectName")), QStringLiteral("txtFile0"));
    EXPECT_EQ(other.get(app, QStringLiteral("GLS"), QStringLiteral("ProjectID")), QStringLiteral("VOZ010"));
}

TEST_F(SettingsStoreTest, NamesThatCannotBeWrittenAreRefused)
{
    QString why;
    // A key containing '=' cannot be written as a line that reads back the same, so it is refused
    // with a reason.
    EXPECT_FALSE(store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("a=b"), QStringLiteral("v"), &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(store.set(QStringLiteral("RoZor"), QStringLiteral("Lo\ngin"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(store.set(QStringLiteral("RoZor"), QString(), QStringLiteral("k"), QStringLiteral("v")));
    // None of the refused writes may create the file.
    EXPECT_FALSE(QFile::exists(store.filePath(QStringLiteral("RoZor"))));
}

}  // namespace

namespace {

// A store on a full disk: the write is refused with the reason, and the
// values already there stay readable.
// The store may hold the server's password: it is written for its owner alone,
// a file that others could read keeps its content and is closed to them by any
// write, and the check for it sees group and others' read rights.
TEST_F(SettingsStoreTest, IsWrittenForItsOwnerAlone)
{
    const QString file = store.filePath(QStringLiteral("RoZor"));
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const auto loose = ownerOnly | QFile::ReadGroup | QFile::ReadOther;
    // Keeps only the bits the test checks: group and others' read and write, and the owner's
    // execute bit.
    auto mode = [&] { return QFile::permissions(file) & (loose | QFile::WriteGroup | QFile::WriteOther | QFile::ExeOwner); };
    const mode_t oldMask = ::umask(0);   // nothing of the new file's mode may come from the mask

    ASSERT_TRUE(store.set(QStringLiteral("RoZor"), QStringLiteral("ODBC"), QStringLiteral("Password"), QStringLiteral("s3cret")));
    EXPECT_EQ(mode(), ownerOnly);
    EXPECT_FALSE(platform::readableByOthers(file));

    // A write that changes a value, and one that finds the value already there.
    for (const char* value : {"t", "t"}) {
        // Opening the file up before each write shows the write itself closes it again.
        ASSERT_TRUE(QFile::setPermissions(file, loose));
        ASSERT_TRUE(platform::readableByOthers(file));
        ASSERT_TRUE(store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("User"), QString::fromUtf8(value)));
        EXPECT_EQ(mode(), ownerOnly);
        // The password written earlier must survive both writes unchanged.
        EXPECT_EQ(store.get(QStringLiteral("RoZor"), QStringLiteral("ODBC"), QStringLiteral("Password")), QStringLiteral("s3cret"));
        EXPECT_EQ(store.get(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("User")), QStringLiteral("t"));
    }
    // Group read alone is enough for readableByOthers to report the file.
    ASSERT_TRUE(QFile::setPermissions(file, ownerOnly | QFile::ReadGroup));
    EXPECT_TRUE(platform::readableByOthers(file));
    ::umask(oldMask);
}

TEST(SettingsStoreFaults, FullDiskKeepsTheStoreAndSaysWhy)
{
    testsupport::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    // A store rooted on the small disk itself, not under the fixture's configuration folder.
    platform::SettingsStore store(disk.path());
    ASSERT_TRUE(store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("User"), QStringLiteral("t")));
    ASSERT_TRUE(store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("Account"), QStringLiteral("01")));
    const QString file = store.filePath(QStringLiteral("RoZor"));
    // The exact content before the failed write, compared byte for byte afterwards.
    const QString before = readAll(file);
    // Room for the lock, none for the new contents.
    ASSERT_TRUE(disk.fill(1));

    QString why;
    // A new section makes the file grow, and the full disk has no room for the larger content.
    EXPECT_FALSE(store.set(QStringLiteral("RoZor"), QStringLiteral("GLM023"), QStringLiteral("GLM023"),
                           QStringLiteral("OK:1101:現金"), &why));

    EXPECT_TRUE(why.contains(file)) << why.toStdString();
    EXPECT_EQ(readAll(file), before);
    // Values already stored stay readable after the refusal.
    EXPECT_EQ(store.get(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("Account")), QStringLiteral("01"));
}

}  // namespace

namespace {

// A store that is there but cannot be read is not taken for an empty one, nor
// written over: the reader is told which file and why.
TEST_F(SettingsStoreTest, UnreadableStoreIsSaidToBeSoAndNotWritten)
{
    const QString file = store.filePath(QStringLiteral("RoZor"));
    const struct {
        const char* name;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(file)); }, "不是一般檔案"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0); }, "不是一般檔案"},
        {"beyond the size cap",
         [&] {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // Resizing sets the size without writing the bytes, giving 17 MiB for the size check
             // quickly.
             ASSERT_TRUE(f.resize(17 * 1024 * 1024));
         },
         "太大"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so what the earlier case left cannot be seen.
        QDir(dir.path() + QStringLiteral("/RoZor")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/RoZor")));
        c.make();
        QString why;
        EXPECT_FALSE(store.readable(QStringLiteral("RoZor"), &why));
        EXPECT_TRUE(why.contains(file) && why.contains(QString::fromUtf8(c.says))) << why.toStdString();
        // Cleared so the set check cannot pass on the message readable left behind.
        why.clear();
        EXPECT_FALSE(store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("User"), QStringLiteral("t"), &why));
        EXPECT_TRUE(why.contains(file)) << why.toStdString();
    }
    QDir(dir.path() + QStringLiteral("/RoZor")).removeRecursively();
    // Once the folder is removed there is no file at all, and that counts as readable.
    EXPECT_TRUE(store.readable(QStringLiteral("RoZor")));   // missing: an empty store
}

// A store that is a link is written at its target only while the target is in
// the store's own folder; one pointing elsewhere is refused and its target kept.
TEST_F(SettingsStoreTest, LinkedStoreIsWrittenOnlyInsideItsFolder)
{
    const QString file = store.filePath(QStringLiteral("RoZor"));
    const QString folder = dir.path() + QStringLiteral("/RoZor");
    ASSERT_TRUE(QDir().mkpath(folder));
    QTemporaryDir outside;
    // A file outside the store's folder that a write through the link would overwrite.
    const QString away = outside.path() + QStringLiteral("/victim");
    writeAll(away, QStringLiteral("kept"));
    writeAll(folder + QStringLiteral("/kept.ini"), QStringLiteral("[Login]\nUser=a\n"));

    ASSERT_TRUE(QFile::link(away, file));
    QString why;
    EXPECT_FALSE(store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("User"), QStringLiteral("t"), &why));
    // The reason names both the link and the target it points to.
    EXPECT_TRUE(why.contains(file) && why.contains(away)) << why.toStdString();
    EXPECT_EQ(readAll(away), QStringLiteral("kept"));
    ASSERT_TRUE(QFile::remove(file));

    // Dangling, pointing outside: the link's target would be made there.
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/made"), file));
    EXPECT_FALSE(store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("User"), QStringLiteral("t")));
    EXPECT_FALSE(QFileInfo::exists(outside.path() + QStringLiteral("/made")));
    ASSERT_TRUE(QFile::remove(file));

    // A relative target resolves against the link's own folder, so this link stays inside and is
    // allowed.
    ASSERT_TRUE(QFile::link(QStringLiteral("kept.ini"), file));
    EXPECT_TRUE(store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("User"), QStringLiteral("t"), &why))
        << why.toStdString();
    // The write goes to the target, and the link remains a link.
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_TRUE(readAll(folder + QStringLiteral("/kept.ini")).contains(QLatin1String("User=t")));
}

}  // namespace
