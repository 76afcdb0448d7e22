// A module loaded in a process of its own, which the host drives call by
// call: a faulty module cannot take the host down with it.
//
// Usage:
//
//     ModuleProcess module(path);                 // loads and checks it there
//     module.Initialize();
//     module.OpenSettings(settingsFile);
//     for (each frame) module.Render(canvas.shared(), frameData, frame);
//     module.SaveSettings();
//     module.Close();                             // unloads it, the process ends
//
// The process is the morvane program itself (module_runner.h), started as
// a ChildProcess with a channel of its own (module_channel.h); the frame's
// pixels lie in memory that both processes map (shared_pixels.h), so the
// module draws straight into the host's canvas.
//
// Each call must come back within the call limit (options.callLimit).
// When the module crashes, aborts, exits, overruns the limit, runs out of
// its memory limit (options.memoryLimit) or writes outside the frame
// buffer, the call throws ModuleFault, whose what() names
// the entry point and, for Render, the frame: "Render at frame 3 crashed:
// killed by signal 11 (Segmentation fault)". The process is then gone; the
// object may only be destroyed. A SIGINT, SIGTERM or SIGHUP to the host
// ends any wait at once with Interrupted (interrupt.h). A host whose stop
// comes from another thread (a GStreamer state change) makes the
// descriptor options.abandonFd readable instead: the call in hand then
// ends at once with CallAbandoned, its process killed.
//
// The destructor kills the process unless Close ended it: an error or a
// stop in the host never waits on the module.
//
// Threads: one thread at a time, and the one that made the object (the
// process dies with it).
#ifndef MORVANE_HOST_ISOLATION_MODULE_PROCESS_H
#define MORVANE_HOST_ISOLATION_MODULE_PROCESS_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "abi/module_abi.h"
#include "host/isolation/module_channel.h"
#include "host/isolation/shared_pixels.h"
#include "host/loader/module_loader.h"
#include "host/process/child_process.h"
#include "host/process/file_descriptor.h"

namespace morvane::host {

// Long enough for any module's load and any frame; short enough that a
// hung module ends the run while someone still waits for it.
inline constexpr std::chrono::milliseconds kDefaultCallLimit{10000};
// The longest limit a host accepts: a day, longer than any call of a
// working module, short enough that a typo cannot leave a hung module
// waited on for ever.
inline constexpr std::chrono::seconds kMaxCallLimit{86400};

// The module process's address space at most: far more than any frame
// needs (the largest canvas, 8192 x 8192, is 256 MiB, and the process
// itself about 30 MiB), little enough that a module that leaks fails the
// run long before the machine runs short.
inline constexpr std::uint64_t kDefaultModuleMemoryLimit = std::uint64_t{2048} << 20;

// How long the module's supervisor is given to end everything the module
// started before it is killed (module_supervisor.h); it needs milliseconds.
inline constexpr std::chrono::milliseconds kSupervisorStopGrace{2000};

// Calls in flight at most (RenderEmpty, and the mapping of a frame's
// memory before its Render): enough to hide the round trip to the
// module's process, few enough that the channel's buffer holds them.
inline constexpr std::size_t kCallsAhead = 32;

struct ModuleProcessOptions {
    // The program that runs the module: this one, wherever it lies.
    std::filesystem::path program = "/proc/self/exe";
    // Longest time one call may take, loading included.
    std::chrono::milliseconds callLimit = kDefaultCallLimit;
    // The module process's address space at most, in bytes; 0: no limit.
    std::uint64_t memoryLimit = kDefaultModuleMemoryLimit;
    // Where the user sets the call limit, as a call over it says: "(see
    // --module-time-limit)".
    std::string limitSetting = "--module-time-limit";
    // The same for the memory limit; empty where the user cannot set it.
    std::string memoryLimitSetting = "--module-memory-limit";
    // Once readable, every wait for the module ends at once with
    // CallAbandoned (an eventfd another thread writes to); -1: none.
    int abandonFd = -1;
};

// What the module's descriptor says, as the loader checked it.
struct ModuleDescription {
    std::int32_t version = 0;
    std::int32_t flags = 0;
    std::string name;
};

// A fault of the module's own code; what() is the one-line cause.
class ModuleFault : public std::runtime_error {
  public:
    ModuleFault(std::filesystem::path file, const std::string& cause)
        : std::runtime_error(cause), file_(std::move(file)) {}
    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
};

// A call the host abandoned (options.abandonFd) before it returned; the
// process is then gone. what(): "Render at frame 3 was abandoned".
class CallAbandoned : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class ModuleProcess {
  public:
    // Starts the process and loads the module in it with ModuleLibrary's
    // checks. Throws ModuleError when the loader refuses the module,
    // ModuleFault when its start-up code or QueryModule fails, Interrupted,
    // ChildProcessError when no process can be started.
    explicit ModuleProcess(const std::filesystem::path& file,
                           const ModuleProcessOptions& options = {});
    ~ModuleProcess();
    ModuleProcess(ModuleProcess&&) noexcept;
    ModuleProcess& operator=(ModuleProcess&&) noexcept;
    ModuleProcess(const ModuleProcess&) = delete;
    ModuleProcess& operator=(const ModuleProcess&) = delete;

