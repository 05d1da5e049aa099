#include "Upgrade.h"

#include "BackupCopy.h"
#include "BackupFolder.h"
#include "FileUseLock.h"
#include "StructureConversion.h"
#include "common/PathCase.h"
#include "common/Session.h"

#include <QFileInfo>
#include <QThread>

namespace voz {
namespace {

// The highest structure version of an open database; null when its version
// table is empty, invalid when it has none.
bool highestVersion(dao::Database& db, bool exactName, QVariant* version, dao::DbError* error)
{
    *version = QVariant();
    bool present = false;
    for (const dao::TableInfo& t : db.tables(error))
        present = present || t.name.compare(QLatin1String("xVersion"), exactName ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
    if (!present)
        return true;
    auto rs = db.openRecordset(QStringLiteral("SELECT MAX(xVersion.xVersion) AS xVER FROM xVersion;"), dao::RecordsetType::Snapshot,
                               error);
    if (!rs)
        return false;
    const QVariant v = rs->eof() ? QVariant() : rs->value(0);
    *version = v.isNull() ? QVariant(QMetaType(QMetaType::Double)) : QVariant(v.toDouble());
    return true;
}

// The decision on two open databases: the template without a version table
// asks for nothing; a company without one, with an empty one, or with a
// smaller highest version than the template's is older.
bool decide(dao::Database& company, dao::Database& model, bool* needed, dao::DbError* error)
{
    *needed = false;
    QVariant modelVersion;
    if (!highestVersion(model, true, &modelVersion, error))
        return false;
    if (!modelVersion.isValid())
        return true;
    QVariant companyVersion;
    if (!highestVersion(company, false, &companyVersion, error))
        return false;
    if (!companyVersion.isValid() || companyVersion.isNull())
        *needed = true;
    else
        *needed = !modelVersion.isNull() && modelVersion.toDouble() > companyVersion.toDouble();
    return true;
}

QString errorText(const dao::DbError& e)
{
    return e.engineText.isEmpty() ? e.text : e.engineText;
}

bool decideFiles(const QString& companyPath, const QString& templatePath, bool* needed, dao::DbError* e)
{
    auto company = dao::Database::openFile(companyPath, e);
    auto model = company ? dao::Database::openFile(templatePath, e) : nullptr;
    return company && model && decide(*company, *model, needed, e);
}

// A file another program is writing cannot be read now: whether it needs the
// upgrade is decided again once it is held, so it counts as needed until then.
bool decideOrWait(const QString& companyPath, const QString& templatePath, bool* needed, QString* error)
{
    dao::DbError e;
    if (decideFiles(companyPath, templatePath, needed, &e))
        return true;
    if (e.kind == dao::ErrorClass::Locked) {
        *needed = true;
        return true;
    }
    *error = errorText(e);
    return false;
}

class Upgrader {
public:
    Upgrader(const QString& companyPath, const QString& templatePath, const QString& backupFolder, const UpgradeHooks& hooks)
        : m_companyPath(companyPath), m_templatePath(templatePath), m_backupFolder(backupFolder), m_hooks(hooks)
    {
        m_outcome.database = companyPath;
    }

    UpgradeOutcome run()
    {
        bool needed = false;
        QString why;
        if (!decideOrWait(m_companyPath, m_templatePath, &needed, &why))
            return failed(UpgradeStep::Decide, why);
        if (!needed)
            return m_outcome;
        if (upgrade::firstFreeBackupNumber(m_backupFolder, QFileInfo(m_companyPath).fileName()) == 0)
            return failed(UpgradeStep::Backup,
                          QStringLiteral("備份資料夾 %1 的備份編號已用到 %2，無法再建立備份，所以不轉換；請先移走舊的備份。")
                              .arg(m_backupFolder)
                              .arg(upgrade::MaxBackupNumber));
        if (m_hooks.showWait)
            m_hooks.showWait(QStringLiteral("資料結構轉換中，請稍候...."));
        convert();
        m_company.reset();
        m_companyBytes.reset();
        m_model.reset();
        m_lock.reset();
        if (m_hooks.closeWait)
            m_hooks.closeWait();
        return m_outcome;
    }

private:
    UpgradeOutcome failed(UpgradeStep step, const QString& error, const QString& table = {})
    {
        m_outcome.failed = true;
        m_outcome.step = step;
        m_outcome.table = table;
        m_outcome.error = error;
        return m_outcome;
    }

    bool stepHook(UpgradeStep step)
    {
        m_outcome.step = step;
        if (m_hooks.beforeStep && !m_hooks.beforeStep(step, QString())) {
            failed(step, QStringLiteral("轉換在此步驟被中止。"));
            return false;
        }
        return true;
    }

    bool pause()
    {
        if (m_hooks.keepWaiting && !m_hooks.keepWaiting())
            return false;
        QThread::msleep(m_hooks.pollMs);
        return true;
    }

    // The file to this run alone: first the suite's own lock, seen by every
    // program of it, then the engine's, which also holds off other tools.
    // The engine's lock is kept by the connection until it closes. While
    // another process reads or writes the file the wait only looks: a lock
    // half taken meanwhile would stand in the way of that writer's commit, and
    // both would wait for ever. A try that fails closes its connection, which
    // lets go of whatever part of the lock it got.
    bool takeFile()
    {
        const QString gaveUp = QStringLiteral("另一個程式正在使用資料庫 %1，已放棄等待；資料庫未變更。").arg(m_companyPath);
        while (!(m_lock = FileUseLock::tryLock(m_companyPath, FileUseLock::Mode::Exclusive)))
            if (!pause())
                return failed(UpgradeStep::Wait, gaveUp), false;
        for (;;) {
            dao::DbError e;
            if (dao::Database::fileLock(m_companyPath).kind == dao::FileLock::Kind::None) {
                m_company = dao::Database::openFile(m_companyPath, &e);
                if (m_company && m_company->holdForStructureWork(&e))
                    return true;
                m_company.reset();
                if (e.kind != dao::ErrorClass::Locked)
                    return failed(UpgradeStep::Wait, errorText(e)), false;
            }
            if (!pause())
                return failed(UpgradeStep::Wait, gaveUp), false;
        }
    }

    void convert()
    {
        if (!stepHook(UpgradeStep::Wait) || !takeFile())
            return;
        dao::DbError e;
        m_model = dao::Database::openFile(m_templatePath, &e);
        if (!m_model) {
            failed(UpgradeStep::Decide, errorText(e));
            return;
        }
        // Decided again with the file held: another run may have done it meanwhile.
        bool needed = false;
        if (!decide(*m_company, *m_model, &needed, &e)) {
            failed(UpgradeStep::Decide, errorText(e));
            return;
        }
        if (!needed)
            return;

        if (!stepHook(UpgradeStep::Backup))
            return;
        QString why;
        m_companyBytes = std::make_unique<upgrade::FileBytes>(m_companyPath);
        if (!upgrade::writeBackup(*m_company, *m_companyBytes, m_backupFolder, &m_outcome.backupPath, &why)) {
            failed(UpgradeStep::Backup, why);
            return;
        }

        if (!m_company->beginTrans(&e)) {
            failed(UpgradeStep::RemoveRelations, errorText(e));
            return;
        }
        upgrade::StructureConversion conversion(*m_company, *m_model, m_templatePath, m_hooks);
        bool ok = conversion.run(&m_outcome) && stepHook(UpgradeStep::Commit);
        if (ok && !m_company->commitTrans(&e)) {
            failed(UpgradeStep::Commit, errorText(e));
            ok = false;
        }
        if (!ok) {
            m_company->rollback();
            m_outcome.failed = true;
            return;
        }
        m_outcome.upgraded = true;
        m_outcome.step = UpgradeStep::Commit;
        m_outcome.table.clear();
    }

    QString m_companyPath;
    QString m_templatePath;
    QString m_backupFolder;
    const UpgradeHooks& m_hooks;
    UpgradeOutcome m_outcome;
    std::unique_ptr<FileUseLock> m_lock;
    std::unique_ptr<upgrade::FileBytes> m_companyBytes;   // outlives m_company: see FileBytes
    std::unique_ptr<dao::Database> m_company;
    std::unique_ptr<dao::Database> m_model;
};

}  // namespace

bool upgradeNeeded(const QString& companyPath, const QString& templatePath, bool* needed, QString* error)
{
    dao::DbError e;
    if (decideFiles(companyPath, templatePath, needed, &e))
        return true;
    *error = errorText(e);
    return false;
}

UpgradeOutcome upgradeDatabaseFile(const QString& companyPath, const QString& templatePath, const QString& backupFolder,
                                   const UpgradeHooks& hooks)
{
    return Upgrader(companyPath, templatePath, backupFolder, hooks).run();
}

UpgradeOutcome UpgradeDatabase(const QString& fileName, const UpgradeHooks& hooks)
{
    const Session& s = session();
    const QString company = FindPathNoCase(s.CompanyFolder + QLatin1Char('/') + fileName);
    const QString model = FindPathNoCase(s.CompanyFolder + QStringLiteral("/../CORVANE/") + fileName);
    // Without a template there is nothing to compare with; the start-up's own
    // reading of the template reports it missing.
    if (!QFileInfo::exists(model))
        return {};
    bool needed = false;
    QString why;
    UpgradeOutcome out;
    out.database = company;
    if (!decideOrWait(company, model, &needed, &why)) {
        out.failed = true;
        out.error = why;
        return out;
    }
    if (!needed)
        return {};
    QString folder;
    if (!CompanyBackupFolder(folder)) {
        out.failed = true;
        out.step = UpgradeStep::Backup;
        out.error = QFileInfo(s.BackupFolder).isDir()
                        ? QStringLiteral("無法建立備份資料夾 %1。").arg(folder)
                        : QStringLiteral("無法建立備份資料夾 %1：備份的上層資料夾 %2 不存在。").arg(folder, s.BackupFolder);
        return out;
    }
    return upgradeDatabaseFile(company, model, folder, hooks);
}

}  // namespace voz
