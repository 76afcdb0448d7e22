#include "module/settings.h"

#include <gtest/gtest.h>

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

std::ostream& operator<<(std::ostream& out, const SettingsCase& c) {
    return out << c.name;
}

constexpr std::uint32_t kLeft = 0x8000C0FFu;
constexpr std::uint32_t kRight = 0x80FFC000u;
constexpr std::uint32_t kBall = 0x80505050u;
constexpr double kDefaultScale = 450 * 0.00001;

class ReadSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(ReadSettingsTest, ReadsAndConvertsAllFiveKeys) {
    const TempDir dir;
    const std::string path = dir.Write("host.ini", GetParam().file);
    const Settings read = ReadSettings(path.c_str());
    const Settings& expected = GetParam().expected;
    EXPECT_EQ(read.LeftColour, expected.LeftColour);
    EXPECT_EQ(read.RightColour, expected.RightColour);
    EXPECT_EQ(read.BallColour, expected.BallColour);
    EXPECT_EQ(read.StrechBall, expected.StrechBall);
    EXPECT_EQ(read.DrawScale, expected.DrawScale);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadSettingsTest,
    ::testing::Values(
        SettingsCase{"NoSection", "[Other]\nBallColour=1\n",
                     Settings{kLeft, kRight, kBall, 1, kDefaultScale}},
        SettingsCase{"AllKeys",
                     "[Morvane]\nBallColour=1\nLeftColour=2\nRightColour=3\nDrawRatio=100000\n"
                     "StrechBall=0\n",
                     Settings{2, 3, 1, 0, 1.0}},
        SettingsCase{"DrawRatioZero", "[Morvane]\nDrawRatio=0\n",
                     Settings{kLeft, kRight, kBall, 1, 0.0}},
        SettingsCase{"TopBitStaysUnsigned",
                     "[Morvane]\nDrawRatio=2147483648\nBallColour=0xFFFFFFFF\nStrechBall=-1\n",
                     Settings{kLeft, kRight, 0xFFFFFFFFu, 0xFFFFFFFFu, 21474.83648}},
        SettingsCase{"OneKeyOfFive", "[morvane]\nrightcolour=0x80FFC001\n",
                     Settings{kLeft, 0x80FFC001u, kBall, 1, kDefaultScale}}));

TEST(ReadSettings, MissingFileGivesTheDefaultsTheModuleStartsWith) {
    const TempDir dir;
    const std::string absent = dir.PathOf("absent.ini");
    for (const char* path : {absent.c_str(), static_cast<const char*>(nullptr)}) {
        const Settings read = ReadSettings(path);
        EXPECT_EQ(read.LeftColour, kDefaultSettings.LeftColour);
        EXPECT_EQ(read.RightColour, kDefaultSettings.RightColour);
        EXPECT_EQ(read.BallColour, kDefaultSettings.BallColour);
        EXPECT_EQ(read.StrechBall, kDefaultSettings.StrechBall);
        // Exactly the double-precision product 450 * 0.00001, bit for bit.
        EXPECT_EQ(read.DrawScale, kDefaultSettings.DrawScale);
    }
    EXPECT_EQ(kDefaultSettings.LeftColour, kLeft);
    EXPECT_EQ(kDefaultSettings.RightColour, kRight);
    EXPECT_EQ(kDefaultSettings.BallColour, kBall);
    EXPECT_EQ(kDefaultSettings.StrechBall, 1u);
    EXPECT_EQ(kDefaultSettings.DrawScale, kDefaultScale);
}

TEST(ReadSettings, LargestDrawRatioIsAPositiveScale) {
    const TempDir dir;
    const std::string path = dir.Write("host.ini", "[Morvane]\nDrawRatio=4294967295\n");
    EXPECT_DOUBLE_EQ(ReadSettings(path.c_str()).DrawScale, 42949.67295);
}

TEST(ReadSettings, KeysPastTheReadBoundAreNotSeen) {
    const TempDir dir;
    const std::string padding = ";" + std::string(kIniFileReadBound, 'x') + "\n";
    const std::string before = dir.Write("before.ini", "[Morvane]\nBallColour=5\n" + padding);
    const std::string after = dir.Write("after.ini", padding + "[Morvane]\nBallColour=5\n");
    EXPECT_EQ(ReadSettings(before.c_str()).BallColour, 5u);
    EXPECT_EQ(ReadSettings(after.c_str()).BallColour, kBall);
}

TEST(ReadSettings, EveryCallReadsTheFileAfresh) {
    const TempDir dir;
    const std::string path = dir.Write("host.ini", "[Morvane]\nBallColour=5\nDrawRatio=7\n");
    EXPECT_EQ(ReadSettings(path.c_str()).BallColour, 5u);
    dir.Write("host.ini", "[Morvane]\nDrawRatio=7\n");
    EXPECT_EQ(ReadSettings(path.c_str()).BallColour, kBall);
}

TEST(OpenSettingsFrom, PlacesTheCameraAndShapesTheBallButKeepsItsTurn) {
    const TempDir dir;
    const std::string path = dir.Write("host.ini", "[Morvane]\nBallColour=9\n");
    Settings settings = kDefaultSettings;
    PerspectiveCamera camera(0.0, 1.0, 0.0);
    Ellipsoid ball;
    ball.Rotate(0.0, 10.0, 20.0);
    const Ellipsoid turned = ball;

    OpenSettingsFrom(path.c_str(), settings, camera, ball);

    EXPECT_EQ(settings.BallColour, 9u);
    EXPECT_EQ(camera.target.x, 0.0);
    EXPECT_EQ(camera.target.y, 0.0);
    EXPECT_EQ(camera.target.z, 0.0);
    EXPECT_EQ(camera.eyeOffset.x, 0.0);
    EXPECT_EQ(camera.eyeOffset.y, 130.0);
    EXPECT_EQ(camera.eyeOffset.z, 0.0);
    EXPECT_EQ(camera.right.x, -1.0);
    EXPECT_EQ(camera.up.z, 1.0);
    EXPECT_EQ(ball.semiAxis1, 45.0);
    EXPECT_EQ(ball.semiAxis2, 22.0);
    EXPECT_EQ(ball.semiAxis3, 20.0);
    EXPECT_EQ(ball.angle1, turned.angle1);
    EXPECT_EQ(ball.angle2, turned.angle2);
    EXPECT_EQ(ball.angle3, turned.angle3);
    EXPECT_EQ(ball.axis1.x, turned.axis1.x);
    EXPECT_EQ(ball.axis3.y, turned.axis3.y);
}

TEST(ToFrameSettings, CarriesEveryField) {
    const FrameSettings frame = ToFrameSettings(Settings{1, 2, 3, 4, 5.5});
    EXPECT_EQ(frame.leftColour, 1u);
    EXPECT_EQ(frame.rightColour, 2u);
    EXPECT_EQ(frame.ballColour, 3u);
    EXPECT_EQ(frame.strechBall, 4u);
    EXPECT_EQ(frame.drawScale, 5.5);
}

}  // namespace
}  // namespace morvane