    const std::filesystem::path& file() const { return file_; }
    const ModuleDescription& description() const { return description_; }

    // The entry points, with their results. Throw ModuleFault, Interrupted.
    void Initialize();
    // path empty: the empty path, which names no file.
    std::int32_t OpenSettings(const std::string& path);
    // Draws frame number `frame` (for the report of a fault) into pixels,
    // Pitch equal to Width. Afterwards the margins around the pixels must
    // be whole, or the call throws ModuleFault. Pixels other than the last
    // drawn into are first mapped in the module's process, which keeps the
    // few it drew into last mapped (a host may draw into a pool of frames
    // in turn).
    std::int32_t Render(const SharedPixels& pixels, const FrameData& frameData, std::int64_t frame);
    // The same on a buffer of width and height 0: the module advances its
    // state (the ball turns) and draws nothing. `frame` is the frame the
    // call leads up to, for the report of a fault. These calls have no
    // result to wait for, so up to kCallsAhead of them are sent before
    // their replies are awaited; a fault is still reported at the call
    // that made it, by this call or by the next one of any kind.
    void RenderEmpty(const FrameData& frameData, std::int64_t frame);
    std::int32_t SaveSettings();

    // Unloads the library (its shut-down code runs) and waits for the
    // process to end. Throws ModuleFault, Interrupted.
    void Close();

  private:
    // The call the host waits on, as a fault report names it.
    struct Site {
        const char* what;         // "Render", "QueryModule", "the library's start-up code"
        std::int64_t frame = -1;  // Render's frame; -1 for other calls
    };

    // Sends a call whose reply carries nothing but that it was made, and
    // waits for it later (at most kCallsAhead in flight).
    void SendAhead(const CallMessage& call, Site site);
    // Waits for the reply to the oldest call sent ahead, or to all of them.
    void AwaitOldestAhead();
    void AwaitAllAhead();
    // Sends the call and waits for its reply.
    ReplyMessage Call(const CallMessage& call, const std::string& text, Site site,
                      std::string* replyText = nullptr);
    ReplyMessage Await(Site site, std::string* replyText);
    // Ends the process and throws ModuleFault naming the site and cause.
    [[noreturn]] void Fail(Site site, const std::string& cause);
    // Ends the process and throws CallAbandoned naming the site.
    [[noreturn]] void Abandon(Site site);
    // The process ended by itself, or broke the channel, during the call.
    [[noreturn]] void FailEnded(Site site, std::optional<StrayOffset> stray);
    // Waits up to the call limit for the process to end on its own, and
    // reaps it; Fail unless it exited with status 0.
    void AwaitExit(Site site);

    std::filesystem::path file_;
    ModuleProcessOptions options_;
    FileDescriptor channel_;                 // the calls, to the module's process
    FileDescriptor replies_;                 // the replies, from it
    std::unique_ptr<ChildProcess> process_;  // null once the process has ended
    ModuleDescription description_;
    std::uint64_t mappedPixels_ = 0;  // SharedPixels::id() of the pixels mapped there; 0: none
    // The buffer of width and height 0 that RenderEmpty passes, between
    // margins and guards like the frame's; made and mapped on first use.
    std::optional<SharedPixels> empty_;
    // The frames of the RenderEmpty calls sent whose replies are still to
    // come, oldest first.
    std::deque<std::int64_t> aheadFrames_;
    // The process said it crashed at its memory limit.
    bool outOfMemory_ = false;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_ISOLATION_MODULE_PROCESS_H
