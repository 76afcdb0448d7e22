#include "host/process/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <span>
#include <system_error>
#include <vector>

#include "host/process/interrupt.h"

extern char** environ;

namespace morvane::host {
namespace {

// pidfd_open through the system call itself: glibc's <sys/pidfd.h> lacks
// extern "C" in some point releases (Debian 12 before 2.36-9+deb12u15,
// Debian 13), where C++ code that calls the wrapper fails to link. The
// descriptor closes on exec, as the wrapper's does.
int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// kill(2) for the child or the process group it leads, never for more.
// kill takes ids of 1 and below for init or for many processes at once (0:
// the caller's own group, -1: every process the caller may signal, all of
// a root's machine); a child's id is above 1, and -1 once it is reaped.
void SignalChild(pid_t child, int signalNumber) {
    if (child > 1) {
        ::kill(child, signalNumber);
    }
}

void SignalGroup(pid_t leader, int signalNumber) {
    if (leader > 1) {
        ::kill(-leader, signalNumber);
    }
}

// strerror without its shared buffer.
std::string ErrnoText(int error) {
    return std::generic_category().message(error);
}

// The spawn attribute objects, destroyed with the scope.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void ResetSignals(posix_spawnattr_t& attributes, bool ownSession) {
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signalNumber : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM}) {
        sigaddset(&defaults, signalNumber);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigmask(&attributes, &noMask);
    // A new session is a new process group too, led by the child.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                        (ownSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP)));
}

// fd, or a copy of it numbered above every descriptor the child is to
// receive, so that placing one at its number in the child cannot overwrite
// another still waiting to be placed.
FileDescriptor AboveChildDescriptors(FileDescriptor fd, int highestChildFd) {
    if (fd.get() > highestChildFd) {
        return fd;
    }
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, highestChildFd + 1);
    if (moved < 0) {
        const int error = errno;
        throw ChildProcessError("cannot make a descriptor for the child: " + ErrnoText(error),
                                error);
    }
    return FileDescriptor(moved);
}

// Waits until one of fds is ready for events, or throws Interrupted when a stop is
// requested first or meanwhile. The poll also watches the stop notice,
// which a signal makes readable even when it came between the look at the
// flag and the poll, so no signal goes unseen until the child next writes
// or reads.
void AwaitReady(std::span<const int> fds, short events, const std::string& program) {
    std::vector<pollfd> watched;
    for (const int fd : fds) {
        watched.push_back(pollfd{fd, events, 0});
    }
    watched.push_back(pollfd{StopNoticeFd(), POLLIN, 0});
    ThrowIfStopRequested();
    const int ready = ::poll(watched.data(), watched.size(), -1);
    const int error = errno;
    ThrowIfStopRequested();
    if (ready < 0 && error != EINTR) {
        throw ChildProcessError("cannot wait for " + program + ": " + ErrnoText(error), error);
    }
}

void AwaitReady(int fd, short events, const std::string& program) {
    AwaitReady(std::span<const int>(&fd, 1), events, program);
}

// Whether the child has ended, without reaping it.
bool HasExited(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid == pid;
}

// Waits until the child has ended, without reaping it: true once it has
// (a zombie, whose id and its group's are still its own); false when the
// wait failed, errno saying why (EINTR: a signal came first).
bool AwaitEnd(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0;
}

// The last line of a text, without the line breaks around it.
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    const std::size_t lineStart = text.find_last_of("\r\n");
    return lineStart == std::string::npos ? text : text.substr(lineStart + 1);
}

