// Render on music-like frame sequences, against two literal renderers and
// the floor.
//
// Render/<size>/<audio>/<variant> draws a run of 16 consecutive frames
// (the ball turning from frame to frame) into one buffer; the time per
// frame is the counter "per_frame". Variants:
//   Module            the module's renderer (render/frame_renderer.h);
//   ModuleViaDrawLine the same with every line drawn by DrawLine (no
//                     shortcut for lines inside the buffer);
//   LiteralCLibrary   the literal renderer (tests/support/reference_renderer.h)
//                     with the C library's sin, cos and log: every point's
//                     trigonometry afresh, two divisions per line step; what
//                     a first implementation would be, and the baseline;
//   LiteralPortable   the same with the module's portable sine, cosine and
//                     logarithm;
//   Floor             what no renderer of these frames can avoid: storing
//                     the frame's pixels at their addresses (recorded
//                     beforehand, in the same order), projecting its 1134
//                     points, and the trigonometry the frame needs (the
//                     ball's turn, the swelling's logarithm, the sine and
//                     cosine of each distinct latitude of each curve) at the
//                     C library's speed.
// Sizes: 640x480, 1920x1080 and 3840x2160 with every variant, and a sweep
// from 1x1 to 3840x2160 for Module, LiteralCLibrary and Floor
// (RenderSweep/...). The worst cases (module only): the loud run with
// DrawRatio 4294967295, the run of the scene as loaded (before any
// OpenSettings, the eye inside the ball) and the run of a ball turned by
// 10^12 degrees about two axes.
//
// A run writes the same pixels in the same order every time it starts from
// the same ball, so after any number of iterations the buffer holds what one
// run of the literal renderer leaves; every benchmark compares its digest
// with that of the literal renderer with the same trigonometry (the portable
// one, except for LiteralCLibrary, which is compared with one run of itself
// and reports how many pixels it draws differently as "differing").
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_support.h"
#include "bench/render_frames.h"
#include "geometry/camera.h"
#include "render/frame_points.h"
#include "render/frame_renderer.h"
#include "render/frame_tables.h"
#include "render/raster.h"
#include "tests/support/reference_raster.h"
#include "tests/support/reference_renderer.h"

