// The settings file as `morvane play` treats it: read at the start with
// its warnings on the bus, read again when it changes on disk, and the
// settings property may name another file while the stream plays.
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/audio_clip.h"
#include "tests/gstreamer/pipeline_run.h"
#include "tests/host/support/program_run.h"

namespace morvane::testing {
namespace {

constexpr int kFramesPerSecond = 30;
constexpr int kSamplesPerFrame = kAnalysisRate / kFramesPerSecond;
// Colours no default of the module draws, in a frame whose alpha is unread.
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;

// A file written beside and renamed over the old one, as editors save.
void WriteSettings(const std::filesystem::path& file, const std::string& text) {
    const std::filesystem::path written = file.string() + ".new";
    std::ofstream(written) << "[Morvane]\n" << text;
    std::filesystem::rename(written, file);
}

bool Shows(const Frame& frame, std::uint32_t colour) {
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (frame.rgb(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

// Pushes the next `frames` frames' worth of a loud chord.
void PushAudio(GstElement* source, std::int64_t& sample, int frames) {
    const std::int64_t count = std::int64_t{frames} * kSamplesPerFrame;
    GstBuffer* buffer =
        gst_buffer_new_allocate(nullptr, static_cast<gsize>(count) * 2 * sizeof(float), nullptr);
    GstMapInfo map;
    ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_WRITE));
    auto* samples = reinterpret_cast<float*>(map.data);
    for (std::int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(sample + i) / kAnalysisRate;
        const auto value = static_cast<float>(0.4 * std::sin(2 * 3.141592653589793 * 220 * t) +
                                              0.3 * std::sin(2 * 3.141592653589793 * 1870 * t));
        samples[2 * i] = value;
        samples[2 * i + 1] = -value;
    }
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_PTS(buffer) =
        gst_util_uint64_scale(static_cast<guint64>(sample), GST_SECOND, kAnalysisRate);
    sample += count;
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(source), buffer), GST_FLOW_OK);
}

// The real module over audio the test pushes (appsrc "audio"), with the
// settings file.
std::string PushedAudioPipeline(const std::filesystem::path& settings) {
    return "appsrc name=audio format=time caps=audio/x-raw,format=F32LE,layout=interleaved,"
           "rate=44100,channels=2 ! morvane name=morvane module=" +
           LaunchQuoted(MORVANE_REAL_MODULE) + " settings=" + LaunchQuoted(settings.string()) +
           " ! video/x-raw,width=96,height=72,framerate=" + std::to_string(kFramesPerSecond) +
           "/1 ! appsink name=frames";
}

TEST(ElementSettings, ChangesAreSeenAtTheNextFrame) {
    ScratchFolder scratch;
    const std::filesystem::path first = scratch.path() / "first.ini";
    const std::filesystem::path second = scratch.path() / "second.ini";
    // A key the module does not know: a warning at the start.
    WriteSettings(first, "StretchBall=1\n");
    WriteSettings(second, "BallColour=0xFF00FF00\n");
    Pipeline pipeline(PushedAudioPipeline(first));
    GstElement* source = pipeline.element("audio");
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    std::int64_t sample = 0;

    // Frames 0 to 9, then the file changes on disk.
    PushAudio(source, sample, 10);
    ASSERT_TRUE(pipeline.AwaitFrames(10));
    WriteSettings(first, "BallColour=0xFFFF0000\nDrawRatio=450px\n");
    // Frames 10 to 19 see it; then the property names the second file.
    PushAudio(source, sample, 10);
    ASSERT_TRUE(pipeline.AwaitFrames(20));
    g_object_set(pipeline.element("morvane"), "settings", second.c_str(), nullptr);
    PushAudio(source, sample, 10);
    ASSERT_TRUE(pipeline.AwaitFrames(30));
    ASSERT_EQ(gst_app_src_end_of_stream(GST_APP_SRC(source)), GST_FLOW_OK);
    ASSERT_TRUE(pipeline.AwaitEnd());

    const std::vector<Frame> frames = pipeline.frames();
    ASSERT_EQ(frames.size(), 30u);
    for (std::size_t n = 0; n < frames.size(); ++n) {
        EXPECT_EQ(Shows(frames[n], kRed), n >= 10 && n < 20) << "frame " << n;
        EXPECT_EQ(Shows(frames[n], kGreen), n >= 20) << "frame " << n;
    }
    // The warnings of each file read, in order, naming it.
    ASSERT_EQ(pipeline.warnings().size(), 2u);
    EXPECT_NE(pipeline.warnings()[0].text.find(first.string() + ": line 2: "), std::string::npos)
        << pipeline.warnings()[0].text;
    EXPECT_NE(pipeline.warnings()[0].text.find("StrechBall"), std::string::npos)
        << pipeline.warnings()[0].text;
    EXPECT_NE(pipeline.warnings()[1].text.find(first.string() + ": line 3: "), std::string::npos)
        << pipeline.warnings()[1].text;
}

// A settings file that became unreadable keeps the settings read before,
// and says so once.
TEST(ElementSettings, AFileTheModuleCannotReadKeepsTheSettings) {
    ScratchFolder scratch;
    const std::filesystem::path file = scratch.path() / "my.ini";
    WriteSettings(file, "BallColour=0xFFFF0000\n");
    Pipeline pipeline(PushedAudioPipeline(file));
    GstElement* source = pipeline.element("audio");
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    std::int64_t sample = 0;
    PushAudio(source, sample, 5);
    ASSERT_TRUE(pipeline.AwaitFrames(5));
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    PushAudio(source, sample, 5);
    ASSERT_TRUE(pipeline.AwaitFrames(10));
    ASSERT_EQ(gst_app_src_end_of_stream(GST_APP_SRC(source)), GST_FLOW_OK);
    ASSERT_TRUE(pipeline.AwaitEnd());
    for (const Frame& frame : pipeline.frames()) {
        EXPECT_TRUE(Shows(frame, kRed));
    }
    ASSERT_EQ(pipeline.warnings().size(), 1u);
    EXPECT_NE(pipeline.warnings()[0].text.find("keeping the settings read before"),
              std::string::npos)
        << pipeline.warnings()[0].text;
}

}  // namespace
}  // namespace morvane::testing
