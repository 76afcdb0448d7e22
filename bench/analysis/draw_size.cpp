// How much of the frame height the module's drawing takes on real music,
// for several "DrawRatio" values (docs/module.md, "DrawRatio").
//
//     morvane_draw_size MODULE AUDIO...
//
// Every frame of each file is drawn as `morvane render` draws it by default
// (1280x720, 60 fps, the default analysis; a fresh module per file and
// setting, so the ball turns as in a render of that file) into a buffer
// cleared to 0, and the drawing's share of the frame is the height of the
// rows holding any drawn pixel over the frame height, at most 1. Prints,
// for each ratio with "StrechBall" on (the default) and off, the median and
// 95th percentile of that share over all frames of all files, and how many
// frames reach the top or bottom row (the drawing is cut there).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "abi/module_abi.h"
#include "analysis/frame_analysis.h"
#include "analysis/frame_timing.h"
#include "host/audio/decode.h"
#include "host/frame/frame_sequence.h"
#include "host/loader/module_loader.h"

namespace {

constexpr std::int32_t kWidth = 1280;
constexpr std::int32_t kHeight = 720;
constexpr int kFramesPerSecond = 60;
constexpr unsigned kRatios[] = {150, 225, 300, 450, 600, 900};

struct Shares {
    std::vector<double> share;  // per frame
    std::size_t cut = 0;        // frames reaching the top or bottom row
};

bool RowDrawn(const std::vector<std::uint32_t>& pixels, std::int32_t row) {
    const auto begin = pixels.begin() + static_cast<std::ptrdiff_t>(row) * kWidth;
    return std::any_of(begin, begin + kWidth, [](std::uint32_t p) { return p != 0; });
}

void Measure(const std::filesystem::path& module, const std::filesystem::path& settings,
             const std::vector<FrameData>& frames, Shares& shares) {
    morvane::host::LoadedModule loaded(module, settings);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
    const FrameBuffer target{pixels.data(), kWidth, kHeight, kWidth};
    for (const FrameData& data : frames) {
        std::fill(pixels.begin(), pixels.end(), 0u);
        loaded.Render(target, data);
        std::int32_t top = 0;
        while (top < kHeight && !RowDrawn(pixels, top)) {
            ++top;
        }
        std::int32_t bottom = kHeight - 1;
        while (bottom > top && !RowDrawn(pixels, bottom)) {
            --bottom;
        }
        shares.share.push_back(top == kHeight ? 0.0
                                              : static_cast<double>(bottom - top + 1) / kHeight);
        shares.cut += top == 0 || bottom == kHeight - 1 ? 1u : 0u;
    }
}

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: morvane_draw_size MODULE AUDIO...\n");
        return 2;
    }
    try {
        const std::filesystem::path module = argv[1];
        const std::filesystem::path settings =
            std::filesystem::temp_directory_path() / "morvane_draw_size.ini";
        std::vector<std::vector<FrameData>> songs;
        double seconds = 0;
        for (int i = 2; i < argc; ++i) {
            const morvane::AudioClip clip = morvane::host::DecodeAudioFile(argv[i]);
            seconds += clip.seconds();
            morvane::FrameAnalyser analyser;
            const morvane::FrameTiming timing =
                morvane::FrameTiming::Make(kFramesPerSecond, kFramesPerSecond, clip.sampleRate)
                    .value();
            std::vector<FrameData>& frames =
                songs.emplace_back(static_cast<std::size_t>(timing.FrameCount(clip.frames())));
            for (std::size_t n = 0; n < frames.size(); ++n) {
                analyser.Analyse(clip,
                                 morvane::FramePosition(static_cast<std::int64_t>(n),
                                                        kFramesPerSecond, clip.sampleRate),
                                 frames[n]);
            }
        }
        std::printf("%d files, %.1f minutes, %dx%d at %d fps\n", argc - 2, seconds / 60, kWidth,
                    kHeight, kFramesPerSecond);
        std::printf("| DrawRatio | StrechBall | median | 95th percentile | frames cut |\n");
        std::printf("|---|---|---|---|---|\n");
        for (const int stretch : {1, 0}) {
            for (const unsigned ratio : kRatios) {
                std::ofstream(settings)
                    << "[Morvane]\nDrawRatio=" << ratio << "\nStrechBall=" << stretch << "\n";
                Shares shares;
                for (const std::vector<FrameData>& frames : songs) {
                    Measure(module, settings, frames, shares);
                }
                std::printf("| %u | %d | %.0f %% | %.0f %% | %.1f %% |\n", ratio, stretch,
                            100 * Percentile(shares.share, 0.5),
                            100 * Percentile(shares.share, 0.95),
                            100.0 * static_cast<double>(shares.cut) /
                                static_cast<double>(shares.share.size()));
            }
        }
        std::filesystem::remove(settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "morvane_draw_size: %s\n", error.what());
        return 1;
    }
    return 0;
}
