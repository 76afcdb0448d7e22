/*
 * Runs jobs on one thread that lives as long as the object. Run hands a job to Serve and blocks
 * until it is done, then rethrows what it threw. Hold turns new jobs away until Release.
 */
#include "gstreamer/module_thread.h"

namespace morvane::gstreamer {

ModuleThread::ModuleThread() : thread_([this] { Serve(); }) {}

ModuleThread::~ModuleThread() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

bool ModuleThread::Run(const std::function<void()>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (held_) {
        return false;
    }
    job_ = &job;
    done_ = false;
    failure_ = nullptr;
    changed_.notify_all();
    changed_.wait(lock, [this] { return done_; });
    job_ = nullptr;
    if (failure_) {
        std::rethrow_exception(std::exchange(failure_, nullptr));
    }
    return true;
}

bool ModuleThread::Hold(std::chrono::milliseconds grace) {
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    // False means the job outlasted the grace; it is not stopped, and Run still waits for it.
    return changed_.wait_for(lock, grace, [this] { return job_ == nullptr || done_; });
}

void ModuleThread::Release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
}

void ModuleThread::Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A finished job stays in job_ until Run wakes, so done_ keeps it from running twice.
        changed_.wait(lock, [this] { return stopping_ || (job_ != nullptr && !done_); });
        if (job_ == nullptr || done_) {
            return;  // stopping, with no job in hand
        }
        const std::function<void()>& job = *job_;
        // Hold needs the mutex while a job runs.
        lock.unlock();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        failure_ = failure;
        done_ = true;
        changed_.notify_all();
    }
}

}  // namespace morvane::gstreamer
