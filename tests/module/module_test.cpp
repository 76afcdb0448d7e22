// Morvane.svp loaded the way a host loads it (host/loader). Each test starts with a freshly loaded
// module (the previous test's copy is unloaded), and frames are checked
// pixel for pixel against the renderer driven directly with the settings
// and the scene the module should have.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "abi/module_abi.h"
#include "tests/module/module_test_support.h"
#include "tests/support/utf16_text.h"
#include "tools/validator/fenced_buffer.h"

namespace morvane::testing {
namespace {

// Differs from 77, 0x80FFC000 and 0x8000C0FF, the drawn colours the tests look for against it, so
// a pixel that still holds this value counts as untouched.
constexpr std::uint32_t kBackground = 0x0A0B0C0Du;

// Images of unequal size count as wholly different: sizes 3 and 5 give 5, never 0, so a check
// against 0u cannot pass on a truncated image. Two empty images give 0.
std::size_t CountDifferences(const std::vector<std::uint32_t>& a,
                             const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) {
        return std::max(a.size(), b.size());
    }
    std::size_t differences = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        differences += a[i] != b[i] ? 1u : 0u;
    }
    return differences;
}

// Compares all 32 bits, the top byte included: 0x00FFC000 does not count as 0x80FFC000.
std::size_t CountColour(const std::vector<std::uint32_t>& pixels, std::uint32_t colour) {
    std::size_t count = 0;
    for (const std::uint32_t pixel : pixels) {
        count += pixel == colour ? 1u : 0u;
    }
    return count;
}

class ModuleTest : public ::testing::Test {
  protected:
    // Nothing here may hang: a reader that blocked or a line that walked
    // billions of steps stops the test instead.
    void SetUp() override { alarm(120); }
    // Cancels the pending alarm, so that each test has its own 120 seconds. When the time runs
    // out, SIGALRM ends the whole test process, not just the one test.
    void TearDown() override { alarm(0); }

    // Unloads the module and loads it afresh.
    void Reload() {
        // The old copy must be gone before the new one is opened: dlopen on a library that is
        // still loaded hands back the same mapping, with its rotation and settings kept.
        module.reset();
        module.emplace(ModulePath());
    }

    // The status is left to the caller. Tests that drop it rely on the pixels to show what was
    // read.
    std::int32_t OpenSettings(const std::string& path) const {
        return module->info().OpenSettings(path.c_str());
    }

    // Each call starts from a newly filled image, so pixels never pile up between calls, but the
    // module's rotation does carry over. The number and order of calls therefore affect the
    // result.
    PlainImage ModuleFrame(std::int32_t width, std::int32_t height, const FrameData& frame,
                           std::uint32_t background = kBackground) {
        return RenderModuleFrame(*module, width, height, frame, background);
    }

    // Drawing advances the scene, which is why it comes in by reference. To stay comparable, a
    // test must draw the same frames in the same order here and through ModuleFrame, whose default
    // background is the same.
    static PlainImage ReferenceFrame(ReferenceScene& scene, const Settings& settings,
                                     std::int32_t width, std::int32_t height,
                                     const FrameData& frame) {
        PlainImage image(width, height, kBackground);
        RenderReference(scene, settings, image, frame);
        return image;
    }

    TempDir dir;
    // GoogleTest builds a new fixture for every test, so loading in the initialiser gives each
    // test its own copy. It is declared after dir and so is unloaded before the folder is removed.
    std::optional<ModuleLibrary> module{std::in_place, ModulePath()};
};

// Equal pointers show that a second query hands out the same descriptor. The ASSERT checks stop
// the test before a null pointer is dereferenced.
TEST_F(ModuleTest, QueryModuleReturnsTheSameDescriptorEveryTime) {
    const ModuleInfo* first = module->Query();
    const ModuleInfo* second = module->Query();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->Version, 0);
    ASSERT_NE(first->Name, nullptr);
    EXPECT_STREQ(first->Name, "morvane...");
    EXPECT_EQ(first->Flags, 7);
    ASSERT_NE(first->Initialize, nullptr);
    ASSERT_NE(first->Render, nullptr);
    ASSERT_NE(first->SaveSettings, nullptr);
    ASSERT_NE(first->OpenSettings, nullptr);
}

