// The GStreamer element `morvane`: an audio visualiser (a GstAudioVisualizer)
// that draws each video frame with the module, called as the host calls it.
//
//   audio/x-raw F32 stereo at 44.1 kHz  ->  morvane  ->  video/x-raw BGRx
//
// Audio of any rate and channel count comes through audioconvert and
// audioresample; the frame's size and rate are negotiated downstream.
// docs/gstreamer.md shows pipelines and says what equals the host.
//
// Properties: module, settings, rate (calls per second), waveform-bytes,
// spectrum, gain, background and module-time-limit, each the host's option
// of that name (docs/host.md); set them in the NULL or READY state, except
// settings, which may change while playing.
#ifndef MORVANE_GSTREAMER_GST_MORVANE_H
#define MORVANE_GSTREAMER_GST_MORVANE_H

#include <gst/gst.h>
#include <gst/pbutils/gstaudiovisualizer.h>

G_BEGIN_DECLS

#define GST_TYPE_MORVANE (gst_morvane_get_type())
G_DECLARE_FINAL_TYPE(GstMorvane, gst_morvane, GST, MORVANE, GstAudioVisualizer)

G_END_DECLS

namespace morvane::gstreamer {

inline constexpr const char* kElementName = "morvane";

// Registers the element with the plugin.
gboolean RegisterElement(GstPlugin* plugin);

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_GST_MORVANE_H
