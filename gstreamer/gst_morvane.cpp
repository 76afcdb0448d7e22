#include "gstreamer/gst_morvane.h"

#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/audio_clip.h"
#include "analysis/frame_analysis.h"
#include "analysis/frame_timing.h"
#include "gstreamer/element_module.h"
#include "gstreamer/module_thread.h"
#include "gstreamer/plugin_location.h"
#include "gstreamer/stream_frames.h"
#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"
#include "host/isolation/module_process.h"
#include "host/loader/module_loader.h"
#include "host/process/child_process.h"
#include "host/settings/settings_file.h"

// How the element uses its base class.
//
// GstAudioVisualizer negotiates the output, keeps the segment, answers
// QoS and allocates the frames; but its own frame loop places a frame
// wherever the head of its sample queue happens to be, which moves with the
// sizes of the buffers it is given (a 1024-sample buffer at 60 frames a
// second gives frames 6.6 ms apart, then 16.7), and the module's frames
// must stand where the host's do. So the element keeps the host's call
// clock itself (StreamFrames) and wraps the sink pad's chain function: it
// keeps the samples, and hands the base class, for each frame that is due,
// a buffer of one sample frame stamped with that frame's time and marked
// DISCONT, so that the base class drops what it held and renders exactly
// that frame (or skips it when QoS says it would be late). Before them, a
// buffer of no samples lets the base class negotiate without drawing.

namespace mg = morvane::gstreamer;
namespace host = morvane::host;

namespace {

// The properties, read when the element starts (settings also each frame).
struct Properties {
    std::filesystem::path module;
    std::optional<std::filesystem::path> settings;
    morvane::FrameRate rate = morvane::kDefaultCallRate;
    morvane::AnalysisOptions analysis;
    std::uint32_t background = 0xFF000000u;  // opaque black, the host's default
    double timeLimitSeconds = std::chrono::duration<double>(host::kDefaultCallLimit).count();
};

// What the element holds besides its base class.
struct State {
    Properties properties;  // under the object lock

    // From start to stop. The module and everything it draws into are
    // touched on the module thread only, while the streaming thread waits.
    std::unique_ptr<mg::ModuleThread> thread;
    std::unique_ptr<mg::ElementModule> module;
    Properties running;   // the properties of this run
    bool failed = false;  // the module failed: nothing more is drawn

    // The stream, on the streaming thread.
    GstPadChainFunction baseChain = nullptr;
    GstPadEventFunction baseEvent = nullptr;
    GstSegment segment{};
    bool resync = true;  // the next buffer says where the audio stands
    std::optional<mg::StreamFrames> frames;
    std::optional<host::FrameCanvas> canvas;
    bool rendered = false;  // the base class rendered the frame it was handed
};

}  // namespace

struct _GstMorvane {
    GstAudioVisualizer parent;
    State* state;
};

G_DEFINE_TYPE(GstMorvane, gst_morvane, GST_TYPE_AUDIO_VISUALIZER)

