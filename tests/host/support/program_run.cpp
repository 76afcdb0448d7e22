/*
 * Starts a program with posix_spawn, its standard output and error sent to two files in the
 * temporary folder, and reads those files back once it has ended. With files instead of pipes, a
 * program that writes a lot does not block waiting for a reader. The constructor keeps the child's
 * id in pid_, Wait reaps the child and resets pid_ to -1, and the destructor kills and reaps a
 * child that was not waited for. The other functions serve the tests around such a run, with
 * process lookups in /proc, scratch folders and truncated copies.
 */
#include "tests/host/support/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

extern char** environ;

namespace morvane::testing {
namespace {

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path MakeScratchFolder() {
    // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated copy, which
    // then holds the folder's path.
    std::string name = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return buffer.data();
}

}  // namespace

RunningProgram::RunningProgram(const std::vector<std::string>& arguments,
                               const ProgramOptions& options) {
    static int counter = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // The process id keeps apart test processes that run side by side, the counter the runs within
    // one process.
    const std::string stem =
        "morvane-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    outFile_ = base / (stem + ".out");
    errFile_ = base / (stem + ".err");

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string key = text.substr(0, text.find('='));
        // An inherited variable that the options also set is left out, or the program could find
        // the old value first.
        if (options.environment.count(key) == 0) {
            environment.push_back(text);
        }
    }
    for (const auto& [key, value] : options.environment) {
        environment.push_back(key + "=" + value);
    }
    // envp and argv only point into the strings, so both string vectors must stay unchanged until
    // posix_spawn returns.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argvStorage = arguments;
    std::vector<char*> argv;
    for (std::string& argument : argvStorage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading standard input gives end of file at once, so the program cannot wait on the test
    // runner's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!options.workingFolder.empty()) {
        // Takes effect in the child before the program is executed, so a relative argv[0] is
        // looked up from the working folder.
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    }
    // The program starts with the signal state of a command typed at an
    // interactive shell, whatever the test runner was started with; a test
    // that wants another starts it through env(1).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) {
        sigaddset(&defaults, signalNumber);
    }
    sigset_t noMask;
    sigemptyset(&noMask);
    // Ignored signals and the signal mask survive exec: without these two, a runner started under
    // nohup would pass its ignored SIGHUP on.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &noMask);
    posix_spawnattr_setflags(&attributes,
                             static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    const int error = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start ") + arguments[0] + ": " +
                                 std::strerror(error));
    }
}

RunningProgram::~RunningProgram() {
    // pid_ is positive only while the child is unreaped, so the kill cannot hit another process
    // that was given the same id.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(outFile_, ignored);
    std::filesystem::remove(errFile_, ignored);
}

std::vector<pid_t> ChildrenOf(pid_t pid) {
    // Linux lists a child under the thread that started it: every thread's.
    std::vector<pid_t> children;
    std::error_code error;
    // Threads may end during the walk; an error stops it and the children found so far are
    // returned.
    for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error);
         !error && task != std::filesystem::directory_iterator(); task.increment(error)) {
        std::ifstream list(task->path() / "children");
        pid_t child = 0;
        while (list >> child) {
            children.push_back(child);
        }
    }
    return children;
}

std::vector<pid_t> RunningProgram::Children() const {
    return ChildrenOf(pid_);
}

void RunningProgram::AwaitEnd() const {
    siginfo_t info{};
    // WNOWAIT leaves the exit status for Wait to collect. A wait interrupted by a signal is
    // retried, and after Wait the loop ends at once.
    while (pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
}

ProgramResult RunningProgram::Wait() {
    // waitpid(-1) would reap any child of the test's.
    if (pid_ <= 0) {
        throw std::logic_error("the program has been waited for already");
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // From here on the destructor has nothing to kill, and a second Wait throws.
    pid_ = -1;
    ProgramResult result;
    // A program killed by signal 11 gives 139, the status a shell would report.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadFile(outFile_);
    result.err = ReadFile(errFile_);
    return result;
}

ProgramResult RunProgram(const std::vector<std::string>& arguments, const ProgramOptions& options) {
    RunningProgram program(arguments, options);
    return program.Wait();
}

std::vector<std::string> WithPermissionChecks(std::vector<std::string> command) {
    if (geteuid() != 0) {
        return command;
    }
    // setpriv replaces itself with the command, so the id of the started process is the command's
    // own.
    command.insert(command.begin(),
                   {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search"});
    return command;
}

bool ProcessGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    // A stat file that cannot be opened makes the extraction fail, which counts as ended.
    return !(stat >> pidText >> name >> state) || state == "Z";
}

void CutShort(const std::filesystem::path& from, const std::filesystem::path& to, double fraction) {
    std::ifstream in(from, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The length is rounded down: 0.5 of 101 bytes keeps 50.
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction));
    std::ofstream(to, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // A final line end adds no empty line: "a\nb\n" and "a\nb" both give two lines, and an empty
    // text gives none.
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

ScratchFolder::ScratchFolder() : path_(MakeScratchFolder()) {}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // A test may have taken away the owner's rights to the folder, and without them remove_all
    // could not empty it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets tests compare lists taken before and after a
    // run.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace morvane::testing
