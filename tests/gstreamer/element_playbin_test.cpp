// In playbin-based players: playbin plays a file to its end with the
// visualisation flag and vis-plugin=morvane, the element drawing every
// frame of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/gstreamer/pipeline_run.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/test_tone.h"

// LeakSanitizer's, where the build has it (null elsewhere).
extern "C" void __lsan_ignore_object(const void* object) __attribute__((weak));

namespace morvane::testing {
namespace {

// GStreamer's playsink takes a reference to four pads of the visualisation
// chain it makes (the source pads of its queue "visqueue" and its
// resampler "aresample", the visualiser's sink and source pads) and never
// drops them: they outlive the pipeline whatever the visualiser (goom's
// stay the same way), in GStreamer 1.22.0 as in 1.26.2. 1.22 leaves them
// reachable to LeakSanitizer at exit; 1.26 has it report them. No leak
// suppression can name them alone: the functions of the chain are static,
// and the pads were made as every pad is. So those four objects are marked
// as known to LeakSanitizer, one by one, and with them what they point to:
// a leaked element would stay reachable through its pads, which is why the
// test sees to the element's end itself. The plain pipelines of the other
// tests check the element's pads.
void IgnorePadsPlaysinkLeaks(GstElement* playbin) {
    if (__lsan_ignore_object == nullptr) {
        return;
    }
    std::vector<GstPad*> pads;
    for (const char* name : {"visqueue", "aresample"}) {
        if (GstElement* element = gst_bin_get_by_name(GST_BIN(playbin), name)) {
            pads.push_back(gst_element_get_static_pad(element, "src"));
            gst_object_unref(element);
        }
    }
    GstElement* visualiser = nullptr;
    g_object_get(playbin, "vis-plugin", &visualiser, nullptr);
    if (visualiser != nullptr) {
        pads.push_back(gst_element_get_static_pad(visualiser, "sink"));
        pads.push_back(gst_element_get_static_pad(visualiser, "src"));
        gst_object_unref(visualiser);
    }
    for (GstPad* pad : pads) {
        if (pad != nullptr) {
            __lsan_ignore_object(pad);
            gst_object_unref(pad);
        }
    }
}

// A weak reference to an object, dropped with the scope.
class WeakReference {
  public:
    explicit WeakReference(gpointer object) { g_weak_ref_init(&reference_, object); }
    ~WeakReference() { g_weak_ref_clear(&reference_); }
    WeakReference(const WeakReference&) = delete;
    WeakReference& operator=(const WeakReference&) = delete;

    // Whether the object has been disposed of.
    bool Gone() {
        gpointer object = g_weak_ref_get(&reference_);
        if (object != nullptr) {
            g_object_unref(object);
        }
        return object == nullptr;
    }

  private:
    GWeakRef reference_;
};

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
    std::optional<WeakReference> element;
    {
        Pipeline pipeline(description);
        GstElement* visualiser = nullptr;
        g_object_get(pipeline.get(), "vis-plugin", &visualiser, nullptr);
        ASSERT_NE(visualiser, nullptr);
        element.emplace(visualiser);
        gst_object_unref(visualiser);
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
        IgnorePadsPlaysinkLeaks(pipeline.get());
    }
    EXPECT_TRUE(element->Gone()) << "the element outlived the pipeline";
}

}  // namespace
}  // namespace morvane::testing