// Each slot does its own job: Render draws, OpenSettings reads the file,
// Initialize and SaveSettings do nothing.
TEST_F(ModuleTest, EntryPointsSitInTheirSlots) {
    const ModuleInfo& info = module->info();
    const std::string ini = dir.Write("host.ini", "[Morvane]\nDrawRatio=0\nRightColour=77\n");
    info.Initialize();
    EXPECT_EQ(info.OpenSettings(ini.c_str()), 1);
    EXPECT_EQ(info.SaveSettings(), 1);
    // DrawRatio=0 shrinks the whole drawing to the centre, (9/2, 7/2) = (4, 3) in integer
    // division. That one pixel takes the RightColour of 77 and the other 62 keep the background,
    // which proves both that Render drew and that OpenSettings read the file.
    const FencedBuffer buffer(9, 7, 9, kBackground);
    const GuardedFrameData frame(SilentFrame());
    EXPECT_EQ(info.Render(buffer.pixels(), 9, 7, 9, frame.get()), 1);
    EXPECT_EQ(buffer.at(4, 3), 77u);
    EXPECT_EQ(CountColour(buffer.Pixels(), kBackground), 9u * 7u - 1u);
    EXPECT_EQ(buffer.CountFenceDamage(), 0u);
}

TEST_F(ModuleTest, InitializeAndSaveSettingsChangeNothing) {
    const std::string ini = dir.Write("host.ini", "[Morvane]\nBallColour=5\n");
    const std::string before = ReadFileBytes(ini);
    ReferenceScene scene;
    // Brings the reference scene to the state the module's scene has after OpenSettings. Without
    // it the reference would still draw from the starting view.
    scene.Open();
    Settings settings;
    settings.BallColour = 5;

    OpenSettings(ini);
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        // Called before every frame, not just once, so that a reset of the rotation or the
        // settings by either entry point would show up in the second or third frame.
        module->info().Initialize();
        EXPECT_EQ(module->info().SaveSettings(), 1);
        const FrameData frame = MakeFrame(seed);
        EXPECT_EQ(CountDifferences(ModuleFrame(80, 60, frame).pixels,
                                   ReferenceFrame(scene, settings, 80, 60, frame).pixels),
                  0u)
            << "frame " << seed;
    }
    EXPECT_EQ(ReadFileBytes(ini), before);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1u);  // nothing was created beside the INI file
}

// What stands at the path given to OpenSettings.
enum class Source { kFile, kMissing, kDirectory, kFifo, kDevZero };

// One row of the table. The contents are written only for kFile; fields not named in the expected
// settings keep their defaults.
struct SettingsCase {
    const char* name;
    Source source;
    std::string contents;
    Settings expected;
};

// GoogleTest prints parameters through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const SettingsCase& c) {
    return out << c.name;
}

class ModuleSettingsTest : public ModuleTest, public ::testing::WithParamInterface<SettingsCase> {};

// A frame drawn after OpenSettings equals the renderer's frame with the
// expected settings: every value was read and converted as it should be.
TEST_P(ModuleSettingsTest, FrameShowsTheSettingsReadFromTheFile) {
    std::string path = dir.PathOf("host.ini");
    switch (GetParam().source) {
        case Source::kFile:
            dir.Write("host.ini", GetParam().contents);
            break;
        case Source::kMissing:
            break;
        case Source::kDirectory:
            std::filesystem::create_directory(path);
            break;
        case Source::kFifo:
            // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes
            // here. A module that waited would be stopped by the alarm in SetUp.
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case Source::kDevZero:
            // This device never reports an end of file, so a reader that reads until the end would
            // not return.
            path = "/dev/zero";
            break;
    }
    // The result is 1 for every source, the unreadable ones included: those fall back to the
    // defaults instead of reporting failure.
    EXPECT_EQ(OpenSettings(path), 1);

    ReferenceScene scene;
    scene.Open();
    for (std::uint32_t seed = 4; seed <= 5; ++seed) {
        const FrameData frame = MakeFrame(seed);
        EXPECT_EQ(
            CountDifferences(ModuleFrame(120, 90, frame).pixels,
                             ReferenceFrame(scene, GetParam().expected, 120, 90, frame).pixels),
            0u);
    }
}

