// Exit statuses of the morvane program and the error that carries one.
//
//   0    success
//   1    an unexpected internal failure
//   2    usage: a bad command line
//   3    input: an audio or settings file that is missing or cannot be read
//   4    module: a module that is missing, not a module, lacks QueryModule
//        or hands back a bad descriptor; or one whose code crashes, aborts,
//        exits, does not return within the call limit, runs out of its
//        memory limit or writes outside the frame buffer
//   5    output: an output folder that is missing or not writable, a missing
//        or failing ffmpeg, a failed write
//   129  stopped by SIGHUP (the terminal closed); 130 by SIGINT (Ctrl-C);
//        143 by SIGTERM
//
// Every failure prints one line on standard error: "morvane: FILE: cause".
#ifndef MORVANE_HOST_PROCESS_HOST_ERROR_H
#define MORVANE_HOST_PROCESS_HOST_ERROR_H

#include <exception>
#include <stdexcept>
#include <string>

namespace morvane::host {

enum class ExitStatus : int {
    Success = 0,
    Internal = 1,
    Usage = 2,
    Input = 3,
    Module = 4,
    Output = 5,
};

// A failure the front end reports as "morvane: subject: cause" and exits
// with status. subject is usually a file name.
class HostError : public std::runtime_error {
  public:
    HostError(ExitStatus status, std::string subject, const std::string& cause)
        : std::runtime_error(cause), status_(status), subject_(std::move(subject)) {}
    ExitStatus status() const { return status_; }
    const std::string& subject() const { return subject_; }

  private:
    ExitStatus status_;
    std::string subject_;
};

// Ends the run with status and prints nothing: for a stop that is no
// failure to report, such as Ctrl-C in the live player, which writes no
// output that could be left unfinished.
class QuietExit : public std::exception {
  public:
    explicit QuietExit(int status) : status_(status) {}
    int status() const { return status_; }
    const char* what() const noexcept override { return "quiet exit"; }

  private:
    int status_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PROCESS_HOST_ERROR_H
