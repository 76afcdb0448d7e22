// The element's stream: audio in through the sink pad, the module's frames
// out through the source pad, on the streaming thread.
//
// How the element uses its base class. GstAudioVisualizer negotiates the
// output, asks downstream about allocation, keeps and forwards the events
// and answers QoS upstream; but its own frame loop places a frame wherever
// the head of its sample queue happens to be, which moves with the sizes
// of the buffers it is given (a 1024-sample buffer at 60 frames a second
// gives frames 6.6 ms apart, then 16.7), and it clears every frame before
// the subclass draws. The module's frames must stand where the host's do,
// so the element makes them itself: it wraps the sink pad's chain
// function, keeps the samples and the host's call clock (StreamFrames),
// and for each frame that is due takes a buffer of its own pool
// (frame_pool.h), has the module draw into it from its process, and
// pushes it. The base class is handed only buffers of no samples, on which
// it negotiates when downstream asks to.
//
// QoS: the element keeps the values of the QoS events as the base class
// does, and passes over the frames that would come too late, with a QoS
// message for each; their calls are still made, on a buffer of size 0, so
// every frame after them is the host's frame of that moment.
//
// A frame that shows the same call as the frame before it (more frames
// than calls a second) is a copy of that frame's picture; one whose
// picture is gone (the size changed since) shows the background.
//
// Reverse playback is refused: the ball turns forwards only, by the
// energy of each call's audio in order, and a stream played backwards
// comes in pieces whose calls would each lack the audio before them. A
// seek backwards in time (rate below 0) through the element fails, with a
// warning on the bus; a segment played backwards that reaches it anyway
// (a seek through another branch) is passed on as gaps, with one warning.
#ifndef MORVANE_GSTREAMER_ELEMENT_STREAM_H
#define MORVANE_GSTREAMER_ELEMENT_STREAM_H

#include <gst/gst.h>
#include <gst/pbutils/gstaudiovisualizer.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "gstreamer/element_properties.h"
#include "gstreamer/element_run.h"
#include "gstreamer/stream_frames.h"

namespace morvane::gstreamer {

class ElementStream {
  public:
    // The settings property as it is now, read at every frame.
    using CurrentSettings = std::function<std::optional<std::filesystem::path>()>;

    // Keeps the base class's functions of the pads, which the element then
    // replaces with its own that call Chain, SinkEvent and SourceEvent.
    ElementStream(GstAudioVisualizer* scope, CurrentSettings settings);
    ~ElementStream();
    ElementStream(const ElementStream&) = delete;
    ElementStream& operator=(const ElementStream&) = delete;

    // The base class's setup, when the output's caps change: the frames'
    // rate. False when they cannot be drawn.
    bool Setup(const ElementProperties& properties);
    // The base class's decide_allocation: the element's own pool.
    bool DecideAllocation(GstQuery* query, const ElementProperties& properties);

    // The pads' functions. run: the element's run, null when stopped.
    GstFlowReturn Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer, ElementRun* run);
    gboolean SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event);
    gboolean SourceEvent(GstPad* pad, GstObject* parent, GstEvent* event);

    // The element stopped: the stream starts anew.
    void Reset();

  private:
    GstFlowReturn Negotiate(GstPad* pad, GstObject* parent);
    void Resync(GstBuffer* buffer);
    GstFlowReturn PushDueFrames(ElementRun& run);
    GstFlowReturn PushFrame(ElementRun& run, GstClockTime time);
    // A piece of a stream played backwards, passed on as a gap.
    GstFlowReturn PassAsGap(GstBuffer* buffer);
    // After each frame, shown (a buffer) or passed over (null): the last
    // picture is kept while the next frame shows it again.
    void KeepOrForget(GstBuffer* shown);

    // QoS, from the source pad's thread and the streaming thread, under
    // the object lock.
    void OnQos(GstEvent* event);
    bool Late(GstClockTime time);
    void PostDropped(GstClockTime time);
    void ResetQos();

    GstAudioVisualizer* scope_;
    GstPad* source_ = nullptr;  // the element's, as long as it lives
    CurrentSettings settings_;
    GstPadChainFunction baseChain_ = nullptr;
    GstPadEventFunction baseSinkEvent_ = nullptr;
    GstPadEventFunction baseSourceEvent_ = nullptr;

    // On the streaming thread.
    GstSegment segment_{};
    bool resync_ = true;  // the next buffer says where the audio stands
    bool reverseTold_ = false;
    std::optional<StreamFrames> frames_;
    GstBufferPool* pool_ = nullptr;  // a reference, since the output was negotiated
    GstBuffer* last_ = nullptr;      // the last picture, while the next frame shows it
    std::uint64_t processed_ = 0;
    std::uint64_t dropped_ = 0;

    // Under the object lock.
    GstClockTime frameDuration_ = GST_CLOCK_TIME_NONE;
    GstClockTime earliest_ = GST_CLOCK_TIME_NONE;
    double proportion_ = 1.0;
};

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_ELEMENT_STREAM_H
