#include "host/run/child_runs.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "host/process/interrupt.h"

namespace morvane::host {
namespace {

// How long stopped children get to remove their temporary files and stop
// their encoders before they are killed.
constexpr auto kStopGrace = std::chrono::seconds(5);

struct Running {
    std::size_t job;
    std::unique_ptr<ChildProcess> child;
    std::string carry;  // a report not yet whole
};

bool HasExited(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped by its ChildProcess.
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid == pid;
}

// SIGTERM to every child, then a wait until each has exited or the grace
// is over; their ChildProcess objects kill and reap what is left. A child
// already waited for has no pid left (-1): kill(-1) would send SIGTERM to
// every process the user may signal, all of a root's machine.
void StopAll(const std::vector<Running>& running) {
    for (const Running& run : running) {
        if (run.child->pid() > 0) {
            ::kill(run.child->pid(), SIGTERM);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    for (const Running& run : running) {
        while (run.child->pid() > 0 && !HasExited(run.child->pid()) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// Stops the children still running when the loop is left by an exception.
class StopOnLeave {
  public:
    explicit StopOnLeave(std::vector<Running>& running) : running_(running) {}
    ~StopOnLeave() { StopAll(running_); }
    StopOnLeave(const StopOnLeave&) = delete;
    StopOnLeave& operator=(const StopOnLeave&) = delete;

  private:
    std::vector<Running>& running_;
};

}  // namespace

ExitStatus ChildStatus(const ChildExit& exit) {
    if (!exit.Killed() && WIFEXITED(exit.status)) {
        const int code = WEXITSTATUS(exit.status);
        if (code >= static_cast<int>(ExitStatus::Internal) &&
            code <= static_cast<int>(ExitStatus::Output)) {
            return static_cast<ExitStatus>(code);
        }
    }
    return ExitStatus::Output;
}

std::string ChildCause(const ChildExit& exit, const std::string& lastLine) {
    constexpr std::string_view kPrefix = "morvane: ";
    if (exit.Killed()) {
        return exit.Describe("morvane");
    }
    if (lastLine.starts_with(kPrefix)) {
        return lastLine.substr(kPrefix.size());
    }
    return lastLine.empty() ? exit.Describe("morvane") : lastLine;
}

std::filesystem::path ThisProgram() {
    return std::filesystem::read_symlink("/proc/self/exe");
}

void RunChildren(const std::vector<std::vector<std::string>>& jobs, int atOnce,
                 const ChildRunHooks& hooks) {
    const std::string program = ThisProgram().native();
    std::vector<Running> running;
    StopOnLeave stopper(running);
    std::size_t next = 0;
    bool wanted = true;
    std::array<std::byte, 4096> buffer{};
    while (wanted && (next < jobs.size() || !running.empty())) {
        while (next < jobs.size() &&
               running.size() < static_cast<std::size_t>(std::max(1, atOnce))) {
            ChildCommand command{{program}, {ChildPipe{STDOUT_FILENO, PipeDirection::FromChild}}};
            command.arguments.insert(command.arguments.end(), jobs[next].begin(), jobs[next].end());
            running.push_back({next, std::make_unique<ChildProcess>(command), {}});
            ++next;
        }
        std::vector<pollfd> fds;
        for (const Running& run : running) {
            fds.push_back({run.child->hostFd(STDOUT_FILENO), POLLIN, 0});
        }
        fds.push_back({StopNoticeFd(), POLLIN, 0});
        ThrowIfStopRequested();
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            throw ChildProcessError("poll", errno);
        }
        ThrowIfStopRequested();
        for (std::size_t i = running.size(); i-- > 0;) {
            if (fds[i].revents == 0) {
                continue;
            }
            Running& run = running[i];
            const std::size_t got = run.child->Read(STDOUT_FILENO, buffer);
            if (got > 0) {
                const std::string_view text(reinterpret_cast<const char*>(buffer.data()), got);
                if (const std::optional<ProgressFigures> figures =
                        LastProgressReport(text, run.carry);
                    figures && hooks.progress) {
                    hooks.progress(run.job, *figures);
                }
                continue;
            }
            // Its output closed: it has ended (or is about to).
            const ChildExit exit = run.child->Wait();
            const std::string line = run.child->LastErrorLine();
            const std::size_t job = run.job;
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            if (hooks.ended && !hooks.ended(job, exit, line)) {
                wanted = false;
            }
        }
    }
}

}  // namespace morvane::host
