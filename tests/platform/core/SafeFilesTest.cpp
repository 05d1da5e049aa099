#include "core/SafeFiles.h"

#include "SmallDisk.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A disk with room for part of the new contents: the write is cut short, the old
// file stays whole, and the reason says the disk is full.
TEST(SafeFiles, DiskFullHalfWayKeepsTheOldFileAndSaysSo)
{
    testsupport::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    const QString file = disk.path() + QStringLiteral("/out.csv");
    QString why;
    ASSERT_TRUE(platform::writeFileAtomically(file, "old\n", &why)) << why.toStdString();
    ASSERT_TRUE(disk.fill(2));

    EXPECT_FALSE(platform::writeFileAtomically(file, QByteArray(64 * 1024, 'x'), &why));
    EXPECT_TRUE(why.contains(file)) << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("磁碟已滿"))) << why.toStdString();
    EXPECT_FALSE(why.contains(QLatin1String("Unknown error"))) << why.toStdString();
    EXPECT_EQ(readAll(file), QByteArray("old\n"));
}

}  // namespace
