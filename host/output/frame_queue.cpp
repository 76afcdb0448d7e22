/*
 * Passes frames from the caller to one writer thread through a ring of buffers, tracked by two
 * counters under mutex_: Send raises sent_, Run raises written_ once a frame is wholly in the
 * pipe. The caller waits for CanTake, then calls Take, fills the buffer and calls Send; after the
 * last frame come End, Written and Stop. A failure in the thread surfaces in the caller's next
 * CanTake or Written.
 */
#include "host/output/frame_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "host/process/interrupt.h"

namespace morvane::host {
namespace {

FileDescriptor EventDescriptor() {
    FileDescriptor fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd.open()) {
        throw std::system_error(errno, std::generic_category(), "cannot make an event descriptor");
    }
    return fd;
}

void Signal(const FileDescriptor& event) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(event.get(), &one, sizeof one);
}

}  // namespace

FrameQueue::FrameQueue(ChildProcess& child, int childFd)
    : child_(child), childFd_(childFd), stopFd_(EventDescriptor()), progress_(EventDescriptor()) {}

FrameQueue::~FrameQueue() {
    Stop();
}

// With kFramesAhead at 1 and 5 frames sent, 4 written is Ready and 3 is Busy.
FrameQueue::State FrameQueue::CanTake() {
    const std::lock_guard lock(mutex_);
    // Frame sent_ takes the buffer of frame sent_ - size, which the ring's
    // other buffers, written after it, must have followed into the pipe.
    return Now(buffers_.empty() || written_ + kFramesAhead >= sent_);
}

std::span<std::byte> FrameQueue::Take(std::size_t bytes) {
    if (buffers_.empty()) {
        // The frames that fill the pipe after one.
        const auto piped = static_cast<std::size_t>(std::max(child_.pipeBytes(childFd_), 1));
        // Rounds up: a 1048576-byte pipe and 300000-byte frames give 4, hence 6 buffers. The
        // allocation needs no lock, because the thread starts only with the first Send.
        const std::size_t filling = (piped + bytes - 1) / std::max<std::size_t>(bytes, 1);
        buffers_.assign(filling + 1 + kFramesAhead, std::vector<std::byte>(bytes));
    } else if (buffers_.front().size() != bytes) {
        throw std::invalid_argument("frames of another size");
    }
    const std::lock_guard lock(mutex_);
    return buffers_[sent_ % buffers_.size()];
}

void FrameQueue::Send(std::span<const std::byte> frame) {
    {
        const std::lock_guard lock(mutex_);
        const std::vector<std::byte>* taken =
            buffers_.empty() ? nullptr : &buffers_[sent_ % buffers_.size()];
        if (taken == nullptr || frame.data() != taken->data() || frame.size() != taken->size()) {
            throw std::invalid_argument("not the frame buffer taken last");
        }
        ++sent_;
    }
    work_.notify_one();
    if (!thread_.joinable()) {
        // A new thread inherits its creator's signal mask, so the block has to be in place while
        // it is created.
        const StopSignalsBlocked blocked;
        thread_ = std::thread(&FrameQueue::Run, this);
    }
}

void FrameQueue::End() {
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    work_.notify_one();
}

FrameQueue::State FrameQueue::Written() {
    const bool started = thread_.joinable();
    const std::lock_guard lock(mutex_);
    // Without a frame no thread ever sets finished_, so !started keeps an empty run from waiting
    // forever.
    return Now(written_ == sent_ && (finished_ || !started));
}

// Gives two wake-ups, as the thread may be asleep on work_ or on the pipe. stopFd_ is never
// drained, so a pipe wait begun later returns at once too.
void FrameQueue::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_one();
    Signal(stopFd_);
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FrameQueue::ClearProgress() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t ignored = ::read(progress_.get(), &count, sizeof count);
}

FrameQueue::State FrameQueue::Now(bool ready) const {
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    if (readerGone_) {
        return State::ReaderGone;
    }
    return ready ? State::Ready : State::Busy;
}

void FrameQueue::Tell() {
    Signal(progress_);
}

void FrameQueue::Run() {
    try {
        for (;;) {
            std::span<const std::byte> frame;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [this] { return stopping_ || ended_ || written_ < sent_; });
                // Once awake without a stop, equal counters mean End was called and nothing is
                // left; frames sent before End are still written.
                if (stopping_ || written_ == sent_) {
                    break;
                }
                frame = buffers_[written_ % buffers_.size()];
            }
            if (!WriteFrame(frame)) {
                break;
            }
            {
                const std::lock_guard lock(mutex_);
                ++written_;
            }
            Tell();
        }
    } catch (...) {
        // An exception leaving the thread would terminate the process, so it is kept for Now to
        // rethrow.
        const std::lock_guard lock(mutex_);
        failure_ = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    Tell();
}

// Lends what the pipe accepts, then waits for room for the rest. A stop returns false without
// setting readerGone_, so it is not taken for a lost encoder.
bool FrameQueue::WriteFrame(std::span<const std::byte> frame) {
    for (;;) {
        const std::optional<std::size_t> lent = child_.LendSome(childFd_, frame);
        if (!lent) {
            const std::lock_guard lock(mutex_);
            readerGone_ = true;
            return false;
        }
        frame = frame.subspan(*lent);
        if (frame.empty()) {
            return true;
        }
        child_.AwaitWritable(std::span<const int>(&childFd_, 1), stopFd_.get());
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            return false;
        }
    }
}

}  // namespace morvane::host