namespace {

GST_DEBUG_CATEGORY_STATIC(morvane_debug);
#define GST_CAT_DEFAULT morvane_debug

enum Property {
    kPropertyModule = 1,
    kPropertySettings,
    kPropertyRate,
    kPropertyWaveformBytes,
    kPropertySpectrum,
    kPropertyGain,
    kPropertyBackground,
    kPropertyModuleTimeLimit,
};

// The channels and sample format of the analysis: the host's clip.
constexpr int kChannels = 2;
constexpr GstAudioFormat kSampleFormat = GST_AUDIO_FORMAT_F32;

// The shortest call limit: one millisecond, the limit's unit.
constexpr double kMinTimeLimitSeconds = 0.001;

// "signed" and "offset", "linear" and "db": the host's option values.
GType WaveformBytesType() {
    static const GEnumValue values[] = {
        {static_cast<gint>(morvane::WaveformBytes::TwosComplement), "Signed: silence is 0",
         "signed"},
        {static_cast<gint>(morvane::WaveformBytes::Offset), "Offset: silence is 128", "offset"},
        {0, nullptr, nullptr},
    };
    static const GType type = g_enum_register_static("GstMorvaneWaveformBytes", values);
    return type;
}

GType SpectrumType() {
    static const GEnumValue values[] = {
        {static_cast<gint>(morvane::SpectrumMapping::Linear), "Linear: magnitude times gain",
         "linear"},
        {static_cast<gint>(morvane::SpectrumMapping::Decibels),
         "Decibels: -100..-30 dB, smoothing 0.8", "db"},
        {0, nullptr, nullptr},
    };
    static const GType type = g_enum_register_static("GstMorvaneSpectrum", values);
    return type;
}

State& StateOf(gpointer object) {
    return *GST_MORVANE(object)->state;
}

std::string Text(const gchar* value) {
    return value == nullptr ? std::string() : std::string(value);
}

// --- Properties -----------------------------------------------------------

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    State& state = StateOf(object);
    GST_OBJECT_LOCK(object);
    Properties& properties = state.properties;
    switch (id) {
        case kPropertyModule: {
            const std::string path = Text(g_value_get_string(value));
            properties.module = path.empty() ? mg::DefaultModule() : std::filesystem::path(path);
            break;
        }
        case kPropertySettings: {
            const std::string path = Text(g_value_get_string(value));
            properties.settings =
                path.empty() ? std::nullopt : std::optional<std::filesystem::path>(path);
            break;
        }
        case kPropertyRate:
            properties.rate = morvane::FrameRate(gst_value_get_fraction_numerator(value),
                                                 gst_value_get_fraction_denominator(value));
            break;
        case kPropertyWaveformBytes:
            properties.analysis.waveform =
                static_cast<morvane::WaveformBytes>(g_value_get_enum(value));
            break;
        case kPropertySpectrum:
            properties.analysis.spectrum =
                static_cast<morvane::SpectrumMapping>(g_value_get_enum(value));
            break;
        case kPropertyGain:
            properties.analysis.gain = g_value_get_double(value);
            break;
        case kPropertyBackground:
            properties.background = g_value_get_uint(value);
            break;
        case kPropertyModuleTimeLimit:
            properties.timeLimitSeconds = g_value_get_double(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
            break;
    }
    GST_OBJECT_UNLOCK(object);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    State& state = StateOf(object);
    GST_OBJECT_LOCK(object);
    const Properties& properties = state.properties;
    switch (id) {
        case kPropertyModule:
            g_value_set_string(value, properties.module.c_str());
            break;
        case kPropertySettings:
            g_value_set_string(value, properties.settings ? properties.settings->c_str() : nullptr);
            break;
        case kPropertyRate:
            gst_value_set_fraction(value, static_cast<gint>(properties.rate.numerator),
                                   static_cast<gint>(properties.rate.denominator));
            break;
        case kPropertyWaveformBytes:
            g_value_set_enum(value, static_cast<gint>(properties.analysis.waveform));
            break;
        case kPropertySpectrum:
            g_value_set_enum(value, static_cast<gint>(properties.analysis.spectrum));
            break;
        case kPropertyGain:
            g_value_set_double(value, properties.analysis.gain);
            break;
        case kPropertyBackground:
            g_value_set_uint(value, properties.background);
            break;
        case kPropertyModuleTimeLimit:
            g_value_set_double(value, properties.timeLimitSeconds);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
            break;
    }
    GST_OBJECT_UNLOCK(object);
}

Properties CurrentProperties(GstMorvane* self) {
    GST_OBJECT_LOCK(self);
    Properties properties = self->state->properties;
    GST_OBJECT_UNLOCK(self);
    return properties;
}

std::optional<std::filesystem::path> CurrentSettings(GstMorvane* self) {
    GST_OBJECT_LOCK(self);
    std::optional<std::filesystem::path> settings = self->state->properties.settings;
    GST_OBJECT_UNLOCK(self);
    return settings;
}

// --- Messages on the bus --------------------------------------------------

void PostWarnings(GstMorvane* self, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        GST_ELEMENT_WARNING(self, RESOURCE, SETTINGS, ("%s", line.c_str()), (nullptr));
    }
}

// A fault of the module's own code: "FILE: Render at frame 3 crashed: ...".
void PostFault(GstMorvane* self, const host::ModuleFault& fault) {
    GST_ELEMENT_ERROR(self, LIBRARY, FAILED, ("%s: %s", fault.file().c_str(), fault.what()),
                      (nullptr));
}

