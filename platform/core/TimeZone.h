#pragma once

#include <QByteArray>

namespace platform {

// Without TZ the C library looks at /etc/localtime again on every local-time
// conversion (a file check per date read from a database). Named once at
// start-up, the zone is read once. Leaves a TZ the user set alone, and a
// system whose /etc/localtime is no link into the zone files. Call it before
// any thread starts: it changes the environment.
void pinTimeZone();

// The TZ value naming the zone a link such as /etc/localtime points at;
// empty when the target is no zone file.
QByteArray zoneOfLink(const QByteArray& target);

}  // namespace platform
