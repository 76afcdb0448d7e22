// A program the host runs beside itself and talks to through pipes: ffmpeg
// decoding an audio file, or ffmpeg encoding the frames.
//
// Every child is started, fed, stopped and reaped the same way:
//
//   - posix_spawnp with an argument vector, never a shell, so no file name
//     is ever parsed as shell syntax; the program is looked up on PATH.
//   - In a process group of its own, so that a Ctrl-C at the terminal
//     reaches only the host, which then stops the child itself; or in a
//     session of its own, without a terminal at all (ownSession).
//   - With SIGPIPE, SIGXFSZ, SIGINT and SIGTERM at their defaults and an
//     empty signal mask, whatever the host does with them (it ignores
//     SIGPIPE and SIGXFSZ: see interrupt.h). With SIGXFSZ at its default a
//     write past the file-size limit it inherits kills the child, which
//     fails the run; ignored, ffmpeg reports the failed write but still
//     exits with status 0.
//   - Its descriptors: one pipe for each ChildPipe asked for (standard input,
//     standard output, standard error, or any descriptor from 3 up), and a
//     copy of each ChildDescriptor's; standard input and output without a
//     pipe are /dev/null; standard error without one goes to an anonymous
//     in-memory file, whose last line explains a failure. Through a pipe
//     the host reads the child's messages as they come, and the first and
//     last lines it read explain a failure the same way.
//   - The paths a child is handed that the user knows by other names
//     (ChildAccess::shownPaths) are shown by those names in what the host
//     quotes of its messages.
//   - A SIGINT or SIGTERM to the host (StopRequested), whether it comes
//     before a read, write or wait on the child or while the host waits in
//     one, ends the wait: Interrupted is thrown, and the child is killed and
//     reaped. The host's waits also watch the stop notice of interrupt.h,
//     so none slips in between the look at the flag and the wait.
//   - Destroying the object while the child runs (an error or an interrupt
//     in the host) kills the child's process group and reaps the child.
//   - When the child ends, whatever is left in its process group is killed
//     before the child is reaped: nothing it started in its group outlives
//     it, and the group's id cannot have passed to another process yet.
//   - Only the object signals its child, or the group the child leads, and
//     only until it has reaped it: no other id reaches kill(2), whose ids
//     of 1 and below name init or many processes at once (-1, the id of a
//     child reaped, every process the user may signal).
//
// A child fed through two pipes reads them in its own order; the host must
// feed them in that order too, or it waits on one pipe while the child
// waits on the other. WriteSome and AwaitWritable let it feed both as the
// child takes them.
#ifndef MORVANE_HOST_PROCESS_CHILD_PROCESS_H
#define MORVANE_HOST_PROCESS_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/process/file_descriptor.h"
#include "host/process/shown_paths.h"

namespace morvane::host {

enum class PipeDirection {
    ToChild,    // the host writes, the child reads
    FromChild,  // the child writes, the host reads
};

struct ChildPipe {
    int childFd = 0;  // the descriptor the child sees; 2, its standard error, FromChild only
    PipeDirection direction = PipeDirection::ToChild;
    int bytes = 0;  // pipe capacity to ask the system for; 0 keeps its default
};

// A descriptor of the host's that the child gets a copy of, at childFd.
// The host keeps its own.
struct ChildDescriptor {
    int childFd = 0;  // any but 0, 1 and 2, and no pipe's
    int hostFd = -1;
};

// What of the host's a child may reach besides its pipes: copies of
// descriptors, and the paths through them (/proc/self/fd/N/...) that its
// messages show by the names the user knows.
struct ChildAccess {
    std::vector<ChildDescriptor> descriptors;
    std::vector<ShownPath> shownPaths;

    // Both.
    ChildAccess& operator+=(const ChildAccess& more);
};

struct ChildCommand {
    std::vector<std::string> arguments;  // the program first
    std::vector<ChildPipe> pipes;
    // How long the child is given to end after a SIGTERM of its own when it
    // must be stopped (Kill, the destructor, a stop during Wait), before its
    // group is killed; zero: killed at once. For a child that must clean up
    // after itself first (the module's supervisor).
    std::chrono::milliseconds stopGrace{0};
    // A session of its own: neither the child nor anything it starts has a
    // controlling terminal (the module's supervisor).
    bool ownSession = false;
};

// A system call around the child failed; what() is the cause, error() the
// errno (ENOENT when the program is not on PATH).
class ChildProcessError : public std::runtime_error {
  public:
    ChildProcessError(const std::string& cause, int error)
        : std::runtime_error(cause), error_(error) {}
    int error() const { return error_; }

  private:
    int error_;
};

// How a child ended: its wait status.
struct ChildExit {
    int status = 0;

