/*
 * Runs the module in a child process, turning each host call into a message on one socket pair and
 * a wait for the reply on the other. Call sends a message and waits for its answer; SendAhead
 * sends one and only notes its frame in aheadFrames_. Replies do not say which call they answer,
 * so they are matched by order alone, and Call empties that queue before it reads its own reply.
 * Failures of the module end in Fail, which drops process_ before it throws; from then on Call and
 * SendAhead throw std::logic_error.
 */
#include "host/isolation/module_process.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "host/isolation/module_runner.h"
#include "host/loader/module_loader.h"
#include "host/process/interrupt.h"

namespace morvane::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kStartUp = "the library's start-up code";
constexpr const char* kShutDown = "the library's shut-down code";

// How long a process that closed its channel is given to end by itself
// before it counts as one that broke the channel and lives on.
constexpr std::chrono::milliseconds kEndingGrace{1000};

std::string SecondsText(std::chrono::milliseconds limit) {
    char text[32];
    // %g drops trailing zeros: 1500 ms reads "1.5 s" and 10000 ms reads "10 s".
    std::snprintf(text, sizeof(text), "%g s", static_cast<double>(limit.count()) / 1000.0);
    return text;
}

// "killed by signal 11 (Segmentation fault)", "exit status 0".
std::string EndText(const ChildExit& exit) {
    if (WIFSIGNALED(exit.status)) {
        return "killed by signal " + std::to_string(WTERMSIG(exit.status)) + " (" +
               strsignal(WTERMSIG(exit.status)) + ")";
    }
    return "exit status " + std::to_string(WEXITSTATUS(exit.status));
}

std::string StrayText(StrayOffset stray) {
    // The sign tells the side and the magnitude the distance: 1 gives "1 byte past its end", -8
    // gives "8 bytes before its start".
    const auto bytes = static_cast<unsigned long long>(stray > 0 ? stray : -stray);
    return std::to_string(bytes) + (bytes == 1 ? " byte " : " bytes ") +
           (stray > 0 ? "past its end" : "before its start");
}

// "Render at frame 3", "QueryModule".
std::string SiteText(const char* what, std::int64_t frame) {
    return frame >= 0 ? std::string(what) + " at frame " + std::to_string(frame) : what;
}

// Waits until fd is readable, a stop is requested (Interrupted) or the
// deadline passes; false for the deadline.
bool AwaitReadable(int fd, Clock::time_point deadline) {
    for (;;) {
        ThrowIfStopRequested();
        // Rounded up, so that 0.4 ms left still polls for 1 ms; rounded down it would be 0 and
        // count as the deadline passed too early.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        // The stop notice is watched too, so that a stop request wakes the poll at once instead of
        // waiting for the deadline.
        std::array<pollfd, 2> watched{pollfd{fd, POLLIN, 0}, pollfd{StopNoticeFd(), POLLIN, 0}};
        const int ready = ::poll(watched.data(), watched.size(),
                                 static_cast<int>(std::min<long long>(left, INT_MAX)));
        ThrowIfStopRequested();
        // Any event counts, a hang-up or an error as well as data: the caller then finds out which
        // by using the descriptor.
        if (ready > 0 && watched[0].revents != 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll");
        }
    }
}

// One socket pair of the channel: returns the host's end, and the module
// process's end in `other`.
FileDescriptor SocketPair(FileDescriptor& other) {
    std::array<int, 2> ends{-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        throw ChildProcessError("cannot make a channel to the module's process: " +
                                    std::generic_category().message(error),
                                error);
    }
    other = FileDescriptor(ends[1]);
    return FileDescriptor(ends[0]);
}

}  // namespace

