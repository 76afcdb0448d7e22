// The encoder as a child process: frames go into its standard input, the
// audio track (when there is one) into a second pipe, and its failures
// become OutputError naming the file being written.
//
// How the child is started, stopped and reaped is ChildProcess's
// (host/process/child_process.h). What is the encoder's own: its input pipe
// is enlarged to 1 MiB where the system allows it, so that a frame crosses
// in a few large writes; and a run counts as failed when the program exits
// with a status other than 0, is killed, or writes anything to standard
// error (the program is run so that it logs errors only).
//
// Frames go in from buffers of the process's own (FrameBuffer), written
// into the pipe by a thread of their own while the host makes the next
// (frame_queue.h): the pipe takes their pages as they are (vmsplice), and
// a buffer comes round again only once the encoder has read it. A failure
// on that side (the encoder gone, a stop) is reported by the next call
// here, as it would have been by the write itself.
//
// The encoder reads its two inputs in its own order, so neither is written
// on its own: whenever the host hands over a frame, and while it waits for
// a buffer, whatever room the audio pipe has is filled from the audio
// source (on the caller's thread, which owns it), and more audio is asked
// for as it goes. Since the encoder never needs much more audio than the
// frames it has, the audio read ahead stays within a second or so.
#ifndef MORVANE_HOST_OUTPUT_ENCODER_PROCESS_H
#define MORVANE_HOST_OUTPUT_ENCODER_PROCESS_H

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/output/frame_queue.h"
#include "host/process/child_process.h"

namespace morvane::host {

inline constexpr int kEncoderPipeBytes = 1 << 20;

// The descriptor the encoder reads the audio track from ("pipe:3").
inline constexpr int kAudioTrackFd = 3;

// The audio track: the next samples as bytes for the encoder, or an empty
// span once there are no more. Valid until the next call.
using AudioTrackSource = std::function<std::span<const std::byte>()>;

class EncoderProcess {
  public:
    // arguments[0] is the program, looked up on PATH. With an audio source
    // the program also gets a pipe at kAudioTrackFd. Throws OutputError
    // naming the program when it cannot be started ("ffmpeg: not found on
    // PATH (install ffmpeg)").
    // The program also gets what access hands it (the descriptors of the
    // output it writes, and how its messages name them).
    EncoderProcess(const std::vector<std::string>& arguments, std::filesystem::path output,
                   AudioTrackSource audio = {}, const ChildAccess& access = {});
    // Stops the frames' thread, then the program, if they still run.
    ~EncoderProcess();
    EncoderProcess(const EncoderProcess&) = delete;
    EncoderProcess& operator=(const EncoderProcess&) = delete;

    // Sends a frame of bytes (a copy: bytes may change once this returns)
    // to the program's standard input, after those sent before; every frame
    // is of one size. Writes audio meanwhile as the program takes it.
    // Throws Interrupted when a stop is requested, OutputError naming the
    // output when the program has gone away, before or meanwhile.
    void Write(std::span<const std::byte> bytes);

    // A buffer of `bytes` to make the next frame in and give to WriteLent
    // (waiting, as Write does, until one is free); no other buffer this
    // returns shares its memory until the encoder has read all of it.
    std::span<std::byte> FrameBuffer(std::size_t bytes);

    // As Write, for the frame FrameBuffer returned last, filled: the pipe
    // takes its pages instead of a copy, after this returns.
    void WriteLent(std::span<const std::byte> frame);

    // Closes the program's input, writes the rest of the audio track and
    // waits for the program to finish the file.
    // Throws OutputError unless it exits with status 0 and logged nothing;
    // Interrupted when a stop is requested meanwhile: the file may be
    // complete, but the user asked for nothing to be kept.
    void Finish();

    pid_t pid() const { return child_.pid(); }
    // Size of the input pipe as the system granted it, in bytes.
    int pipeBytes() const { return pipeBytes_; }

  private:
    // Reports how the program ended, with the last line it logged.
    [[noreturn]] void Fail(const ChildExit& exit) const;
    // The frames' thread stopped, the program's end reported.
    [[noreturn]] void Failed();
    ChildExit Wait();
    // Writes audio until its pipe is full; false once all of it is written
    // and the pipe closed.
    bool FeedAudio();
    // Feeds audio and waits until the frames' state is Ready.
    void AwaitFrames(FrameQueue::State (FrameQueue::*state)());

    // Declared before the child, so that its buffers outlive the child's
    // reading them; its thread, which writes to the child, is stopped by the
    // destructor before the child goes.
    FrameQueue frames_;
    ChildProcess child_;
    int pipeBytes_;
    std::filesystem::path output_;
    AudioTrackSource audio_;
    std::span<const std::byte> audioPending_;  // from the source, not yet written
    bool audioOpen_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_ENCODER_PROCESS_H
