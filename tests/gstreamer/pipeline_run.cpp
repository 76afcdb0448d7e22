/*
 * Plays a gst-launch description inside the test's own process and gathers frames and bus messages
 * from it. The two arrive on different threads: the appsink calls OnSample on a streaming thread,
 * so the frames sit behind a mutex, while Drain takes messages off the bus on the test's thread,
 * so the end flag, errors and warnings have no lock. Nothing reads the bus between calls, so those
 * three are as fresh as the last Drain, which AwaitEnd, AwaitFrames and Stop run. RunPipeline
 * strings the steps together: build, play, wait, copy the results, and go to NULL in the
 * destructor.
 */
#include "tests/gstreamer/pipeline_run.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace morvane::testing {

void InitGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The system's plugins only, in a registry of the tests' own; ours
        // is loaded from its file below.
        unsetenv("GST_PLUGIN_PATH");
        unsetenv("GST_PLUGIN_PATH_1_0");
        setenv("GST_REGISTRY_1_0", MORVANE_TEST_GST_REGISTRY, 1);
        setenv("GST_REGISTRY", MORVANE_TEST_GST_REGISTRY, 1);
        // gst_init reads the registry path and plugin folders from the environment, so the
        // variables above must be set before it.
        gst_init(nullptr, nullptr);
        GError* error = nullptr;
        GstPlugin* plugin = gst_plugin_load_file(MORVANE_GST_PLUGIN, &error);
        ASSERT_NE(plugin, nullptr)
            << MORVANE_GST_PLUGIN << ": " << (error != nullptr ? error->message : "not loaded");
        gst_object_unref(plugin);
    });
}

Pipeline::Pipeline(const std::string& description) {
    InitGStreamer();
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    // gst_parse_launch can return a pipeline together with an error it could recover from, so the
    // error and the null pointer are tested apart.
    if (error != nullptr) {
        ADD_FAILURE() << description << ": " << error->message;
        g_error_free(error);
    }
    if (pipeline_ == nullptr) {
        return;
    }
    bus_ = gst_element_get_bus(pipeline_);
    if (GstElement* sink = element("frames")) {
        // With sync off, frames come as fast as they are made instead of at their clock times. The
        // appsink's signals are off by default, and new-sample would not fire without
        // emit-signals.
        g_object_set(sink, "sync", FALSE, "emit-signals", TRUE, nullptr);
        g_signal_connect(sink, "new-sample", G_CALLBACK(OnSample), this);
    }
}

Pipeline::~Pipeline() {
    if (pipeline_ != nullptr) {
        // NULL stops the streaming threads, so no OnSample can still be running on this object
        // when its members are destroyed. It must come before the last reference is dropped.
        EXPECT_EQ(gst_element_set_state(pipeline_, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
        gst_object_unref(bus_);
        gst_object_unref(pipeline_);
    }
}

GstElement* Pipeline::element(const std::string& name) const {
    // A description of one lone element yields that element, not a bin, and has nothing to search.
    if (pipeline_ == nullptr || !GST_IS_BIN(pipeline_)) {
        return nullptr;
    }
    GstElement* found = gst_bin_get_by_name(GST_BIN(pipeline_), name.c_str());
    if (found != nullptr) {
        gst_object_unref(found);  // the pipeline holds it
    }
    return found;
}

GstStateChangeReturn Pipeline::SetState(GstState state) {
    return gst_element_set_state(pipeline_, state);
}

GstStateChangeReturn Pipeline::AwaitState() {
    const auto wait = std::chrono::duration_cast<std::chrono::nanoseconds>(kPipelineWait);
    return gst_element_get_state(pipeline_, nullptr, nullptr,
                                 static_cast<GstClockTime>(wait.count()));
}

void Pipeline::Drain(GstClockTime wait) {
    const auto types = static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR |
                                                   GST_MESSAGE_WARNING | GST_MESSAGE_QOS);
    // The first pop waits, the later ones take only what is already there. Types outside the
    // filter are thrown away by the pop.
    for (GstMessage* message = gst_bus_timed_pop_filtered(bus_, wait, types); message != nullptr;
         message = gst_bus_timed_pop_filtered(bus_, 0, types)) {
        BusMessage kept;
        kept.type = GST_MESSAGE_TYPE(message);
        kept.source = GST_MESSAGE_SRC_NAME(message);
        GError* error = nullptr;
        gchar* debug = nullptr;
        if (kept.type == GST_MESSAGE_ERROR) {
            gst_message_parse_error(message, &error, &debug);
        } else if (kept.type == GST_MESSAGE_WARNING) {
            gst_message_parse_warning(message, &error, &debug);
        } else if (kept.type == GST_MESSAGE_QOS) {
            ++qosMessages_;
        } else {
            ended_ = true;
        }
        // The error is set for errors and warnings alone; a QoS message or an end leaves just its
        // mark above.
        if (error != nullptr) {
            kept.text = error->message;
            kept.domain = error->domain;
            kept.code = error->code;
            g_error_free(error);
            g_free(debug);
            (kept.type == GST_MESSAGE_ERROR ? errors_ : warnings_).push_back(kept);
        }
        gst_message_unref(message);
    }
}

bool Pipeline::AwaitEnd() {
    const auto deadline = std::chrono::steady_clock::now() + kPipelineWait;
    while (!ended_ && errors_.empty() && std::chrono::steady_clock::now() < deadline) {
        Drain(100 * GST_MSECOND);
    }
    // Running out of time fails the test here, whereas a pipeline error only makes the result
    // false, so a test can expect one.
    EXPECT_TRUE(ended_ || !errors_.empty()) << "the pipeline neither ended nor failed in time";
    return ended_ && errors_.empty();
}

bool Pipeline::Seek(double seconds) {
    // An end seen before the seek would make the next AwaitEnd return at once. Earlier errors stay
    // and still count.
    ended_ = false;
    const auto position = static_cast<gint64>(seconds * GST_SECOND);
    return gst_element_seek_simple(
               pipeline_, GST_FORMAT_TIME,
               static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), position) &&
           AwaitState() == GST_STATE_CHANGE_SUCCESS;
}

