// The element's frames equal the host's: `morvane frames` of the same file
// at the same size, frame rate, call rate and analysis, pixel for pixel,
// through the pipeline a user writes (decodebin, the converters, morvane,
// videoconvert), each stamped at its frame's time; and when QoS drops
// frames that would be late, the frames after them are still the host's.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/audio_clip.h"
#include "analysis/demo_song.h"
#include "host/output/wav_writer.h"
#include "tests/gstreamer/pipeline_run.h"
#include "tests/host/support/png_image.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/video_module.h"

namespace morvane::testing {
namespace {

// A few seconds of the demo piece with every instrument playing, so that
// spectrum and waveform move, as a 16-bit WAV: what both read.
void WriteSong(const std::filesystem::path& file, double seconds) {
    const AudioClip song = SynthesizeDemoSong();
    constexpr double kFrom = 10.0;
    const auto from = static_cast<std::ptrdiff_t>(kFrom * song.sampleRate);
    const auto count = static_cast<std::ptrdiff_t>(seconds * song.sampleRate);
    AudioClip clip;
    clip.left.assign(song.left.begin() + from, song.left.begin() + from + count);
    clip.right.assign(song.right.begin() + from, song.right.begin() + from + count);
    host::WriteWav(clip, file);
}

struct FramesCase {
    std::string name;
    int width = 0;
    int height = 0;
    std::string fps;                    // as the host's --fps and the caps' framerate take it
    std::string rate;                   // calls per second, --rate and the rate property
    std::vector<std::string> analysis;  // the host's options; the element's properties
    std::string properties;
};

void PrintTo(const FramesCase& c, std::ostream* out) {
    *out << c.name;
}

// The host's frames of the song: PNG files frame-000000.png, ...
std::vector<Image> HostFrames(const FramesCase& c, const std::filesystem::path& song,
                              const std::filesystem::path& folder) {
    std::vector<std::string> arguments{MORVANE_PROGRAM,
                                       "frames",
                                       song.string(),
                                       "-o",
                                       folder.string(),
                                       "--module",
                                       VideoModule(),
                                       "--size",
                                       std::to_string(c.width) + "x" + std::to_string(c.height),
                                       "--fps",
                                       c.fps,
                                       "--rate",
                                       c.rate,
                                       "-q"};
    arguments.insert(arguments.end(), c.analysis.begin(), c.analysis.end());
    const ProgramResult run = RunProgram(arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::vector<Image> frames;
    for (std::size_t n = 0;; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "frame-%06zu.png", n);
        if (!std::filesystem::exists(folder / name)) {
            return frames;
        }
        frames.push_back(ReadPng(folder / name));
    }
}

// "60" -> "60/1": caps read a rate as a fraction only.
std::string CapsRate(const std::string& rate) {
    return rate.find('/') == std::string::npos ? rate + "/1" : rate;
}

std::string ElementPipeline(const FramesCase& c, const std::filesystem::path& song) {
    return "filesrc location=" + LaunchQuoted(song.string()) +
           " ! decodebin ! audioconvert ! audioresample ! morvane name=morvane module=" +
           LaunchQuoted(VideoModule()) + " rate=" + c.rate + " " + c.properties +
           " ! video/x-raw,width=" + std::to_string(c.width) +
           ",height=" + std::to_string(c.height) + ",framerate=" + CapsRate(c.fps) +
           " ! videoconvert ! video/x-raw,format=BGRx ! appsink name=frames";
}

// The pixels that differ between the element's frame and the host's, by
// colour (the host's PNG holds the alpha the BGRx frame leaves out).
std::size_t Differing(const Frame& frame, const Image& image) {
    EXPECT_EQ(static_cast<std::uint32_t>(frame.width), image.width);
    EXPECT_EQ(static_cast<std::uint32_t>(frame.height), image.height);
    if (static_cast<std::uint32_t>(frame.width) != image.width ||
        static_cast<std::uint32_t>(frame.height) != image.height) {
        return static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    }
    std::size_t differing = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const auto ux = static_cast<std::uint32_t>(x);
            const auto uy = static_cast<std::uint32_t>(y);
            differing += frame.rgb(x, y) != (image.at(ux, uy) & 0xFFFFFFu) ? 1u : 0u;
        }
    }
    return differing;
}

// Frame n's time at fps "N" or "N/D".
GstClockTime FrameTime(const std::string& fps, std::size_t frame) {
    const std::size_t slash = fps.find('/');
    const guint64 numerator = std::stoull(fps.substr(0, slash));
    const guint64 denominator = slash == std::string::npos ? 1 : std::stoull(fps.substr(slash + 1));
    return gst_util_uint64_scale(frame, GST_SECOND * denominator, numerator);
}

class ElementFrames : public ::testing::TestWithParam<FramesCase> {};

