// The one thread that starts, calls and stops an element's module process.
//
// The module's process ends with the thread that started it
// (host/isolation/module_runner.h: it dies with its parent, and Linux
// counts the parent thread), and GStreamer calls an element from threads
// that come and go: the application's for state changes, a streaming
// thread of a pool for the data. So every call into the module goes
// through a thread of the element's own, which lives from the element's
// start to its stop: a job is handed over and waited for, so the calls
// stay one at a time and in order, as the module process requires.
//
// A stop holds the thread first (Hold): no job starts any more, and the
// one in hand is given a moment to end, so that the stop knows whether it
// must abandon a hung call.
#ifndef MORVANE_GSTREAMER_MODULE_THREAD_H
#define MORVANE_GSTREAMER_MODULE_THREAD_H

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace morvane::gstreamer {

class ModuleThread {
  public:
    ModuleThread();
    // Waits for the job in hand, if any, and ends the thread.
    ~ModuleThread();
    ModuleThread(const ModuleThread&) = delete;
    ModuleThread& operator=(const ModuleThread&) = delete;

    // Runs job on the thread and waits for it to end; throws what it threw.
    // False, with nothing run, while the thread is held. One caller at a
    // time.
    bool Run(const std::function<void()>& job);

    // From any thread: no job starts from now on until Release; waits up
    // to `grace` for the job in hand, if any, to end. False when it still
    // runs.
    bool Hold(std::chrono::milliseconds grace);
    void Release();

  private:
    void Serve();

    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* job_ = nullptr;  // the job handed over, until it is done
    std::exception_ptr failure_;
    bool done_ = false;
    bool held_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: started once the rest is ready
};

}  // namespace morvane::gstreamer

#endif  // MORVANE_GSTREAMER_MODULE_THREAD_H
