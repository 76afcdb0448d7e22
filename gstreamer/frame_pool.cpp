/*
 * Makes buffers whose memory is the pixels of a host canvas. Configuring the pool checks the caps
 * and stores the video layout, which allocation then reads, with the background, to make one
 * canvas for each buffer. The canvas is marked on the memory, where CanvasOf finds it again, and
 * is deleted when that memory is freed.
 */
#include "gstreamer/frame_pool.h"

#include <gst/video/video.h>

#include "gstreamer/element_log.h"

#include <exception>
#include <memory>

namespace {

struct MorvaneFramePool {
    GstBufferPool parent;
    std::uint32_t background;
    GstVideoInfo video;
};

struct MorvaneFramePoolClass {
    GstBufferPoolClass parent_class;
};

G_DEFINE_TYPE(MorvaneFramePool, morvane_frame_pool, GST_TYPE_BUFFER_POOL)

MorvaneFramePool* PoolOf(GstBufferPool* pool) {
    return reinterpret_cast<MorvaneFramePool*>(pool);
}

// The mark of a pool buffer's memory: the canvas it wraps.
GQuark CanvasQuark() {
    static const GQuark quark = g_quark_from_static_string("morvane-frame-canvas");
    return quark;
}

void DeleteCanvas(gpointer canvas) {
    delete static_cast<morvane::host::FrameCanvas*>(canvas);
}

gboolean SetConfig(GstBufferPool* pool, GstStructure* config) {
    GstCaps* caps = nullptr;
    guint min = 0;
    guint max = 0;
    GstVideoInfo video;
    if (!gst_buffer_pool_config_get_params(config, &caps, nullptr, &min, &max) || caps == nullptr ||
        !gst_video_info_from_caps(&video, caps)) {
        return FALSE;
    }
    const gint width = GST_VIDEO_INFO_WIDTH(&video);
    const gint height = GST_VIDEO_INFO_HEIGHT(&video);
    // Padded rows are refused, since the canvas packs its own: a width of 641 needs a stride of
    // exactly 2564 bytes.
    if (GST_VIDEO_INFO_FORMAT(&video) != GST_VIDEO_FORMAT_BGRx || width < 1 ||
        width > morvane::host::kMaxCanvasSide || height < 1 ||
        height > morvane::host::kMaxCanvasSide ||
        GST_VIDEO_INFO_PLANE_STRIDE(&video, 0) != 4 * width) {
        return FALSE;
    }
    PoolOf(pool)->video = video;
    // The caller's buffer size gives way to the one from the caps, 4 * width * height bytes
    // (1228800 for 640x480); min and max are kept.
    gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(GST_VIDEO_INFO_SIZE(&video)),
                                      min, max);
    return GST_BUFFER_POOL_CLASS(morvane_frame_pool_parent_class)->set_config(pool, config);
}

GstFlowReturn AllocBuffer(GstBufferPool* pool, GstBuffer** buffer, GstBufferPoolAcquireParams*) {
    MorvaneFramePool* self = PoolOf(pool);
    const gint width = GST_VIDEO_INFO_WIDTH(&self->video);
    const gint height = GST_VIDEO_INFO_HEIGHT(&self->video);
    std::unique_ptr<morvane::host::FrameCanvas> canvas;
    // An exception must not pass into GStreamer's C code, so a canvas that cannot be made becomes
    // a flow error.
    try {
        canvas = std::make_unique<morvane::host::FrameCanvas>(width, height, self->background,
                                                              morvane::host::AlphaMode::Unread);
    } catch (const std::exception& error) {
        GST_ERROR_OBJECT(pool, "cannot make a %dx%d frame: %s", width, height, error.what());
        return GST_FLOW_ERROR;
    }
    const auto bytes = static_cast<gsize>(GST_VIDEO_INFO_SIZE(&self->video));
    GstMemory* memory =
        gst_memory_new_wrapped(static_cast<GstMemoryFlags>(0), canvas->target().Pixels, bytes, 0,
                               bytes, canvas.get(), DeleteCanvas);
    // The mark has no destroy function, because the memory's own notify, DeleteCanvas, already
    // deletes the canvas. The local pointer lets go only here, once the memory holds it.
    gst_mini_object_set_qdata(GST_MINI_OBJECT(memory), CanvasQuark(), canvas.release(), nullptr);
    *buffer = gst_buffer_new();
    gst_buffer_append_memory(*buffer, memory);
    return GST_FLOW_OK;
}

static void morvane_frame_pool_class_init(MorvaneFramePoolClass* klass) {
    GstBufferPoolClass* pool = GST_BUFFER_POOL_CLASS(klass);
    pool->set_config = SetConfig;
    pool->alloc_buffer = AllocBuffer;
}

static void morvane_frame_pool_init(MorvaneFramePool* self) {
    self->background = morvane::host::kDefaultBackground;
    gst_video_info_init(&self->video);
}

}  // namespace

namespace morvane::gstreamer {

GstBufferPool* NewFramePool(std::uint32_t background) {
    auto* pool =
        static_cast<MorvaneFramePool*>(g_object_new(morvane_frame_pool_get_type(), nullptr));
    // Each canvas copies in the background when it is made, so this is set before the pool can
    // allocate.
    pool->background = background;
    return GST_BUFFER_POOL(pool);
}

host::FrameCanvas* CanvasOf(GstBuffer* buffer) {
    if (gst_buffer_n_memory(buffer) != 1) {
        return nullptr;
    }
    // Memory without the mark gives null here too.
    return static_cast<host::FrameCanvas*>(gst_mini_object_get_qdata(
        GST_MINI_OBJECT(gst_buffer_peek_memory(buffer, 0)), CanvasQuark()));
}

}  // namespace morvane::gstreamer
