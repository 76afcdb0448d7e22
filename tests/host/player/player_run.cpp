/*
 * Starts a virtual X display and runs the program under test as child processes, then reads back
 * what the runs leave behind: exit status, error text, text lines and PNG pixels. The display
 * server lives as long as its XvfbServer object, and its display number reaches a client through
 * the environment changes given to RunMorvane. RunMorvane blocks until its child ends. Failures
 * come back as error text or empty results, not as exceptions thrown here.
 */
#include "tests/host/player/player_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <spng.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace morvane::test {
namespace {

// The pointers lead into the strings' own buffers, so the vector must outlive the spawn call and
// stay unchanged until then. The closing null is how the spawned program finds the end of argv or
// envp.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Inherited entries named in changes are dropped first, so no name appears twice. A name without a
// value is thereby unset: with DISPLAY mapped to ":5" and HOME to nothing, the child gets
// DISPLAY=:5 and no HOME.
std::vector<std::string> ChildEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (changes.find(name) == changes.end()) {
            result.push_back(text);
        }
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            result.push_back(name + "=" + *value);
        }
    }
    return result;
}

}  // namespace

XvfbServer::XvfbServer(int width, int height) {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    std::vector<std::string> arguments{
        "Xvfb",      "-displayfd", std::to_string(fds[1]),
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    std::vector<char*> argv = Pointers(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child now holds the only write end that matters. If this copy stayed open, the read
    // below would never see end of file when Xvfb dies, and would block forever.
    close(fds[1]);
    // posix_spawnp returns the error number itself, so the message uses that and not errno.
    if (spawned != 0) {
        pid_ = -1;
        close(fds[0]);
        error_ =
            std::string("cannot start Xvfb (install the xvfb package): ") + std::strerror(spawned);
        return;
    }
    // Xvfb writes the display number and a newline once it accepts clients;
    // end of file first means it died.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') {
        number.push_back(c);
    }
    close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb exited without naming a display";
        return;
    }
    // Reading "7" and a newline gives ":7".
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    // A failed spawn leaves pid_ at -1, and kill with -1 would signal every process this user may
    // signal. The wait reaps the server so that no zombie remains.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

RunResult RunMorvane(const std::vector<std::string>& arguments,
                     const EnvironmentChanges& environment,
                     const std::filesystem::path& standardOutput) {
    std::vector<std::string> argvStrings{MORVANE_PROGRAM};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = Pointers(argvStrings);
    std::vector<std::string> envStrings = ChildEnvironment(environment);
    std::vector<char*> envp = Pointers(envStrings);

    // A file takes any amount of error text while the parent sits in waitpid; a full pipe would
    // stall both.
    char errorFile[] = "/tmp/morvane-player-stderr-XXXXXX";
    const int errorFd = mkstemp(errorFile);
    RunResult result;
    if (errorFd < 0) {
        result.standardError = "mkstemp failed";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = standardOutput.empty() ? "/dev/null" : standardOutput.string();
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, MORVANE_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal has no exit code and is reported as -1.
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(errorFd);
    // Opening by name starts at offset zero, whereas errorFd shares its offset with the child's
    // writes.
    std::ifstream in(errorFile);
    std::ostringstream text;
    text << in.rdbuf();
    result.standardError = text.str();
    std::remove(errorFile);
    return result;
}

std::filesystem::path MakeTemporaryFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "morvane-player-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards. Failure
    // gives an empty path.
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

Picture ReadPng(const std::filesystem::path& file) {
    Picture picture;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    spng_ctx* context = spng_ctx_new(0);
    if (context == nullptr) {
        return picture;
    }
    spng_ihdr header{};
    std::size_t size = 0;
    // The context reads from bytes without copying, so bytes must live until decoding ends. The
    // size is four bytes per pixel: a 2 by 3 picture needs 24.
    if (spng_set_png_buffer(context, bytes.data(), bytes.size()) == 0 &&
        spng_get_ihdr(context, &header) == 0 &&
        spng_decoded_image_size(context, SPNG_FMT_RGBA8, &size) == 0) {
        picture.rgba.resize(size);
        if (spng_decode_image(context, picture.rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0) {
            picture.width = header.width;
            picture.height = header.height;
        } else {
            // Width and height are set only after a full decode, and a partly decoded buffer is
            // dropped.
            picture.rgba.clear();
        }
    }
    spng_ctx_free(context);
    return picture;
}

}  // namespace morvane::test
