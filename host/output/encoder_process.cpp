#include "host/output/encoder_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/output/interrupt.h"
#include "host/output/output_error.h"

extern char** environ;

namespace morvane::host {
namespace {

std::string DescribeStatus(const std::string& program, int status) {
    if (WIFEXITED(status)) {
        return program + " exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return program + " was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    return program + " stopped";
}

// RAII for the spawn attribute objects.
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

}  // namespace

EncoderProcess::EncoderProcess(const std::vector<std::string>& arguments,
                               std::filesystem::path output)
    : program_(arguments.at(0)), output_(std::move(output)) {
    std::array<int, 2> pipeFds{};
    if (pipe2(pipeFds.data(), O_CLOEXEC) != 0) {
        throw OutputError(program_, std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    input_ = pipeFds[1];
    pipeBytes_ = fcntl(input_, F_SETPIPE_SZ, kEncoderPipeBytes);
    if (pipeBytes_ < 0) {
        pipeBytes_ = fcntl(input_, F_GETPIPE_SZ);
    }
    errorLog_ = memfd_create("encoder-stderr", MFD_CLOEXEC);

    SpawnSetup setup;
    posix_spawn_file_actions_adddup2(&setup.actions, pipeFds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errorLog_ >= 0) {
        posix_spawn_file_actions_adddup2(&setup.actions, errorLog_, STDERR_FILENO);
    }
    // The host ignores SIGPIPE and SIGXFSZ and catches SIGINT/SIGTERM; the
    // child gets the defaults back and an empty signal mask. With SIGXFSZ at
    // its default a write past the file-size limit it inherits kills the
    // child, which fails the run; ignored, ffmpeg reports the failed write
    // but still exits with status 0.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    sigset_t noMask;
    sigemptyset(&noMask);
    posix_spawnattr_setsigmask(&setup.attributes, &noMask);
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    posix_spawnattr_setflags(
        &setup.attributes,
        static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP));

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const int spawnError = posix_spawnp(&pid_, program_.c_str(), &setup.actions, &setup.attributes,
                                        argv.data(), environ);
    close(pipeFds[0]);
    if (spawnError != 0) {
        pid_ = -1;
        close(input_);
        input_ = -1;
        throw OutputError(program_, spawnError == ENOENT ? "not found on PATH (install ffmpeg)"
                                                         : std::string("cannot start: ") +
                                                               std::strerror(spawnError));
    }
}

EncoderProcess::~EncoderProcess() {
    if (input_ >= 0) {
        close(input_);
    }
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Wait();
    }
    if (errorLog_ >= 0) {
        close(errorLog_);
    }
}

void EncoderProcess::Write(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(input_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
        } else if (written < 0 && errno == EINTR) {
            ThrowIfStopRequested();
        } else {
            FailAfterExit();
        }
    }
}

void EncoderProcess::Finish() {
    close(input_);
    input_ = -1;
    const int status = Wait();
    // A stop requested while the encoder was finishing the file wins: the
    // file may be complete, but the user asked for nothing to be kept.
    ThrowIfStopRequested();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string cause = DescribeStatus(program_, status);
        if (const std::string line = LastErrorLine(); !line.empty()) {
            cause += ": " + line;
        }
        throw OutputError(output_, cause);
    }
    // The program runs so that it writes to standard error only on errors
    // (ffmpeg -loglevel error). ffmpeg exits with status 0 even when it
    // could not write the container's trailer or close the file, so a line
    // there fails the run as well.
    if (const std::string line = LastErrorLine(); !line.empty()) {
        throw OutputError(output_, program_ + " reported an error: " + line);
    }
}

void EncoderProcess::FailAfterExit() {
    close(input_);
    input_ = -1;
    const int status = Wait();
    std::string cause = DescribeStatus(program_, status);
    if (const std::string line = LastErrorLine(); !line.empty()) {
        cause += ": " + line;
    }
    throw OutputError(output_, cause);
}

int EncoderProcess::Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) {
            status = 0;
            break;
        }
        // Interrupted by SIGINT/SIGTERM: stop the encoder rather than wait
        // for it to flush.
        if (StopRequested() != 0) {
            kill(pid_, SIGKILL);
        }
    }
    pid_ = -1;
    return status;
}

std::string EncoderProcess::LastErrorLine() const {
    if (errorLog_ < 0) {
        return {};
    }
    const off_t size = lseek(errorLog_, 0, SEEK_END);
    constexpr off_t kTail = 4096;
    const off_t start = size > kTail ? size - kTail : 0;
    std::string tail(static_cast<std::size_t>(size - start), '\0');
    if (pread(errorLog_, tail.data(), tail.size(), start) < 0) {
        return {};
    }
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' ')) {
        tail.pop_back();
    }
    const std::size_t lineStart = tail.find_last_of("\r\n");
    std::string line = lineStart == std::string::npos ? tail : tail.substr(lineStart + 1);
    constexpr std::size_t kMaxLine = 300;
    if (line.size() > kMaxLine) {
        line.resize(kMaxLine);
    }
    return line;
}

}  // namespace morvane::host
