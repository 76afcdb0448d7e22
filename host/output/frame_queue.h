// Frames for a child's pipe, written into it by a thread of their own, so
// that the host makes the next frames while the child reads the last ones.
// Written on the host's own thread, each frame waited for the child to read
// the one before it out of the pipe, which holds a third of a 1080p frame:
// the host and the encoder took turns instead of working at once.
//
// The frames are made in buffers the queue owns, taken in turn (Take) and
// handed back filled (Send). The thread lends their pages to the pipe
// (ChildProcess::LendSome), in the order they were sent. A buffer comes
// round again only once it has been written whole and the pipe's capacity
// of later frames has followed it, so the child has read it by then; and
// at most kFramesAhead frames wait to be written. So the buffers hold
// ceil(pipe / frame) + 1 + kFramesAhead frames: three 1080p 4:2:0 frames
// (9.3 MB) with a 1 MiB pipe.
//
// While the thread runs, only it writes into that pipe; the caller may use
// the child's other pipes. The thread starts with the first frame and ends
// once the frames sent are written after End, at its first failure (the
// pipe lost its reader, a stop was requested, a wait failed), or when Stop
// or the destructor asks it to: nothing of it outlives the queue. The
// caller's waits for it watch progressFd, so that they can feed the child's
// other pipes and see a stop meanwhile.
#ifndef MORVANE_HOST_OUTPUT_FRAME_QUEUE_H
#define MORVANE_HOST_OUTPUT_FRAME_QUEUE_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "host/process/child_process.h"
#include "host/process/file_descriptor.h"

namespace morvane::host {

// Frames made ahead of the one the thread is writing: one lets the host
// make a frame while the encoder reads the last. More gained nothing
// measurable (docs/performance.md), and each costs a frame of memory.
inline constexpr std::size_t kFramesAhead = 1;

class FrameQueue {
  public:
    // Frames for the pipe of childFd (ToChild) of `child`. The child is
    // used from the first Take on (it may be made after the queue); it must
    // outlive the thread (Stop), and its reading must end before the queue
    // goes.
    FrameQueue(ChildProcess& child, int childFd);
    ~FrameQueue();
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;

    enum class State {
        Ready,       // what the caller waits for is there (see CanTake, Written)
        Busy,        // the thread has more to write first
        ReaderGone,  // the pipe lost its reader: the thread has ended
    };

    // Whether Take has a buffer; rethrows what the thread failed with
    // (Interrupted, ChildProcessError).
    State CanTake();
    // The buffer for the next frame, of `bytes`; every frame is of one
    // size (std::invalid_argument otherwise). Only once CanTake is Ready.
    std::span<std::byte> Take(std::size_t bytes);
    // Hands the frame Take returned last, filled, to the thread
    // (std::invalid_argument for any other bytes).
    void Send(std::span<const std::byte> frame);

    // No frame follows the ones sent.
    void End();
    // Ready once all frames sent are written and the thread has ended;
    // rethrows as CanTake.
    State Written();

    // Ends the thread, whatever it is doing, and waits for it.
    void Stop();

    // Readable once the thread has written a frame or ended since the last
    // ClearProgress: for the caller's poll while it waits.
    int progressFd() const { return progress_.get(); }
    void ClearProgress();

  private:
    void Run();
    // Writes one frame; false when the pipe lost its reader or Stop asked.
    bool WriteFrame(std::span<const std::byte> frame);
    State Now(bool ready) const;  // under mutex_
    void Tell();                  // the caller, through progressFd

    ChildProcess& child_;
    int childFd_;
    // Ring of buffers; frame n is made in buffers_[n % size].
    std::vector<std::vector<std::byte>> buffers_;
    // The thread's wake-up for Stop, while it waits on the pipe.
    FileDescriptor stopFd_;
    FileDescriptor progress_;

    mutable std::mutex mutex_;
    std::condition_variable work_;  // a frame sent, End or Stop
    std::uint64_t sent_ = 0;        // frames handed over
    std::uint64_t written_ = 0;     // frames the pipe has taken whole
    bool ended_ = false;            // End
    bool stopping_ = false;         // Stop
    bool finished_ = false;         // the thread has returned
    bool readerGone_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_FRAME_QUEUE_H