// The first line of a text that is not blank.
std::string FirstLine(const std::string& text) {
    const std::size_t start = text.find_first_not_of("\r\n ");
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = text.find_first_of("\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A line of a child's message, bounded. Its other control characters stay
// as they are: whoever prints the line escapes them in the documented form
// (host/output/terminal_text.h), so that an ESC a module wrote shows as
// "\x1b" rather than vanish into a space.
std::string QuotableLine(std::string line) {
    if (line.size() > ChildProcess::kMaxErrorLine) {
        line.resize(ChildProcess::kMaxErrorLine);
    }
    return line;
}

}  // namespace

ChildAccess& ChildAccess::operator+=(const ChildAccess& more) {
    descriptors.insert(descriptors.end(), more.descriptors.begin(), more.descriptors.end());
    shownPaths.insert(shownPaths.end(), more.shownPaths.begin(), more.shownPaths.end());
    return *this;
}

bool ChildExit::Succeeded() const {
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ChildExit::Killed() const {
    return WIFSIGNALED(status);
}

std::string ChildExit::Describe(const std::string& program) const {
    if (WIFEXITED(status)) {
        return program + " exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return program + " was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    return program + " stopped";
}

ChildProcess::ChildProcess(const ChildCommand& command, const ChildAccess& access)
    : program_(command.arguments.at(0)),
      stopGrace_(command.stopGrace),
      shownPaths_(access.shownPaths) {
    const std::vector<ChildDescriptor>& descriptors = access.descriptors;
    int highestChildFd = STDERR_FILENO;
    bool stderrPiped = false;
    for (const ChildPipe& pipe : command.pipes) {
        if (pipe.childFd < 0 ||
            (pipe.childFd == STDERR_FILENO && pipe.direction != PipeDirection::FromChild)) {
            throw std::invalid_argument("a child's standard error is a pipe from the child");
        }
        stderrPiped = stderrPiped || pipe.childFd == STDERR_FILENO;
        highestChildFd = std::max(highestChildFd, pipe.childFd);
    }
    for (const ChildDescriptor& descriptor : descriptors) {
        if (descriptor.childFd <= STDERR_FILENO) {
            throw std::invalid_argument("a descriptor for the child must be numbered from 3");
        }
        highestChildFd = std::max(highestChildFd, descriptor.childFd);
    }

    SpawnSetup setup;
    std::vector<FileDescriptor> childEnds;  // closed in the host once the child has them
    bool stdinPiped = false;
    bool stdoutPiped = false;
    for (const ChildPipe& pipe : command.pipes) {
        std::array<int, 2> fds{-1, -1};
        if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
            const int error = errno;
            throw ChildProcessError("cannot make a pipe: " + ErrnoText(error), error);
        }
        const bool toChild = pipe.direction == PipeDirection::ToChild;
        FileDescriptor hostEnd(toChild ? fds[1] : fds[0]);
        // Read and Write wait in AwaitReady, never in the system call.
        ::fcntl(hostEnd.get(), F_SETFL, ::fcntl(hostEnd.get(), F_GETFL) | O_NONBLOCK);
        FileDescriptor childEnd =
            AboveChildDescriptors(FileDescriptor(toChild ? fds[0] : fds[1]), highestChildFd);
        int granted = pipe.bytes > 0 ? ::fcntl(hostEnd.get(), F_SETPIPE_SZ, pipe.bytes) : -1;
        if (granted < 0) {
            granted = ::fcntl(hostEnd.get(), F_GETPIPE_SZ);
        }
        posix_spawn_file_actions_adddup2(&setup.actions, childEnd.get(), pipe.childFd);
        childEnds.push_back(std::move(childEnd));
        ends_.push_back(HostEnd{pipe.childFd, std::move(hostEnd), granted});
        stdinPiped = stdinPiped || pipe.childFd == STDIN_FILENO;
        stdoutPiped = stdoutPiped || pipe.childFd == STDOUT_FILENO;
    }
    for (const ChildDescriptor& descriptor : descriptors) {
        FileDescriptor copy(::fcntl(descriptor.hostFd, F_DUPFD_CLOEXEC, highestChildFd + 1));
        if (!copy.open()) {
            const int error = errno;
            throw ChildProcessError("cannot make a descriptor for the child: " + ErrnoText(error),
                                    error);
        }
        posix_spawn_file_actions_adddup2(&setup.actions, copy.get(), descriptor.childFd);
        childEnds.push_back(std::move(copy));
    }
    if (!stdinPiped) {
        posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (!stdoutPiped) {
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // Without an in-memory file the child writes to the host's standard
    // error: its messages still reach the user, only not the error line.
    if (!stderrPiped) {
        FileDescriptor errorLog(::memfd_create("child-stderr", MFD_CLOEXEC));
        if (errorLog.open()) {
            errorLog_ = AboveChildDescriptors(std::move(errorLog), highestChildFd);
            posix_spawn_file_actions_adddup2(&setup.actions, errorLog_.get(), STDERR_FILENO);
        }
    }
    ResetSignals(setup.attributes, command.ownSession);

    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 1);
    for (const std::string& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const int spawnError = posix_spawnp(&pid_, program_.c_str(), &setup.actions, &setup.attributes,
                                        argv.data(), environ);
    if (spawnError != 0) {
        pid_ = -1;
        throw ChildProcessError(
            spawnError == ENOENT ? "not found on PATH" : "cannot start: " + ErrnoText(spawnError),
            spawnError);
    }
    // Readable once the child has ended, so that Wait can wait on it the way
    // Read and Write wait on the pipes. Without it (a kernel before 5.3)
    // Wait blocks in waitpid.
    exited_ = FileDescriptor(OpenProcessDescriptor(pid_));
}

ChildProcess::~ChildProcess() {
    ends_.clear();
    if (pid_ > 0) {
        KillGroup();
        Reap();
    }
}

bool ChildProcess::HasEnded() const {
    return pid_ <= 0 || HasExited(pid_);
}

int ChildProcess::pipeBytes(int childFd) const {
    return EndOf(childFd).bytes;
}

int ChildProcess::hostFd(int childFd) const {
    return EndOf(childFd).fd.get();
}

bool ChildProcess::Write(int childFd, std::span<const std::byte> bytes) {
    for (;;) {
        const std::optional<std::size_t> written = WriteSome(childFd, bytes);
        if (!written) {
            return false;
        }
        bytes = bytes.subspan(*written);
        if (bytes.empty()) {
            return true;
        }
        AwaitWritable(std::span<const int>(&childFd, 1));
    }
}

std::optional<std::size_t> ChildProcess::WriteSome(int childFd, std::span<const std::byte> bytes) {
    const int fd = EndOf(childFd).fd.get();
    ThrowIfStopRequested();
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + total, bytes.size() - total);
        if (written > 0) {
            total += static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EAGAIN) {
            break;
        } else if (written < 0 && errno == EINTR) {
            ThrowIfStopRequested();
        } else {
            return std::nullopt;
        }
    }
    return total;
}

void ChildProcess::AwaitWritable(std::span<const int> childFds) {
    std::vector<int> fds;
    for (const int childFd : childFds) {
        fds.push_back(EndOf(childFd).fd.get());
    }
    AwaitReady(fds, POLLOUT, program_);
}

std::size_t ChildProcess::Read(int childFd, std::span<std::byte> buffer) {
    const int fd = EndOf(childFd).fd.get();
    ThrowIfStopRequested();
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got >= 0) {
            if (childFd == STDERR_FILENO) {
                KeepErrorText(
                    {reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got)});
            }
            return static_cast<std::size_t>(got);
        }
        if (const int error = errno; error == EAGAIN) {
            AwaitReady(fd, POLLIN, program_);
        } else if (error == EINTR) {
            ThrowIfStopRequested();
        } else {
            throw ChildProcessError("cannot read from " + program_ + ": " + ErrnoText(error),
                                    error);
        }
    }
}

