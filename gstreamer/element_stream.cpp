#include "gstreamer/element_stream.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "analysis/audio_clip.h"
#include "gstreamer/element_log.h"
#include "gstreamer/frame_pool.h"

namespace morvane::gstreamer {
namespace {

// Samples at the analysis rate from stream time, to the nearest.
std::int64_t SamplesOf(GstClockTime streamTime) {
    return static_cast<std::int64_t>(
        gst_util_uint64_scale_round(streamTime, kAnalysisRate, GST_SECOND));
}

// The stream time of frame n.
GstClockTime FrameTime(const FrameTiming& timing, std::int64_t frame) {
    const FrameRate rate = timing.frames();
    return gst_util_uint64_scale(static_cast<guint64>(frame),
                                 GST_SECOND * static_cast<guint64>(rate.denominator),
                                 static_cast<guint64>(rate.numerator));
}

// What a stream stopped by its run gives upstream.
GstFlowReturn Stopped(const ElementRun& run) {
    return run.failed() ? GST_FLOW_ERROR : GST_FLOW_FLUSHING;
}

// The picture of `from` in `to`, or the background where the sizes differ.
void ShowAgain(GstBuffer* from, host::FrameCanvas& to) {
    const host::FrameCanvas* last = from == nullptr ? nullptr : CanvasOf(from);
    if (last == nullptr || last->width() != to.width() || last->height() != to.height()) {
        to.Clear();
        return;
    }
    std::copy(last->pixels().begin(), last->pixels().end(), to.target().Pixels);
}

}  // namespace

ElementStream::ElementStream(GstAudioVisualizer* scope, CurrentSettings settings)
    : scope_(scope), settings_(std::move(settings)) {
    gst_segment_init(&segment_, GST_FORMAT_TIME);
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(scope), "sink");
    baseChain_ = GST_PAD_CHAINFUNC(sink);
    baseSinkEvent_ = GST_PAD_EVENTFUNC(sink);
    gst_object_unref(sink);
    // The element holds its pads as long as it lives.
    source_ = gst_element_get_static_pad(GST_ELEMENT(scope), "src");
    gst_object_unref(source_);
    baseSourceEvent_ = GST_PAD_EVENTFUNC(source_);
}

ElementStream::~ElementStream() {
    Reset();
}

void ElementStream::Reset() {
    gst_segment_init(&segment_, GST_FORMAT_TIME);
    resync_ = true;
    reverseTold_ = false;
    frames_.reset();
    gst_clear_buffer(&last_);
    gst_clear_object(&pool_);
    processed_ = 0;
    dropped_ = 0;
    ResetQos();
}

bool ElementStream::Setup(const ElementProperties& properties) {
    const GstVideoInfo& video = scope_->vinfo;
    if (GST_VIDEO_INFO_WIDTH(&video) <= 0 || GST_VIDEO_INFO_FPS_N(&video) <= 0) {
        return true;  // the output is not negotiated yet
    }
    const FrameRate rate(GST_VIDEO_INFO_FPS_N(&video), GST_VIDEO_INFO_FPS_D(&video));
    if (!frames_) {
        frames_.emplace(rate, properties.rate, properties.analysis);
    } else if (!(frames_->timing().frames() == rate)) {
        frames_->SetFrameRate(rate);
    }
    const GstClockTime duration = FrameTime(frames_->timing(), 1);
    GST_OBJECT_LOCK(scope_);
    frameDuration_ = duration;
    GST_OBJECT_UNLOCK(scope_);
    return true;
}

bool ElementStream::DecideAllocation(GstQuery* query, const ElementProperties& properties) {
    GstCaps* caps = nullptr;
    gst_query_parse_allocation(query, &caps, nullptr);
    GstVideoInfo video;
    if (caps == nullptr || !gst_video_info_from_caps(&video, caps)) {
        return false;
    }
    // As many buffers as downstream asks to have at least; no most, so
    // that nothing downstream holds can stall the stream.
    guint least = 0;
    const bool offered = gst_query_get_n_allocation_pools(query) > 0;
    if (offered) {
        gst_query_parse_nth_allocation_pool(query, 0, nullptr, nullptr, &least, nullptr);
    }
    const auto size = static_cast<guint>(GST_VIDEO_INFO_SIZE(&video));
    GstBufferPool* pool = NewFramePool(properties.background);
    GstStructure* config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_set_params(config, caps, size, least, 0);
    if (!gst_buffer_pool_set_config(pool, config)) {
        gst_object_unref(pool);
        return false;
    }
    if (offered) {
        gst_query_set_nth_allocation_pool(query, 0, pool, size, least, 0);
    } else {
        gst_query_add_allocation_pool(query, pool, size, least, 0);
    }
    // The base class holds the pool too, and deactivates it when another
    // comes or the element stops.
    gst_clear_object(&pool_);
    pool_ = pool;
    return true;
}

