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

// The file decoded and drawn by the recording module, 30 frames a second.
std::string FilePipeline(const std::filesystem::path& song) {
    return "filesrc location=" + LaunchQuoted(song.string()) +
           " ! decodebin ! audioconvert ! audioresample ! morvane module=" +
           LaunchQuoted(RecordingModule()) +
           " ! video/x-raw,width=16,height=16,framerate=30/1 ! appsink name=frames";
}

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
    Pipeline pipeline(FilePipeline(song));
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

// Whether every logged Render call is the next call of the clock: calls
// 0, 1, 2, ... each once, in order, at `callsPerSecond`.
void ExpectEveryCallOnceInOrder(const std::vector<unsigned>& times, unsigned callsPerSecond) {
    for (std::size_t call = 0; call < times.size(); ++call) {
        ASSERT_EQ(times[call], (call * 1000 + callsPerSecond / 2) / callsPerSecond)
            << "call " << call;
    }
}

class ElementFrameRate : public CallLogged {};

// Downstream asks for another frame rate in the middle of the stream: the
// frames go on from the next frame's time on the new grid, and the calls
// go on as they were, each once and in order.
TEST_F(ElementFrameRate, ChangedMidStreamFramesGoOnOnTheNewGrid) {
    Pipeline pipeline("audiotestsrc num-buffers=43 ! audioconvert ! morvane module=" +
                      LaunchQuoted(RecordingModule()) +
                      " ! capsfilter name=wanted caps=video/x-raw,width=16,height=16,"
                      "framerate=30/1 ! appsink name=frames");
    // After frame 10 at 30 frames a second, 60 are asked for.
    struct Change {
        GstElement* filter;
        GstClockTime at;
    } change{pipeline.element("wanted"), gst_util_uint64_scale(10, GST_SECOND, 30)};
    GstPad* pad = gst_element_get_static_pad(change.filter, "src");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) {
            const auto* c = static_cast<const Change*>(data);
            if (GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)) == c->at) {
                GstCaps* caps =
                    gst_caps_from_string("video/x-raw,width=16,height=16,framerate=60/1");
                g_object_set(c->filter, "caps", caps, nullptr);
                gst_caps_unref(caps);
            }
            return GST_PAD_PROBE_OK;
        },
        &change, nullptr);
    gst_object_unref(pad);
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(pipeline.AwaitEnd());

    // 30 frames a second up to the change, 60 from the next frame's time
    // (frame n at 30 is frame 2n at 60) to the end of the second.
    const std::vector<Frame> frames = pipeline.frames();
    std::size_t changed = 0;
    while (changed < frames.size() && frames[changed].duration == GST_SECOND / 30) {
        ++changed;
    }
    ASSERT_GT(changed, 10u);
    ASSERT_LT(changed, frames.size()) << "the frame rate did not change";
    std::vector<GstClockTime> times;
    std::vector<GstClockTime> grid;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        times.push_back(frames[i].pts);
        grid.push_back(i < changed
                           ? gst_util_uint64_scale(i, GST_SECOND, 30)
                           : gst_util_uint64_scale(2 * changed + (i - changed), GST_SECOND, 60));
    }
    EXPECT_EQ(times, grid);
    EXPECT_EQ(frames.back().pts, gst_util_uint64_scale(59, GST_SECOND, 60));
    ExpectEveryCallOnceInOrder(RenderTimes(Log()), 60);
    EXPECT_TRUE(pipeline.errors().empty());
}

class ElementReverse : public CallLogged {};

// A seek to play backwards through the element is refused with a warning,
// and the stream goes on forwards to its end.
TEST_F(ElementReverse, ASeekToPlayBackwardsIsRefused) {
    const std::filesystem::path song = scratch_.path() / "tone.wav";
    WriteTone(song, 1.0);
    Pipeline pipeline(FilePipeline(song));
    ASSERT_NE(pipeline.SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    ASSERT_EQ(pipeline.AwaitState(), GST_STATE_CHANGE_SUCCESS);
    EXPECT_FALSE(gst_element_seek(pipeline.get(), -1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH,
                                  GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_SET, GST_SECOND / 2));
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(pipeline.AwaitEnd());
    ASSERT_EQ(pipeline.warnings().size(), 1u);
    EXPECT_EQ(pipeline.warnings()[0].source, "morvane0");
    EXPECT_EQ(pipeline.warnings()[0].code, GST_STREAM_ERROR_NOT_IMPLEMENTED);
    const std::vector<Frame> frames = pipeline.frames();
    ASSERT_EQ(frames.size(), 30u);
    for (std::size_t n = 0; n < frames.size(); ++n) {
        EXPECT_EQ(frames[n].pts, gst_util_uint64_scale(n, GST_SECOND, 30)) << "frame " << n;
    }
}

// A stream that plays backwards and reaches the element anyway (a seek
// through another branch of the pipeline) is passed on as gaps, with one
// warning: no frame is drawn, no call made, and the stream ends cleanly.
TEST_F(ElementReverse, AStreamPlayedBackwardsIsPassedOnAsGaps) {
    Pipeline pipeline("audiotestsrc num-buffers=20 ! audioconvert ! morvane name=morvane module=" +
                      LaunchQuoted(RecordingModule()) +
                      " ! video/x-raw,width=16,height=16,framerate=30/1 ! appsink name=frames");
    // The segment as a reverse playback gives it.
    GstPad* sink = gst_element_get_static_pad(pipeline.element("morvane"), "sink");
    gst_pad_add_probe(
        sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM,
        [](GstPad*, GstPadProbeInfo* info, gpointer) {
            GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                GstSegment segment;
                gst_event_copy_segment(event, &segment);
                segment.rate = -1.0;
                segment.stop = GST_SECOND;
                gst_event_unref(event);
                GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_segment(&segment);
            }
            return GST_PAD_PROBE_OK;
        },
        nullptr, nullptr);
    gst_object_unref(sink);
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(pipeline.AwaitEnd());
    EXPECT_EQ(pipeline.Stop(), GST_STATE_CHANGE_SUCCESS);
    EXPECT_TRUE(pipeline.frames().empty());
    ASSERT_EQ(pipeline.warnings().size(), 1u);
    EXPECT_EQ(pipeline.warnings()[0].code, GST_STREAM_ERROR_NOT_IMPLEMENTED);
    EXPECT_TRUE(RenderTimes(Log()).empty());
    EXPECT_TRUE(pipeline.errors().empty());
}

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
