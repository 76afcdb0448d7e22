// A pool of GStreamer buffers that are frames in memory the module's
// process shares: each buffer's memory is the pixels of a host canvas
// (host/frame/frame_canvas.h), so the module draws straight into the
// buffer that goes downstream, and nothing is copied on the way.
//
// The pool's caps are BGRx with the canvas's packed rows (a stride of
// four bytes a pixel, GStreamer's own for BGRx). A buffer's canvas clears
// itself to the pool's background before each frame is drawn; its alpha
// bytes are left as drawn, which BGRx does not read.
#ifndef MORVANE_GSTREAMER_FRAME_POOL_H
#define MORVANE_GSTREAMER_FRAME_POOL_H

#include <gst/gst.h>

#include <cstdint>

#include "host/frame/frame_canvas.h"

namespace morvane::gstreamer {

// A new pool (a reference the caller owns), to be configured with
// gst_buffer_pool_config_set_params.
GstBufferPool* NewFramePool(std::uint32_t background);

// The canvas a buffer of such a pool holds; null for any other buffer.
host::FrameCanvas* CanvasOf(GstBuffer* buffer);

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_FRAME_POOL_H
