// The GStreamer plugin "morvane": one element, `morvane` (gst_morvane.h).
#include <gst/gst.h>

#include "gstreamer/gst_morvane.h"
#include "gstreamer/plugin_location.h"

namespace {

gboolean InitPlugin(GstPlugin* plugin) {
    // Where the plugin was loaded from: the module and the module's process
    // are found from there (plugin_location.h).
    if (const gchar* file = gst_plugin_get_filename(plugin)) {
        morvane::gstreamer::SetPluginFile(file);
    }
    return morvane::gstreamer::RegisterElement(plugin);
}

}  // namespace

// The names GST_PLUGIN_DEFINE puts into the plugin's description.
#define PACKAGE "morvane"

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, morvane,
                  "The Morvane visualisation module as an audio visualiser", InitPlugin,
                  MORVANE_VERSION, "MIT/X11", "Morvane", "Unknown package origin")