TEST_P(ElementFrames, EqualTheHostsFramesOfTheSameFile) {
    const FramesCase& c = GetParam();
    ScratchFolder scratch;
    const std::filesystem::path song = scratch.path() / "song.wav";
    WriteSong(song, 1.5);
    const std::vector<Image> host = HostFrames(c, song, scratch.path() / "host");
    ASSERT_GT(host.size(), 10u);

    const PipelineResult element = RunPipeline(ElementPipeline(c, song));
    ASSERT_TRUE(element.ended) << (element.errors.empty() ? "" : element.errors[0].text);
    ASSERT_EQ(element.frames.size(), host.size());
    for (std::size_t n = 0; n < host.size(); ++n) {
        EXPECT_EQ(element.frames[n].pts, FrameTime(c.fps, n)) << "frame " << n;
        EXPECT_EQ(element.frames[n].duration, FrameTime(c.fps, 1)) << "frame " << n;
        EXPECT_EQ(Differing(element.frames[n], host[n]), 0u) << "frame " << n;
    }
    EXPECT_TRUE(element.warnings.empty()) << element.warnings[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    SizesRatesAndAnalysis, ElementFrames,
    ::testing::Values(
        // One call a frame.
        FramesCase{"OneCallAFrame", 64, 48, "60", "60", {}, ""},
        // Calls between the frames, on the empty buffer.
        FramesCase{"CallsBetweenFrames", 96, 54, "25", "60", {}, ""},
        // A frame rate of video, and another call rate.
        FramesCase{"VideoFrameRate", 80, 60, "30000/1001", "50", {}, ""},
        // Frames that show the same call again, and the analysis options.
        FramesCase{"AnalysisOptions",
                   64,
                   36,
                   "120",
                   "60",
                   {"--spectrum", "db", "--gain", "2.5", "--waveform-bytes", "offset"},
                   "spectrum=db gain=2.5 waveform-bytes=offset"}),
    [](const ::testing::TestParamInfo<FramesCase>& tested) { return tested.param.name; });

// A QoS event that says the sink is late: the element drops the frames
// that would come too late, and the module still makes their calls on the
// empty buffer, so the frames after the gap are the host's.
TEST(ElementQos, FramesAfterDroppedOnesAreStillTheHosts) {
    const FramesCase c{"Qos", 64, 48, "30", "60", {}, ""};
    ScratchFolder scratch;
    const std::filesystem::path song = scratch.path() / "song.wav";
    WriteSong(song, 1.5);
    const std::vector<Image> host = HostFrames(c, song, scratch.path() / "host");

    Pipeline pipeline(ElementPipeline(c, song));
    GstPad* source = gst_element_get_static_pad(pipeline.element("morvane"), "src");
    // After frame 5 goes out: late by two frames, so the next few frames
    // would be late too and are dropped.
    constexpr std::size_t kLateAfter = 5;
    const GstClockTime frame = FrameTime(c.fps, 1);
    struct Probe {
        GstClockTime at;
        GstClockTime frame;
    } probe{FrameTime(c.fps, kLateAfter), frame};
    gst_pad_add_probe(
        source, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
            const auto* p = static_cast<const Probe*>(data);
            if (GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)) == p->at) {
                gst_pad_send_event(
                    pad, gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 2.0,
                                           static_cast<GstClockTimeDiff>(2 * p->frame), p->at));
            }
            return GST_PAD_PROBE_OK;
        },
        &probe, nullptr);
    gst_object_unref(source);
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(pipeline.AwaitEnd());

    const std::vector<Frame> frames = pipeline.frames();
    std::vector<std::size_t> shown;
    for (const Frame& f : frames) {
        const auto n = static_cast<std::size_t>(
            gst_util_uint64_scale_round(f.pts, 1, static_cast<guint64>(frame)));
        ASSERT_EQ(f.pts, FrameTime(c.fps, n));
        ASSERT_LT(n, host.size());
        shown.push_back(n);
        EXPECT_EQ(Differing(f, host[n]), 0u) << "frame " << n;
    }
    // Frames 0 to 5, a gap of the late ones (the QoS rule of GStreamer
    // decides exactly which), then every frame from 10 on.
    ASSERT_GT(shown.size(), kLateAfter + 1);
    const std::size_t resumed = shown[kLateAfter + 1];
    EXPECT_GT(resumed, kLateAfter + 1) << "no frame was dropped";
    EXPECT_LE(resumed, 10u);
    std::vector<std::size_t> expected;
    for (std::size_t n = 0; n < host.size(); ++n) {
        if (n <= kLateAfter || n >= resumed) {
            expected.push_back(n);
        }
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(pipeline.qosMessages(), resumed - kLateAfter - 1);
}

}  // namespace
}  // namespace morvane::testing
