#include "host/isolation/module_supervisor.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace morvane::host {
namespace {

// What the supervisor waits for: a child's end, or a stop.
sigset_t WatchedSignals() {
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signalNumber : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&watched, signalNumber);
    }
    return watched;
}

// The whole text of a small file of /proc; empty when it cannot be read.
std::string ReadProcFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char chunk[4096];
    for (ssize_t got = 0; (got = ::read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

// This process's children. The supervisor has one thread, so its children
// are those of the task of its own id; where the kernel keeps no such list
// (built without CONFIG_PROC_CHILDREN), every process's parent is read.
std::vector<pid_t> Children() {
    const pid_t self = ::getpid();
    std::vector<pid_t> children;
    const std::string listPath = "/proc/self/task/" + std::to_string(self) + "/children";
    if (::access(listPath.c_str(), R_OK) == 0) {
        const std::string list = ReadProcFile(listPath);
        const char* at = list.c_str();
        for (char* end = nullptr;; at = end) {
            const long pid = std::strtol(at, &end, 10);
            if (end == at) {
                break;
            }
            children.push_back(static_cast<pid_t>(pid));
        }
        return children;
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return children;
    }
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') {
            continue;
        }
        // Field 4 of /proc/PID/stat is the parent, after the name in
        // parentheses, which may hold anything.
        const std::string stat = ReadProcFile("/proc/" + std::string(entry->d_name) + "/stat");
        char state = 0;
        int parent = 0;
        if (const std::size_t close = stat.rfind(')');
            close != std::string::npos &&
            std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
            parent == self) {
            children.push_back(static_cast<pid_t>(pid));
        }
    }
    ::closedir(proc);
    return children;
}

void SleepBriefly() {
    const timespec pause{0, 1'000'000};  // 1 ms
    ::nanosleep(&pause, nullptr);
}

// Kills every process below the supervisor and reaps them all. Orphans
// below a subreaper become its children, so killing the children it has,
// until it has none, reaches every descendant, however deep or detached.
// The module's process is reaped here too if it had not been; its status
// is kept in *runnerStatus.
void KillEverythingBelow(pid_t runner, int* runnerStatus) {
    for (;;) {
        for (const pid_t child : Children()) {
            ::kill(child, SIGKILL);
        }
        int status = 0;
        const pid_t reaped = ::waitpid(-1, &status, WNOHANG);
        if (reaped > 0) {
            if (reaped == runner) {
                *runnerStatus = status;
            }
            continue;
        }
        if (reaped < 0 && errno == ECHILD) {
            return;
        }
        if (reaped < 0 && errno != EINTR) {
            return;
        }
        SleepBriefly();  // killed, not yet ended
    }
}

// Ends the supervisor as the module's process ended: with its exit status,
// or by the signal that killed it (without a core file of its own: the
// module's process wrote one if it was to).
[[noreturn]] void EndAs(int status) {
    if (WIFSIGNALED(status)) {
        const int signalNumber = WTERMSIG(status);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::signal(signalNumber, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signalNumber);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signalNumber);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

int RunSupervised(const std::function<int()>& serve, std::initializer_list<int> channelFds) {
    // Blocked, the watched signals wait for sigwaitinfo, whatever their
    // disposition; SIGCHLD must not be ignored, or the children would be
    // reaped unseen.
    ::signal(SIGCHLD, SIG_DFL);
    const sigset_t watched = WatchedSignals();
    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &watched, &previous);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // The host's death, however it comes, is a stop.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);

    const pid_t supervisor = ::getpid();
    const pid_t runner = ::fork();
    if (runner < 0) {
        std::fprintf(stderr, "morvane: cannot start the module's process: %s\n",
                     std::strerror(errno));
        return 1;
    }
    if (runner == 0) {
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        // A supervisor killed outright takes the module's process along.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != supervisor) {
            ::_exit(1);
        }
        return serve();
    }
    for (const int fd : channelFds) {
        ::close(fd);
    }

    // A wait status: killed by SIGKILL, until the module's own is known.
    int runnerStatus = SIGKILL;
    bool ended = false;
    while (!ended) {
        siginfo_t info{};
        const int signalNumber = ::sigwaitinfo(&watched, &info);
        if (signalNumber == SIGCHLD) {
            int status = 0;
            for (pid_t reaped = 0; (reaped = ::waitpid(-1, &status, WNOHANG)) > 0;) {
                if (reaped == runner) {
                    runnerStatus = status;
                    ended = true;
                }
            }
        } else if (signalNumber > 0) {
            ended = true;  // a stop: the module's process goes with the rest
        }
    }
    KillEverythingBelow(runner, &runnerStatus);
    EndAs(runnerStatus);
}

}  // namespace morvane::host
