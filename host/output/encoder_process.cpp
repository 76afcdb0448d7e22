#include "host/output/encoder_process.h"

#include <unistd.h>

#include <array>
#include <optional>
#include <utility>

#include "host/output/output_error.h"

namespace morvane::host {
namespace {

ChildProcess StartEncoder(const std::vector<std::string>& arguments, bool withAudio,
                          const ChildAccess& access) {
    std::vector<ChildPipe> pipes{
        ChildPipe{STDIN_FILENO, PipeDirection::ToChild, kEncoderPipeBytes}};
    if (withAudio) {
        pipes.push_back(ChildPipe{kAudioTrackFd, PipeDirection::ToChild});
    }
    try {
        return ChildProcess(ChildCommand{arguments, pipes}, access);
    } catch (const ChildProcessError& error) {
        const std::string& program = arguments.at(0);
        throw OutputError(
            program, error.error() == ENOENT ? "not found on PATH (install ffmpeg)" : error.what());
    }
}

}  // namespace

EncoderProcess::EncoderProcess(const std::vector<std::string>& arguments,
                               std::filesystem::path output, AudioTrackSource audio,
                               const ChildAccess& access)
    : child_(StartEncoder(arguments, static_cast<bool>(audio), access)),
      output_(std::move(output)),
      audio_(std::move(audio)),
      audioOpen_(static_cast<bool>(audio_)) {}

void EncoderProcess::Write(std::span<const std::byte> bytes) {
    static constexpr std::array<int, 2> kBoth{STDIN_FILENO, kAudioTrackFd};
    for (;;) {
        const std::optional<std::size_t> written = child_.WriteSome(STDIN_FILENO, bytes);
        if (!written) {
            Fail(Wait());
        }
        bytes = bytes.subspan(*written);
        if (bytes.empty()) {
            return;
        }
        const bool audioLeft = FeedAudio();
        child_.AwaitWritable(std::span<const int>(kBoth.data(), audioLeft ? 2 : 1));
    }
}

void EncoderProcess::Finish() {
    // End of the frames first: the encoder then reads the audio to its end.
    child_.Close(STDIN_FILENO);
    while (FeedAudio()) {
        child_.AwaitWritable(std::span<const int>(&kAudioTrackFd, 1));
    }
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

bool EncoderProcess::FeedAudio() {
    while (audioOpen_) {
        if (audioPending_.empty()) {
            audioPending_ = audio_();
            if (audioPending_.empty()) {
                child_.Close(kAudioTrackFd);
                audioOpen_ = false;
                break;
            }
        }
        const std::optional<std::size_t> written = child_.WriteSome(kAudioTrackFd, audioPending_);
        if (!written) {
            Fail(Wait());
        }
        audioPending_ = audioPending_.subspan(*written);
        if (!audioPending_.empty()) {
            return true;
        }
    }
    return false;
}

ChildExit EncoderProcess::Wait() {
    try {
        return child_.Wait();
    } catch (const ChildProcessError& error) {
        throw OutputError(output_, error.what());
    }
}

}  // namespace morvane::host