// Runs job on the module thread; a failure of the module becomes an error
// on the bus, and the element draws nothing more. False on failure.
template <typename Job>
bool RunOnModule(GstMorvane* self, Job&& job) {
    State& state = *self->state;
    try {
        state.thread->Run(job);
        return true;
    } catch (const host::ModuleFault& fault) {
        PostFault(self, fault);
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(self, LIBRARY, FAILED,
                          ("%s: %s", state.running.module.c_str(), error.what()), (nullptr));
    }
    state.failed = true;
    return false;
}

// --- Start and stop -------------------------------------------------------

host::ModuleProcessOptions ProcessOptions(const Properties& properties) {
    host::ModuleProcessOptions options;
    options.program = mg::ModuleProcessProgram();
    // Whole milliseconds, at least one, as the host rounds its option.
    options.callLimit = std::chrono::milliseconds(
        std::max<long long>(1, std::llround(properties.timeLimitSeconds * 1000.0)));
    options.limitSetting = "the module-time-limit property";
    return options;
}

// Starts the module's thread and process and sets the module up. Posts
// the error and returns false when that fails.
bool Start(GstMorvane* self) {
    State& state = *self->state;
    state.running = CurrentProperties(self);
    state.failed = false;
    state.thread = std::make_unique<mg::ModuleThread>();
    const Properties& run = state.running;
    try {
        state.thread->Run([&] {
            state.module =
                std::make_unique<mg::ElementModule>(run.module, run.settings, ProcessOptions(run));
        });
        PostWarnings(self, state.module->startWarnings());
        return true;
    } catch (const host::SettingsFileError& error) {
        const std::string settings = run.settings ? run.settings->string() : std::string();
        if (error.problem() == host::SettingsFileProblem::kMissing) {
            GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("%s: %s", settings.c_str(), error.what()),
                              (nullptr));
        } else {
            GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s: %s", settings.c_str(), error.what()),
                              (nullptr));
        }
    } catch (const host::ModuleError& error) {
        if (error.kind() == host::ModuleErrorKind::NotFound) {
            GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                              ("%s: %s", run.module.c_str(), error.what()), (nullptr));
        } else {
            GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("%s: %s", run.module.c_str(), error.what()),
                              (nullptr));
        }
    } catch (const host::ModuleFault& fault) {
        PostFault(self, fault);
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(
            self, LIBRARY, INIT,
            ("%s: cannot start the module's process: %s", run.module.c_str(), error.what()),
            (nullptr));
    }
    state.thread.reset();
    return false;
}

// Ends the run: a module that did not fail saves its settings and is
// unloaded; one that did is only put away. The thread goes last.
void Stop(GstMorvane* self) {
    State& state = *self->state;
    if (state.thread) {
        if (state.module && !state.failed) {
            RunOnModule(self, [&] { state.module->Finish(); });
        }
        state.thread->Run([&] { state.module.reset(); });
        state.thread.reset();
    }
    state.frames.reset();
    state.canvas.reset();
    state.resync = true;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
    GstMorvane* self = GST_MORVANE(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && !Start(self)) {
        return GST_STATE_CHANGE_FAILURE;
    }
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(gst_morvane_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY ||
        (transition == GST_STATE_CHANGE_READY_TO_PAUSED && result == GST_STATE_CHANGE_FAILURE)) {
        Stop(self);
    }
    return result;
}

// --- The stream -----------------------------------------------------------

// Samples at the analysis rate from stream time, to the nearest.
std::int64_t SamplesOf(GstClockTime streamTime) {
    return static_cast<std::int64_t>(
        gst_util_uint64_scale_round(streamTime, morvane::kAnalysisRate, GST_SECOND));
}

// The stream time of frame n.
GstClockTime FrameTime(const morvane::FrameTiming& timing, std::int64_t frame) {
    const morvane::FrameRate rate = timing.frames();
    return gst_util_uint64_scale(static_cast<guint64>(frame),
                                 GST_SECOND * static_cast<guint64>(rate.denominator),
                                 static_cast<guint64>(rate.numerator));
}

