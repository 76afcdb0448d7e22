/*
 * Carries one run's calls to the module thread and turns what they throw into log lines and bus
 * messages. Start builds the module there, Call passes each job over, Hold cuts a hanging call
 * short from the stopping thread, and Finish closes the module once the stream has ended. The
 * flags failed_ and abandoned_ are never cleared, so after either Call refuses further jobs. Hold
 * leaves both flags alone, as another thread may be inside Call.
 */
#include "gstreamer/element_run.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <exception>

#include "gstreamer/element_log.h"
#include "gstreamer/plugin_location.h"
#include "host/loader/module_loader.h"
#include "host/process/child_process.h"
#include "host/settings/settings_file.h"

namespace morvane::gstreamer {

ElementRun::ElementRun(GstElement* element, const ElementProperties& properties)
    : element_(element),
      properties_(properties),
      abandon_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ElementRun::~ElementRun() {
    // After Hold the thread would refuse the job, so it is released first. The module is then
    // destroyed on the thread that made it, while thread_ still runs.
    thread_.Release();
    thread_.Run([this] { module_.reset(); });
}

std::unique_ptr<ElementRun> ElementRun::Start(GstElement* element,
                                              const ElementProperties& properties) {
    std::unique_ptr<ElementRun> run(new ElementRun(element, properties));
    const ElementProperties& p = run->properties_;
    try {
        // What the constructor throws on the module thread comes out of Run here, so the handlers
        // below work on the caller's thread.
        run->thread_.Run([&] {
            run->module_ =
                std::make_unique<ElementModule>(p.module, p.settings, run->ProcessOptions());
        });
        run->Warn(run->module_->startWarnings());
        return run;
    } catch (const host::SettingsFileError& error) {
        const std::string settings = p.settings ? p.settings->string() : std::string();
        if (error.problem() == host::SettingsFileProblem::kMissing) {
            GST_ELEMENT_ERROR(element, RESOURCE, NOT_FOUND,
                              ("%s: %s", settings.c_str(), error.what()), (nullptr));
        } else {
            GST_ELEMENT_ERROR(element, RESOURCE, OPEN_READ,
                              ("%s: %s", settings.c_str(), error.what()), (nullptr));
        }
    } catch (const host::ModuleError& error) {
        if (error.kind() == host::ModuleErrorKind::NotFound) {
            GST_ELEMENT_ERROR(element, RESOURCE, NOT_FOUND,
                              ("%s: %s", p.module.c_str(), error.what()), (nullptr));
        } else {
            GST_ELEMENT_ERROR(element, LIBRARY, INIT, ("%s: %s", p.module.c_str(), error.what()),
                              (nullptr));
        }
    } catch (const host::ModuleFault& fault) {
        run->PostFault(fault);
    } catch (const std::exception& error) {
        GST_ELEMENT_ERROR(
            element, LIBRARY, INIT,
            ("%s: cannot start the module's process: %s", p.module.c_str(), error.what()),
            (nullptr));
    }
    // Each handler ends up here. Returning destroys the run, which ends its thread; module_ is
    // still null if the constructor threw.
    return nullptr;
}

bool ElementRun::Call(const std::function<void(ElementModule&)>& job) {
    if (failed_ || abandoned_) {
        return false;
    }
    try {
        // A held thread gives false without running the job and sets neither flag, so Finish can
        // still save the settings after a stop.
        return thread_.Run([&] { job(*module_); });
    } catch (const host::CallAbandoned& abandoned) {
        GST_WARNING_OBJECT(element_, "%s: %s: the element stopped", properties_.module.c_str(),
                           abandoned.what());
        // The stop itself caused this, so no error is posted, but the module's process is gone and
        // later calls must be refused.
        abandoned_ = true;
        return false;
    } catch (const host::ModuleFault& fault) {
        PostFault(fault);
    } catch (const std::exception& error) {
        GST_ERROR_OBJECT(element_, "%s: %s", properties_.module.c_str(), error.what());
        GST_ELEMENT_ERROR(element_, LIBRARY, FAILED,
                          ("%s: %s", properties_.module.c_str(), error.what()), (nullptr));
    }
    failed_ = true;
    return false;
}

void ElementRun::Warn(const std::vector<std::string>& lines) const {
    for (const std::string& line : lines) {
        // The line is passed as an argument, so a percent sign in it is not read as a format.
        GST_ELEMENT_WARNING(element_, RESOURCE, SETTINGS, ("%s", line.c_str()), (nullptr));
    }
}

void ElementRun::Hold() {
    if (!thread_.Hold(kStopGrace) && abandon_.open()) {
        // An eventfd takes an eight-byte integer, and only a nonzero one makes it readable.
        const std::uint64_t one = 1;
        if (write(abandon_.get(), &one, sizeof(one)) != static_cast<ssize_t>(sizeof(one))) {
            GST_WARNING_OBJECT(element_, "cannot abandon the module's call in hand");
        }
    }
}

void ElementRun::Finish() {
    // Lifts the refusal that Hold set, or the last job would not run. Call's result can be
    // ignored: it has reported any failure itself.
    thread_.Release();
    Call([](ElementModule& module) { module.Finish(); });
}

host::ModuleProcessOptions ElementRun::ProcessOptions() const {
    host::ModuleProcessOptions options;
    options.program = ModuleProcessProgram();
    options.callLimit = CallLimit(properties_);
    options.limitSetting = "the module-time-limit property";
    options.memoryLimitSetting = "";  // the element keeps the host's default
    // The descriptor is only lent: abandon_ is declared before module_ and so outlives the process
    // that uses it.
    options.abandonFd = abandon_.get();
    return options;
}

// A fault of the module's own code: "FILE: Render at frame 3 crashed: ...".
void ElementRun::PostFault(const host::ModuleFault& fault) {
    GST_ERROR_OBJECT(element_, "%s: %s", fault.file().c_str(), fault.what());
    GST_ELEMENT_ERROR(element_, LIBRARY, FAILED, ("%s: %s", fault.file().c_str(), fault.what()),
                      (nullptr));
}

}  // namespace morvane::gstreamer