ModuleProcess::ModuleProcess(const std::filesystem::path& file, const ModuleProcessOptions& options)
    : file_(file), options_(options) {
    FileDescriptor childCalls;
    FileDescriptor childReplies;
    channel_ = SocketPair(childCalls);
    replies_ = SocketPair(childReplies);
    // A session of its own: no terminal, and a process group that the
    // module's descendants cannot leave and that ends with the supervisor
    // (module_supervisor.h).
    process_ = std::make_unique<ChildProcess>(
        ChildCommand{{options_.program.native(), kModuleRunnerArgument,
                      std::to_string(options_.memoryLimit)},
                     {},
                     kSupervisorStopGrace,
                     true},
        ChildAccess{{{kModuleChannelFd, childCalls.get()}, {kModuleReplyFd, childReplies.get()}},
                    {}});
    // Only the module's process holds its ends now: its death closes the
    // channel.
    childCalls.Close();
    childReplies.Close();

    CallMessage load;
    load.call = ModuleCall::Load;
    std::string text;
    // The wait starts under the name of the start-up code; a Progress reply renames it to
    // QueryModule inside Await, so a fault while loading names the stage it happened in.
    const ReplyMessage reply = Call(load, file.native(), Site{kStartUp}, &text);
    if (reply.kind == ReplyKind::Refused) {
        throw ModuleError(static_cast<ModuleErrorKind>(reply.errorKind), text);
    }
    description_ = ModuleDescription{reply.version, reply.flags, text};
}

ModuleProcess::~ModuleProcess() = default;
ModuleProcess::ModuleProcess(ModuleProcess&&) noexcept = default;
ModuleProcess& ModuleProcess::operator=(ModuleProcess&&) noexcept = default;

void ModuleProcess::Initialize() {
    CallMessage call;
    call.call = ModuleCall::Initialize;
    Call(call, {}, Site{"Initialize"});
}

std::int32_t ModuleProcess::OpenSettings(const std::string& path) {
    CallMessage call;
    call.call = ModuleCall::OpenSettings;
    return Call(call, path, Site{"OpenSettings"}).result;
}

std::int32_t ModuleProcess::Render(const SharedPixels& pixels, const FrameData& frameData,
                                   std::int64_t frame) {
    const Site site{"Render", frame};
    const PixelsLayout& layout = pixels.layout();
    // The memory is mapped only when the canvas differs from the one mapped last, so a run that
    // keeps one canvas sends MapPixels once. The message goes ahead of the Render call, and its
    // reply is read when that Call empties the queue.
    if (pixels.id() != mappedPixels_) {
        CallMessage map;
        map.call = ModuleCall::MapPixels;
        map.segment = layout.segment;
        map.width = layout.width;
        map.height = layout.height;
        map.pixelOffset = layout.pixelOffset;
        map.segmentBytes = layout.segmentBytes;
        SendAhead(map, site);
        mappedPixels_ = pixels.id();
    }
    CallMessage call;
    call.call = ModuleCall::Render;
    call.width = layout.width;
    call.height = layout.height;
    // Rows are packed, so the pitch in pixels is the width.
    call.pitch = layout.width;
    call.frameData = frameData;
    const ReplyMessage reply = Call(call, {}, site);
    // A write into the margins need not crash the module, so they are checked here, once the reply
    // shows that the drawing is over.
    if (const std::optional<StrayOffset> stray = pixels.CheckMargins()) {
        Fail(site, "wrote outside the frame buffer, " + StrayText(*stray));
    }
    return reply.result;
}

void ModuleProcess::RenderEmpty(const FrameData& frameData, std::int64_t frame) {
    const Site site{"Render", frame};
    // The empty buffer is made and mapped at the first such call and reused after that. Mapping
    // goes through Call, which waits for its reply; the calls themselves are sent ahead without
    // waiting.
    if (!empty_) {
        empty_.emplace(0, 0);
        const PixelsLayout& layout = empty_->layout();
        CallMessage map;
        map.call = ModuleCall::MapEmpty;
        map.segment = layout.segment;
        map.pixelOffset = layout.pixelOffset;
        map.segmentBytes = layout.segmentBytes;
        Call(map, {}, site);
    }
    CallMessage call;
    call.call = ModuleCall::RenderEmpty;
    call.frameData = frameData;
    SendAhead(call, site);
}

