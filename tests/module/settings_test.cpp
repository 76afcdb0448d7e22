/*
 * Checks how settings are read from an INI file and applied to the camera and the ball. Most tests
 * write a small file into their own TempDir, call ReadSettings on its path and compare the
 * resulting Settings with literal values or kDefaultSettings. The last test goes through
 * OpenSettingsFrom, which also changes the camera and ball passed to it.
 */
#include "module/settings.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <string>

#include "ini/ini_file.h"
#include "tests/module/module_test_support.h"

namespace morvane {
namespace {

using testing::TempDir;

struct SettingsCase {
    const char* name;
    std::string file;
    Settings expected;
};

// GoogleTest prints parameters with this operator, so a failing case shows its name rather than
// raw bytes.
std::ostream& operator<<(std::ostream& out, const SettingsCase& c) {
    return out << c.name;
}

// All five fields equal, the scale bit for bit.
::testing::AssertionResult SameSettings(const Settings& actual, const Settings& expected) {
    // Comparing bit patterns tells 0.0 from -0.0, which == would treat as equal.
    if (actual.LeftColour == expected.LeftColour && actual.RightColour == expected.RightColour &&
        actual.BallColour == expected.BallColour && actual.StrechBall == expected.StrechBall &&
        std::bit_cast<std::uint64_t>(actual.DrawScale) ==
            std::bit_cast<std::uint64_t>(expected.DrawScale)) {
        return ::testing::AssertionSuccess();
    }
    // Hexfloat shows the scale exactly, so even a difference in the last bit is visible in the
    // message.
    return ::testing::AssertionFailure()
           << std::hex << "{" << actual.LeftColour << ", " << actual.RightColour << ", "
           << actual.BallColour << ", " << actual.StrechBall << ", " << std::hexfloat
           << actual.DrawScale << "} instead of {" << std::hex << expected.LeftColour << ", "
           << expected.RightColour << ", " << expected.BallColour << ", " << expected.StrechBall
           << ", " << std::hexfloat << expected.DrawScale << "}";
}

class ReadSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

// DrawRatio is scaled by 0.00001: 100000 gives 1.0, and 2147483648 gives 21474.83648, which a
// signed 32-bit reading would turn negative. The table also expects -1 to wrap to 0xFFFFFFFF,
// section and key names to match in either case, and keys absent from the section to keep their
// defaults.
TEST_P(ReadSettingsTest, ReadsAndConvertsAllFiveKeys) {
    const TempDir dir;
    const std::string path = dir.Write("host.ini", GetParam().file);
    EXPECT_TRUE(SameSettings(ReadSettings(path.c_str()), GetParam().expected));
}

// Settings{} holds the defaults, which the next test pins.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadSettingsTest,
    ::testing::Values(
        SettingsCase{"NoSection", "[Other]\nBallColour=1\n", Settings{}},
        SettingsCase{"AllKeys",
                     "[Morvane]\nBallColour=1\nLeftColour=2\nRightColour=3\nDrawRatio=100000\n"
                     "StrechBall=0\n",
                     Settings{.LeftColour = 2,
                              .RightColour = 3,
                              .BallColour = 1,
                              .StrechBall = 0,
                              .DrawScale = 1.0}},
        SettingsCase{"DrawRatioZero", "[Morvane]\nDrawRatio=0\n", Settings{.DrawScale = 0.0}},
        SettingsCase{
            "TopBitStaysUnsigned",
            "[Morvane]\nDrawRatio=2147483648\nBallColour=0xFFFFFFFF\nStrechBall=-1\n",
            Settings{
                .BallColour = 0xFFFFFFFFu, .StrechBall = 0xFFFFFFFFu, .DrawScale = 21474.83648}},
        SettingsCase{"OneKeyOfFive", "[morvane]\nrightcolour=0x80FFC001\n",
                     Settings{.RightColour = 0x80FFC001u}}));

TEST(ReadSettings, MissingFileGivesTheDefaultsTheModuleStartsWith) {
    const TempDir dir;
    const std::string absent = dir.PathOf("absent.ini");
    // An absent file and a null path must give the same defaults. The cast is needed because the
    // list's element type cannot be deduced from a const char* and a bare nullptr.
    for (const char* path : {absent.c_str(), static_cast<const char*>(nullptr)}) {
        const Settings read = ReadSettings(path);
        EXPECT_EQ(read.LeftColour, 0x8000C0FFu);
        EXPECT_EQ(read.RightColour, 0x80FFC000u);
        EXPECT_EQ(read.BallColour, 0x80505050u);
        EXPECT_EQ(read.StrechBall, 1u);
        // Exactly the double-precision product 450 * 0.00001, bit for bit.
        EXPECT_EQ(read.DrawScale, 450 * 0.00001);
    }
    // The module starts with the same values, before any OpenSettings.
    EXPECT_TRUE(SameSettings(kDefaultSettings, ReadSettings(absent.c_str())));
}

// 4294967295 is the largest 32-bit unsigned value; read as signed it would be -1 and the scale
// -0.00001.
TEST(ReadSettings, LargestDrawRatioIsAPositiveScale) {
    const TempDir dir;
    const std::string path = dir.Write("host.ini", "[Morvane]\nDrawRatio=4294967295\n");
    EXPECT_DOUBLE_EQ(ReadSettings(path.c_str()).DrawScale, 42949.67295);
}

TEST(ReadSettings, KeysPastTheReadBoundAreNotSeen) {
    const TempDir dir;
    // The padding is one comment line of kIniFileReadBound + 2 bytes, counting the semicolon and
    // the newline. Placed first, it pushes the section past the bound; placed last, it makes the
    // file too long but leaves the key within reach.
    const std::string padding = ";" + std::string(kIniFileReadBound, 'x') + "\n";
    const std::string before = dir.Write("before.ini", "[Morvane]\nBallColour=5\n" + padding);
    const std::string after = dir.Write("after.ini", padding + "[Morvane]\nBallColour=5\n");
    EXPECT_EQ(ReadSettings(before.c_str()).BallColour, 5u);
    EXPECT_EQ(ReadSettings(after.c_str()).BallColour, kDefaultSettings.BallColour);
}

TEST(ReadSettings, EveryCallReadsTheFileAfresh) {
    const TempDir dir;
    const std::string path = dir.Write("host.ini", "[Morvane]\nBallColour=5\nDrawRatio=7\n");
    EXPECT_EQ(ReadSettings(path.c_str()).BallColour, 5u);
    // This replaces the whole file, dropping BallColour. A value kept from the first call would
    // still read 5 instead of the default.
    dir.Write("host.ini", "[Morvane]\nDrawRatio=7\n");
    EXPECT_EQ(ReadSettings(path.c_str()).BallColour, kDefaultSettings.BallColour);
}

TEST(OpenSettingsFrom, PlacesTheCameraAndShapesTheBallButKeepsItsTurn) {
    const TempDir dir;
    const std::string path = dir.Write("host.ini", "[Morvane]\nBallColour=9\n");
    Settings settings = kDefaultSettings;
    PerspectiveCamera camera(0.0, 1.0, 0.0);
    Ellipsoid ball;
    // The ball is turned first and copied, so that a call which reset its angles or axes would
    // differ from the copy below.
    ball.Rotate(0.0, 10.0, 20.0);
    const Ellipsoid turned = ball;

    OpenSettingsFrom(path.c_str(), settings, camera, ball);

    EXPECT_EQ(settings.BallColour, 9u);
    EXPECT_EQ(camera.target.x, 0.0);
    EXPECT_EQ(camera.target.y, 0.0);
    EXPECT_EQ(camera.target.z, 0.0);
    EXPECT_EQ(camera.eyeOffset.x, 0.0);
    // The eye sits 130 along +y from a target at the origin, so the view runs along -y. With up
    // along +z, forward x up = (0, -1, 0) x (0, 0, 1) = (-1, 0, 0), which is why right.x is -1.
    EXPECT_EQ(camera.eyeOffset.y, 130.0);
    EXPECT_EQ(camera.eyeOffset.z, 0.0);
    EXPECT_EQ(camera.right.x, -1.0);
    EXPECT_EQ(camera.up.z, 1.0);
    EXPECT_EQ(ball.semiAxis1, 45.0);
    EXPECT_EQ(ball.semiAxis2, 22.0);
    EXPECT_EQ(ball.semiAxis3, 20.0);
    // Exact equality is meant here: the angles must be left untouched, not recomputed to nearly
    // the same values.
    EXPECT_EQ(ball.angle1, turned.angle1);
    EXPECT_EQ(ball.angle2, turned.angle2);
    EXPECT_EQ(ball.angle3, turned.angle3);
    EXPECT_EQ(ball.axis1.x, turned.axis1.x);
    EXPECT_EQ(ball.axis3.y, turned.axis3.y);
}

}  // namespace
}  // namespace morvane
