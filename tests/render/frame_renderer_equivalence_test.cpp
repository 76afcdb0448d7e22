// The module's frame renderer against the literal one
// (tests/support/reference_renderer.h): sequences of frames of random and
// music-like audio, in buffers of every shape, with ordinary and extreme
// settings, in the opened scene, in the scene as loaded (camera inside
// the ball) and with the ball turned by 10^12 degrees. After every frame both buffers must hold the
// same pixels and both balls the same angles and axes, bit for bit, and nothing outside either
// buffer may have been touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "abi/module_abi.h"
#include "geometry/camera.h"
#include "geometry/shape.h"
#include "render/frame_renderer.h"
#include "tests/support/reference_raster.h"
#include "tests/support/reference_renderer.h"
#include "tools/validator/fenced_buffer.h"

namespace morvane {
namespace {

using testing::FencedBuffer;
using testing::GuardedFrameData;

// What the frames' audio looks like.
enum class Audio {
    kRandom,      // every byte uniform, any time stamp
    kQuiet,       // soft music, two's-complement samples near 0 (and 255)
    kLoud,        // loud music, clipping, strong bands
    kOffsetLoud,  // loud music with offset-binary samples (silence = 128)
    kExtremes,    // all bytes 0, all 255, all 128, alternating 0 and 255
};

enum class Scene {
    kOpened,        // after OpenSettings: eye at (0, 130, 0), semi-axes 45, 22, 20
    kLoaded,        // as loaded: eye at (0, 1, 0), inside the ball of semi-axes 30
    kHugelyTurned,  // opened, the ball turned by 10^12 degrees about x and y
};

// One sequence to compare. The name is also hashed into the seeds of the colours and the audio, so
// renaming a case changes the data it runs on.
struct Case {
    std::string name;
    std::int32_t width;
    std::int32_t height;
    std::int32_t pitch;
    Audio audio;
    Scene scene;
    // Zero leaves the scale alone; any other value multiplies it by a logarithm of the band
    // energy.
    std::uint32_t strechBall;
    double drawScale;
    int frames;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

// DrawRatio * 0.00001, as the settings compute it.
constexpr double kDefaultScale = 450 * 0.00001;
// The same product for the largest 32-bit setting, 42949.67295. Being above 1.0, it also makes the
// test switch to the windowed line rule.
constexpr double kHugeScale = 4294967295.0 * 0.00001;

// Rounds to the nearest integer, holds it in the signed byte range and keeps the low eight bits:
// -3.4 becomes -3 and then 253, while 300 is clipped to 127.
std::uint8_t TwosComplement(double sample) {
    const double held = std::clamp(std::round(sample), -128.0, 127.0);
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(held) & 0xFF);
}

// Frames of one sequence; the music-like ones carry their phase on.
class FrameSource {
  public:
    // The draws made here come out of the same engine as the later audio, so adding, removing or
    // reordering one changes the frames that follow.
    FrameSource(Audio audio, std::uint64_t seed) : audio_(audio), engine_(seed) {
        for (double& f : frequency_) {
            // Radians per sample, from 0.01 up to just under 0.21.
            f = 0.01 + 0.2 * Unit();
        }
        timeStamp_ = static_cast<std::uint32_t>(engine_());
    }

    // The counter moves on after the frame is built, so the first frame is made with count 0.
    FrameData Next() {
        FrameData frame{};
        switch (audio_) {
            case Audio::kRandom:
                Random(frame);
                break;
            case Audio::kQuiet:
                // Music's sum stays within 1.2 times the amplitude (see there): 6 gives samples
                // from -7 to 7, whereas 150 can reach 180 and is clipped.
                Music(frame, 6.0, 25.0, false);
                break;
            case Audio::kLoud:
                Music(frame, 150.0, 240.0, false);
                break;
            case Audio::kOffsetLoud:
                Music(frame, 120.0, 200.0, true);
                break;
            case Audio::kExtremes:
                Extreme(frame);
                break;
        }
        ++count_;
        return frame;
    }

  private:
    // The top 53 bits times 2^-53 fill a double's mantissa exactly and give a value in [0, 1). The
    // standard fixes the output of mt19937_64 but not that of its distributions, so this yields
    // the same numbers with any library.
    double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(engine_() & 0xFF); }

    void Random(FrameData& frame) {
        frame.TimeStamp = static_cast<std::uint32_t>(engine_());
        for (auto& channel : frame.Waveform) {
            for (std::uint8_t& b : channel) {
                b = Byte();
            }
        }
        for (auto& channel : frame.Spectrum) {
            for (std::uint8_t& b : channel) {
                b = Byte();
            }
        }
    }

