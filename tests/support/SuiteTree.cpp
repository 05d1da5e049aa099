/*
 * Builds an installed-looking suite under a temporary folder: program and data folders, copied
 * template databases, a KvSys.INF naming the engine and data path, and per-user settings in a
 * redirected home. HOME, XDG_CONFIG_HOME and ODBCINI point into the folder for the object's
 * lifetime and are put back by the destructor. makeCompany() and makeSubsystem() then create a
 * company's databases from the copied templates.
 */
#include "SuiteTree.h"

#include "Engines.h"
#include "core/SettingsStore.h"
#include "dao/Database.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace testsupport {

SuiteTree::SuiteTree(const QString& engine)
{
    if (!m_dir.isValid())
        return;
    const QString r = root();
    QDir().mkpath(r + QStringLiteral("/GLS"));
    QDir().mkpath(r + QStringLiteral("/AIS"));
    QDir().mkpath(r + QStringLiteral("/KvDbs/Corvane"));
    QDir().mkpath(m_dir.path() + QStringLiteral("/home"));
    for (const char* f : {"GLS.MDB", "ICS.MDB", "VAT.MDB", "ErrorMsg.MDB"})
        QFile::copy(templatePath(QLatin1String(f)), r + QStringLiteral("/KvDbs/Corvane/") + QLatin1String(f));
    QFile::copy(templatePath(QStringLiteral("AIS.MDB")), r + QStringLiteral("/KvDbs/AIS.MDB"));
    QFile ini(r + QStringLiteral("/AIS/KvSys.INF"));
    if (!ini.open(QIODevice::WriteOnly))
        return;
    // E.g. engine "Access" and root /tmp/x/RoZor give SYSENGINE=Access and
    // DATABASEPATH=/tmp/x/RoZor/KvDbs.
    ini.write(QStringLiteral("[GLS]\nSYSENGINE=%1\nDATABASEPATH=%2/KvDbs\n[END]\n").arg(engine, r).toUtf8());
    ini.close();

    // Nothing of the real user's is read or written.
    m_oldHome = qgetenv("HOME");
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    m_oldOdbc = qgetenv("ODBCINI");
    qputenv("HOME", (m_dir.path() + QStringLiteral("/home")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("ODBCINI", (m_dir.path() + QStringLiteral("/odbc.ini")).toLocal8Bit());
    platform::SettingsStore store;
    store.set(QStringLiteral("RoZor"), QStringLiteral("AIS"), QStringLiteral("Command"), QStringLiteral("GLS"));
    store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("User"), QStringLiteral("t"));
    store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("UnifyNo"), QStringLiteral("A"));
    store.set(QStringLiteral("RoZor"), QStringLiteral("Login"), QStringLiteral("Account"), QStringLiteral("01"));
    // m_ok is set only after every step above; an unwritable configuration file returns early with
    // it false.
    m_ok = true;
}

SuiteTree::~SuiteTree()
{
    qputenv("HOME", m_oldHome);
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("ODBCINI", m_oldOdbc);
}

QString SuiteTree::companyFolder() const
{
    return root() + QStringLiteral("/KvDbs/t.01");
}

voz::ProgramLocation SuiteTree::program() const
{
    return {root() + QStringLiteral("/GLS"), QStringLiteral("voz010")};
}

bool SuiteTree::makeSubsystem(const QString& file)
{
    // The company folder is made on demand, so either method can be called first.
    QDir().mkpath(companyFolder());
    dao::DbError e;
    // Builds the company's copy from the template of the same file name in the Corvane folder.
    return dao::Database::compact(root() + QStringLiteral("/KvDbs/Corvane/") + file, companyFolder() + QLatin1Char('/') + file,
                                  &e);
}

bool SuiteTree::makeCompany(const QStringList& statements)
{
    if (!makeSubsystem(QStringLiteral("GLS.MDB")))
        return false;
    dao::DbError e;
    auto db = dao::Database::openFile(companyFolder() + QStringLiteral("/GLS.MDB"), &e);
    if (!db)
        return false;
    for (const QString& s : statements) {
        // With FailOnError the first refused statement stops the run and is reported as a test
        // failure with the engine's text.
        if (!db->execute(s, dao::ExecOption::FailOnError, &e)) {
            ADD_FAILURE() << s.toStdString() << "\n" << e.text.toStdString();
            return false;
        }
    }
    return true;
}

}  // namespace testsupport
