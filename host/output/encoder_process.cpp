#include "host/output/encoder_process.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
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
    Send(bytes, false);
}

std::span<std::byte> EncoderProcess::FrameBuffer(std::size_t bytes) {
    if (!frames_.empty() && frames_.front().size() != bytes) {
        throw std::invalid_argument("frames of another size");
    }
    // The buffer taken is the oldest: the others, written after it, must
    // fill the pipe, so that the encoder has read all of it.
    const auto piped = static_cast<std::size_t>(std::max(pipeBytes(), 1));
    const std::size_t needed = (piped + bytes - 1) / std::max<std::size_t>(bytes, 1) + 1;
    while (frames_.size() < needed) {
        // A new buffer goes in as the oldest, the one taken now.
        frames_.insert(frames_.begin() + static_cast<std::ptrdiff_t>(nextFrame_),
                       std::vector<std::byte>(bytes));
    }
    std::vector<std::byte>& frame = frames_[nextFrame_];
    nextFrame_ = (nextFrame_ + 1) % frames_.size();
    return frame;
}

void EncoderProcess::WriteLent(std::span<const std::byte> frame) {
    Send(frame, true);
}

void EncoderProcess::Send(std::span<const std::byte> bytes, bool lend) {
    static constexpr std::array<int, 2> kBoth{STDIN_FILENO, kAudioTrackFd};
    for (;;) {
        const std::optional<std::size_t> written =
            lend ? child_.LendSome(STDIN_FILENO, bytes) : child_.WriteSome(STDIN_FILENO, bytes);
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
