/*
 * Defines the debug category that the plugin's files log to and registers it.
 */
#include "gstreamer/element_log.h"

#include "gstreamer/gst_morvane.h"

GST_DEBUG_CATEGORY(morvane_debug);

namespace morvane::gstreamer {

void InitElementLog() {
    GST_DEBUG_CATEGORY_INIT(morvane_debug, kElementName, 0, "Morvane visualiser");
}

}  // namespace morvane::gstreamer
