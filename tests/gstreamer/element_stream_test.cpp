// The element as a GStreamer developer expects a visualiser to behave:
// state changes that start and stop the module cleanly, seeking (the
// frames after a flush stand on the frame grid of the new position, and
// the calls go on from there as the host's do after a seek), caps it
// cannot meet refused, and frames of any size.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/gstreamer/pipeline_run.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/test_tone.h"
#include "tests/host/support/video_module.h"

namespace morvane::testing {
namespace {

// The calls the recording module logged: one line each.
std::vector<std::string> CallLog(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The time stamps of the logged Render calls, in order.
std::vector<unsigned> RenderTimes(const std::vector<std::string>& log) {
    std::vector<unsigned> times;
    for (const std::string& line : log) {
        const std::size_t at = line.find(" time ");
        if (line.rfind("Render ", 0) == 0 && at != std::string::npos) {
            times.push_back(static_cast<unsigned>(std::stoul(line.substr(at + 6))));
        }
    }
    return times;
}

// The recording module logs into the file MORVANE_TEST_CALL_LOG names; its
// process inherits this one's environment.
class CallLogged : public ::testing::Test {
  protected:
    void SetUp() override { setenv("MORVANE_TEST_CALL_LOG", log_.c_str(), 1); }
    void TearDown() override { unsetenv("MORVANE_TEST_CALL_LOG"); }
    std::vector<std::string> Log() const { return CallLog(log_); }

    ScratchFolder scratch_;
    std::filesystem::path log_ = scratch_.path() / "calls.log";
};

class ElementStates : public CallLogged {};

// Started and stopped again and again, with and without a stream: each
// start loads the module and sets it up, each stop saves and unloads it,
// and no process of it is left.
TEST_F(ElementStates, EachStopUnloadsTheModuleAndLeavesNoProcess) {
    Pipeline pipeline("audiotestsrc num-buffers=8 ! audioconvert ! morvane module=" +
                      LaunchQuoted(RecordingModule()) + " ! fakesink");
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(pipeline.SetState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
        EXPECT_TRUE(ChildrenOf(getpid()).empty());
        ASSERT_NE(pipeline.SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
        ASSERT_EQ(pipeline.AwaitState(), GST_STATE_CHANGE_SUCCESS);
        EXPECT_EQ(ChildrenOf(getpid()).size(), 1u);  // the module's process
        if (round == 1) {
            ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
            ASSERT_TRUE(pipeline.AwaitEnd());
        }
        ASSERT_EQ(pipeline.SetState(GST_STATE_READY), GST_STATE_CHANGE_SUCCESS);
        EXPECT_TRUE(ChildrenOf(getpid()).empty());
    }
    ASSERT_EQ(pipeline.Stop(), GST_STATE_CHANGE_SUCCESS);
    std::vector<std::string> setUps;
    for (const std::string& line : Log()) {
        if (line.rfind("Render", 0) != 0) {
            setUps.push_back(line);
        }
    }
    const std::vector<std::string> round{"QueryModule", "Initialize", "OpenSettings []",
                                         "SaveSettings"};
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        expected.insert(expected.end(), round.begin(), round.end());
    }
    EXPECT_EQ(setUps, expected);
    EXPECT_TRUE(pipeline.errors().empty());
}

// A live source stopped in the middle of its stream.
TEST_F(ElementStates, ALiveStreamStopsInTheMiddle) {
    Pipeline pipeline("audiotestsrc is-live=true ! audioconvert ! morvane module=" +
                      LaunchQuoted(RecordingModule()) +
                      " ! video/x-raw,width=16,height=16,framerate=60/1 ! appsink name=frames");
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(pipeline.AwaitFrames(3));
    EXPECT_EQ(pipeline.Stop(), GST_STATE_CHANGE_SUCCESS);
    EXPECT_TRUE(ChildrenOf(getpid()).empty());
    EXPECT_TRUE(pipeline.errors().empty());
}

struct SeekCase {
    std::string name;
    bool playFirst;  // to the end before the seek; else from the preroll
    double seekTo;   // seconds
};

void PrintTo(const SeekCase& c, std::ostream* out) {
    *out << c.name;
}

class ElementSeeking : public CallLogged, public ::testing::WithParamInterface<SeekCase> {};

// After a flushing seek the frames stand on the frame grid from the new
// position to the end, and the calls go on from the call of that position
// with the module as it was: none for the audio skipped, none made again.
TEST_P(ElementSeeking, FramesAndCallsGoOnFromTheNewPosition) {
    const SeekCase& c = GetParam();
    constexpr int kFps = 30;
    constexpr int kCallsPerSecond = 60;
    const std::filesystem::path song = scratch_.path() / "tone.wav";
    WriteTone(song, 2.0);
    Pipeline pipeline("filesrc location=" + LaunchQuoted(song.string()) +
                      " ! decodebin ! audioconvert ! audioresample ! morvane module=" +
                      LaunchQuoted(RecordingModule()) +
                      " ! video/x-raw,width=16,height=16,framerate=30/1 ! appsink name=frames");
    ASSERT_NE(pipeline.SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    ASSERT_EQ(pipeline.AwaitState(), GST_STATE_CHANGE_SUCCESS);
    if (c.playFirst) {
        ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        ASSERT_TRUE(pipeline.AwaitEnd());
        ASSERT_NE(pipeline.SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
        ASSERT_EQ(pipeline.AwaitState(), GST_STATE_CHANGE_SUCCESS);
    }
    const std::size_t shownBefore = pipeline.frames().size();
    const std::size_t callsBefore = RenderTimes(Log()).size();
    ASSERT_TRUE(pipeline.Seek(c.seekTo));
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(pipeline.AwaitEnd());

    const std::vector<Frame> frames = pipeline.frames();
    ASSERT_GE(frames.size(), shownBefore);
    std::vector<GstClockTime> after;
    for (std::size_t i = shownBefore; i < frames.size(); ++i) {
        after.push_back(frames[i].pts);
    }
    std::vector<GstClockTime> grid;
    for (auto n = static_cast<std::size_t>(c.seekTo * kFps); n < 2 * kFps; ++n) {
        grid.push_back(gst_util_uint64_scale(n, GST_SECOND, kFps));
    }
    EXPECT_EQ(after, grid);

    // The first call after the seek analyses the position of the first
    // frame, and each call after it the next call's position.
    const std::vector<unsigned> times = RenderTimes(Log());
    ASSERT_GT(times.size(), callsBefore);
    const auto firstCall = static_cast<std::size_t>(c.seekTo * kCallsPerSecond);
    for (std::size_t i = callsBefore; i < times.size(); ++i) {
        const std::size_t call = firstCall + (i - callsBefore);
        EXPECT_EQ(times[i], (call * 1000 + kCallsPerSecond / 2) / kCallsPerSecond) << "call " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeks, ElementSeeking,
                         ::testing::Values(SeekCase{"Forwards", false, 1.2},
                                           SeekCase{"Backwards", true, 0.5},
                                           SeekCase{"ToTheStart", true, 0.0}),
                         [](const ::testing::TestParamInfo<SeekCase>& tested) {
                             return tested.param.name;
                         });

// Caps the element cannot give fail the negotiation with the error
// GStreamer names for it.
TEST(ElementCaps, ThoseItCannotMeetAreRefused) {
    for (const std::string caps : {"video/x-raw,format=RGB16", "video/x-raw,width=9000"}) {
        Pipeline pipeline("audiotestsrc num-buffers=4 ! audioconvert ! morvane module=" +
                          LaunchQuoted(RecordingModule()) + " ! capsfilter name=wanted ! fakesink");
        // Set after linking, so that it is the stream's negotiation that
        // meets it.
        GstCaps* wanted = gst_caps_from_string(caps.c_str());
        g_object_set(pipeline.element("wanted"), "caps", wanted, nullptr);
        gst_caps_unref(wanted);
        pipeline.SetState(GST_STATE_PLAYING);
        EXPECT_FALSE(pipeline.AwaitEnd()) << caps;
        ASSERT_FALSE(pipeline.errors().empty()) << caps;
        EXPECT_EQ(pipeline.errors().back().domain, GST_STREAM_ERROR) << caps;
    }
}

// Any size from one pixel, odd sides included: the frames are the
// module's, at the size negotiated.
TEST(ElementCaps, FramesOfAnySize) {
    for (const auto& [width, height] : {std::pair{1, 1}, std::pair{33, 7}, std::pair{7, 33}}) {
        const PipelineResult run = RunPipeline(
            "audiotestsrc num-buffers=4 ! audioconvert ! morvane module=" +
            LaunchQuoted(RecordingModule()) + " ! video/x-raw,width=" + std::to_string(width) +
            ",height=" + std::to_string(height) + ",framerate=30/1 ! appsink name=frames");
        ASSERT_TRUE(run.ended) << width << "x" << height;
        ASSERT_FALSE(run.frames.empty());
        EXPECT_EQ(run.frames[0].width, width);
        EXPECT_EQ(run.frames[0].height, height);
    }
}

}  // namespace
}  // namespace morvane::testing
