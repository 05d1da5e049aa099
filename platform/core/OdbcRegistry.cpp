/*
 * Registers ODBC data sources in the user's odbc.ini through the installer's private-profile
 * calls. registerDataSource first wipes the named section, then writes the driver and each
 * key=value pair from the attribute list. attribute reads one key back, and removeDataSource
 * deletes the whole section. Failures are reported through why with the installer's first error
 * message.
 */
#include "OdbcRegistry.h"

#include <QByteArray>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

namespace platform {
namespace {

const char* const kUserFile = "odbc.ini";

bool isSecret(const QString& key)
{
    return key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0
        || key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0;
}

QString installerError()
{
    DWORD code = 0;
    char text[SQL_MAX_MESSAGE_LENGTH] = {};
    WORD length = 0;
    // This reads the first queued installer error, and a fixed message is used when none can be
    // read.
    if (SQLInstallerError(1, &code, text, sizeof text, &length) == SQL_SUCCESS)
        return QString::fromLocal8Bit(text);
    return QStringLiteral("ODBC 設定失敗");
}

bool write(const QByteArray& dsn, const QString& key, const QString& value, QString* why)
{
    const QByteArray k = key.toUtf8();
    const QByteArray v = value.toUtf8();
    if (SQLWritePrivateProfileString(dsn.constData(), k.constData(), v.constData(), kUserFile))
        return true;
    if (why)
        *why = installerError();
    return false;
}

}  // namespace

bool OdbcRegistry::registerDataSource(const QString& name, const QString& driver, const QString& attributes,
                                      QString* why)
{
    if (name.trimmed().isEmpty() || driver.trimmed().isEmpty()) {
        if (why)
            *why = QStringLiteral("資料來源名稱或驅動程式空白");
        return false;
    }
    const QByteArray dsn = name.toUtf8();
    // A data source is exactly what was registered last: stale keys of an
    // earlier registration (another server, another file) must not survive.
    SQLWritePrivateProfileString(dsn.constData(), nullptr, nullptr, kUserFile);
    if (!write(dsn, QStringLiteral("Driver"), driver, why))
        return false;
    // Pairs may be separated by NUL or carriage return, and both become CR. Empty pieces, such as
    // those left by a doubly terminated list, fail the '=' test and are skipped.
    const QStringList entries = QString(attributes).replace(QChar(0), QChar(13)).split(QChar(13));
    for (const QString& raw : entries) {
        const QString entry = raw.trimmed();
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = entry.left(eq).trimmed();
        // Passwords are never stored, and Driver is skipped because the driver parameter has
        // already written it.
        if (isSecret(key) || key.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
            continue;
        if (!write(dsn, key, entry.mid(eq + 1), why))
            return false;
    }
    return true;
}

QString OdbcRegistry::attribute(const QString& name, const QString& key)
{
    char buffer[4096] = {};
    const QByteArray dsn = name.toUtf8();
    const QByteArray k = key.toUtf8();
    // An absent key reads as the empty default.
    SQLGetPrivateProfileString(dsn.constData(), k.constData(), "", buffer, sizeof buffer, kUserFile);
    return QString::fromUtf8(buffer);
}

bool OdbcRegistry::removeDataSource(const QString& name, QString* why)
{
    const QByteArray dsn = name.toUtf8();
    if (SQLWritePrivateProfileString(dsn.constData(), nullptr, nullptr, kUserFile))
        return true;
    if (why)
        *why = installerError();
    return false;
}

}  // namespace platform
