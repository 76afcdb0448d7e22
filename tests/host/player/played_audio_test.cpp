// The player's audio decoded as it plays: every sample where the song has
// it, after any seek, in the same small memory for an hour as for a minute.
#include "host/player/played_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace morvane::host {
namespace {

// Frame f of the song: left (f % 1000) / 1000, right its negative, so that
// every sample says where it lies. An hour by default, made as it is read.
float LeftAt(std::int64_t frame) {
    return static_cast<float>(frame % 1000) / 1000.0F;
}

class CountingDecoder final : public Decoder {
  public:
    CountingDecoder(std::int64_t frames, bool seeks) : frames_(frames), seeks_(seeks) {}

    int sampleRate() const override { return kAnalysisRate; }
    StatedLength stated() const override { return {frames_, true}; }
    std::size_t Read(float* stereo, std::size_t frames) override {
        const auto count = static_cast<std::size_t>(
            std::clamp<std::int64_t>(frames_ - next_, 0, std::int64_t{1} << 30));
        const std::size_t n = std::min(frames, count);
        for (std::size_t i = 0; i < n; ++i) {
            stereo[2 * i] = LeftAt(next_);
            stereo[2 * i + 1] = -LeftAt(next_);
            ++next_;
        }
        return n;
    }
    std::string failure() const override { return {}; }
    bool SeekTo(std::int64_t frame) override {
        if (!seeks_) {
            return false;
        }
        next_ = std::clamp<std::int64_t>(frame, 0, frames_);
        return true;
    }

  private:
    std::int64_t frames_;
    bool seeks_;
    std::int64_t next_ = 0;
};

constexpr std::int64_t kHour = std::int64_t{3600} * kAnalysisRate;

PlayedAudio Song(std::int64_t frames = kHour, bool seeks = true) {
    return PlayedAudio(AudioStream(std::make_unique<CountingDecoder>(frames, seeks)));
}

// The window at position holds frames position - 512 to position - 1.
void ExpectWindowAt(PlayedAudio& song, std::int64_t position) {
    AnalysisWindow window;
    song.Window(position, window);
    const auto size = static_cast<std::int64_t>(window.left.size());
    for (std::int64_t i = 0; i < size; ++i) {
        const std::int64_t frame = position - size + i;
        const float want = frame >= 0 ? LeftAt(frame) : 0.0F;
        ASSERT_EQ(window.left[static_cast<std::size_t>(i)], want) << position << " " << i;
        ASSERT_EQ(window.right[static_cast<std::size_t>(i)], -want) << position << " " << i;
    }
}

// Played as the player plays: the device a little ahead, the calls behind
// it; what is held stays within a second, however long the song.
TEST(PlayedAudio, PlayingHoldsWellUnderASecond) {
    PlayedAudio song = Song();
    std::vector<float> chunk(2 * 2048);
    std::int64_t device = 0;
    std::int64_t largest = 0;
    for (std::int64_t call = 0; call < 6000; ++call) {
        const std::int64_t position = call * 735;
        while (device < position + 8192) {
            ASSERT_EQ(song.Read(device, chunk), 2048u);
            ASSERT_EQ(chunk[0], LeftAt(device));
            device += 2048;
        }
        ExpectWindowAt(song, position);
        largest = std::max(largest, song.held());
    }
    EXPECT_LT(largest, kAnalysisRate);
}

// A seek anywhere, forwards and back, far and near: the samples there.
TEST(PlayedAudio, EveryPlaceReadsItsOwnSamplesAfterASeek) {
    PlayedAudio song = Song();
    std::vector<float> chunk(2 * 1024);
    for (const std::int64_t place :
         {kHour - 100000, std::int64_t{1000}, kHour / 2, kHour / 2 - 3 * kAnalysisRate,
          kHour / 2 + 1, std::int64_t{0}}) {
        ASSERT_EQ(song.Read(place, chunk), 1024u);
        for (std::size_t i = 0; i < 1024; ++i) {
            ASSERT_EQ(chunk[2 * i], LeftAt(place + static_cast<std::int64_t>(i))) << place;
        }
        ExpectWindowAt(song, place);
        EXPECT_LT(song.held(), kAnalysisRate) << place;
    }
}

TEST(PlayedAudio, TheEndIsKnownOnceReachedAndReadsShort) {
    PlayedAudio song = Song(10000);
    EXPECT_FALSE(song.length());
    std::vector<float> chunk(2 * 4096);
    EXPECT_EQ(song.Read(8000, chunk), 2000u);
    EXPECT_EQ(song.length(), 10000);
    EXPECT_EQ(song.Read(10000, chunk), 0u);
    EXPECT_TRUE(song.EndsBy(10000));
    EXPECT_FALSE(song.EndsBy(9999));
    // Past the end: nothing, and silence in the window.
    EXPECT_TRUE(song.EndsBy(50000));
    AnalysisWindow window;
    song.Window(60000, window);
    EXPECT_EQ(window.left[0], 0.0F);
}

// A stream that cannot seek decodes on to a place ahead; a place behind
// what it holds reads as silence.
TEST(PlayedAudio, AStreamThatCannotSeekDecodesOnForwards) {
    PlayedAudio song = Song(20 * kAnalysisRate, false);
    ExpectWindowAt(song, 12 * kAnalysisRate);
    AnalysisWindow window;
    song.Window(1000, window);
    EXPECT_EQ(window.left[100], 0.0F);
}

}  // namespace
}  // namespace morvane::host
