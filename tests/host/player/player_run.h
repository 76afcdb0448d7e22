// Running the morvane program from a test, and the X server it shows on.
//
// XvfbServer starts a virtual X server for the test suite; Xvfb picks a free
// display itself and names it through -displayfd, so suites that run in
// parallel never race for a number. RunMorvane spawns the program with an
// argument vector (no shell) and returns its exit status and what it wrote
// on standard error.
#ifndef MORVANE_TESTS_HOST_PLAYER_PLAYER_RUN_H
#define MORVANE_TESTS_HOST_PLAYER_PLAYER_RUN_H

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvane::test {

class XvfbServer {
  public:
    // Starts Xvfb with one screen of the given size; display() is empty when
    // it could not be started (error() says why).
    XvfbServer(int width, int height);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
    std::string error_;
};

struct RunResult {
    int exitStatus = -1;  // -1 when killed by a signal
    std::string standardError;
};

// Environment changes for the child: a value sets the variable, nullopt
// removes it; the rest of the test's environment is passed on.
using EnvironmentChanges = std::map<std::string, std::optional<std::string>>;

// Standard output goes to standardOutput when one is given, else nowhere.
RunResult RunMorvane(const std::vector<std::string>& arguments,
                     const EnvironmentChanges& environment,
                     const std::filesystem::path& standardOutput = {});

// A fresh empty folder under the system's temporary folder.
std::filesystem::path MakeTemporaryFolder();

// The lines of a text file.
std::vector<std::string> ReadLines(const std::filesystem::path& file);

// A PNG decoded to 8-bit RGBA; empty pixels when it cannot be read.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<unsigned char> rgba;
};
Picture ReadPng(const std::filesystem::path& file);

}  // namespace morvane::test

#endif  // MORVANE_TESTS_HOST_PLAYER_PLAYER_RUN_H
