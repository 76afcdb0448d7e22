#include "gstreamer/gst_morvane.h"

#include <gst/audio/audio.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "gstreamer/element_log.h"
#include "gstreamer/element_properties.h"
#include "gstreamer/element_run.h"
#include "gstreamer/element_stream.h"
#include "host/frame/frame_canvas.h"
#include "host/frame/frame_sequence.h"

// The element's type: its properties (element_properties.h), its run of
// the module from start to stop (element_run.h) and its stream
// (element_stream.h), tied to GObject and to the base class.

namespace mg = morvane::gstreamer;

namespace {

// What the element holds besides its base class.
struct State {
    mg::ElementProperties properties;     // under the object lock
    std::unique_ptr<mg::ElementRun> run;  // from start to stop
    std::optional<mg::ElementStream> stream;
};

}  // namespace

struct _GstMorvane {
    GstAudioVisualizer parent;
    State* state;
};

G_DEFINE_TYPE(GstMorvane, gst_morvane, GST_TYPE_AUDIO_VISUALIZER)

namespace {

State& StateOf(gpointer object) {
    return *GST_MORVANE(object)->state;
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    GST_OBJECT_LOCK(object);
    const bool known = mg::SetProperty(StateOf(object).properties, id, value);
    GST_OBJECT_UNLOCK(object);
    if (!known) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* param) {
    GST_OBJECT_LOCK(object);
    const bool known = mg::GetProperty(StateOf(object).properties, id, value);
    GST_OBJECT_UNLOCK(object);
    if (!known) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    }
}

// A run starts with the properties as they are then.
bool Start(GstMorvane* self) {
    GST_OBJECT_LOCK(self);
    const mg::ElementProperties properties = self->state->properties;
    GST_OBJECT_UNLOCK(self);
    self->state->run = mg::ElementRun::Start(GST_ELEMENT(self), properties);
    return self->state->run != nullptr;
}

GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
    GstMorvane* self = GST_MORVANE(element);
    State& state = *self->state;
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED && !Start(self)) {
        return GST_STATE_CHANGE_FAILURE;
    }
    // The stream must come back before the pads can stop: a call in hand
    // that does not end at once is abandoned.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY && state.run) {
        state.run->Hold();
    }
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(gst_morvane_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY ||
        (transition == GST_STATE_CHANGE_READY_TO_PAUSED && result == GST_STATE_CHANGE_FAILURE)) {
        if (state.run) {
            state.run->Finish();
            state.run.reset();
        }
        state.stream->Reset();
    }
    return result;
}

gboolean Setup(GstAudioVisualizer* scope) {
    State& state = StateOf(scope);
    return state.run && state.stream->Setup(state.run->properties()) ? TRUE : FALSE;
}

gboolean DecideAllocation(GstAudioVisualizer* scope, GstQuery* query) {
    State& state = StateOf(scope);
    return state.run && state.stream->DecideAllocation(query, state.run->properties()) ? TRUE
                                                                                       : FALSE;
}

// The base class's render is never called: the element draws its frames
// itself (element_stream.h).
gboolean Render(GstAudioVisualizer*, GstBuffer*, GstVideoFrame*) {
    return TRUE;
}

GstFlowReturn Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
    State& state = StateOf(parent);
    return state.stream->Chain(pad, parent, buffer, state.run.get());
}

gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    return StateOf(parent).stream->SinkEvent(pad, parent, event);
}

gboolean SourceEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    return StateOf(parent).stream->SourceEvent(pad, parent, event);
}

void Finalize(GObject* object) {
    GstMorvane* self = GST_MORVANE(object);
    delete self->state;
    self->state = nullptr;
    G_OBJECT_CLASS(gst_morvane_parent_class)->finalize(object);
}

GstPadTemplate* SinkTemplate() {
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING,
                                        gst_audio_format_to_string(GST_AUDIO_FORMAT_F32), "layout",
                                        G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT,
                                        morvane::kAnalysisRate, "channels", G_TYPE_INT, 2, nullptr);
    GstPadTemplate* pad = gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps);
    gst_caps_unref(caps);
    return pad;
}

// The canvas's words, 0xAARRGGBB, lie in memory as B, G, R, A: BGRx, its
// alpha left as drawn, which BGRx does not read.
GstPadTemplate* SourceTemplate() {
    GstCaps* caps =
        gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width",
                            GST_TYPE_INT_RANGE, 1, morvane::host::kMaxCanvasSide, "height",
                            GST_TYPE_INT_RANGE, 1, morvane::host::kMaxCanvasSide, "framerate",
                            GST_TYPE_FRACTION_RANGE, 1, 1, morvane::host::kMaxFramesPerSecond, 1,
                            "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    GstPadTemplate* pad = gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps);
    gst_caps_unref(caps);
    return pad;
}

}  // namespace

static void gst_morvane_class_init(GstMorvaneClass* klass) {
    mg::InitElementLog();
    auto* object = G_OBJECT_CLASS(klass);
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    object->finalize = Finalize;
    mg::InstallProperties(object);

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
    visualiser->decide_allocation = DecideAllocation;
}

static void gst_morvane_init(GstMorvane* self) {
    self->state = new State;
    State& state = *self->state;
    state.properties = mg::DefaultProperties();
    state.stream.emplace(GST_AUDIO_VISUALIZER(self), [self] {
        GST_OBJECT_LOCK(self);
        std::optional<std::filesystem::path> settings = self->state->properties.settings;
        GST_OBJECT_UNLOCK(self);
        return settings;
    });
    // The base class fades the last frame into the next by default; the
    // element draws its frames itself, so that would only cost time.
    g_object_set(self, "shader", 0, nullptr);

    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(self), "sink");
    gst_pad_set_chain_function(sink, Chain);
    gst_pad_set_event_function(sink, SinkEvent);
    gst_object_unref(sink);
    GstPad* source = gst_element_get_static_pad(GST_ELEMENT(self), "src");
    gst_pad_set_event_function(source, SourceEvent);
    gst_object_unref(source);
}

gboolean mg::RegisterElement(GstPlugin* plugin) {
    return gst_element_register(plugin, kElementName, GST_RANK_NONE, GST_TYPE_MORVANE);
}