void ChildProcess::Close(int childFd) {
    EndOf(childFd).fd.Close();
}

ChildExit ChildProcess::Wait() {
    // waitpid(-1) would reap any child of the host's.
    if (pid_ <= 0) {
        throw std::logic_error("the child has been reaped already");
    }
    for (HostEnd& end : ends_) {
        end.fd.Close();
    }
    if (exited_.open()) {
        try {
            AwaitReady(exited_.get(), POLLIN, program_);
        } catch (const Interrupted&) {
            KillGroup();
            Reap();
            throw;
        }
    }
    for (bool killed = false;;) {
        if (!killed && StopRequested() != 0) {
            KillGroup();
            killed = true;
        }
        if (AwaitEnd(pid_)) {
            // Ended, not reaped: its group's id is still its own.
            SignalGroup(pid_, SIGKILL);
            break;
        }
        if (errno != EINTR) {
            break;  // the wait below fails the same way and says so
        }
    }
    ChildExit exit;
    while (::waitpid(pid_, &exit.status, 0) != pid_) {
        if (errno != EINTR) {
            const int error = errno;
            pid_ = -1;
            throw ChildProcessError("cannot wait for " + program_ + ": " + ErrnoText(error), error);
        }
    }
    pid_ = -1;
    ThrowIfStopRequested();
    return exit;
}

