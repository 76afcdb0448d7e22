// In playbin-based players: playbin plays a file to its end with the
// visualisation flag and vis-plugin=morvane, the element drawing every
// frame of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/gstreamer/pipeline_run.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/test_tone.h"

namespace morvane::testing {
namespace {

TEST(ElementInPlaybin, PlaysAFileToItsEndWithTheVisualisation) {
    ScratchFolder scratch;
    const std::filesystem::path song = scratch.path() / "song with spaces.wav";
    WriteTone(song, 2.0);
    gchar* uri = gst_filename_to_uri(song.c_str(), nullptr);
    const std::string description =
        std::string("playbin name=player uri=") + LaunchQuoted(uri) +
        " flags=audio+vis vis-plugin=" +
        LaunchQuoted("morvane module=" + LaunchQuoted(MORVANE_REAL_MODULE)) +
        " audio-sink=" + LaunchQuoted("fakesink sync=false") +
        " video-sink=" + LaunchQuoted("appsink name=frames");
    g_free(uri);
    Pipeline pipeline(description);
    // The appsink lives inside playbin: found once playbin has it.
    GstElement* sink = nullptr;
    g_object_get(pipeline.get(), "video-sink", &sink, nullptr);
    ASSERT_NE(sink, nullptr);
    std::size_t frames = 0;
    g_object_set(sink, "sync", FALSE, "emit-signals", TRUE, nullptr);
    g_signal_connect(sink, "new-sample", G_CALLBACK(+[](GstElement* s, gpointer count) {
                         GstSample* sample = nullptr;
                         g_signal_emit_by_name(s, "pull-sample", &sample);
                         if (sample != nullptr) {
                             ++*static_cast<std::size_t*>(count);
                             gst_sample_unref(sample);
                         }
                         return GST_FLOW_OK;
                     }),
                     &frames);
    gst_object_unref(sink);
    ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    ASSERT_TRUE(pipeline.AwaitEnd())
        << (pipeline.errors().empty() ? "" : pipeline.errors()[0].text);
    // Two seconds at the base class's default 25 frames a second.
    EXPECT_EQ(frames, 50u);
    EXPECT_TRUE(pipeline.errors().empty());
}

}  // namespace
}  // namespace morvane::testing