    // A few partials plus noise; the spectrum falls off with frequency.
    void Music(FrameData& frame, double amplitude, double bandLevel, bool offsetBinary) {
        timeStamp_ += 40;  // 25 frames a second, wrapping past 2^32 - 1
        frame.TimeStamp = timeStamp_;
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < MORVANE_WAVEFORM_SAMPLES; ++i) {
                // The index runs on over frames, so sample 0 of the third frame has n = 1024 and
                // the sines continue where the previous frame stopped. Working in double keeps the
                // product out of int arithmetic.
                const double n = count_ * 512.0 + i;
                double sample = 0.0;
                for (int p = 0; p < 3; ++p) {
                    // The partials weigh 1, 1/2 and 1/3, and the second channel runs at twice the
                    // frequencies of the first, so the two curves differ.
                    sample += std::sin(n * frequency_[p] * (c + 1)) / (p + 1);
                }
                // The partials add up to at most 11/6, so the bracket stays within 0.6 * 11/6 +
                // 0.2 * 0.5 = 1.2 in magnitude.
                sample = amplitude * (0.6 * sample + 0.2 * (Unit() - 0.5));
                const std::uint8_t b = TwosComplement(sample);
                // Flipping the top bit adds 128 modulo 256: silence goes from 0 to 128, -128
                // becomes 0 and 127 becomes 255.
                frame.Waveform[c][i] = offsetBinary ? static_cast<std::uint8_t>(b ^ 0x80) : b;
            }
            for (int k = 0; k < MORVANE_SPECTRUM_BINS; ++k) {
                // The last factor halves the level at bin 64 and quarters it at bin 192; the
                // random factor lies between 0.5 and 1.5.
                const double level = bandLevel * (0.5 + Unit()) * 64.0 / (64.0 + k);
                // The clamp has to precede the cast, because converting a double outside the byte
                // range is undefined. A level of 240 can reach 360 in bin 0.
                frame.Spectrum[c][k] = static_cast<std::uint8_t>(std::clamp(level, 0.0, 255.0));
            }
        }
    }

    void Extreme(FrameData& frame) {
        // The final 1 is a marker for the alternating pattern and is never written as a byte.
        static constexpr std::uint8_t kFills[] = {0, 255, 128, 1};
        // The pattern repeats after four frames, so a sequence of three frames ends before the
        // alternating one.
        const std::uint8_t fill = kFills[count_ % 4];
        // Counts 0, 1, 2, 3 give the stamps 0, 4294967294, 4294967293, 0, so time jumps between
        // both ends of its range.
        frame.TimeStamp = count_ % 3 == 0 ? 0u : 4294967295u - static_cast<std::uint32_t>(count_);
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < MORVANE_WAVEFORM_SAMPLES; ++i) {
                frame.Waveform[c][i] = fill == 1 ? static_cast<std::uint8_t>((i % 2) * 255) : fill;
            }
            for (std::uint8_t& b : frame.Spectrum[c]) {
                // Under the marker the waveform alternates while the spectrum stays full, which
                // combines the largest turn with the roughest curve.
                b = fill == 1 ? 255 : fill;
            }
        }
    }

    Audio audio_;
    std::mt19937_64 engine_;
    double frequency_[3] = {};
    std::uint32_t timeStamp_ = 0;
    // Index of the frame being built; it sets the phase in Music and the pattern in Extreme.
    int count_ = 0;
};

struct SceneObjects {
    Ellipsoid ball;
    // The eye of the scene as loaded; MakeScene moves it for the other two scenes.
    PerspectiveCamera camera{0.0, 1.0, 0.0};
};

// Deterministic, so two calls with the same scene give two separate but identical starting states,
// which the comparison relies on.
SceneObjects MakeScene(Scene scene) {
    SceneObjects objects;
    // The hugely turned scene passes through here as well and gets the opened camera and semi-axes
    // before its turn.
    if (scene != Scene::kLoaded) {
        objects.camera.LookAt(Vec3(0.0, 0.0, 0.0), Vec3(0.0, 130.0, 0.0));
        objects.ball.SetSemiAxes(45.0, 22.0, 20.0);
    }
    if (scene == Scene::kHugelyTurned) {
        // RenderFrame turns the ball further from here, so the whole sequence runs at angles of
        // this size.
        objects.ball.Rotate(0.0, 1e12, 1e12);
    }
    return objects;
}

// Comparing doubles with == would take 0.0 and -0.0 for equal and a NaN for different from itself;
// comparing the bits does neither.
std::uint64_t Bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

