// The faults of a module's running code that the host must survive, each
// with the fixture that shows it and the cause the host reports: the same
// table for the module's process (module_process_test.cpp) and for the
// program (host_faulty_module_test.cpp). The fixtures are the faulty
// modules of tests/host/modules, which misbehave at frame 3, and the
// validator's module that writes the word right after the last pixel at
// every frame. A suite that includes this defines MORVANE_TEST_MODULE_DIR
// and MORVANE_VALIDATOR_FIXTURE_DIR.
#ifndef MORVANE_TESTS_HOST_SUPPORT_MODULE_FAULTS_H
#define MORVANE_TESTS_HOST_SUPPORT_MODULE_FAULTS_H

#include <ostream>
#include <string>
#include <vector>

namespace morvane::testing {

struct ModuleFaultCase {
    std::string name;
    std::string module;  // the fixture's path
    std::string cause;   // how the reported cause starts
};

inline void PrintTo(const ModuleFaultCase& c, std::ostream* out) {
    *out << c.name;
}

inline std::string TestModule(const std::string& name) {
    return std::string(MORVANE_TEST_MODULE_DIR) + "/" + name + ".svp";
}

// limit: the call limit of the run as the cause gives it ("0.3 s");
// setting: where the host's user sets it.
inline std::vector<ModuleFaultCase> RunningCodeFaults(
    const std::string& limit, const std::string& setting = "--module-time-limit") {
    const std::string overrun = " did not return within " + limit + " (see " + setting + ")";
    return {
        {"StartUpCrash", TestModule("faulty_load_crash"),
         "the library's start-up code crashed: killed by signal 11 (Segmentation fault)"},
        {"QueryModuleHangs", TestModule("faulty_query_hang"), "QueryModule" + overrun},
        {"RenderCrashes", TestModule("faulty_render_crash"),
         "Render at frame 3 crashed: killed by signal 11 (Segmentation fault)"},
        {"RenderAborts", TestModule("faulty_render_abort"),
         "Render at frame 3 crashed: killed by signal 6 (Aborted)"},
        {"RenderExits", TestModule("faulty_render_exit"),
         "Render at frame 3 ended the module's process (exit status 0)"},
        {"RenderHangs", TestModule("faulty_render_hang"), "Render at frame 3" + overrun},
        // Into the guard region past the tail margin: the module process's
        // fault handler says where.
        {"RenderWritesFarPastTheEnd", TestModule("faulty_render_far"),
         "Render at frame 3 wrote outside the frame buffer, 16385 bytes past its end"},
        // Into the margins: the canaries, checked after the frame, say where.
        {"RenderWritesBeforeTheStart", TestModule("faulty_render_before"),
         "Render at frame 3 wrote outside the frame buffer, 1 byte before its start"},
        {"RenderWritesRightPastTheEnd",
         std::string(MORVANE_VALIDATOR_FIXTURE_DIR) + "/validator_fixture_write_past_rectangle.svp",
         "Render at frame 0 wrote outside the frame buffer, 1 byte past its end"},
        // After the last frame, before anything is committed.
        {"SaveSettingsCrashes", TestModule("faulty_save_crash"),
         "SaveSettings crashed: killed by signal 11 (Segmentation fault)"},
    };
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_HOST_SUPPORT_MODULE_FAULTS_H
