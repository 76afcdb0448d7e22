#include "host/run/child_runs.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <utility>

#include "host/process/interrupt.h"

namespace morvane::host {
namespace {

// How long stopped children get to remove their temporary files and stop
// their encoders before they are killed.
constexpr auto kStopGrace = std::chrono::seconds(5);

// A line of a child's standard error longer than this is handed on in
// parts: a morvane child writes none so long, and nothing it writes may
// take the parent's memory.
constexpr std::size_t kLongestLine = 4096;

struct Running {
    std::size_t job;
    std::unique_ptr<ChildProcess> child;
    std::string carry;  // a report not yet whole
    std::string said;   // a line of standard error not yet whole
    bool outputOpen = true;
    bool errorOpen = false;  // standard error is a pipe not yet closed
};

// SIGTERM to every child, then a wait until each has exited or the grace
// is over; their ChildProcess objects kill and reap what is left. Only
// ChildProcess signals the child: a child already waited for has no
// process left to signal, and its id, -1, would name every process the
// user may signal.
void StopAll(const std::vector<Running>& running) {
    for (const Running& run : running) {
        run.child->Terminate();
    }
    const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
    for (const Running& run : running) {
        while (!run.child->HasEnded() && std::chrono::steady_clock::now() < deadline) {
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

// Hands on the whole lines of what a child said so far; with `ended`, the
// rest too.
void HandOnLines(Running& run, const ChildRunHooks& hooks, bool ended) {
    for (;;) {
        std::size_t end = run.said.find('\n');
        std::size_t next = end + 1;
        if (end == std::string::npos) {
            if (run.said.size() >= kLongestLine) {
                end = next = kLongestLine;
            } else if (ended && !run.said.empty()) {
                end = next = run.said.size();
            } else {
                return;
            }
        }
        std::string line = run.said.substr(0, end);
        run.said.erase(0, next);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        hooks.message(run.job, run.child->Shown(line));
    }
}

// Reads what is there on one of a child's pipes.
void ReadFrom(Running& run, int childFd, const ChildRunHooks& hooks, std::span<std::byte> buffer) {
    const std::size_t got = run.child->Read(childFd, buffer);
    const std::string_view text(reinterpret_cast<const char*>(buffer.data()), got);
    if (childFd == STDERR_FILENO) {
        run.errorOpen = got > 0;
        run.said.append(text);
        HandOnLines(run, hooks, got == 0);
        return;
    }
    run.outputOpen = got > 0;
    if (const std::optional<ProgressFigures> figures = LastProgressReport(text, run.carry);
        figures && hooks.progress) {
        hooks.progress(run.job, *figures);
    }
}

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
                 const ChildRunHooks& hooks, const ChildAccess& access) {
    const std::string program = ThisProgram().native();
    const bool relayed = static_cast<bool>(hooks.message);
    std::vector<Running> running;
    StopOnLeave stopper(running);
    std::size_t next = 0;
    bool wanted = true;
    std::array<std::byte, 4096> buffer{};
    while (wanted && (next < jobs.size() || !running.empty())) {
        while (next < jobs.size() &&
               running.size() < static_cast<std::size_t>(std::max(1, atOnce))) {
            ChildCommand command{{program}, {ChildPipe{STDOUT_FILENO, PipeDirection::FromChild}}};
            if (relayed) {
                command.pipes.push_back(ChildPipe{STDERR_FILENO, PipeDirection::FromChild});
            }
            command.arguments.insert(command.arguments.end(), jobs[next].begin(), jobs[next].end());
            Running run{next, std::make_unique<ChildProcess>(command, access), {}, {}};
            run.errorOpen = relayed;
            running.push_back(std::move(run));
            ++next;
        }
        // Each open pipe of each child, and the stop notice.
        std::vector<pollfd> fds;
        std::vector<std::pair<std::size_t, int>> pipes;  // (child, its descriptor)
        for (std::size_t i = 0; i < running.size(); ++i) {
            for (const auto& [open, childFd] : {std::pair{running[i].outputOpen, STDOUT_FILENO},
                                                std::pair{running[i].errorOpen, STDERR_FILENO}}) {
                if (open) {
                    fds.push_back({running[i].child->hostFd(childFd), POLLIN, 0});
                    pipes.emplace_back(i, childFd);
                }
            }
        }
        fds.push_back({StopNoticeFd(), POLLIN, 0});
        ThrowIfStopRequested();
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            throw ChildProcessError("poll", errno);
        }
        ThrowIfStopRequested();
        for (std::size_t k = 0; k < pipes.size(); ++k) {
            if (fds[k].revents != 0) {
                ReadFrom(running[pipes[k].first], pipes[k].second, hooks, buffer);
            }
        }
        // A child whose pipes have all closed has ended (or is about to).
        for (std::size_t i = running.size(); i-- > 0;) {
            Running& run = running[i];
            if (run.outputOpen || run.errorOpen) {
                continue;
            }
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
