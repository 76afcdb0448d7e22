// Running the morvane program (or any program) from a test, with an
// argument vector, a working folder and extra environment variables, and
// collecting its exit status and output.
#ifndef MORVANE_TESTS_HOST_SUPPORT_PROGRAM_RUN_H
#define MORVANE_TESTS_HOST_SUPPORT_PROGRAM_RUN_H

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace morvane::testing {

struct ProgramResult {
    int exitStatus = -1;  // 128 + signal number when killed by a signal
    std::string out;
    std::string err;
};

struct ProgramOptions {
    std::filesystem::path workingFolder;             // empty: the test's own
    std::map<std::string, std::string> environment;  // set on top of the test's
};

// A started program; its output goes to files read by Wait().
class RunningProgram {
  public:
    RunningProgram(const std::vector<std::string>& arguments, const ProgramOptions& options = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    // Child processes of the program (from /proc), e.g. its encoder.
    std::vector<pid_t> Children() const;
    // Waits until the program has ended, without reaping it: until Wait,
    // its id stays its own (a zombie's), so that a signal sent to it
    // meanwhile cannot reach another process.
    void AwaitEnd() const;
    // Reaps the program and collects what it wrote; once only.
    ProgramResult Wait();

  private:
    pid_t pid_ = -1;
    std::filesystem::path outFile_;
    std::filesystem::path errFile_;
};

// The children of any process, started by any of its threads (from /proc).
std::vector<pid_t> ChildrenOf(pid_t pid);

ProgramResult RunProgram(const std::vector<std::string>& arguments,
                         const ProgramOptions& options = {});

// The command as run with the file permission checks in force. Root passes
// every mode bit (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH), so that a
// folder it may not write would test nothing as root: there the command
// runs under setpriv (util-linux), with both capabilities dropped from its
// bounding set. Another user's command comes back unchanged.
std::vector<std::string> WithPermissionChecks(std::vector<std::string> command);

// Whether the process has ended: gone, or a zombie not reaped yet.
bool ProcessGone(pid_t pid);

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);

// Writes the first `fraction` of the bytes of `from` to `to`, as a
// download cut off or a copy that failed leaves a file.
void CutShort(const std::filesystem::path& from, const std::filesystem::path& to, double fraction);

// A fresh empty folder under the system's temporary folder, removed by the
// destructor.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Names of the entries in a folder, hidden ones included.
    static std::vector<std::string> Entries(const std::filesystem::path& folder);

  private:
    std::filesystem::path path_;
};

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_HOST_SUPPORT_PROGRAM_RUN_H
