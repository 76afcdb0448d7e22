#include "host/output/encoder_process.h"

#include <unistd.h>

#include <utility>

#include "host/output/output_error.h"

namespace morvane::host {
namespace {

ChildProcess StartEncoder(const std::vector<std::string>& arguments) {
    try {
        return ChildProcess(ChildCommand{
            arguments, {ChildPipe{STDIN_FILENO, PipeDirection::ToChild, kEncoderPipeBytes}}});
    } catch (const ChildProcessError& error) {
        const std::string& program = arguments.at(0);
        throw OutputError(
            program, error.error() == ENOENT ? "not found on PATH (install ffmpeg)" : error.what());
    }
}

}  // namespace

EncoderProcess::EncoderProcess(const std::vector<std::string>& arguments,
                               std::filesystem::path output)
    : child_(StartEncoder(arguments)), output_(std::move(output)) {}

void EncoderProcess::Write(std::span<const std::byte> bytes) {
    if (!child_.Write(STDIN_FILENO, bytes)) {
        Fail(Wait());
    }
}

void EncoderProcess::Finish() {
    const ChildExit exit = Wait();
    if (!exit.Succeeded()) {
        Fail(exit);
    }
    // ffmpeg exits with status 0 even when it could not write the
    // container's trailer or close the file; it runs with -loglevel error,
    // so any line it logged fails the run as well.
    if (const std::string line = child_.LastErrorLine(); !line.empty()) {
        throw OutputError(output_, child_.program() + " reported an error: " + line);
    }
}

void EncoderProcess::Fail(const ChildExit& exit) const {
    std::string cause = exit.Describe(child_.program());
    if (const std::string line = child_.LastErrorLine(); !line.empty()) {
        cause += ": " + line;
    }
    throw OutputError(output_, cause);
}

ChildExit EncoderProcess::Wait() {
    try {
        return child_.Wait();
    } catch (const ChildProcessError& error) {
        throw OutputError(output_, error.what());
    }
}

}  // namespace morvane::host