void ModuleProcess::SendAhead(const CallMessage& call, Site site) {
    if (!process_) {
        throw std::logic_error("the module's process has ended");
    }
    ThrowIfStopRequested();
    if (!SendRecord(channel_.get(), &call, sizeof(call), nullptr, 0)) {
        // The process is gone; a call sent ahead may be the one it died in.
        AwaitAllAhead();
        // Reached only if every earlier call was answered, so the failure belongs to this one.
        FailEnded(site, std::nullopt);
    }
    // Kept so that a fault which shows only while a later call is made still names the frame of
    // the call that caused it.
    aheadFrames_.push_back(site.frame);
    // Bounds how far the host runs ahead: when the queue reaches kCallsAhead the oldest reply is
    // awaited, which leaves at most kCallsAhead - 1 outstanding on return.
    if (aheadFrames_.size() >= kCallsAhead) {
        AwaitOldestAhead();
    }
}

void ModuleProcess::AwaitOldestAhead() {
    const Site site{"Render", aheadFrames_.front()};
    Await(site, nullptr);
    // Removed only once its reply has been read; if Await throws, the entry still stands for a
    // reply not received.
    aheadFrames_.pop_front();
}

void ModuleProcess::AwaitAllAhead() {
    while (!aheadFrames_.empty()) {
        AwaitOldestAhead();
    }
}

std::int32_t ModuleProcess::SaveSettings() {
    CallMessage call;
    call.call = ModuleCall::SaveSettings;
    return Call(call, {}, Site{"SaveSettings"}).result;
}

void ModuleProcess::Close() {
    CallMessage call;
    call.call = ModuleCall::Unload;
    // The reply says that the shut-down call returned; AwaitExit then makes sure that the process
    // itself ends, and ends well.
    Call(call, {}, Site{kShutDown});
    AwaitExit(Site{kShutDown});
}

ReplyMessage ModuleProcess::Call(const CallMessage& call, const std::string& text, Site site,
                                 std::string* replyText) {
    if (!process_) {
        throw std::logic_error("the module's process has ended");
    }
    ThrowIfStopRequested();
    // A failed send is not reported yet: the process may have died in a call sent ahead, and
    // AwaitAllAhead then throws with that call's frame.
    const bool sent = SendRecord(channel_.get(), &call, sizeof(call), text.data(), text.size());
    // Replies come in the order of the calls: the ones sent ahead first,
    // and a process that died in one of them failed there.
    AwaitAllAhead();
    if (!sent) {
        FailEnded(site, std::nullopt);
    }
    return Await(site, replyText);
}

ReplyMessage ModuleProcess::Await(Site site, std::string* replyText) {
    // Counted from the start of this wait, not from the sending, so a call sent ahead gets the
    // whole limit once its turn to be awaited comes.
    Clock::time_point deadline = Clock::now() + options_.callLimit;
    std::optional<StrayOffset> stray;
    for (;;) {
        ThrowIfStopRequested();
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            Fail(site, "did not return within " + SecondsText(options_.callLimit) + " (see " +
                           options_.limitSetting + ")");
        }
        // poll skips negative descriptors and leaves their revents 0, so a missing endedFd or
        // abandonFd needs no case of its own.
        std::array<pollfd, 4> watched{
            pollfd{replies_.get(), POLLIN, 0}, pollfd{process_->endedFd(), POLLIN, 0},
            pollfd{StopNoticeFd(), POLLIN, 0}, pollfd{options_.abandonFd, POLLIN, 0}};
        const int ready = ::poll(watched.data(), watched.size(),
                                 static_cast<int>(std::min<long long>(left, INT_MAX)));
        ThrowIfStopRequested();
        if (ready < 0 && errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (ready <= 0) {
            continue;
        }
        // Looked at before the reply, so an abandoned call ends as abandoned even if its answer
        // has just arrived.
        if (watched[3].revents != 0) {
            Abandon(site);
        }
        // The channel first: a process may reply and then end.
        if (watched[0].revents != 0) {
            ReplyMessage reply;
            std::string text;
            if (!ReceiveRecord(replies_.get(), &reply, sizeof(reply), &text)) {
                FailEnded(site, stray);
            }
            switch (reply.kind) {
                case ReplyKind::Progress:
                    // The library's start-up code ran; QueryModule has the
                    // whole limit to itself.
                    site = Site{"QueryModule"};
                    // With a limit of 10 s, start-up code that took 9 s still leaves QueryModule
                    // 10 s, not 1 s.
                    deadline = Clock::now() + options_.callLimit;
                    continue;
                case ReplyKind::Stray:
                    // Only remembered here: the wait goes on until the process's end shows, and
                    // FailEnded then gives this as the cause.
                    stray = reply.stray;
                    continue;
                case ReplyKind::OutOfMemory:
                    outOfMemory_ = true;
                    continue;
                case ReplyKind::Done:
                case ReplyKind::Refused:
                    if (replyText != nullptr) {
                        *replyText = std::move(text);
                    }
                    return reply;
            }
            // A reply of an unknown kind leaves the switch and is treated like a broken channel.
            FailEnded(site, stray);
        }
        if (watched[1].revents != 0) {
            FailEnded(site, stray);
        }
    }
}

