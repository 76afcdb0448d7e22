// One run of the element, from its start (READY to PAUSED) to its stop
// (PAUSED to READY): the thread its module's calls go through
// (module_thread.h), the module in its process (element_module.h), and
// the module's faults as error messages on the element's bus.
//
// A stop does not wait on a hung module. As it begins (Hold), the call in
// hand is given kStopGrace to end, far more than a working module's call
// takes, and is then abandoned: its process is killed, and the streaming
// thread that waited on it comes back at once. A run whose module failed
// or was abandoned ends without SaveSettings.
//
// A fault is also logged at the level ERROR: one posted as the
// application sets the pipeline straight to NULL (a fault of SaveSettings)
// is on the bus only until the pipeline flushes it.
#ifndef MORVANE_GSTREAMER_ELEMENT_RUN_H
#define MORVANE_GSTREAMER_ELEMENT_RUN_H

#include <gst/gst.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gstreamer/element_module.h"
#include "gstreamer/element_properties.h"
#include "gstreamer/module_thread.h"
#include "host/isolation/module_process.h"
#include "host/process/file_descriptor.h"

namespace morvane::gstreamer {

inline constexpr std::chrono::milliseconds kStopGrace{500};

class ElementRun {
  public:
    // Starts the thread and the module's process and sets the module up.
    // Posts the error on the bus and returns null when that fails.
    static std::unique_ptr<ElementRun> Start(GstElement* element,
                                             const ElementProperties& properties);
    // Puts the module away (its process is killed unless Finish ended it)
    // and ends the thread.
    ~ElementRun();
    ElementRun(const ElementRun&) = delete;
    ElementRun& operator=(const ElementRun&) = delete;

    const ElementProperties& properties() const { return properties_; }
    // The module failed, its error posted: nothing more is drawn.
    bool failed() const { return failed_; }

    // Runs job with the module on the module thread. False when it failed
    // (its error posted), was abandoned or was not run (held): the stream
    // stops.
    bool Call(const std::function<void(ElementModule&)>& job);

    // The lines of the settings file's warnings, posted as warnings.
    void Warn(const std::vector<std::string>& lines) const;

    // From the thread that stops the element, while the stream may still
    // be in a call: no call starts from now on, and the call in hand ends
    // within kStopGrace, abandoned if need be.
    void Hold();

    // The stream has stopped: a module that neither failed nor was
    // abandoned saves its settings and is unloaded.
    void Finish();

  private:
    ElementRun(GstElement* element, const ElementProperties& properties);
    host::ModuleProcessOptions ProcessOptions() const;
    void PostFault(const host::ModuleFault& fault);

    GstElement* element_;  // the element that owns the run
    ElementProperties properties_;
    host::FileDescriptor abandon_;  // an eventfd: written to abandon the call in hand
    std::unique_ptr<ElementModule> module_;
    bool failed_ = false;
    bool abandoned_ = false;
    ModuleThread thread_;  // last: started once the rest is ready
};

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_ELEMENT_RUN_H