// Rows that cannot supply a value expect plain defaults. The others pin down the conversions:
// DrawRatio is multiplied by 0.00001, so 100000 gives 1.0 and 1000 gives 0.01; -1 wraps to
// 0xFFFFFFFF; a StrechBall of 2 stays 2 and is not reduced to 1. The last row needs the byte order
// mark skipped, section and key matched without regard to case, and spaces and quotes stripped.
INSTANTIATE_TEST_SUITE_P(
    Table, ModuleSettingsTest,
    ::testing::Values(
        SettingsCase{"MissingFile", Source::kMissing, "", Settings{}},
        SettingsCase{"Directory", Source::kDirectory, "", Settings{}},
        SettingsCase{"Fifo", Source::kFifo, "", Settings{}},
        SettingsCase{"DevZero", Source::kDevZero, "", Settings{}},
        SettingsCase{"NoSection", Source::kFile, "[Other]\nBallColour=1\nDrawRatio=0\n",
                     Settings{}},
        SettingsCase{"SectionWithoutKeys", Source::kFile, "[Morvane]\nOther=1\n", Settings{}},
        SettingsCase{"AllKeys", Source::kFile,
                     "[Morvane]\nBallColour=1\nLeftColour=2\nRightColour=3\nDrawRatio=100000\n"
                     "StrechBall=0\n",
                     Settings{.LeftColour = 2,
                              .RightColour = 3,
                              .BallColour = 1,
                              .StrechBall = 0,
                              .DrawScale = 1.0}},
        SettingsCase{
            "TopBitColoursAndAnyStrechBall", Source::kFile,
            "[Morvane]\nBallColour=-1\nLeftColour=0x80000001\nStrechBall=2\n",
            Settings{.LeftColour = 0x80000001u, .BallColour = 0xFFFFFFFFu, .StrechBall = 2}},
        SettingsCase{"Utf16File", Source::kFile,
                     test::Utf16Text("[Morvane]\r\nDrawRatio=1000\r\nStrechBall=0\r\n"),
                     Settings{.StrechBall = 0, .DrawScale = 1000 * 0.00001}},
        SettingsCase{"CrLfWithByteOrderMark", Source::kFile,
                     "\xEF\xBB\xBF[MORVANE]\r\n  ballcolour = \"7\" \r\n",
                     Settings{.BallColour = 7}}));

// The centre of 31 by 21 is (15, 10), at index 10 * 31 + 15 = 325. All lines land there, and the
// default right colour remains because that curve is drawn last.
TEST_F(ModuleTest, DrawRatioZeroPutsEveryLineOnTheCentrePixelInRightColour) {
    const std::string ini = dir.Write("host.ini", "[Morvane]\nDrawRatio=0\n");
    OpenSettings(ini);
    const PlainImage image = ModuleFrame(31, 21, MakeFrame(8));
    for (std::int32_t y = 0; y < 21; ++y) {
        for (std::int32_t x = 0; x < 31; ++x) {
            EXPECT_EQ(image.pixels[static_cast<std::size_t>(y * 31 + x)],
                      (x == 15 && y == 10) ? 0x80FFC000u : kBackground)
                << x << "," << y;
        }
    }
}

TEST_F(ModuleTest, BinsOutsideTheThreeBandsChangeNothing) {
    const std::string ini = dir.Write("host.ini", "[Morvane]\nDrawRatio=1500\n");
    const FrameData base = MakeFrame(21);
    FrameData changed = base;
    for (auto& channel : changed.Spectrum) {
        // The pairs 31 and 48, 63 and 96, 127 and 192 sit just outside the three bands, and 0 and
        // 255 are the ends of the spectrum. Inverting a byte always changes it, whatever MakeFrame
        // put there.
        for (int bin : {0, 31, 48, 63, 96, 127, 192, 255}) {
            channel[bin] = static_cast<std::uint8_t>(~channel[bin]);
        }
    }
    // Reloading gives every run the same starting rotation, so only the audio can make two runs
    // differ. The second frame would reveal a change that reached only the state carried between
    // frames.
    const auto twoFrames = [&](const FrameData& frame) {
        Reload();
        OpenSettings(ini);
        std::vector<std::uint32_t> pixels = ModuleFrame(100, 80, frame).pixels;
        const std::vector<std::uint32_t> second = ModuleFrame(100, 80, frame).pixels;
        pixels.insert(pixels.end(), second.begin(), second.end());
        return pixels;
    };
    const std::vector<std::uint32_t> reference = twoFrames(base);
    EXPECT_EQ(CountDifferences(twoFrames(changed), reference), 0u);
    // The counter-check: bin 64 lies inside a band, and flipping its top bit moves the value by
    // 128. If this changed nothing, the equality above would prove nothing.
    FrameData inBand = base;
    inBand.Spectrum[1][64] = static_cast<std::uint8_t>(inBand.Spectrum[1][64] ^ 0x80);
    EXPECT_GT(CountDifferences(twoFrames(inBand), reference), 0u);
}

