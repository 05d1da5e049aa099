/*
 * Keeps the test process away from the real user's settings and data sources, and gives each suite
 * its own program tree. A global gtest environment points HOME, XDG_CONFIG_HOME and ODBCINI into a
 * temporary folder and drops the D-Bus session address before any test runs. Each Suite saves
 * those three variables, points them into its own folder, and puts the saved values back in its
 * destructor. The Suite constructor copies the template databases into its kvdbs tree and records
 * whether every copy worked. The later helpers write the config file, settings and login keys, and
 * create or rename companies inside that tree.
 */
#include "AppSuite.h"

#include "Engines.h"
#include "core/SettingsStore.h"
#include "dao/Database.h"
#include "dao/SqlText.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace testsupport {
namespace {

// These are the variables that each Suite saves, redirects, and restores.
const char* const kRedirected[] = {"HOME", "XDG_CONFIG_HOME", "ODBCINI"};

void pointEnvironmentInto(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/home"));
    qputenv("HOME", QFile::encodeName(folder + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder + QStringLiteral("/config")));
    qputenv("ODBCINI", QFile::encodeName(folder + QStringLiteral("/odbc.ini")));
    // Nor the real user's keyring: a test that wants one starts its own (KeyringSession).
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// Before any test runs, the whole program already lives in a folder of its
// own: nothing of the real user's settings or data sources is ever read.
class ProcessHome : public ::testing::Environment {
public:
    ProcessHome()
    {
        if (m_dir.isValid())
            pointEnvironmentInto(m_dir.path());
    }
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()) << "no temporary folder for HOME"; }

private:
    QTemporaryDir m_dir;
};

// The environment is registered during static initialisation, so the redirect is in place before
// any test or suite runs. gtest owns and deletes it.
[[maybe_unused]] ::testing::Environment* const g_processHome = ::testing::AddGlobalTestEnvironment(new ProcessHome);

}  // namespace

Suite::Suite()
{
    // Without a folder, nothing is saved or redirected, so the destructor has nothing to restore.
    if (!m_dir.isValid())
        return;
    // The current values are saved before redirecting, so the destructor can put them back.
    for (const char* name : kRedirected)
        m_savedEnv << qMakePair(QByteArray(name), qgetenv(name));
    pointEnvironmentInto(tmp());

    for (const char* folder : {"GLS", "AIS", "KvDbs/Corvane"})
        QDir().mkpath(root() + QLatin1Char('/') + QLatin1String(folder));
    // &= lets the remaining copies run after one fails, while still recording the failure.
    // QFile::copy does not overwrite a file that already exists.
    bool copied = true;
    for (const char* f : {"GLS.MDB", "ICS.MDB", "VAT.MDB", "ErrorMsg.MDB"})
        copied &= QFile::copy(templatePath(QLatin1String(f)),
                              kvdbs() + QStringLiteral("/Corvane/") + QLatin1String(f));
    copied &= QFile::copy(templatePath(QStringLiteral("AIS.MDB")), kvdbs() + QStringLiteral("/AIS.MDB"));
    m_ok = copied;
}

Suite::~Suite()
{
    for (const auto& [name, value] : m_savedEnv)
        qputenv(name.constData(), value);
}

bool Suite::writeConfig(const QByteArray& bytes, const QString& path)
{
    QFile f(path.isEmpty() ? configPath() : path);
    // An empty path means the suite's own config file. The result is true only when every byte was
    // written; Truncate drops any earlier content.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool Suite::writeAccessConfig()
{
    // Writes a config file that selects the Access engine and points DATABASEPATH at the suite's
    // kvdbs folder.
    return writeConfig(QStringLiteral("[GLS]\nSYSENGINE=Access\nDATABASEPATH=%1\n[END]\n").arg(kvdbs()).toUtf8());
}

void Suite::setSetting(const QString& section, const QString& key, const QString& value)
{
    platform::SettingsStore(configRoot()).set(QStringLiteral("RoZor"), section, key, value);
}

void Suite::login(const QString& user, const QString& unifyNo, const QString& account)
{
    setSetting(QStringLiteral("AIS"), QStringLiteral("Command"), QStringLiteral("GLS"));
    setSetting(QStringLiteral("Login"), QStringLiteral("User"), user);
    setSetting(QStringLiteral("Login"), QStringLiteral("UnifyNo"), unifyNo);
    setSetting(QStringLiteral("Login"), QStringLiteral("Account"), account);
}

voz::ProgramLocation Suite::program(const QString& folder, const QString& name) const
{
    QDir().mkpath(root() + QLatin1Char('/') + folder);
    return {root() + QLatin1Char('/') + folder, name};
}

bool Suite::makeCompanyFile(const QString& folder, const QString& file)
{
    const QString target = kvdbs() + QLatin1Char('/') + folder;
    QDir().mkpath(target);
    dao::DbError e;
    // The company file is produced by compacting the template into the company's folder.
    if (!dao::Database::compact(templatePath(file), target + QLatin1Char('/') + file, &e)) {
        ADD_FAILURE() << "compact " << file.toStdString() << ": " << e.text.toStdString();
        return false;
    }
    return true;
}

bool Suite::setCompanyName(const QString& glsFile, const QString& name)
{
    dao::DbError e;
    auto db = dao::Database::openFile(glsFile, &e);
    if (!db || !db->execute(QStringLiteral("UPDATE GLSPAR SET xBegin = %1 WHERE xForm = '公司基本資料' "
                                           "AND Frame = '公司名稱' AND Label = '公司名稱';")
                                .arg(dao::quoted(name)),
                            dao::ExecOption::FailOnError, &e)) {
        ADD_FAILURE() << glsFile.toStdString() << ": " << e.text.toStdString();
        return false;
    }
    // The result is true only when exactly one row matched. A file without that parameter row
    // gives 0 and returns false, without adding a gtest failure.
    return db->recordsAffected() == 1;
}

QString Suite::readFile(const QString& path) const
{
    QFile f(path);
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace testsupport
