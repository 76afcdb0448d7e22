#include "host/isolation/module_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "host/isolation/module_channel.h"
#include "host/isolation/module_supervisor.h"
#include "host/isolation/shared_pixels.h"
#include "host/isolation/signal_confinement.h"
#include "host/loader/module_loader.h"

#if defined(__SANITIZE_ADDRESS__)
#define MORVANE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVANE_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef MORVANE_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace morvane::host {
namespace {

// The buffers the fault handler judges faults by, the frame's and the
// empty one of the calls that draw nothing; null while none is mapped.
std::atomic<const GuardedPixels*> guardedPixels{nullptr};
std::atomic<const GuardedPixels*> guardedEmpty{nullptr};
static_assert(std::atomic<const GuardedPixels*>::is_always_lock_free);

// The frames' buffers kept attached: a host may draw into a few in turn
// (the element's pool of GStreamer buffers), and a buffer attached anew
// costs a page fault for every page the module draws on.
constexpr std::size_t kFramesMapped = 4;

// The buffers this process has attached.
struct MappedBuffers {
    // The frames' buffers, the one Render draws into first, then the others
    // from the one drawn into most recently.
    std::vector<std::unique_ptr<GuardedPixels>> frames;
    std::unique_ptr<GuardedPixels> empty;
};

// Makes the frame's buffer laid out as the call says the one Render draws
// into: one attached already, or attached in place of the one drawn into
// least recently. False when the layout is not one the host made. A
// segment's id is not given to another while this process holds it
// attached, so the id names the segment.
bool MapFrame(const CallMessage& call, MappedBuffers& buffers) {
    const PixelsLayout layout{call.segment, call.width, call.height, call.pixelOffset,
                              call.segmentBytes};
    guardedPixels.store(nullptr);
    std::vector<std::unique_ptr<GuardedPixels>>& frames = buffers.frames;
    const auto mapped = std::find_if(frames.begin(), frames.end(),
                                     [&](const auto& frame) { return frame->layout() == layout; });
    if (mapped != frames.end()) {
        std::rotate(frames.begin(), mapped, mapped + 1);
    } else {
        if (frames.size() == kFramesMapped) {
            frames.pop_back();
        }
        try {
            frames.insert(frames.begin(), std::make_unique<GuardedPixels>(layout));
        } catch (const std::exception&) {
            return false;
        }
    }
    guardedPixels.store(frames.front().get());
    return true;
}

// Attaches a buffer in place of the one in `slot`, which `guard` names to
// the fault handler. False when the layout is not one the host made.
bool Map(const CallMessage& call, std::unique_ptr<GuardedPixels>& slot,
         std::atomic<const GuardedPixels*>& guard) {
    guard.store(nullptr);
    slot.reset();
    try {
        slot = std::make_unique<GuardedPixels>(PixelsLayout{call.segment, call.width, call.height,
                                                            call.pixelOffset, call.segmentBytes});
    } catch (const std::exception&) {
        return false;
    }
    guard.store(slot.get());
    return true;
}

bool Reply(const ReplyMessage& reply, const std::string& text = {}) {
    return SendRecord(kModuleReplyFd, &reply, sizeof(reply), text.data(), text.size());
}

// Addresses below this are never mapped (the kernel's mmap_min_addr): a
// fault there is a use of a null pointer. Set once, before the handlers
// that read it are installed.
std::uintptr_t lowestMappable = 4096;

void ReplyOutOfMemory() {
    ReplyMessage reply;
    reply.kind = ReplyKind::OutOfMemory;
    SendRecord(kModuleReplyFd, &reply, sizeof(reply), nullptr, 0);
}

// A memory fault: when it lies in a guard region around the frame, the
// host learns where, and when it is the use of a null pointer that a
// failed allocation returned, that the process ran out of memory; then the
// signal, back at its default action (SA_RESETHAND), ends the process as
// the fault would have.
extern "C" void OnFault(int signalNumber, siginfo_t* info, void*) {
    const int errorAtFault = errno;
    for (const std::atomic<const GuardedPixels*>* guard : {&guardedPixels, &guardedEmpty}) {
        const GuardedPixels* pixels = guard->load();
        if (pixels == nullptr) {
            continue;
        }
        if (const std::optional<StrayOffset> stray = pixels->InGuard(info->si_addr)) {
            ReplyMessage reply;
            reply.kind = ReplyKind::Stray;
            reply.stray = *stray;
            SendRecord(kModuleReplyFd, &reply, sizeof(reply), nullptr, 0);
            raise(signalNumber);
            return;
        }
    }
    // A failed malloc returns null and sets errno to ENOMEM; careless code
    // then writes through the null.
    if (errorAtFault == ENOMEM &&
        reinterpret_cast<std::uintptr_t>(info->si_addr) < lowestMappable) {
        ReplyOutOfMemory();
    }
    raise(signalNumber);
}

// An exception that nothing caught: when it is std::bad_alloc, a failed
// new, the host learns that the process ran out of memory. Then the abort
// that std::terminate would make.
[[noreturn]] void OnTerminate() {
    if (const std::exception_ptr uncaught = std::current_exception()) {
        try {
            std::rethrow_exception(uncaught);
        } catch (const std::bad_alloc&) {
            ReplyOutOfMemory();
        } catch (...) {
        }
    }
    std::abort();
}

#ifdef MORVANE_ADDRESS_SANITIZER
// AddressSanitizer's allocator reports a failed allocation itself, and
// ends the process: the host learns that it ran out of memory.
extern "C" void OnSanitizerReport(const char* report) {
    if (std::strstr(report, "out of memory") != nullptr ||
        std::strstr(report, "allocation-size-too-big") != nullptr) {
        ReplyOutOfMemory();
    }
}
#endif

#ifdef MORVANE_ADDRESS_SANITIZER
// The process's address space in bytes, from /proc/self/statm; 0 when it
// cannot be read.
std::uint64_t AddressSpaceBytes() {
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    char text[64];
    const ssize_t got = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    std::uint64_t pages = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i) {
        pages = pages * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}
#endif

// Caps the process's address space, hard and soft, so that the module
// cannot raise it again. AddressSanitizer reserves terabytes of address
// space for its shadow memory and its allocator's regions before this
// runs, so there the cap is that reservation and `bytes` more: what the
// allocator's large blocks, and the module's own mappings, may add.
void LimitMemory(std::uint64_t bytes) {
    if (bytes == 0) {
        return;
    }
#ifdef MORVANE_ADDRESS_SANITIZER
    bytes += AddressSpaceBytes();
#endif
    const rlimit cap{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    ::setrlimit(RLIMIT_AS, &cap);
}

// Where the kernel lets a mapping start, for the fault handler.
void FindLowestMappable() {
    const int fd = ::open("/proc/sys/vm/mmap_min_addr", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    char text[32] = {};
    if (::read(fd, text, sizeof(text) - 1) > 0) {
        if (const std::uintptr_t lowest = std::strtoull(text, nullptr, 10); lowest > 0) {
            lowestMappable = lowest;
        }
    }
    ::close(fd);
}

// The handlers that tell the host why the process is ending.
void InstallFaultHandlers() {
    // A stack of its own, so that the handler runs even when the module
    // overran its stack.
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof(stack);
    sigaltstack(&alternate, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = OnFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = static_cast<int>(SA_SIGINFO | SA_ONSTACK | SA_RESETHAND);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
    std::set_terminate(OnTerminate);
#ifdef MORVANE_ADDRESS_SANITIZER
    __asan_set_error_report_callback(OnSanitizerReport);
#endif
}

// Closes every descriptor above the channel's: whatever the program that
// started the host left open, and what a parent morvane handed its child
// (the folder a batch writes in), is none of the module's business.
void CloseAllButTheChannel() {
    const unsigned first = static_cast<unsigned>(std::max(kModuleChannelFd, kModuleReplyFd)) + 1;
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, first, ~0U, 0U) == 0) {
        return;
    }
#endif
    // Before Linux 5.9: each open descriptor, as /proc lists them.
    std::vector<int> open;
    if (DIR* listing = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(listing)) {
            const int fd = std::atoi(entry->d_name);
            if (fd >= static_cast<int>(first) && fd != ::dirfd(listing)) {
                open.push_back(fd);
            }
        }
        ::closedir(listing);
    }
    for (const int fd : open) {
        ::close(fd);
    }
}

bool IsChannel(int fd) {
    int type = 0;
    socklen_t length = sizeof(type);
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_SEQPACKET;
}

// One call. Returns false when the process should end: the call was
// Unload, or it came out of order (the host never sends one so).
bool Serve(const CallMessage& call, const std::string& text, std::optional<ModuleLibrary>& library,
           MappedBuffers& buffers, bool* unloaded) {
    const GuardedPixels* pixels = buffers.frames.empty() ? nullptr : buffers.frames.front().get();
    ReplyMessage reply;
    if (call.call == ModuleCall::Load) {
        if (library) {
            return false;
        }
        try {
            library.emplace(text, [] {
                ReplyMessage progress;
                progress.kind = ReplyKind::Progress;
                Reply(progress);
            });
        } catch (const ModuleError& error) {
            reply.kind = ReplyKind::Refused;
            reply.errorKind = static_cast<std::int32_t>(error.kind());
            return Reply(reply, error.what());
        }
        reply.version = library->info().Version;
        reply.flags = library->info().Flags;
        return Reply(reply, std::string(library->name()));
    }
    if (!library || !library->loaded()) {
        return false;
    }
    const ModuleInfo& info = library->info();
    switch (call.call) {
        case ModuleCall::Initialize:
            info.Initialize();
            break;
        case ModuleCall::OpenSettings:
            reply.result = info.OpenSettings(text.c_str());
            break;
        case ModuleCall::MapPixels:
            if (!MapFrame(call, buffers)) {
                return false;
            }
            break;
        case ModuleCall::MapEmpty:
            if (call.width != 0 || call.height != 0 || !Map(call, buffers.empty, guardedEmpty)) {
                return false;
            }
            break;
        case ModuleCall::Render:
            if (!pixels || call.width != pixels->layout().width ||
                call.height != pixels->layout().height || call.pitch != call.width) {
                return false;
            }
            reply.result =
                info.Render(pixels->pixels(), call.width, call.height, call.pitch, &call.frameData);
            break;
        case ModuleCall::RenderEmpty:
            // Nothing may be written to a buffer of width and height 0: its
            // pointer lies between canary margins and guard regions, so
            // that any write shows, as past the frame's buffer.
            // The host sends these calls ahead of their replies, so this
            // side checks the margins, right after the call that damaged
            // them, and ends the process there.
            if (!buffers.empty) {
                return false;
            }
            reply.result = info.Render(buffers.empty->pixels(), 0, 0, 0, &call.frameData);
            if (const std::optional<StrayOffset> stray = buffers.empty->CheckMargins()) {
                ReplyMessage strayReply;
                strayReply.kind = ReplyKind::Stray;
                strayReply.stray = *stray;
                Reply(strayReply);
                return false;
            }
            break;
        case ModuleCall::SaveSettings:
            reply.result = info.SaveSettings();
            break;
        case ModuleCall::Unload:
            guardedPixels.store(nullptr);
            guardedEmpty.store(nullptr);
            buffers = MappedBuffers{};
            library->Unload();
            *unloaded = true;
            break;
        default:
            return false;
    }
    return Reply(reply) && !*unloaded;
}

// The module's process: the limits first, then the module.
int ServeChannel(std::uint64_t limit) {
    FindLowestMappable();
    LimitMemory(limit);
    ConfineSignals();
    InstallFaultHandlers();

    std::optional<ModuleLibrary> library;
    MappedBuffers buffers;
    CallMessage call;
    std::string text;
    bool unloaded = false;
    for (;;) {
        if (!ReceiveRecord(kModuleChannelFd, &call, sizeof(call), &text) ||
            !Serve(call, text, library, buffers, &unloaded)) {
            return unloaded ? 0 : 1;
        }
    }
}

}  // namespace

int RunModuleRunner(const char* memoryLimitText) {
    if (!IsChannel(kModuleChannelFd) || !IsChannel(kModuleReplyFd)) {
        std::fprintf(stderr, "morvane: %s: only the program itself starts a module's process\n",
                     kModuleRunnerArgument);
        return 2;
    }
    const std::uint64_t limit =
        memoryLimitText == nullptr ? 0 : std::strtoull(memoryLimitText, nullptr, 10);
    CloseAllButTheChannel();
    return RunSupervised([limit] { return ServeChannel(limit); },
                         {kModuleChannelFd, kModuleReplyFd});
}

}  // namespace morvane::host
