/*
 * Derives a TZ value from the target of the /etc/localtime symlink and sets it, unless TZ is
 * already set.
 */
#include "TimeZone.h"

#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <ctime>

namespace platform {

QByteArray zoneOfLink(const QByteArray& target)
{
    const qsizetype at = target.lastIndexOf("/zoneinfo/");
    // 10 is the length of "/zoneinfo/": "/usr/share/zoneinfo/Asia/Taipei" yields ":Asia/Taipei"; a
    // target with nothing after it, or containing "/../", yields empty.
    if (at < 0 || at + 10 >= target.size() || target.contains("/../"))
        return {};
    return ':' + target.mid(at + 10);
}

void pinTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    const QFileInfo localtime(QStringLiteral("/etc/localtime"));
    if (!localtime.isSymLink() || !localtime.exists())
        return;
    const QByteArray zone = zoneOfLink(QFile::encodeName(localtime.symLinkTarget()));
    if (zone.isEmpty())
        return;
    setenv("TZ", zone.constData(), 0);
    tzset();
}

}  // namespace platform
