// A child program fed through a pipe on its standard input: the encoder.
//
// The program is started with posix_spawnp and an argument vector (never a
// shell, so no file name is ever parsed as shell syntax), in a process group
// of its own so that a Ctrl-C at the terminal reaches only the host, which
// then stops the child itself. Its standard output goes to /dev/null; its
// standard error to an anonymous in-memory file whose last line becomes the
// cause when the program fails. The pipe is enlarged to 1 MiB where the
// system allows it, so that a frame crosses in a few large writes.
//
// If the object is destroyed while the program still runs (an error or an
// interrupt in the host), the program is killed and reaped.
#ifndef MORVANE_HOST_OUTPUT_ENCODER_PROCESS_H
#define MORVANE_HOST_OUTPUT_ENCODER_PROCESS_H

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace morvane::host {

inline constexpr int kEncoderPipeBytes = 1 << 20;

class EncoderProcess {
  public:
    // arguments[0] is the program, looked up on PATH. Failures are reported
    // as OutputError naming the program ("ffmpeg: not found on PATH") when it
    // cannot be started, and naming output (the file being written) when it
    // fails later.
    EncoderProcess(const std::vector<std::string>& arguments, std::filesystem::path output);
    ~EncoderProcess();
    EncoderProcess(const EncoderProcess&) = delete;
    EncoderProcess& operator=(const EncoderProcess&) = delete;

    // Writes all bytes to the program's standard input. Throws Interrupted
    // when a stop is requested meanwhile, OutputError when the program has
    // gone away.
    void Write(std::span<const std::byte> bytes);

    // Closes the program's input and waits for it; throws OutputError unless
    // it exits with status 0 and wrote nothing to its standard error (the
    // program is run so that it logs errors only), and Interrupted (after killing and reaping it)
    // when a stop is requested meanwhile.
    void Finish();

    pid_t pid() const { return pid_; }
    // Size of the pipe as the system granted it, in bytes.
    int pipeBytes() const { return pipeBytes_; }

  private:
    [[noreturn]] void FailAfterExit();
    int Wait();
    std::string LastErrorLine() const;

    std::string program_;
    std::filesystem::path output_;
    pid_t pid_ = -1;
    int input_ = -1;
    int errorLog_ = -1;
    int pipeBytes_ = 0;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_ENCODER_PROCESS_H
