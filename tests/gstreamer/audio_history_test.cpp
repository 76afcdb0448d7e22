// The recent samples an element keeps for its analysis windows.
#include "gstreamer/audio_history.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace morvane::gstreamer {
namespace {

constexpr std::int64_t kWindow = MORVANE_WAVEFORM_SAMPLES;

// Interleaved samples whose left value is the position and right its
// negative, from `from` on.
std::vector<float> Ramp(std::int64_t from, std::int64_t count) {
    std::vector<float> stereo;
    for (std::int64_t i = 0; i < count; ++i) {
        stereo.push_back(static_cast<float>(from + i));
        stereo.push_back(-static_cast<float>(from + i));
    }
    return stereo;
}

TEST(AudioHistory, WindowIsTheSamplesEndingAtItsPosition) {
    AudioHistory history;
    history.Append(Ramp(0, 300));
    history.Append(Ramp(300, 700));
    AnalysisWindow window;
    history.Window(1000, window);
    EXPECT_EQ(window.position, 1000);
    for (std::int64_t i = 0; i < kWindow; ++i) {
        EXPECT_EQ(window.left[static_cast<std::size_t>(i)], static_cast<float>(1000 - kWindow + i));
        EXPECT_EQ(window.right[static_cast<std::size_t>(i)],
                  -static_cast<float>(1000 - kWindow + i));
    }
}

// Before the stream's start and before a restart the audio is silence, as
// before the start of a file; the restart's samples stand at its position.
TEST(AudioHistory, BeforeTheStartIsSilence) {
    for (const std::int64_t start : {std::int64_t{0}, std::int64_t{44100}}) {
        AudioHistory history;
        history.Restart(start);
        history.Append(Ramp(start, 100));
        EXPECT_EQ(history.start(), start);
        EXPECT_EQ(history.end(), start + 100);
        AnalysisWindow window;
        history.Window(start + 100, window);
        for (std::int64_t i = 0; i < kWindow; ++i) {
            const std::int64_t at = start + 100 - kWindow + i;
            EXPECT_EQ(window.left[static_cast<std::size_t>(i)],
                      at < start ? 0.0F : static_cast<float>(at))
                << "start " << start << " sample " << at;
        }
    }
}

TEST(AudioHistory, RestartForgetsTheSamplesBefore) {
    AudioHistory history;
    history.Append(Ramp(0, 2000));
    history.Restart(500);
    history.Append(Ramp(9000, 600));  // other audio now stands at 500
    AnalysisWindow window;
    history.Window(1100, window);
    EXPECT_EQ(window.left[0], 9000.0F + (1100 - kWindow - 500));
    history.Window(600, window);
    EXPECT_EQ(window.left[0], 0.0F);  // before the restart: silence, not the old audio
    EXPECT_EQ(window.left[kWindow - 1], 9099.0F);
}

TEST(AudioHistory, DroppedSamplesCannotBeReadAndFreeTheirMemory) {
    AudioHistory history;
    for (std::int64_t block = 0; block < 200; ++block) {
        history.Append(Ramp(block * 1000, 1000));
        history.DropBefore(history.end() - kWindow);
        EXPECT_LE(history.held(), 1000 + kWindow);
    }
    AnalysisWindow window;
    history.Window(history.end(), window);
    EXPECT_EQ(window.left[0], static_cast<float>(history.end() - kWindow));
    EXPECT_THROW(history.Window(history.end() - 1, window), std::logic_error);
    EXPECT_THROW(history.Window(history.end() + 1, window), std::logic_error);
}

TEST(AudioHistory, NoPositionBeforeTheStreamsStart) {
    AudioHistory history;
    EXPECT_THROW(history.Restart(-1), std::invalid_argument);
}

}  // namespace
}  // namespace morvane::gstreamer
