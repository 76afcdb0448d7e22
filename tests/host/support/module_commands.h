// The program run with a test module through each command that runs one:
// a one-second tone to read, an empty folder for the output, and the
// command line of render, snapshot or frames into that folder. For the
// suites that make a module misbehave; a suite that includes this defines
// MORVANE_PROGRAM.
#ifndef MORVANE_TESTS_HOST_SUPPORT_MODULE_COMMANDS_H
#define MORVANE_TESTS_HOST_SUPPORT_MODULE_COMMANDS_H

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/support/program_run.h"
#include "tests/host/support/test_tone.h"

namespace morvane::testing {

class ModuleCommands {
  public:
    // The snapshot's moment, and its frame at the default 60 frames a
    // second.
    static constexpr const char* kSnapshotSeconds = "0.5";
    static constexpr int kSnapshotFrame = 30;

    ModuleCommands() {
        WriteTone(input_, 1.0);
        std::filesystem::create_directory(out_);
    }

    // `command` ("render", "snapshot" or "frames") of the tone into the
    // output folder with `module` at a small size, quiet, then `extra`.
    std::vector<std::string> Command(const std::string& command, const std::string& module,
                                     const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> arguments = {MORVANE_PROGRAM, command, input_.string()};
        if (command == "render") {
            arguments.insert(arguments.end(), {"-o", (out_ / "a.mkv").string()});
        } else if (command == "snapshot") {
            arguments.insert(arguments.end(),
                             {"--at", kSnapshotSeconds, "-o", (out_ / "a.png").string()});
        } else {
            arguments.insert(arguments.end(), {"-o", (out_ / "frames").string()});
        }
        arguments.insert(arguments.end(), {"--module", module, "-q", "--size", "64x48"});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }

    const ScratchFolder& scratch() const { return scratch_; }
    const std::filesystem::path& input() const { return input_; }
    const std::filesystem::path& out() const { return out_; }

  private:
    ScratchFolder scratch_;
    std::filesystem::path input_ = scratch_.path() / "tone.wav";
    std::filesystem::path out_ = scratch_.path() / "out";
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_HOST_SUPPORT_MODULE_COMMANDS_H
