#include "SettingsStore.h"

#include "IniDocument.h"
#include "SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

// Far beyond any settings file the suite writes; a device or a runaway file is not read.
constexpr qint64 kMaxSettingsBytes = 16 * 1024 * 1024;

// A missing file is an empty store; `ok` is false when a file is there but cannot be read.
IniDocument readDocument(const QString& path, bool* ok = nullptr, QString* why = nullptr)
{
    if (ok)
        *ok = true;
    if (!QFileInfo::exists(path))
        return IniDocument::parse({});
    QByteArray bytes;
    if (!readRegularFile(path, kMaxSettingsBytes, &bytes, why)) {
        if (ok)
            *ok = false;
        return IniDocument::parse({});
    }
    return IniDocument::parse(bytes);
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

bool SettingsStore::readable(const QString& application, QString* why) const
{
    bool ok = true;
    readDocument(filePath(application), &ok, why);
    return ok;
}

bool SettingsStore::contains(const QString& application, const QString& section, const QString& key) const
{
    return readDocument(filePath(application)).value(section, key).has_value();
}

namespace {

// A store that is a link is written at its target only when the target stays in
// the store's folder: elsewhere it could be any file of the user's (or root's).
QString linkLeavingFolder(const QString& path)
{
    const QFileInfo link(path);
    if (!link.isSymLink())
        return {};
    const QString target = link.exists() ? link.canonicalFilePath() : QDir::cleanPath(link.symLinkTarget());
    const QString folder = QFileInfo(link.absolutePath()).canonicalFilePath();
    const QString targetFolder = QFileInfo(target).absolutePath();
    if (!folder.isEmpty() && (targetFolder == folder || targetFolder.startsWith(folder + QLatin1Char('/'))))
        return {};
    return target;
}

// The system's reason why a new file cannot be written at `path`, found by trying.
QString whyNotWritable(const QString& path)
{
    const QByteArray native = QFile::encodeName(path + QStringLiteral(".probe"));
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    const int written = int(::write(fd, "0", 1));
    const int cause = written == 1 ? 0 : errno;
    ::close(fd);
    ::unlink(native.constData());
    return QString::fromLocal8Bit(std::strerror(cause == 0 ? EIO : cause));
}

template <typename Change>
bool rewrite(const QString& path, Change change, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    const QString elsewhere = linkLeavingFolder(path);
    if (!elsewhere.isEmpty())
        return fail(QStringLiteral("設定檔 %1 是連結，指向設定資料夾 %2 之外的 %3；為免改寫別的檔案，不寫入。")
                        .arg(path, QFileInfo(path).absolutePath(), elsewhere));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("無法建立資料夾 %1").arg(QFileInfo(path).absolutePath()));
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000)) {
        if (lock.error() == QLockFile::LockFailedError)
            return fail(QStringLiteral("設定檔 %1 正由其他程式使用中").arg(path));
        // No room or no right to write even the lock: the store cannot be written.
        return fail(QStringLiteral("無法寫入設定檔 %1：無法建立鎖定檔 %2.lock（%3）").arg(path, path, whyNotWritable(path + QStringLiteral(".lock"))));
    }
    bool readable = true;
    QString readError;
    IniDocument doc = readDocument(path, &readable, &readError);
    // Rewriting a store that could not be read would drop every other value in it.
    if (!readable)
        return fail(QStringLiteral("無法讀取設定檔，未變更：%1").arg(readError));
    // The store may hold the server's password: only its owner reads it. A file
    // that others could read is closed to them whenever the store is written to.
    if (!change(doc)) {
        if (readableByOthers(path))
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return true;
    }
    QString writeError;
    if (!writeFileAtomically(path, doc.toUtf8(), &writeError, FileAccess::OwnerOnly))
        return fail(QStringLiteral("設定檔未變更。") + writeError);
    return true;
}

}  // namespace

bool SettingsStore::set(const QString& application, const QString& section, const QString& key,
                        const QString& value, QString* why)
{
    return set(application, section, {{key, value}}, why);
}

bool SettingsStore::set(const QString& application, const QString& section,
                        const QList<std::pair<QString, QString>>& values, QString* why)
{
    bool valid = validName(application) && validName(section);
    for (const auto& [key, value] : values)
        valid = valid && validName(key) && !key.contains(QLatin1Char('='));
    if (!valid) {
        if (why)
            *why = QStringLiteral("設定名稱不正確");
        return false;
    }
    const QString path = filePath(application);
    // A value the file holds already needs no lock, and no wait for the disk
    // that taking one costs; a file open to others is still closed to them.
    bool readable = false;
    const IniDocument current = readDocument(path, &readable);
    const bool same = readable && std::all_of(values.begin(), values.end(), [&](const auto& v) {
                          return current.value(section, v.first) == v.second;
                      });
    if (same && !readableByOthers(path))
        return true;
    return rewrite(
        path,
        [&](IniDocument& doc) {
            bool changed = false;
            for (const auto& [key, value] : values) {
                if (doc.value(section, key) == value)
                    continue;
                doc.setValue(section, key, value);
                changed = true;
            }
            return changed;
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