GstFlowReturn ElementStream::Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer,
                                   ElementRun* run) {
    if (run == nullptr || run->failed()) {
        gst_buffer_unref(buffer);
        return run == nullptr ? GST_FLOW_FLUSHING : GST_FLOW_ERROR;
    }
    const GstFlowReturn negotiated = Negotiate(pad, parent);
    if (negotiated != GST_FLOW_OK || !frames_ || pool_ == nullptr) {
        gst_buffer_unref(buffer);
        return negotiated != GST_FLOW_OK ? negotiated : GST_FLOW_NOT_NEGOTIATED;
    }
    if (segment_.rate < 0) {
        return PassAsGap(buffer);
    }
    if (resync_ || GST_BUFFER_IS_DISCONT(buffer) != FALSE) {
        Resync(buffer);
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(scope_, STREAM, FAILED, ("cannot read the audio buffer"), (nullptr));
        return GST_FLOW_ERROR;
    }
    frames_->Append(
        std::span<const float>(reinterpret_cast<const float*>(map.data), map.size / sizeof(float)));
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    return PushDueFrames(*run);
}

// The base class negotiates the output on a buffer it is given, when
// downstream asks for it (and at the start); one without samples draws
// nothing, and marked DISCONT it leaves nothing in the base class's queue.
GstFlowReturn ElementStream::Negotiate(GstPad* pad, GstObject* parent) {
    if (frames_ && pool_ != nullptr && gst_pad_needs_reconfigure(source_) == FALSE) {
        return GST_FLOW_OK;
    }
    GstBuffer* cue = gst_buffer_new();
    GST_BUFFER_FLAG_SET(cue, GST_BUFFER_FLAG_DISCONT);
    return baseChain_(pad, parent, cue);
}

// Where the audio of a buffer stands when the stream has jumped: its stream
// time in samples; and the first frame it may show, at or after the
// segment's start.
void ElementStream::Resync(GstBuffer* buffer) {
    std::int64_t position = frames_->end();
    if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        const guint64 time =
            gst_segment_to_stream_time(&segment_, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
        if (time != GST_CLOCK_TIME_NONE) {
            position = SamplesOf(time);
        }
    }
    const guint64 startTime =
        gst_segment_to_stream_time(&segment_, GST_FORMAT_TIME, segment_.start);
    const std::int64_t start = startTime == GST_CLOCK_TIME_NONE ? 0 : SamplesOf(startTime);
    // Audio that goes on where the last ended (a segment sent again, a
    // DISCONT flag on a stream without a gap) is no jump: the calls go on
    // as they would have.
    if (position != frames_->end()) {
        frames_->Restart(position, start);
        gst_clear_buffer(&last_);
    }
    resync_ = false;
}

GstFlowReturn ElementStream::PushDueFrames(ElementRun& run) {
    while (const std::optional<std::int64_t> frame = frames_->Due()) {
        const GstClockTime time = gst_segment_position_from_stream_time(
            &segment_, GST_FORMAT_TIME, FrameTime(frames_->timing(), *frame));
        // A frame outside the segment, or one that would come too late, is
        // passed over; the module still turns.
        if (time == GST_CLOCK_TIME_NONE || Late(time)) {
            if (!run.Call([&](ElementModule& module) { frames_->Skip(module.process()); })) {
                return Stopped(run);
            }
            if (time != GST_CLOCK_TIME_NONE) {
                PostDropped(time);
            }
            KeepOrForget(nullptr);
            continue;
        }
        const GstFlowReturn result = PushFrame(run, time);
        if (result != GST_FLOW_OK) {
            return result;
        }
    }
    return GST_FLOW_OK;
}

GstFlowReturn ElementStream::PushFrame(ElementRun& run, GstClockTime time) {
    if (!gst_buffer_pool_is_active(pool_) && !gst_buffer_pool_set_active(pool_, TRUE)) {
        GST_ELEMENT_ERROR(scope_, RESOURCE, NO_SPACE_LEFT, ("cannot start the pool of frames"),
                          (nullptr));
        return GST_FLOW_ERROR;
    }
    GstBuffer* buffer = nullptr;
    const GstFlowReturn acquired = gst_buffer_pool_acquire_buffer(pool_, &buffer, nullptr);
    if (acquired != GST_FLOW_OK) {
        return acquired;
    }
    host::FrameCanvas* canvas = CanvasOf(buffer);
    if (canvas == nullptr) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(scope_, STREAM, FAILED, ("a buffer of the pool holds no frame"),
                          (nullptr));
        return GST_FLOW_ERROR;
    }
    const std::optional<std::filesystem::path> settings = settings_();
    std::vector<std::string> lines;
    bool drawn = false;
    if (!run.Call([&](ElementModule& module) {
            lines = module.Poll(settings);
            drawn = frames_->Draw(module.process(), *canvas);
        })) {
        gst_buffer_unref(buffer);
        return Stopped(run);
    }
    run.Warn(lines);
    if (!drawn) {
        ShowAgain(last_, *canvas);
    }
    KeepOrForget(buffer);
    GST_BUFFER_PTS(buffer) = time;
    GST_OBJECT_LOCK(scope_);
    GST_BUFFER_DURATION(buffer) = frameDuration_;
    GST_OBJECT_UNLOCK(scope_);
    ++processed_;
    return gst_pad_push(source_, buffer);
}