GstStateChangeReturn Pipeline::Stop() {
    // Through READY, whose result may be that of a start that failed:
    // going to NULL flushes the bus.
    SetState(GST_STATE_READY);
    Drain(0);
    return SetState(GST_STATE_NULL);
}

bool Pipeline::AwaitFrames(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kPipelineWait;
    for (;;) {
        {
            // The lock ends with this block, before Drain waits, so that OnSample can add frames
            // meanwhile.
            const std::lock_guard<std::mutex> lock(framesMutex_);
            if (frames_.size() >= count) {
                return true;
            }
        }
        // Tested after the count, so a stream that has ended with enough frames still succeeds.
        if (ended_ || !errors_.empty() || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        Drain(10 * GST_MSECOND);
    }
}

std::vector<Frame> Pipeline::frames() const {
    const std::lock_guard<std::mutex> lock(framesMutex_);
    return frames_;
}

GstFlowReturn Pipeline::OnSample(GstElement* sink, gpointer self) {
    GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(sink));
    if (sample == nullptr) {
        return GST_FLOW_ERROR;
    }
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    Frame frame;
    // A sample whose caps or mapping fail is still stored, with no size and no pixels, so the
    // frame count stays right.
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample))) {
        GstVideoFrame video;
        if (gst_video_frame_map(&video, &info, buffer, GST_MAP_READ)) {
            frame.width = GST_VIDEO_FRAME_WIDTH(&video);
            frame.height = GST_VIDEO_FRAME_HEIGHT(&video);
            const auto rowBytes = static_cast<std::size_t>(frame.width) * 4;
            const auto* rows =
                static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
            const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0));
            // Rows are copied one at a time because the stride may exceed the pixels: at width 3 a
            // row gives 12 bytes, and any padding is left behind.
            for (int y = 0; y < frame.height; ++y) {
                const std::uint8_t* row = rows + static_cast<std::size_t>(y) * stride;
                frame.bgrx.insert(frame.bgrx.end(), row, row + rowBytes);
            }
            gst_video_frame_unmap(&video);
        }
    }
    frame.pts = GST_BUFFER_PTS(buffer);
    frame.duration = GST_BUFFER_DURATION(buffer);
    gst_sample_unref(sample);
    auto* pipeline = static_cast<Pipeline*>(self);
    const std::lock_guard<std::mutex> lock(pipeline->framesMutex_);
    pipeline->frames_.push_back(std::move(frame));
    return GST_FLOW_OK;
}

PipelineResult RunPipeline(const std::string& description) {
    Pipeline pipeline(description);
    PipelineResult result;
    if (pipeline.get() == nullptr) {
        return result;
    }
    if (pipeline.SetState(GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        result.ended = pipeline.AwaitEnd();
    } else {
        // Waits even though the start failed, to fetch the error that explains it from the bus.
        pipeline.AwaitEnd();
    }
    result.frames = pipeline.frames();
    result.errors = pipeline.errors();
    result.warnings = pipeline.warnings();
    return result;
}

std::string LaunchQuoted(const std::string& text) {
    // Quotes and backslashes get a backslash before them: a"b becomes "a\"b".
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace morvane::testing