// The base class's setup, called when the caps change: the canvas takes
// the frame's size, the clock its rate.
gboolean Setup(GstAudioVisualizer* scope) {
    State& state = StateOf(scope);
    const GstVideoInfo& video = scope->vinfo;
    // One sample frame is all the base class is handed per frame.
    scope->req_spf = 1;
    if (GST_VIDEO_INFO_WIDTH(&video) <= 0 || GST_VIDEO_INFO_FPS_N(&video) <= 0) {
        return TRUE;  // the output is not negotiated yet
    }
    const morvane::FrameRate rate(GST_VIDEO_INFO_FPS_N(&video), GST_VIDEO_INFO_FPS_D(&video));
    if (!state.frames) {
        state.frames.emplace(rate, state.running.rate, state.running.analysis);
    } else if (!(state.frames->timing().frames() == rate)) {
        state.frames->SetFrameRate(rate);
    }
    const std::int32_t width = GST_VIDEO_INFO_WIDTH(&video);
    const std::int32_t height = GST_VIDEO_INFO_HEIGHT(&video);
    if (!state.canvas || state.canvas->width() != width || state.canvas->height() != height) {
        try {
            state.canvas.emplace(width, height, state.running.background, host::AlphaMode::Unread);
        } catch (const std::exception& error) {
            GST_ELEMENT_ERROR(scope, RESOURCE, NO_SPACE_LEFT,
                              ("cannot make a %dx%d frame: %s", width, height, error.what()),
                              (nullptr));
            return FALSE;
        }
    }
    return TRUE;
}

// Copies the canvas into the frame, row by row (the frame's rows may be
// longer than its pixels).
void CopyCanvas(const host::FrameCanvas& canvas, GstVideoFrame* video) {
    const std::span<const std::uint32_t> pixels = canvas.pixels();
    auto* rows = static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(video, 0));
    const gint stride = GST_VIDEO_FRAME_PLANE_STRIDE(video, 0);
    const auto rowBytes = static_cast<std::size_t>(canvas.width()) * sizeof(std::uint32_t);
    for (std::int32_t y = 0; y < canvas.height(); ++y) {
        std::memcpy(
            rows + static_cast<std::ptrdiff_t>(y) * stride,
            pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(canvas.width()),
            rowBytes);
    }
}

// The base class's render: the frame handed over, drawn by the module.
//
// It never returns FALSE: the base class (1.22) then leaves a lock of its
// own held, and a later stop aborts. A module that fails posts its error
// and leaves the frame as the base class cleared it; the chain function
// then ends the stream with GST_FLOW_ERROR.
gboolean Render(GstAudioVisualizer* scope, GstBuffer*, GstVideoFrame* video) {
    GstMorvane* self = GST_MORVANE(scope);
    State& state = *self->state;
    state.rendered = true;
    if (state.failed) {
        return TRUE;
    }
    const std::optional<std::filesystem::path> settings = CurrentSettings(self);
    std::vector<std::string> lines;
    RunOnModule(self, [&] {
        lines = state.module->Poll(settings);
        state.frames->Draw(state.module->process(), *state.canvas);
        CopyCanvas(*state.canvas, video);
    });
    PostWarnings(self, lines);
    return TRUE;
}

// Where the audio of a buffer stands when the stream has jumped: its stream
// time in samples; and the first frame it may show, at or after the
// segment's start.
void Resync(State& state, GstBuffer* buffer) {
    const GstSegment& segment = state.segment;
    std::int64_t position = state.frames->end();
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        const guint64 time =
            gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (time != GST_CLOCK_TIME_NONE) {
            position = SamplesOf(time);
        }
    }
    const guint64 startTime = gst_segment_to_stream_time(&segment, GST_FORMAT_TIME, segment.start);
    const std::int64_t start = startTime == GST_CLOCK_TIME_NONE ? 0 : SamplesOf(startTime);
    // Audio that goes on where the last ended (a segment sent again, a
    // DISCONT flag on a stream without a gap) is no jump: the calls go on
    // as they would have.
    if (position != state.frames->end()) {
        state.frames->Restart(position, start);
    }
    state.resync = false;
}

// A buffer for the base class: one sample frame of silence at `time`, its
// adapter emptied first.
GstBuffer* FrameCue(GstAudioVisualizer* scope, GstClockTime time, bool withSample) {
    GstBuffer* cue =
        withSample ? gst_buffer_new_allocate(
                         nullptr, static_cast<gsize>(GST_AUDIO_INFO_BPF(&scope->ainfo)), nullptr)
                   : gst_buffer_new();
    if (withSample) {
        gst_buffer_memset(cue, 0, 0, gst_buffer_get_size(cue));
    }
    GST_BUFFER_PTS(cue) = time;
    GST_BUFFER_FLAG_SET(cue, GST_BUFFER_FLAG_DISCONT);
    return cue;
}

