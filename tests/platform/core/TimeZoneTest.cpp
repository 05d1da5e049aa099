/*
 * Tests that zoneOfLink turns a link target inside the zone directory into a TZ value with a
 * leading colon, and an empty value for any other target. It also tests that pinTimeZone keeps
 * both the winter and summer local offsets unchanged, and leaves a TZ the user already set exactly
 * as it was.
 */
#include "core/TimeZone.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

TEST(TimeZone, ALinkIntoTheZoneFilesNamesItsZone)
{
    // Targets that only name the zone directory, climb out of it with .., or lie elsewhere give an
    // empty zone. A relative target still counts when its path reaches the zone directory.
    const struct {
        const char* target;
        const char* zone;
    } cases[] = {
        {"/usr/share/zoneinfo/Asia/Taipei", ":Asia/Taipei"},
        {"../usr/share/zoneinfo/Etc/UTC", ":Etc/UTC"},
        {"/usr/share/zoneinfo/posix/Europe/Berlin", ":posix/Europe/Berlin"},
        {"/usr/share/zoneinfo/", ""},
        {"/usr/share/zoneinfo/../../../etc/passwd", ""},
        {"/etc/my-own-zone", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::zoneOfLink(c.target), QByteArray(c.zone)) << c.target;
}

TEST(TimeZone, PinningKeepsLocalTimeAndAUsersChoice)
{
    const QByteArray saved = qgetenv("TZ");
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    const auto offsetAt = [](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        return local.tm_gmtoff;
    };
    // These are two instants the names mark as winter and summer, so a zone whose offset changes
    // during the year must keep both offsets after pinning.
    const std::time_t winter = 1736000000, summer = 1752000000;

    // With TZ unset, offsets come from the system default. When /etc/localtime is a link, pinning
    // is expected to set TZ.
    unsetenv("TZ");
    tzset();
    const long before[] = {offsetAt(winter), offsetAt(summer)};
    platform::pinTimeZone();
    const long after[] = {offsetAt(winter), offsetAt(summer)};
    EXPECT_EQ(before[0], after[0]);
    EXPECT_EQ(before[1], after[1]);
    if (QFileInfo(QStringLiteral("/etc/localtime")).isSymLink()) {
        EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
    }

    setenv("TZ", "Asia/Taipei", 1);
    platform::pinTimeZone();
    EXPECT_EQ(qgetenv("TZ"), QByteArray("Asia/Taipei"));

    // Restore the caller's TZ and reload it with tzset, so later tests see the environment they
    // started with.
    if (wasSet)
        setenv("TZ", saved.constData(), 1);
    else
        unsetenv("TZ");
    tzset();
}
