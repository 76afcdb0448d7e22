/*
 * Feeds the encoder from two threads: a FrameQueue's thread writes frames into standard input
 * while the caller's thread writes audio into a second pipe. Write is FrameBuffer and WriteLent
 * with a copy between. While no buffer is free, AwaitFrames keeps audio moving, so an encoder that
 * wants audio before more frames does not stall the run. Finish comes last and ends both inputs; a
 * lost reader on either pipe leads to Failed.
 */
#include "host/output/encoder_process.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "host/output/output_error.h"

namespace morvane::host {
namespace {

// Runs while child_ is initialised, before output_ is set, so a failed start names the program,
// not the output.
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

// Initialisation follows declaration order: frames_ only binds a reference to the unbuilt child_,
// child_ tests audio before it is moved from, and audioOpen_ must ask audio_ afterwards.
EncoderProcess::EncoderProcess(const std::vector<std::string>& arguments,
                               std::filesystem::path output, AudioTrackSource audio,
                               const ChildAccess& access)
    : frames_(child_, STDIN_FILENO),
      child_(StartEncoder(arguments, static_cast<bool>(audio), access)),
      pipeBytes_(child_.pipeBytes(STDIN_FILENO)),
      output_(std::move(output)),
      audio_(std::move(audio)),
      audioOpen_(static_cast<bool>(audio_)) {}

EncoderProcess::~EncoderProcess() {
    frames_.Stop();
}

void EncoderProcess::Write(std::span<const std::byte> bytes) {
    const std::span<std::byte> frame = FrameBuffer(bytes.size());
    std::copy(bytes.begin(), bytes.end(), frame.begin());
    WriteLent(frame);
}

std::span<std::byte> EncoderProcess::FrameBuffer(std::size_t bytes) {
    AwaitFrames(&FrameQueue::CanTake);
    return frames_.Take(bytes);
}

void EncoderProcess::WriteLent(std::span<const std::byte> frame) {
    frames_.Send(frame);
    FeedAudio();
}

void EncoderProcess::AwaitFrames(FrameQueue::State (FrameQueue::*state)()) {
    for (;;) {
        // Cleared before the look, so that what the thread does after it
        // ends the wait.
        frames_.ClearProgress();
        switch ((frames_.*state)()) {
            case FrameQueue::State::Ready:
                return;
            case FrameQueue::State::ReaderGone:
                Failed();
            case FrameQueue::State::Busy:
                break;
        }
        const bool audioLeft = FeedAudio();
        child_.AwaitWritable(std::span<const int>(&kAudioTrackFd, audioLeft ? 1 : 0),
                             frames_.progressFd());
    }
}

void EncoderProcess::Finish() {
    // End of the frames first: the encoder then reads the audio to its end.
    frames_.End();
    // Ready here also means the thread has ended, so the close below cannot pull the descriptor
    // from under a write.
    AwaitFrames(&FrameQueue::Written);
    frames_.Stop();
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

// The thread is joined before the child is reaped. Fail throws whatever the status, so an encoder
// that stopped reading yet exited with 0 still fails the run.
void EncoderProcess::Failed() {
    frames_.Stop();
    Fail(Wait());
}

void EncoderProcess::Fail(const ChildExit& exit) const {
    std::string cause = exit.Describe(child_.program());
    if (const std::string line = child_.LastErrorLine(); !line.empty()) {
        cause += ": " + line;
    }
    throw OutputError(output_, cause);
}

// The source is asked again only when the last chunk is fully written, since asking invalidates
// it. If 1000 of 4096 bytes go in, 3096 stay pending and true means wait for room; an empty chunk
// closes the pipe, ending the track for the encoder.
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
            Failed();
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