namespace morvane::bench {
namespace {

constexpr int kFramesPerRun = 16;
constexpr std::uint64_t kSeed = 0x4D6F7276616E65ull;

enum class Worst { kNone, kDrawRatioMax, kBeforeOpenSettings, kHugeTurn };

// One line of a frame, as the renderer asked for it.
struct LineCall {
    std::int32_t x0, y0, x1, y1;
    std::uint32_t colour;
};

std::vector<LineCall>* recordedLines = nullptr;

void RecordLine(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitch,
                std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                std::uint32_t colour) {
    recordedLines->push_back({x0, y0, x1, y1, colour});
    reference::DrawLineLongAxisWindow(pixels, width, height, pitch, x0, y0, x1, y1, colour);
}

struct Segment {
    std::uint32_t colour;
    std::size_t count;  // consecutive offsets written in this colour
};

// What the floor does for one frame besides storing pixels.
struct FloorFrame {
    double dL;
    double dR;
    std::size_t firstLatitude;  // into Run::latitudes
    std::size_t latitudeCount;
    std::size_t firstSegment;  // into Run::segments
    std::size_t segmentCount;
    // The slot in this frame's latitudes of each curve sample.
    std::uint16_t leftSlot[kCurveSamples];
    std::uint16_t rightSlot[kCurveSamples];
};

struct Run {
    std::int32_t width;
    std::int32_t height;
    Settings settings;
    Scene start;
    std::vector<FrameData> frames;
    std::uint64_t oracleDigest = 0;
    std::uint64_t libraryDigest = 0;  // of the C-library literal's run
    std::size_t libraryDiffering = 0;
    // The floor's input.
    std::vector<std::uint32_t> offsets;
    std::vector<Segment> segments;
    std::vector<double> latitudes;
    std::vector<FloorFrame> floorFrames;
};

// The band sum of one spectrum channel times 0.01, as the frame turns the
// ball by it.
double BandTurn(const std::uint8_t* spectrum) {
    std::int32_t sum = 0;
    for (const int start : {32, 64, 128}) {
        for (int k = start; k < start + start / 2; ++k) {
            sum += spectrum[k];
        }
    }
    return static_cast<double>(sum) * 0.01;
}

// The distinct latitudes of one curve in one frame, and each sample's slot
// among the frame's latitudes.
void AppendLatitudes(const std::uint8_t* waveform, double t, bool left, std::size_t first,
                     std::vector<double>& latitudes, std::uint16_t* slots) {
    int slotOf[kByteValues];
    for (int& slot : slotOf) {
        slot = -1;
    }
    for (int i = 0; i < kCurveSamples; ++i) {
        const std::uint8_t b = waveform[i];
        if (slotOf[b] < 0) {
            slotOf[b] = static_cast<int>(latitudes.size() - first);
            const double displacement = TheFrameTables().displacement[b];
            const double v = left ? t + displacement : displacement - t;
            latitudes.push_back(Ellipsoid::Latitude(v));
        }
        slots[i] = static_cast<std::uint16_t>(slotOf[b]);
    }
}

Scene StartScene(Worst worst) {
    switch (worst) {
        case Worst::kBeforeOpenSettings:
            return LoadedScene();
        case Worst::kHugeTurn:
            return HugelyTurnedScene();
        case Worst::kNone:
        case Worst::kDrawRatioMax:
            break;
    }
    return OpenedScene();
}

std::size_t DifferingPixels(const FrameBufferStorage& a, const FrameBufferStorage& b) {
    std::size_t count = 0;
    const std::size_t words =
        static_cast<std::size_t>(a.width()) * static_cast<std::size_t>(a.height());
    for (std::size_t k = 0; k < words; ++k) {
        count += a.pixels()[k] != b.pixels()[k] ? 1u : 0u;
    }
    return count;
}

std::unique_ptr<Run> BuildRun(std::int32_t width, std::int32_t height, Loudness loudness,
                              Worst worst) {
    auto run = std::make_unique<Run>();
    run->width = width;
    run->height = height;
    run->settings = worst == Worst::kDrawRatioMax ? kHugeScaleSettings : kDefaultSettings;
    run->start = StartScene(worst);
    run->frames =
        MusicFrames(loudness, kFramesPerRun, kSeed + static_cast<std::uint64_t>(loudness));

    // The oracles: the literal renderers, lines drawn literally where that
    // is affordable (points billions of pixels away make 2^32-step lines;
    // the long-axis window writes the same pixels).
    const DrawLineFunction literalLine =
        worst == Worst::kNone ? reference::DrawLine : reference::DrawLineLongAxisWindow;
    FrameBufferStorage oracle(width, height);
    FrameBufferStorage library(width, height);
    Scene scene = run->start;
    Scene libraryScene = run->start;
    for (const FrameData& frame : run->frames) {
        reference::RenderFrame(scene.ball, scene.camera, run->settings, oracle.pixels(), width,
                               height, width, frame, literalLine);
        reference::RenderFrameCLibraryMath(libraryScene.ball, libraryScene.camera, run->settings,
                                           library.pixels(), width, height, width, frame,
                                           literalLine);
    }
    run->oracleDigest = Digest(oracle);
    run->libraryDigest = Digest(library);
    run->libraryDiffering = DifferingPixels(oracle, library);

    // The floor's stores and trigonometry, frame by frame.
    scene = run->start;
    FrameBufferStorage scratch(width, height);
    for (const FrameData& frame : run->frames) {
        std::vector<LineCall> lines;
        recordedLines = &lines;
        reference::RenderFrame(scene.ball, scene.camera, run->settings, scratch.pixels(), width,
                               height, width, frame, RecordLine);
        recordedLines = nullptr;
        FloorFrame floor{};
        floor.dL = BandTurn(frame.Spectrum[0]) - 2.0;
        floor.dR = BandTurn(frame.Spectrum[1]) - 1.2;
        floor.firstLatitude = run->latitudes.size();
        const double t = TimePhase(frame);
        AppendLatitudes(frame.Waveform[0], t, true, floor.firstLatitude, run->latitudes,
                        floor.leftSlot);
        AppendLatitudes(frame.Waveform[1], t, false, floor.firstLatitude, run->latitudes,
                        floor.rightSlot);
        floor.latitudeCount = run->latitudes.size() - floor.firstLatitude;
        floor.firstSegment = run->segments.size();
        for (const LineCall& l : lines) {
            const std::size_t written = run->offsets.size();
            AppendLiteralLineOffsets(l.x0, l.y0, l.x1, l.y1, width, height, run->offsets);
            const std::size_t added = run->offsets.size() - written;
            if (added == 0) {
                continue;
            }
            if (run->segments.size() > floor.firstSegment &&
                run->segments.back().colour == l.colour) {
                run->segments.back().count += added;
            } else {
                run->segments.push_back({l.colour, added});
            }
        }
        floor.segmentCount = run->segments.size() - floor.firstSegment;
        run->floorFrames.push_back(floor);
    }
    return run;
}

const Run& GetRun(std::int32_t width, std::int32_t height, Loudness loudness, Worst worst) {
    static std::map<std::tuple<std::int32_t, std::int32_t, Loudness, Worst>, std::unique_ptr<Run>>
        runs;
    auto& slot = runs[{width, height, loudness, worst}];
    if (!slot) {
        slot = BuildRun(width, height, loudness, worst);
    }
    return *slot;
}

enum class Variant { kModule, kModuleViaDrawLine, kLiteralCLibrary, kLiteralPortable, kFloor };

const char* Name(Variant variant) {
    switch (variant) {
        case Variant::kModule:
            return "Module";
        case Variant::kModuleViaDrawLine:
            return "ModuleViaDrawLine";
        case Variant::kLiteralCLibrary:
            return "LiteralCLibrary";
        case Variant::kLiteralPortable:
            return "LiteralPortable";
        case Variant::kFloor:
            break;
    }
    return "Floor";
}

// The frame's unavoidable computation: the ball's turn, the logarithm and
// the latitudes' sines and cosines with the C library's functions, and the
// projection of the 1134 points, with the lattice's and the curves'
// longitudes looked up as any renderer may.
void FloorComputation(Ellipsoid& ball, const PerspectiveCamera& camera, const Run& run,
                      const FloorFrame& f, FramePoints& points) {
    ball.TurnAngles(0.0, f.dL, f.dR);
    const double t1 = ball.Radians1();
    const double t2 = ball.Radians2();
    const double t3 = ball.Radians3();
    ball.SetAxes(std::sin(t1), std::cos(t1), std::sin(t2), std::cos(t2), std::sin(t3),
                 std::cos(t3));
    double swell = 1.0;
    if (run.settings.StrechBall != 0) {
        swell = std::log((f.dL + f.dR) + 6.2);
    }
    benchmark::DoNotOptimize(swell);
    double sinLatitude[2 * kByteValues];
    double cosLatitude[2 * kByteValues];
    for (std::size_t k = 0; k < f.latitudeCount; ++k) {
        const double latitude = run.latitudes[f.firstLatitude + k];
        sinLatitude[k] = std::sin(latitude);
        cosLatitude[k] = std::cos(latitude);
    }
    const FrameTables& tables = TheFrameTables();
    const PerspectiveProjection projection(camera);
    const auto project = [&](double cosL, double sinL, double cosB, double sinB) {
        const Vec2 p = projection.Project(ball.PointAtAngles(cosL, sinL, cosB, sinB));
        return ScreenPoint{p.x, p.y};
    };
    for (int m = 0; m < kMeridians; ++m) {
        for (int j = 0; j < kRowsPerMeridian; ++j) {
            points.lattice[kRowsPerMeridian * m + j] =
                project(tables.latticeCosLongitude[m], tables.latticeSinLongitude[m],
                        tables.latticeCosLatitude[j], tables.latticeSinLatitude[j]);
        }
    }
    for (int i = 0; i < kCurveSamples; ++i) {
        points.left[i] = project(tables.curveCosLongitude[i], tables.curveSinLongitude[i],
                                 cosLatitude[f.leftSlot[i]], sinLatitude[f.leftSlot[i]]);
        points.right[i] = project(tables.curveCosLongitude[i], tables.curveSinLongitude[i],
                                  cosLatitude[f.rightSlot[i]], sinLatitude[f.rightSlot[i]]);
    }
    benchmark::DoNotOptimize(points);
}

void BM_Render(benchmark::State& state, std::int32_t width, std::int32_t height, Loudness loudness,
               Worst worst, Variant variant) {
    const Run& run = GetRun(width, height, loudness, worst);
    FrameBufferStorage buffer(width, height);
    std::uint32_t* pixels = buffer.pixels();
    FramePoints points;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    for (auto _ : state) {
        Scene scene = run.start;
        switch (variant) {
            case Variant::kModule:
                for (const FrameData& frame : run.frames) {
                    RenderFrame(scene.ball, scene.camera, run.settings, pixels, width, height,
                                width, frame);
                }
                break;
            case Variant::kModuleViaDrawLine:
                for (const FrameData& frame : run.frames) {
                    RenderFrame(scene.ball, scene.camera, run.settings, pixels, width, height,
                                width, frame, DrawLine);
                }
                break;
            case Variant::kLiteralCLibrary:
                for (const FrameData& frame : run.frames) {
                    reference::RenderFrameCLibraryMath(scene.ball, scene.camera, run.settings,
                                                       pixels, width, height, width, frame);
                }
                break;
            case Variant::kLiteralPortable:
                for (const FrameData& frame : run.frames) {
                    reference::RenderFrame(scene.ball, scene.camera, run.settings, pixels, width,
                                           height, width, frame);
                }
                break;
            case Variant::kFloor: {
                const std::uint32_t* offset = run.offsets.data();
                for (const FloorFrame& f : run.floorFrames) {
                    FloorComputation(scene.ball, scene.camera, run, f, points);
                    for (std::size_t s = 0; s < f.segmentCount; ++s) {
                        const Segment& segment = run.segments[f.firstSegment + s];
                        for (std::size_t k = 0; k < segment.count; ++k) {
                            pixels[*offset++] = segment.colour;
                        }
                    }
                }
                break;
            }
        }
        benchmark::ClobberMemory();
    }
    const std::uint64_t expected =
        variant == Variant::kLiteralCLibrary ? run.libraryDigest : run.oracleDigest;
    if (Digest(buffer) != expected) {
        state.SkipWithError("output differs from the literal renderer's");
    }
    state.counters["per_frame"] = benchmark::Counter(
        kFramesPerRun, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["pixels"] =
        static_cast<double>(run.offsets.size()) / static_cast<double>(kFramesPerRun);
    if (variant == Variant::kLiteralCLibrary) {
        state.counters["differing"] = static_cast<double>(run.libraryDiffering);
    }
}

struct Size {
    std::int32_t width;
    std::int32_t height;
};

constexpr Size kTableSizes[] = {{640, 480}, {1920, 1080}, {3840, 2160}};
constexpr Size kSweepSizes[] = {{1, 1},      {8, 8},       {64, 64},    {320, 240},
                                {1280, 720}, {2560, 1440}, {3840, 2160}};

std::string SizeName(Size s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height);
}

void Register(const std::string& name, Size size, Loudness loudness, Worst worst, Variant variant) {
    benchmark::RegisterBenchmark(name.c_str(), BM_Render, size.width, size.height, loudness, worst,
                                 variant);
}

bool RegisterAll() {
    for (const Size size : kTableSizes) {
        for (const Loudness loudness : kAllLoudness) {
            for (const Variant variant :
                 {Variant::kLiteralCLibrary, Variant::kLiteralPortable, Variant::kModuleViaDrawLine,
                  Variant::kModule, Variant::kFloor}) {
                Register("Render/" + SizeName(size) + "/" + Name(loudness) + "/" + Name(variant),
                         size, loudness, Worst::kNone, variant);
            }
        }
    }
    for (const Size size : kTableSizes) {
        const std::string prefix = "Render/" + SizeName(size) + "/loud_";
        Register(prefix + "DrawRatioMax/Module", size, Loudness::kLoud, Worst::kDrawRatioMax,
                 Variant::kModule);
        Register(prefix + "BeforeOpenSettings/Module", size, Loudness::kLoud,
                 Worst::kBeforeOpenSettings, Variant::kModule);
        Register(prefix + "HugeTurn/Module", size, Loudness::kLoud, Worst::kHugeTurn,
                 Variant::kModule);
    }
    for (const Size size : kSweepSizes) {
        for (const Loudness loudness : kAllLoudness) {
            for (const Variant variant :
                 {Variant::kLiteralCLibrary, Variant::kModule, Variant::kFloor}) {
                Register(
                    "RenderSweep/" + SizeName(size) + "/" + Name(loudness) + "/" + Name(variant),
                    size, loudness, Worst::kNone, variant);
            }
        }
    }
    return true;
}

const bool kRegistered = RegisterAll();

}  // namespace
}  // namespace morvane::bench