// The frames that are due, each handed to the base class, which renders
// it or, when QoS says it would be late, skips it.
GstFlowReturn PushDueFrames(GstMorvane* self, GstPad* pad, GstObject* parent) {
    State& state = *self->state;
    auto* scope = GST_AUDIO_VISUALIZER(self);
    while (const std::optional<std::int64_t> frame = state.frames->Due()) {
        const GstClockTime time = gst_segment_position_from_stream_time(
            &state.segment, GST_FORMAT_TIME, FrameTime(state.frames->timing(), *frame));
        GstFlowReturn result = GST_FLOW_OK;
        state.rendered = false;
        if (time != GST_CLOCK_TIME_NONE) {
            result = state.baseChain(pad, parent, FrameCue(scope, time, true));
        }
        if (state.failed) {
            return GST_FLOW_ERROR;
        }
        if (result != GST_FLOW_OK) {
            return result;
        }
        if (!state.rendered &&
            !RunOnModule(self, [&] { state.frames->Skip(state.module->process()); })) {
            return GST_FLOW_ERROR;
        }
    }
    return GST_FLOW_OK;
}

GstFlowReturn Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
    GstMorvane* self = GST_MORVANE(parent);
    State& state = *self->state;
    if (state.failed || !state.thread) {
        gst_buffer_unref(buffer);
        return GST_FLOW_ERROR;
    }
    // The base class negotiates the output on the buffers it is given; one
    // without samples draws nothing.
    const GstFlowReturn negotiated = state.baseChain(
        pad, parent, FrameCue(GST_AUDIO_VISUALIZER(self), GST_CLOCK_TIME_NONE, false));
    if (negotiated != GST_FLOW_OK || !state.frames) {
        gst_buffer_unref(buffer);
        return negotiated != GST_FLOW_OK ? negotiated : GST_FLOW_NOT_NEGOTIATED;
    }
    if (state.resync || GST_BUFFER_IS_DISCONT(buffer) != FALSE) {
        Resync(state, buffer);
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("cannot read the audio buffer"), (nullptr));
        return GST_FLOW_ERROR;
    }
    state.frames->Append(
        std::span<const float>(reinterpret_cast<const float*>(map.data), map.size / sizeof(float)));
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    return PushDueFrames(self, pad, parent);
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    State& state = StateOf(parent);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_STOP:
            // A flushing seek: the audio goes on where its next buffer says.
            state.resync = true;
            gst_segment_init(&state.segment, GST_FORMAT_TIME);
            break;
        case GST_EVENT_SEGMENT:
            gst_event_copy_segment(event, &state.segment);
            state.resync = true;
            break;
        default:
            break;
    }
    return state.baseEvent(pad, parent, event);
}

// --- The type -------------------------------------------------------------

void Finalize(GObject* object) {
    GstMorvane* self = GST_MORVANE(object);
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(gst_morvane_parent_class)->finalize(object);
}

GstPadTemplate* SinkTemplate() {
    GstCaps* caps = gst_caps_new_simple(
        "audio/x-raw", "format", G_TYPE_STRING, gst_audio_format_to_string(kSampleFormat), "layout",
        G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, morvane::kAnalysisRate, "channels",
        G_TYPE_INT, kChannels, nullptr);
    GstPadTemplate* pad = gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps);
    gst_caps_unref(caps);
    return pad;
}

// The canvas's words, 0xAARRGGBB, lie in memory as B, G, R, A: BGRx, its
// alpha left as drawn, which BGRx does not read.
GstPadTemplate* SourceTemplate() {
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width",
                                        GST_TYPE_INT_RANGE, 1, host::kMaxCanvasSide, "height",
                                        GST_TYPE_INT_RANGE, 1, host::kMaxCanvasSide, "framerate",
                                        GST_TYPE_FRACTION_RANGE, 1, 1, host::kMaxFramesPerSecond, 1,
                                        "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    GstPadTemplate* pad = gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps);
    gst_caps_unref(caps);
    return pad;
}