TEST_F(ModuleTest, RightCurveCoversTheLeftWithSilentWaveformsAtTimeZero) {
    // A small scale keeps the whole equator inside the buffer.
    const std::string ini = dir.Write("host.ini", "[Morvane]\nDrawRatio=1000\n");
    OpenSettings(ini);
    FrameData frame = MakeFrame(30);
    // With silent waveforms and time zero nothing parts the two curves, so they cover the same
    // pixels and the right one, drawn later, hides the left. The second count below keeps an empty
    // image from passing.
    std::memset(frame.Waveform, 0, sizeof frame.Waveform);
    frame.TimeStamp = 0;
    const PlainImage image = ModuleFrame(200, 150, frame);
    EXPECT_EQ(CountColour(image.pixels, 0x8000C0FFu), 0u);
    EXPECT_GT(CountColour(image.pixels, 0x80FFC000u), 0u);
}

TEST_F(ModuleTest, RotationCarriesOverFramesAndAcrossOpenSettings) {
    const std::string first = dir.Write("first.ini", "[Morvane]\nBallColour=1\nDrawRatio=900\n");
    const std::string second = dir.Write("second.ini", "[Morvane]\nLeftColour=2\n");
    ReferenceScene scene;
    scene.Open();
    // Written as a product to follow the module's own conversion; a literal 0.009 could differ in
    // its last bit and move a pixel.
    const Settings firstSettings = Settings{.BallColour = 1, .DrawScale = 900 * 0.00001};
    // The second file has no BallColour: the default comes back.
    const Settings secondSettings = Settings{.LeftColour = 2};
    const FrameData frame = MakeFrame(40);

    OpenSettings(first);
    const PlainImage one = ModuleFrame(160, 120, frame);
    const PlainImage two = ModuleFrame(160, 120, frame);
    EXPECT_GT(CountDifferences(one.pixels, two.pixels), 0u);  // the same audio, a further turn
    // The reference frames must be drawn in the order one, two, three, since the scene turns with
    // each of them.
    EXPECT_EQ(
        CountDifferences(one.pixels, ReferenceFrame(scene, firstSettings, 160, 120, frame).pixels),
        0u);
    EXPECT_EQ(
        CountDifferences(two.pixels, ReferenceFrame(scene, firstSettings, 160, 120, frame).pixels),
        0u);

    // The reference scene is not opened again here: new settings must apply while the rotation
    // goes on from where the first two frames left it.
    OpenSettings(second);
    const PlainImage three = ModuleFrame(160, 120, frame);
    EXPECT_EQ(CountDifferences(three.pixels,
                               ReferenceFrame(scene, secondSettings, 160, 120, frame).pixels),
              0u);
}

// The pitch is the step between rows in pixels. It may exceed the width, as 80 for 63 does,
// leaving 17 pixels between rows, or be negative.
struct BufferShape {
    std::int32_t width, height, pitch;
};

std::ostream& operator<<(std::ostream& out, const BufferShape& s) {
    return out << s.width << "x" << s.height << " pitch " << s.pitch;
}

class ModuleFenceTest : public ModuleTest, public ::testing::WithParamInterface<BufferShape> {};

