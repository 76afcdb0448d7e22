// The element's debug category, "morvane" (GST_DEBUG=morvane:5), for the
// files of the plugin that log.
#ifndef MORVANE_GSTREAMER_ELEMENT_LOG_H
#define MORVANE_GSTREAMER_ELEMENT_LOG_H

#include <gst/gst.h>

GST_DEBUG_CATEGORY_EXTERN(morvane_debug);
#define GST_CAT_DEFAULT morvane_debug

namespace morvane::gstreamer {

// Creates the category; once, as the element's class is made.
void InitElementLog();

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_ELEMENT_LOG_H