void ElementStream::KeepOrForget(GstBuffer* shown) {
    if (!frames_->NextRepeats()) {
        gst_clear_buffer(&last_);
    } else if (shown != nullptr && shown != last_) {
        gst_buffer_replace(&last_, shown);
    }
}

GstFlowReturn ElementStream::PassAsGap(GstBuffer* buffer) {
    const GstClockTime time = GST_BUFFER_PTS(buffer);
    const GstClockTime duration = GST_BUFFER_DURATION(buffer);
    gst_buffer_unref(buffer);
    if (time != GST_CLOCK_TIME_NONE &&
        !gst_pad_push_event(source_, gst_event_new_gap(time, duration))) {
        GST_DEBUG_OBJECT(scope_, "downstream refused a gap");
    }
    return GST_FLOW_OK;
}

gboolean ElementStream::SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_FLUSH_STOP:
            // A flushing seek: the audio goes on where its next buffer says.
            resync_ = true;
            gst_segment_init(&segment_, GST_FORMAT_TIME);
            gst_clear_buffer(&last_);
            ResetQos();
            break;
        case GST_EVENT_SEGMENT:
            gst_event_copy_segment(event, &segment_);
            resync_ = true;
            if (segment_.rate < 0 && !reverseTold_) {
                reverseTold_ = true;
                GST_ELEMENT_WARNING(scope_, STREAM, NOT_IMPLEMENTED,
                                    ("no frames are drawn while the stream plays backwards"),
                                    (nullptr));
            }
            break;
        default:
            break;
    }
    return baseSinkEvent_(pad, parent, event);
}

gboolean ElementStream::SourceEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_QOS:
            OnQos(event);
            break;
        case GST_EVENT_SEEK: {
            gdouble rate = 1.0;
            gst_event_parse_seek(event, &rate, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
            if (rate < 0) {
                GST_ELEMENT_WARNING(scope_, STREAM, NOT_IMPLEMENTED,
                                    ("a seek to play backwards is refused: the ball turns "
                                     "forwards only"),
                                    (nullptr));
                gst_event_unref(event);
                return FALSE;
            }
            break;
        }
        default:
            break;
    }
    return baseSourceEvent_(pad, parent, event);
}

// As the base class reckons it (and docs/design/qos of GStreamer): when
// the sink is late by `diff`, the next frame worth drawing comes after
// twice that, and a frame.
void ElementStream::OnQos(GstEvent* event) {
    GstQOSType type = GST_QOS_TYPE_UNDERFLOW;
    gdouble proportion = 1.0;
    GstClockTimeDiff diff = 0;
    GstClockTime timestamp = GST_CLOCK_TIME_NONE;
    gst_event_parse_qos(event, &type, &proportion, &diff, &timestamp);
    GST_OBJECT_LOCK(scope_);
    proportion_ = proportion;
    if (diff >= 0) {
        earliest_ = timestamp + 2 * static_cast<GstClockTime>(diff) +
                    (frameDuration_ == GST_CLOCK_TIME_NONE ? 0 : frameDuration_);
    } else {
        earliest_ = static_cast<GstClockTime>(
            std::max<GstClockTimeDiff>(0, static_cast<GstClockTimeDiff>(timestamp) + diff));
    }
    GST_OBJECT_UNLOCK(scope_);
}

bool ElementStream::Late(GstClockTime time) {
    const GstClockTime running = gst_segment_to_running_time(&segment_, GST_FORMAT_TIME, time);
    GST_OBJECT_LOCK(scope_);
    const GstClockTime earliest = earliest_;
    const GstClockTime duration = frameDuration_;
    GST_OBJECT_UNLOCK(scope_);
    return running != GST_CLOCK_TIME_NONE && earliest != GST_CLOCK_TIME_NONE &&
           duration != GST_CLOCK_TIME_NONE && running + duration <= earliest;
}

void ElementStream::PostDropped(GstClockTime time) {
    ++dropped_;
    const GstClockTime running = gst_segment_to_running_time(&segment_, GST_FORMAT_TIME, time);
    GST_OBJECT_LOCK(scope_);
    const GstClockTime earliest = earliest_;
    const GstClockTime duration = frameDuration_;
    const double proportion = proportion_;
    GST_OBJECT_UNLOCK(scope_);
    const GstClockTime late = running + duration;
    GstMessage* message = gst_message_new_qos(
        GST_OBJECT(scope_), FALSE, late,
        gst_segment_to_stream_time(&segment_, GST_FORMAT_TIME, time), time, duration);
    gst_message_set_qos_values(message, GST_CLOCK_DIFF(late, earliest), proportion, 1000000);
    gst_message_set_qos_stats(message, GST_FORMAT_BUFFERS, processed_, dropped_);
    gst_element_post_message(GST_ELEMENT(scope_), message);
}

void ElementStream::ResetQos() {
    GST_OBJECT_LOCK(scope_);
    earliest_ = GST_CLOCK_TIME_NONE;
    proportion_ = 1.0;
    GST_OBJECT_UNLOCK(scope_);
}

}  // namespace morvane::gstreamer
