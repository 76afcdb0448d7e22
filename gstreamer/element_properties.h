// The element's properties: their values, defaults and GObject descriptions. Each
// is the host's option of the same name (docs/host.md); all are read when
// the element starts, except settings, which the element reads again at
// every frame.
#ifndef MORVANE_GSTREAMER_ELEMENT_PROPERTIES_H
#define MORVANE_GSTREAMER_ELEMENT_PROPERTIES_H

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "analysis/frame_analysis.h"
#include "analysis/frame_rate.h"
#include "analysis/frame_timing.h"
#include "host/frame/frame_canvas.h"
#include "host/isolation/module_process.h"

namespace morvane::gstreamer {

struct ElementProperties {
    std::filesystem::path module;  // DefaultModule() unless set
    std::optional<std::filesystem::path> settings;
    FrameRate rate = kDefaultCallRate;
    AnalysisOptions analysis;
    std::uint32_t background = host::kDefaultBackground;
    double timeLimitSeconds = std::chrono::duration<double>(host::kDefaultCallLimit).count();
};

// The defaults, with the module found as the host finds it.
ElementProperties DefaultProperties();

// Installs every property on the element's class.
void InstallProperties(GObjectClass* object);

// Sets or reads the property `id` of `properties`; false for an id that
// names none of them.
bool SetProperty(ElementProperties& properties, guint id, const GValue* value);
bool GetProperty(const ElementProperties& properties, guint id, GValue* value);

// The call limit of the properties, in whole milliseconds, at least one,
// as the host rounds its option.
std::chrono::milliseconds CallLimit(const ElementProperties& properties);

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_ELEMENT_PROPERTIES_H
