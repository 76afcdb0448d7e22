// Draws the module's worst-case frames beside an ordinary one, for
// docs/module.md ("Worst cases"): the last frame of the loud 16-frame run
// (bench/render_frames.h) drawn by the module's renderer as usual, with
// DrawRatio 4294967295, from the scene as loaded (before any OpenSettings)
// and with the ball turned by 10^12 degrees. Writes one binary PPM, the
// four panels in that order in a 2x2 grid with a grey line between them,
// and prints each panel's count of drawn pixels:
//
//     morvane_worst_frames OUT.ppm && ffmpeg -i OUT.ppm docs/images/worst-cases.png
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "bench/render_frames.h"
#include "render/frame_renderer.h"

namespace morvane::bench {
namespace {

constexpr std::int32_t kPanelWidth = 480;
constexpr std::int32_t kPanelHeight = 270;
constexpr std::uint8_t kSeparatorGrey = 96;
constexpr int kFramesPerRun = 16;
constexpr std::uint64_t kSeed = 0x4D6F7276616E65ull;

struct Panel {
    const char* name;
    Scene start;
    Settings settings;
};

// The run's last frame, alone in a cleared buffer.
FrameBufferStorage LastFrame(const Panel& panel, const std::vector<FrameData>& frames) {
    FrameBufferStorage buffer(kPanelWidth, kPanelHeight);
    Scene scene = panel.start;
    for (const FrameData& frame : frames) {
        buffer.Clear();
        RenderFrame(scene.ball, scene.camera, panel.settings, buffer.pixels(), buffer.width(),
                    buffer.height(), buffer.pitch(), frame);
    }
    return buffer;
}

int Main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvane_worst_frames OUT.ppm\n");
        return 2;
    }
    const std::vector<FrameData> frames = MusicFrames(
        Loudness::kLoud, kFramesPerRun, kSeed + static_cast<std::uint64_t>(Loudness::kLoud));
    const Panel panels[] = {
        {"loud frame", OpenedScene(), kDefaultSettings},
        {"DrawRatio 4294967295", OpenedScene(), kHugeScaleSettings},
        {"before OpenSettings", LoadedScene(), kDefaultSettings},
        {"ball turned by 10^12 degrees", HugelyTurnedScene(), kDefaultSettings}};
    constexpr std::int32_t kWidth = 2 * kPanelWidth;
    constexpr std::int32_t kHeight = 2 * kPanelHeight;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3, 0);
    for (int p = 0; p < 4; ++p) {
        const FrameBufferStorage buffer = LastFrame(panels[p], frames);
        const std::int32_t left = (p % 2) * kPanelWidth;
        const std::int32_t top = (p / 2) * kPanelHeight;
        std::size_t drawn = 0;
        for (std::int32_t y = 0; y < kPanelHeight; ++y) {
            for (std::int32_t x = 0; x < kPanelWidth; ++x) {
                const std::uint32_t pixel =
                    buffer.pixels()[static_cast<std::size_t>(y) * kPanelWidth +
                                    static_cast<std::size_t>(x)];
                drawn += pixel != 0 ? 1u : 0u;
                std::uint8_t* out = &rgb[3 * (static_cast<std::size_t>(top + y) * kWidth +
                                              static_cast<std::size_t>(left + x))];
                out[0] = static_cast<std::uint8_t>(pixel >> 16);
                out[1] = static_cast<std::uint8_t>(pixel >> 8);
                out[2] = static_cast<std::uint8_t>(pixel);
            }
        }
        std::printf("%-30s %zu pixels drawn\n", panels[p].name, drawn);
    }
    // A grey cross between the panels, so that an empty one shows as such.
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            if (x == kPanelWidth || y == kPanelHeight) {
                std::uint8_t* out =
                    &rgb[3 * (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x))];
                out[0] = out[1] = out[2] = kSeparatorGrey;
            }
        }
    }
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "morvane_worst_frames: %s: cannot open\n", argv[1]);
        return 5;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "morvane_worst_frames: %s: cannot write\n", argv[1]);
        std::remove(argv[1]);
        return 5;
    }
    return 0;
}

}  // namespace
}  // namespace morvane::bench

int main(int argc, char** argv) {
    return morvane::bench::Main(argc, argv);
}
