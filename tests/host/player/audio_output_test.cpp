// The audio output against SDL's dummy driver, while paused: the dummy
// device then takes no samples, so every count is exact and no verdict
// depends on how fast the machine is.
#include "host/player/audio_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <SDL.h>

#include <memory>

#include "host/player/sdl_session.h"

namespace morvane::host {
namespace {

AudioClip Clip(std::int64_t frames) {
    AudioClip clip;
    clip.left.assign(static_cast<std::size_t>(frames), 0.25F);
    clip.right.assign(static_cast<std::size_t>(frames), -0.25F);
    return clip;
}

class AudioOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        audio_ = std::make_unique<SdlSubsystem>(SDL_INIT_AUDIO);
        ASSERT_TRUE(audio_->ok()) << audio_->error();
    }
    void TearDown() override { audio_.reset(); }
    std::unique_ptr<SdlSubsystem> audio_;
};

TEST_F(AudioOutputTest, NothingHeardBeforeTheDeviceTakesAnything) {
    const AudioClip clip = Clip(10 * 44100);
    AudioOutput output(clip, 0);
    output.SetPaused(true);
    output.Update();
    // Everything handed over is still queued: the listener hears sample 0.
    EXPECT_EQ(output.Position(), 0);
    output.Update();
    EXPECT_EQ(output.Position(), 0);
    EXPECT_FALSE(output.Drained());
}

TEST_F(AudioOutputTest, ASeekShowsItsTargetAtOnceAndHoldsItWhilePaused) {
    const AudioClip clip = Clip(10 * 44100);
    AudioOutput output(clip, 100);
    output.SetPaused(true);
    output.Update();
    output.SeekTo(5 * 44100);
    // The queue holds only samples from the target on; the position never
    // shows audio from before it.
    EXPECT_EQ(output.Position(), 5 * 44100);
    output.Update();
    EXPECT_EQ(output.Position(), 5 * 44100);
}

TEST_F(AudioOutputTest, SeekPastTheEndLeavesNothingToPlay) {
    const AudioClip clip = Clip(3000);
    AudioOutput output(clip, 0);
    output.SetPaused(true);
    output.Update();
    EXPECT_FALSE(output.Drained());
    output.SeekTo(1000000);
    EXPECT_EQ(output.Position(), 3000);
    EXPECT_TRUE(output.Drained());
}

}  // namespace
}  // namespace morvane::host
