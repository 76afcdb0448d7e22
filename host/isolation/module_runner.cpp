#include "host/isolation/module_runner.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "host/isolation/module_channel.h"
#include "host/isolation/shared_pixels.h"
#include "host/loader/module_loader.h"

namespace morvane::host {
namespace {

// The buffers the fault handler judges faults by, the frame's and the
// empty one of the calls that draw nothing; null while none is mapped.
std::atomic<const GuardedPixels*> guardedPixels{nullptr};
std::atomic<const GuardedPixels*> guardedEmpty{nullptr};
static_assert(std::atomic<const GuardedPixels*>::is_always_lock_free);

// The buffers this process has attached.
struct MappedBuffers {
    std::unique_ptr<GuardedPixels> frame;
    std::unique_ptr<GuardedPixels> empty;
};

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

// A memory fault: when it lies in a guard region around the frame, the
// host learns where; then the signal, back at its default action
// (SA_RESETHAND), ends the process as the fault would have.
extern "C" void OnFault(int signalNumber, siginfo_t* info, void*) {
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
            break;
        }
    }
    raise(signalNumber);
}

void InstallFaultHandler() {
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
    const std::unique_ptr<GuardedPixels>& pixels = buffers.frame;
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
            if (!Map(call, buffers.frame, guardedPixels)) {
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

}  // namespace

int RunModuleRunner() {
    if (!IsChannel(kModuleChannelFd) || !IsChannel(kModuleReplyFd)) {
        std::fprintf(stderr, "morvane: %s: only the program itself starts a module's process\n",
                     kModuleRunnerArgument);
        return 2;
    }
    // A host that is killed outright takes its module along.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    InstallFaultHandler();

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

}  // namespace morvane::host