// Frames before OpenSettings (the eye inside the ball, where coordinates
// run wild) and after it, into a fenced buffer and from guarded frame data.
TEST_P(ModuleFenceTest, WritesOnlyInsideTheRectangle) {
    const BufferShape shape = GetParam();
    const FencedBuffer buffer(shape.width, shape.height, shape.pitch, kBackground);
    GuardedFrameData data(MakeFrame(50));
    ReferenceScene scene;
    // An empty or negative shape has no reference image. For those, only the return value of 1 and
    // the intact fence are checked.
    const bool hasPixels = shape.width > 0 && shape.height > 0;
    std::optional<PlainImage> reference;
    if (hasPixels) {
        reference.emplace(shape.width, shape.height, kBackground);
    }
    // Neither buffer is cleared between frames, so each frame is drawn over the earlier ones on
    // both sides, and a stray pixel from one seed would still be seen at the next.
    const auto renderBoth = [&](std::uint32_t seed) {
        data.Set(MakeFrame(seed));
        EXPECT_EQ(module->info().Render(buffer.pixels(), shape.width, shape.height, shape.pitch,
                                        data.get()),
                  1);
        if (hasPixels) {
            RenderReference(scene, kDefaultSettings, *reference, MakeFrame(seed));
            EXPECT_EQ(CountDifferences(buffer.Pixels(), reference->pixels), 0u) << "seed " << seed;
        }
    };
    renderBoth(51);
    renderBoth(52);
    // A missing file leaves the default settings, so kDefaultSettings stays right for the
    // reference. Only the view changes, which scene.Open() repeats on the other side.
    OpenSettings(dir.PathOf("absent.ini"));
    scene.Open();
    renderBoth(53);
    renderBoth(54);
    EXPECT_EQ(buffer.CountFenceDamage(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, ModuleFenceTest,
                         ::testing::Values(BufferShape{64, 48, 64}, BufferShape{63, 47, 80},
                                           BufferShape{64, 48, -64}, BufferShape{63, 47, -71},
                                           BufferShape{1, 1, 1}, BufferShape{0, 48, 64},
                                           BufferShape{64, 0, 64}, BufferShape{-5, 48, 64},
                                           BufferShape{64, -3, 64}, BufferShape{-5, -3, -7},
                                           BufferShape{1920, 1080, 1920}));

TEST_F(ModuleTest, LargestDrawRatioOnALargeBufferStaysInside) {
    // 4294967295 is the largest 32-bit value and gives a scale of about 42949.67, which throws
    // line ends far outside the buffer. A signed or narrowed conversion would give another picture
    // than the reference.
    const std::string ini = dir.Write("host.ini", "[Morvane]\nDrawRatio=4294967295\n");
    OpenSettings(ini);
    const FencedBuffer buffer(1920, 1080, 2000, kBackground);
    const GuardedFrameData data(MakeFrame(60));
    EXPECT_EQ(module->info().Render(buffer.pixels(), 1920, 1080, 2000, data.get()), 1);
    EXPECT_EQ(buffer.CountFenceDamage(), 0u);

    ReferenceScene scene;
    scene.Open();
    PlainImage reference(1920, 1080, kBackground);
    RenderReference(scene, Settings{.DrawScale = 4294967295.0 * 0.00001}, reference, MakeFrame(60));
    EXPECT_EQ(CountDifferences(buffer.Pixels(), reference.pixels), 0u);
}

TEST_F(ModuleTest, ReloadedModuleStartsAfresh) {
    const std::string ini = dir.Write("host.ini", "[Morvane]\nDrawRatio=3000\nBallColour=9\n");
    const FrameData first = MakeFrame(70);
    // Turn the ball and change the settings in this copy.
    const std::string other = dir.Write("other.ini", "[Morvane]\nDrawRatio=10\n");
    OpenSettings(other);
    // Four frames leave this copy with a turned ball and a foreign scale, both of which would be
    // visible later if any state outlived the unload.
    for (std::uint32_t seed = 71; seed < 75; ++seed) {
        ModuleFrame(128, 96, MakeFrame(seed));
    }
    // Unloading and loading are separate steps here so that the check between them can see whether
    // the library really left the process.
    module.reset();
    EXPECT_FALSE(host::IsLoaded(ModulePath())) << "dlclose left the module mapped";
    module.emplace(ModulePath());

    OpenSettings(ini);
    // The child draws into a buffer of zeros.
    const PlainImage reloaded = ModuleFrame(128, 96, first, 0u);

    // The child is a new process and so cannot have inherited any state. Seed 70 makes the same
    // frame data as `first`, with the same size and INI file.
    const ProcessResult child =
        RunProcess({MORVANE_FIRST_FRAME_TOOL, ini, "128", "96", std::to_string(70)});
    ASSERT_EQ(child.exitStatus, 0);
    // Must hold before the memcpy, which copies as many bytes as the child wrote into a vector
    // sized for 128 * 96 * 4 = 49152.
    ASSERT_EQ(child.output.size(), reloaded.pixels.size() * sizeof(std::uint32_t));
    std::vector<std::uint32_t> fresh(reloaded.pixels.size());
    std::memcpy(fresh.data(), child.output.data(), child.output.size());
    EXPECT_EQ(CountDifferences(reloaded.pixels, fresh), 0u);
    EXPECT_GT(CountColour(fresh, 9u), 0u);  // the child did draw the ball
}

}  // namespace
}  // namespace morvane::testing