void InstallProperties(GObjectClass* object) {
    const Properties defaults;
    constexpr auto kReady = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                     GST_PARAM_MUTABLE_READY);
    constexpr auto kPlaying = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                       GST_PARAM_MUTABLE_PLAYING);
    const std::string module = mg::DefaultModule().string();
    g_object_class_install_property(
        object, kPropertyModule,
        g_param_spec_string("module", "Module",
                            "Module to load (default: the file MORVANE_MODULE names, else "
                            "Morvane.svp beside the plugin or in its installed module folder)",
                            module.c_str(), kReady));
    g_object_class_install_property(
        object, kPropertySettings,
        g_param_spec_string("settings", "Settings",
                            "INI file handed to the module's OpenSettings, read again when it "
                            "changes (default: none, so the module's defaults apply)",
                            nullptr, kPlaying));
    g_object_class_install_property(
        object, kPropertyRate,
        gst_param_spec_fraction("rate", "Call rate",
                                "Calls of the module per second, whatever the frame rate: the "
                                "ball turns by an amount per call",
                                1, 1, host::kMaxFramesPerSecond, 1,
                                static_cast<gint>(defaults.rate.numerator),
                                static_cast<gint>(defaults.rate.denominator), kReady));
    g_object_class_install_property(
        object, kPropertyWaveformBytes,
        g_param_spec_enum("waveform-bytes", "Waveform bytes",
                          "Waveform bytes: signed (silence is 0) or offset (silence is 128)",
                          WaveformBytesType(), static_cast<gint>(defaults.analysis.waveform),
                          kReady));
    g_object_class_install_property(
        object, kPropertySpectrum,
        g_param_spec_enum("spectrum", "Spectrum",
                          "Spectrum bytes: linear (magnitude times gain) or db (-100..-30 dB, "
                          "smoothing 0.8)",
                          SpectrumType(), static_cast<gint>(defaults.analysis.spectrum), kReady));
    g_object_class_install_property(
        object, kPropertyGain,
        g_param_spec_double("gain", "Gain", "Factor on the spectrum magnitudes", 0.0,
                            morvane::kMaxGain, defaults.analysis.gain, kReady));
    g_object_class_install_property(
        object, kPropertyBackground,
        g_param_spec_uint("background", "Background", "Background colour, 0xAARRGGBB", 0,
                          G_MAXUINT32, defaults.background, kReady));
    g_object_class_install_property(
        object, kPropertyModuleTimeLimit,
        g_param_spec_double("module-time-limit", "Module time limit",
                            "Seconds one call into the module may take before the stream fails",
                            kMinTimeLimitSeconds,
                            std::chrono::duration<double>(host::kMaxCallLimit).count(),
                            defaults.timeLimitSeconds, kReady));
}

}  // namespace

static void gst_morvane_class_init(GstMorvaneClass* klass) {
    GST_DEBUG_CATEGORY_INIT(morvane_debug, mg::kElementName, 0, "Morvane visualiser");
    auto* object = G_OBJECT_CLASS(klass);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    InstallProperties(object);

    auto* element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_pad_template(element, SinkTemplate());
    gst_element_class_add_pad_template(element, SourceTemplate());
    gst_element_class_set_static_metadata(
        element, "Morvane", "Visualization",
        "A wire-frame ball turned by the energy of the spectrum, with the two waveform curves, "
        "drawn by the Morvane module",
        "The Morvane developers <morvane@example.org>");
    element->change_state = ChangeState;

    auto* visualiser = GST_AUDIO_VISUALIZER_CLASS(klass);
    visualiser->setup = Setup;
    visualiser->render = Render;

    gst_type_mark_as_plugin_api(WaveformBytesType(), static_cast<GstPluginAPIFlags>(0));
    gst_type_mark_as_plugin_api(SpectrumType(), static_cast<GstPluginAPIFlags>(0));
}

static void gst_morvane_init(GstMorvane* self) {
    self->state = new State;
    State& state = *self->state;
    state.properties.module = mg::DefaultModule();
    gst_segment_init(&state.segment, GST_FORMAT_TIME);
    // The base class fades the last frame into the next by default; every
    // pixel of a frame is the module's, so that would only cost time.
    g_object_set(self, "shader", 0, nullptr);

    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(self), "sink");
    state.baseChain = GST_PAD_CHAINFUNC(sink);
    state.baseEvent = GST_PAD_EVENTFUNC(sink);
    gst_pad_set_chain_function(sink, Chain);
    gst_pad_set_event_function(sink, SinkEvent);
    gst_object_unref(sink);
}

gboolean mg::RegisterElement(GstPlugin* plugin) {
    return gst_element_register(plugin, kElementName, GST_RANK_NONE, GST_TYPE_MORVANE);
}
