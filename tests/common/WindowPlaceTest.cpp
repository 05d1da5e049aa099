// Where a remembered window goes on the screens there are now.

#include "common/WindowPlace.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// A 1366×768 primary screen sits at the origin. The wide 1920×1080 screen sits against its right
// edge at x 1366, or against its left edge at x -1920.
const QRect kDesk(0, 0, 1366, 768);
const QRect kWideRight(1366, 0, 1920, 1080);
const QRect kWideLeft(-1920, 0, 1920, 1080);

// saved is the remembered geometry, screens are the screen areas present now, and expected is the
// result.
struct FitCase {
    const char* name;
    QRect saved;
    QList<QRect> screens;
    QRect expected;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class FitOnScreens : public testing::TestWithParam<FitCase> {};

TEST_P(FitOnScreens, KeptWhereItCanBeTakenHoldOfElseWhollyOnAScreenThereIs)
{
    const FitCase& c = GetParam();
    const QRect r = voz::FitOnScreens(c.saved, c.screens);
    EXPECT_EQ(r, c.expected) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

// A window with enough of itself on a screen stays put, even when partly off it. Otherwise it is
// pulled wholly onto a screen: at x 1316 only 50 of its 800 pixels show, so it moves to 1366 - 800
// = 566. With the second screen gone, 1500,100 becomes 366,68, from 1366 - 1000 and 768 - 700. A
// window too large for the screen shrinks to fit: 1200 tall on the 1080 screen gives height 1080
// at y 0 and x 3286 - 1800 = 1486. With no screens, or a null rectangle, the input comes back
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitOnScreens,
    testing::Values(
        FitCase{"inside", QRect(60, 40, 1240, 640), {kDesk}, QRect(60, 40, 1240, 640)},
        FitCase{"partlyOffTheRightEdgeAsTheUserLeftIt", QRect(300, 80, 1240, 640), {kDesk}, QRect(300, 80, 1240, 640)},
        FitCase{"titleBarAboveTheScreen", QRect(100, -50, 800, 600), {kDesk}, QRect(100, 0, 800, 600)},
        FitCase{"onlyFiftyPixelsOfTheTopInSight", QRect(1316, 100, 800, 600), {kDesk}, QRect(566, 100, 800, 600)},
        FitCase{"topBelowTheReach", QRect(100, 700, 800, 600), {kDesk}, QRect(100, 168, 800, 600)},
        FitCase{"fromALargerMonitorFarAway", QRect(3000, 2000, 1900, 1000), {kDesk}, QRect(0, 0, 1366, 768)},
        FitCase{"largerThanTheScreenButOnIt", QRect(0, 0, 1900, 1000), {kDesk}, QRect(0, 0, 1366, 768)},
        FitCase{"onTheSecondScreen", QRect(1500, 100, 1000, 700), {kDesk, kWideRight}, QRect(1500, 100, 1000, 700)},
        FitCase{"secondScreenGone", QRect(1500, 100, 1000, 700), {kDesk}, QRect(366, 68, 1000, 700)},
        FitCase{"mostlyOnTheSecondScreen", QRect(1200, 100, 1000, 700), {kDesk, kWideRight}, QRect(1200, 100, 1000, 700)},
        FitCase{"tooBigForThePrimaryButOnTheWideOne", QRect(2000, 50, 1800, 1000), {kDesk, kWideRight},
                QRect(2000, 50, 1800, 1000)},
        FitCase{"tallerThanTheWideOne", QRect(2000, 50, 1800, 1200), {kDesk, kWideRight}, QRect(1486, 0, 1800, 1080)},
        FitCase{"screenLeftOfThePrimary", QRect(-1800, 50, 800, 600), {kDesk, kWideLeft}, QRect(-1800, 50, 800, 600)},
        FitCase{"noScreensKnown", QRect(5000, 5000, 800, 600), {}, QRect(5000, 5000, 800, 600)},
        FitCase{"nothingKept", QRect(), {kDesk}, QRect()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