void ChildProcess::Terminate() {
    if (pid_ > 0 && !HasExited(pid_)) {
        SignalChild(pid_, SIGTERM);
    }
}

ChildExit ChildProcess::Kill() {
    if (pid_ <= 0) {
        throw std::logic_error("the child has been reaped already");
    }
    ends_.clear();
    KillGroup();
    ChildExit exit;
    while (::waitpid(pid_, &exit.status, 0) < 0) {
        if (errno != EINTR) {
            const int error = errno;
            pid_ = -1;
            throw ChildProcessError("cannot wait for " + program_ + ": " + ErrnoText(error), error);
        }
    }
    pid_ = -1;
    return exit;
}

void ChildProcess::KeepErrorText(std::string_view text) {
    if (errorHead_.size() < kErrorPart) {
        errorHead_.append(text.substr(0, kErrorPart - errorHead_.size()));
    }
    errorTail_.append(text);
    if (errorTail_.size() > kErrorPart) {
        errorTail_.erase(0, errorTail_.size() - kErrorPart);
    }
}

std::string ChildProcess::ErrorText(bool head) const {
    if (!errorLog_.open()) {
        return head ? errorHead_ : errorTail_;
    }
    const off_t size = ::lseek(errorLog_.get(), 0, SEEK_END);
    if (size <= 0) {
        return {};
    }
    constexpr auto kPart = static_cast<off_t>(kErrorPart);
    const off_t start = head || size <= kPart ? 0 : size - kPart;
    const off_t length = std::min(size - start, kPart);
    std::string text(static_cast<std::size_t>(length), '\0');
    if (::pread(errorLog_.get(), text.data(), text.size(), start) < 0) {
        return {};
    }
    return text;
}

std::string ChildProcess::Shown(std::string_view text) const {
    return WithShownPaths(text, shownPaths_);
}

std::string ChildProcess::FirstErrorLine() const {
    return QuotableLine(Shown(FirstLine(ErrorText(true))));
}

std::string ChildProcess::LastErrorLine() const {
    return QuotableLine(Shown(LastLine(ErrorText(false))));
}

template <typename Ends>
auto& ChildProcess::Find(Ends& ends, int childFd) {
    const auto found = std::find_if(
        ends.begin(), ends.end(), [childFd](const HostEnd& end) { return end.childFd == childFd; });
    if (found == ends.end()) {
        throw std::invalid_argument("the child has no pipe at descriptor " +
                                    std::to_string(childFd));
    }
    return *found;
}

ChildProcess::HostEnd& ChildProcess::EndOf(int childFd) {
    return Find(ends_, childFd);
}

const ChildProcess::HostEnd& ChildProcess::EndOf(int childFd) const {
    return Find(ends_, childFd);
}

void ChildProcess::Reap() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// The whole group: a child that started helpers of its own (a shell
// running a pipeline) takes them along. The child leads its group and is
// not reaped yet, so the group's id cannot have passed to another. A child
// with a stop grace is asked first, and given that long to end.
void ChildProcess::KillGroup() const {
    if (pid_ <= 0) {
        return;
    }
    if (stopGrace_.count() > 0 && !HasExited(pid_)) {
        SignalChild(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + stopGrace_;
        while (!HasExited(pid_) && std::chrono::steady_clock::now() < deadline) {
            if (exited_.open()) {
                pollfd ended{exited_.get(), POLLIN, 0};
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                ::poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
            } else {
                const timespec pause{0, 1'000'000};
                ::nanosleep(&pause, nullptr);
            }
        }
    }
    SignalGroup(pid_, SIGKILL);
}

}  // namespace morvane::host