    bool Succeeded() const;  // exited with status 0
    bool Killed() const;     // ended by a signal
    // "ffmpeg exited with status 3", "ffmpeg was killed by signal 9 (Killed)"
    std::string Describe(const std::string& program) const;
};

class ChildProcess {
  public:
    // Starts the program with what access hands it. Throws
    // ChildProcessError.
    explicit ChildProcess(const ChildCommand& command, const ChildAccess& access = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    const std::string& program() const { return program_; }
    // The running child's process id, -1 once it is reaped.
    pid_t pid() const { return pid_; }
    // Whether the child has ended (reaped or not).
    bool HasEnded() const;
    // Capacity of the pipe of childFd as the system granted it, in bytes.
    int pipeBytes(int childFd) const;
    // The host's end of the pipe of childFd, for a poll that watches
    // several children at once before Read.
    int hostFd(int childFd) const;

    // Writes all bytes into the pipe of childFd (ToChild). Returns false
    // when the child no longer reads it (it closed it, or ended). Throws
    // Interrupted when a stop is requested meanwhile.
    bool Write(int childFd, std::span<const std::byte> bytes);

    // Writes as much of bytes into the pipe of childFd (ToChild) as it takes
    // without waiting: the count, 0 when the pipe is full; nullopt when the
    // child no longer reads it. Throws Interrupted when a stop is
    // requested.
    std::optional<std::size_t> WriteSome(int childFd, std::span<const std::byte> bytes);

    // Waits until the pipe of one of childFds (ToChild) can take bytes or
    // has lost its reader. Throws Interrupted, ChildProcessError.
    void AwaitWritable(std::span<const int> childFds);

    // Reads what the child has written into the pipe of childFd (FromChild),
    // up to buffer.size() bytes, waiting for at least one; returns 0 once
    // the child has closed its end. Throws Interrupted, ChildProcessError.
    // What is read from standard error is also kept for the error lines.
    std::size_t Read(int childFd, std::span<std::byte> buffer);

    // Closes the host's end of the pipe of childFd: end of input for the
    // child, or no more output wanted.
    void Close(int childFd);

    // Closes the pipes still open and waits for the child to end. When a
    // stop is requested first or meanwhile, the child is killed, reaped, and
    // Interrupted thrown, so that its death is never reported as its own
    // failure. Throws ChildProcessError when the wait itself fails (the
    // child's fate is then unknown, which is no success).
    ChildExit Wait();

    // Sends the child SIGTERM and returns at once, unless it has ended
    // (or been reaped) already: for a parent that lets several children
    // end at once. Wait, Kill or the destructor then reap it.
    void Terminate();

    // Ends the child (at once, or after its stop grace): kills its process
    // group and reaps it. Returns
    // how it ended, which is its own doing when it had ended before (a
    // crash, an exit). Throws ChildProcessError when the wait fails.
    ChildExit Kill();

    // A descriptor that turns readable once the child has ended, for a poll
    // that waits on the child and something else; -1 where the system
    // offers none (before Linux 5.3).
    int endedFd() const { return exited_.get(); }

    // text with the paths the child was handed shown by their names.
    std::string Shown(std::string_view text) const;

    // The last line the child wrote to standard error, at most
    // kMaxErrorLine bytes, its bytes as written (control characters
    // included: print it escaped) but for the paths it was handed, which
    // are Shown; empty when it wrote nothing.
    std::string LastErrorLine() const;
    // The same for the first line: where a program reports a fault and then
    // its consequences (ffmpeg), the first line names the cause.
    std::string FirstErrorLine() const;
    static constexpr std::size_t kMaxErrorLine = 300;

  private:
    struct HostEnd {
        int childFd;
        FileDescriptor fd;
        int bytes;
    };

    template <typename Ends>
    static auto& Find(Ends& ends, int childFd);
    // The first (head) or last kErrorPart bytes of what the child wrote to
    // standard error.
    std::string ErrorText(bool head) const;
    // Keeps what was read from a pipe at standard error for ErrorText.
    void KeepErrorText(std::string_view text);
    static constexpr std::size_t kErrorPart = 4096;
    HostEnd& EndOf(int childFd);
    const HostEnd& EndOf(int childFd) const;
    void KillGroup() const;
    // Waits for the child whatever it takes, keeping nothing of its end.
    void Reap();

    std::string program_;
    std::chrono::milliseconds stopGrace_;
    pid_t pid_ = -1;
    std::vector<HostEnd> ends_;
    std::vector<ShownPath> shownPaths_;
    FileDescriptor errorLog_;  // standard error, when it has no pipe
    std::string errorHead_;    // read from its pipe, when it has one
    std::string errorTail_;
    FileDescriptor exited_;  // the child's pidfd
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PROCESS_CHILD_PROCESS_H