// Every field of the two balls, bit for bit (NaN included).
::testing::AssertionResult SameBall(const Ellipsoid& a, const Ellipsoid& b) {
    // Both lists must keep the same order, since a failure reports just the index: vector 0 is the
    // centre and 1 to 3 the axes; scalars 0 to 2 are the semi-axes and 3 to 5 the angles.
    const Vec3* vecA[] = {&a.centre, &a.axis1, &a.axis2, &a.axis3};
    const Vec3* vecB[] = {&b.centre, &b.axis1, &b.axis2, &b.axis3};
    const double scalarA[] = {a.semiAxis1, a.semiAxis2, a.semiAxis3, a.angle1, a.angle2, a.angle3};
    const double scalarB[] = {b.semiAxis1, b.semiAxis2, b.semiAxis3, b.angle1, b.angle2, b.angle3};
    for (int k = 0; k < 6; ++k) {
        if (Bits(scalarA[k]) != Bits(scalarB[k])) {
            return ::testing::AssertionFailure() << "scalar field " << k << " differs";
        }
    }
    for (int k = 0; k < 4; ++k) {
        if (Bits(vecA[k]->x) != Bits(vecB[k]->x) || Bits(vecA[k]->y) != Bits(vecB[k]->y) ||
            Bits(vecA[k]->z) != Bits(vecB[k]->z)) {
            return ::testing::AssertionFailure() << "vector field " << k << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SamePixels(const FencedBuffer& actual, const FencedBuffer& expected) {
    const std::vector<std::uint32_t> a = actual.Pixels();
    const std::vector<std::uint32_t> e = expected.Pixels();
    // The three-iterator form reads as many elements from the second range as the first one has,
    // so both buffers must have the same width and height.
    const auto mismatch = std::mismatch(a.begin(), a.end(), e.begin());
    // Empty images also return here, so the divisions by the width below are reached only when a
    // differing pixel exists.
    if (mismatch.first == a.end()) {
        return ::testing::AssertionSuccess();
    }
    // Pixels are numbered row by row: with width 97, index 200 is reported as (6, 2).
    const auto index = static_cast<std::int64_t>(mismatch.first - a.begin());
    // An inner product with "differs" in place of multiplication, which counts the unequal pairs.
    const auto count =
        std::inner_product(a.begin(), a.end(), e.begin(), std::size_t{0}, std::plus<>(),
                           [](std::uint32_t x, std::uint32_t y) { return x != y ? 1u : 0u; });
    return ::testing::AssertionFailure()
           << count << " pixels differ, first at (" << index % actual.width() << ", "
           << index / actual.width() << "): " << std::hex << *mismatch.first << " instead of "
           << *mismatch.second;
}

class FrameRendererEquivalence : public ::testing::TestWithParam<Case> {};

TEST_P(FrameRendererEquivalence, SamePixelsAndBallAfterEveryFrame) {
    const Case& c = GetParam();
    // Points billions of pixels away make the literal line rule take 2^32
    // steps; its long-axis window writes the same pixels in affordable time.
    const bool farPoints = c.scene == Scene::kLoaded || c.drawScale > 1.0;
    const DrawLineFunction oracleLine =
        farPoints ? reference::DrawLineLongAxisWindow : reference::DrawLine;

    // Each renderer turns the ball it is given, so each needs its own; sharing one would turn it
    // twice per frame.
    SceneObjects fast = MakeScene(c.scene);
    SceneObjects literal = MakeScene(c.scene);
    std::mt19937_64 colours(std::hash<std::string>{}(c.name));
    // Braced initialisers are evaluated left to right, so the three colours take the engine's
    // values in a fixed order.
    const Settings settings{static_cast<std::uint32_t>(colours()),
                            static_cast<std::uint32_t>(colours()),
                            static_cast<std::uint32_t>(colours()), c.strechBall, c.drawScale};
    const std::uint32_t background = 0x5A5A5A5Au;
    // Neither buffer is cleared between frames, so the pictures pile up and a comparison covers
    // the earlier frames too.
    const FencedBuffer fastBuffer(c.width, c.height, c.pitch, background);
    const FencedBuffer literalBuffer(c.width, c.height, c.pitch, background);
    // The added 1 keeps the audio from starting on the same random sequence as the colours.
    FrameSource source(c.audio, std::hash<std::string>{}(c.name) + 1);
    GuardedFrameData frameData(FrameData{});

    for (int f = 0; f < c.frames; ++f) {
        // Set once before both calls, so the two renderers read the same frame.
        frameData.Set(source.Next());
        RenderFrame(fast.ball, fast.camera, settings, fastBuffer.pixels(), c.width, c.height,
                    c.pitch, *frameData.get());
        reference::RenderFrame(literal.ball, literal.camera, settings, literalBuffer.pixels(),
                               c.width, c.height, c.pitch, *frameData.get(), oracleLine);
        // Stops at the first bad frame: pixels and angles carry over, so later frames would mostly
        // repeat the difference.
        ASSERT_TRUE(SamePixels(fastBuffer, literalBuffer)) << "frame " << f;
        ASSERT_TRUE(SameBall(fast.ball, literal.ball)) << "frame " << f;
    }
    // Reached only if all frames matched, since a failed ASSERT returns from the test.
    EXPECT_EQ(fastBuffer.CountFenceDamage(), 0u);
    EXPECT_EQ(literalBuffer.CountFenceDamage(), 0u);
}

// Builds 14 shapes times 5 kinds of audio times 6 variants, plus 13 large cases: 433 in all. Names
// must stay unique, as GoogleTest rejects duplicates.
std::vector<Case> Cases() {
    struct Shape {
        const char* name;
        // The pitch counts pixels: 200 for a width of 161 leaves 39 unused per row, and a negative
        // pitch stores the rows bottom-up.
        std::int32_t width, height, pitch;
    };
    // Small and odd, padded rows, bottom-up rows, single rows and columns,
    // empty and negative sizes, and the common sizes.
    const Shape kShapes[] = {
        {"97x61", 97, 61, 97},         {"160x120", 160, 120, 160},
        {"161x119pad", 161, 119, 200}, {"120x90up", 120, 90, -120},
        {"75x41padup", 75, 41, -90},   {"1x1", 1, 1, 1},
        {"1x200", 1, 200, 1},          {"200x1", 200, 1, 200},
        {"2x3up", 2, 3, -7},           {"0x0", 0, 0, 0},
        {"0x50", 0, 50, 16},           {"50x0", 50, 0, 50},
        {"neg", -40, 30, 40},          {"320x240", 320, 240, 320},
    };
    struct Audience {
        const char* name;
        Audio audio;
    };
    const Audience kAudio[] = {{"Random", Audio::kRandom},
                               {"Quiet", Audio::kQuiet},
                               {"Loud", Audio::kLoud},
                               {"OffsetLoud", Audio::kOffsetLoud},
                               {"Extremes", Audio::kExtremes}};
    std::vector<Case> cases;
    for (const Shape& s : kShapes) {
        for (const Audience& a : kAudio) {
            const std::string base = std::string(s.name) + "_" + a.name;
            // Forty frames take the extreme audio through its four patterns ten times and let the
            // ball's turns accumulate.
            cases.push_back(
                {base, s.width, s.height, s.pitch, a.audio, Scene::kOpened, 1, kDefaultScale, 40});
            cases.push_back({base + "_NoStrech", s.width, s.height, s.pitch, a.audio,
                             Scene::kOpened, 0, kDefaultScale, 8});
            // Scale 0 puts all points on the centre pixel, so the last line drawn decides its
            // colour.
            cases.push_back({base + "_ScaleZero", s.width, s.height, s.pitch, a.audio,
                             Scene::kOpened, 1, 0.0, 4});
            // With 61 rows the scale is 61 * 42949.67295, about 2.6 million before the swelling,
            // so a screen coordinate of 45 lands some 118 million pixels away.
            cases.push_back({base + "_HugeScale", s.width, s.height, s.pitch, a.audio,
                             Scene::kOpened, 1, kHugeScale, 3});
            cases.push_back({base + "_Loaded", s.width, s.height, s.pitch, a.audio, Scene::kLoaded,
                             1, kDefaultScale, 3});
            cases.push_back({base + "_HugeTurn", s.width, s.height, s.pitch, a.audio,
                             Scene::kHugelyTurned, 1, kDefaultScale, 3});
        }
    }
    // Full-size frames, fewer of them.
    for (const Audience& a : kAudio) {
        cases.push_back({std::string("640x480_") + a.name, 640, 480, 640, a.audio, Scene::kOpened,
                         1, kDefaultScale, 6});
        cases.push_back({std::string("1920x1080_") + a.name, 1920, 1080, 1920, a.audio,
                         Scene::kOpened, 1, kDefaultScale, 2});
    }
    cases.push_back(
        {"640x480_Loaded", 640, 480, 640, Audio::kLoud, Scene::kLoaded, 1, kDefaultScale, 2});
    cases.push_back(
        {"640x480_HugeScale", 640, 480, 640, Audio::kQuiet, Scene::kOpened, 1, kHugeScale, 2});
    cases.push_back({"640x480_HugeTurn", 640, 480, 640, Audio::kLoud, Scene::kHugelyTurned, 1,
                     kDefaultScale, 4});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameRendererEquivalence, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             // GoogleTest accepts letters, digits and underscores here, which is
                             // why the shapes are called "up" and "neg" instead of carrying a
                             // minus sign.
                             return param.param.name;
                         });

}  // namespace
}  // namespace morvane
