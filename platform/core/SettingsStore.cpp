#include "SettingsStore.h"

#include "IniDocument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

namespace platform {
namespace {

const QString kSuiteName = QStringLiteral("RoZor");

// The name as it already exists in `dir` (any case), else as given.
QString existingSpelling(const QString& dir, const QString& name)
{
    if (QFileInfo::exists(dir + QLatin1Char('/') + name))
        return name;
    const QStringList entries = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return e;
    return name;
}

IniDocument readDocument(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return IniDocument::parse({});
    return IniDocument::parse(f.readAll());
}

bool validName(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'));
}

}  // namespace

SettingsStore::SettingsStore(QString configRoot)
    : m_root(std::move(configRoot))
{
}

QString SettingsStore::root() const
{
    if (!m_root.isEmpty())
        return m_root;
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}

QString SettingsStore::filePath(const QString& application) const
{
    const QString base = root();
    // The suite's own name always maps to one spelling, whoever writes first.
    const QString app = application.compare(kSuiteName, Qt::CaseInsensitive) == 0 ? kSuiteName : application;
    const QString folder = existingSpelling(base, app);
    const QString dir = base + QLatin1Char('/') + folder;
    return dir + QLatin1Char('/') + existingSpelling(dir, app + QStringLiteral(".ini"));
}

QString SettingsStore::get(const QString& application, const QString& section, const QString& key,
                           const QString& defaultValue) const
{
    return readDocument(filePath(application)).value(section, key).value_or(defaultValue);
}

bool SettingsStore::contains(const QString& application, const QString& section, const QString& key) const
{
    return readDocument(filePath(application)).value(section, key).has_value();
}

namespace {

template <typename Change>
bool rewrite(const QString& path, Change change, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("無法建立資料夾 %1").arg(QFileInfo(path).absolutePath()));
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000))
        return fail(QStringLiteral("設定檔 %1 正由其他程式使用中").arg(path));
    IniDocument doc = readDocument(path);
    if (!change(doc))
        return true;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(doc.toUtf8()) < 0 || !out.commit())
        return fail(QStringLiteral("無法寫入設定檔 %1：%2").arg(path, out.errorString()));
    return true;
}

}  // namespace

bool SettingsStore::set(const QString& application, const QString& section, const QString& key,
                        const QString& value, QString* why)
{
    if (!validName(application) || !validName(section) || !validName(key) || key.contains(QLatin1Char('='))) {
        if (why)
            *why = QStringLiteral("設定名稱不正確");
        return false;
    }
    return rewrite(
        filePath(application),
        [&](IniDocument& doc) {
            if (doc.value(section, key) == value)
                return false;
            doc.setValue(section, key, value);
            return true;
        },
        why);
}

bool SettingsStore::remove(const QString& application, const QString& section, const QString& key, QString* why)
{
    const QString path = filePath(application);
    if (!QFileInfo::exists(path))
        return true;
    return rewrite(path, [&](IniDocument& doc) { return doc.remove(section, key); }, why);
}

}  // namespace platform