// Gives the fault its text, such as "Render at frame 3 wrote outside the frame buffer, 8 bytes
// past its end".
void ModuleProcess::Fail(Site site, const std::string& cause) {
    process_.reset();  // kills the process (its whole group) and reaps it
    throw ModuleFault(file_, SiteText(site.what, site.frame) + " " + cause);
}

void ModuleProcess::Abandon(Site site) {
    process_.reset();
    // A type apart from ModuleFault, so that a caller can tell a call given up by the host from
    // one the module failed.
    throw CallAbandoned(SiteText(site.what, site.frame) + " was abandoned");
}

void ModuleProcess::FailEnded(Site site, std::optional<StrayOffset> stray) {
    // A process that closed its channel but lives on is not waited for.
    const bool ended =
        process_->endedFd() < 0 || AwaitReadable(process_->endedFd(), Clock::now() + kEndingGrace);
    std::string cause;
    try {
        const ChildExit exit = process_->Kill();
        // The causes run from the most telling to the least: a stray write or a lack of memory may
        // also end in a signal, and "crashed" alone would hide the reason.
        if (stray) {
            cause = "wrote outside the frame buffer, " + StrayText(*stray);
        } else if (outOfMemory_) {
            // Shifting by 20 turns bytes into MiB: 536870912 becomes 512.
            cause = "ran out of memory: its process reached the limit of " +
                    std::to_string(options_.memoryLimit >> 20) + " MiB";
            if (!options_.memoryLimitSetting.empty()) {
                cause += " (see " + options_.memoryLimitSetting + ")";
            }
        } else if (!ended) {
            // Decided before Killed() is asked, since a process that lived on may have been ended
            // by the Kill() above, which is no crash of the module.
            cause = "closed the host's channel to the module's process";
        } else if (exit.Killed()) {
            cause = "crashed: " + EndText(exit);
        } else {
            cause = "ended the module's process (" + EndText(exit) + ")";
        }
    } catch (const ChildProcessError&) {
        // The exit status could not be had, so the cause goes without it.
        cause = "ended the module's process";
    }
    // Read before Fail, which destroys the process object that holds the line.
    if (const std::string said = process_->LastErrorLine(); !said.empty()) {
        cause += "; its last message: " + said;
    }
    Fail(site, cause);
}

void ModuleProcess::AwaitExit(Site site) {
    ChildExit exit;
    try {
        if (process_->endedFd() < 0) {
            // There is no descriptor to watch for the end here, so the process is waited for
            // directly.
            exit = process_->Wait();
        } else if (AwaitReadable(process_->endedFd(), Clock::now() + options_.callLimit)) {
            exit = process_->Kill();  // reaps what has ended already
        } else {
            Fail(site, "returned, but the module's process did not end within " +
                           SecondsText(options_.callLimit));
        }
    } catch (const ChildProcessError& error) {
        Fail(site, std::string("returned, but ") + error.what());
    }
    if (!exit.Succeeded()) {
        // A call that returned is not enough: a crash or a nonzero status while the process winds
        // down is still a fault.
        Fail(site, "returned, but the module's process then ended with " + EndText(exit));
    }
    // The process has been reaped by now; clearing the pointer makes later calls throw
    // std::logic_error.
    process_.reset();
}

}  // namespace morvane::host
