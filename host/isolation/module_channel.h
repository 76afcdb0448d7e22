// The messages between the host and the module's process.
//
// They travel over two socket pairs of sequenced packets (AF_UNIX,
// SOCK_SEQPACKET), one for the calls and one for the replies: one message
// per packet, never split or merged. Each pair carries one direction only,
// because a socket that is closed with packets still unread (a module's
// process that dies with calls waiting) makes its peer's next read fail,
// and the replies sent before would be lost; on a pair of its own, every
// reply is read before the end of the channel shows. A message
// is a fixed record followed by text (a path, a module name or a cause). Both
// ends are the same program, so the records are plain structs; their sizes
// are pinned below all the same, since they are the boundary between the
// two processes.
//
// The host sends a call and waits for its reply (RenderEmpty calls may be
// sent ahead of their replies); the module's process sends exactly one
// Done or Refused per call, in the order of the calls, and before that at most a
// Progress (loading reached QueryModule) or, from its fault handler, a
// Stray (a write into a guard region) or an OutOfMemory (a crash at its
// memory limit) just before it dies.
#ifndef MORVANE_HOST_ISOLATION_MODULE_CHANNEL_H
#define MORVANE_HOST_ISOLATION_MODULE_CHANNEL_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "abi/module_abi.h"

namespace morvane::host {

// The descriptors the module's process finds its ends of the channel at:
// the calls come in on one, the replies go out on the other.
inline constexpr int kModuleChannelFd = 3;
inline constexpr int kModuleReplyFd = 4;

// Longest text a message carries: a path of PATH_MAX and then some.
inline constexpr std::size_t kMaxMessageText = 8192;

enum class ModuleCall : std::uint32_t {
    Load = 1,      // text: the module's path
    Initialize,    //
    OpenSettings,  // text: the settings file's path, empty for none
    MapPixels,     // segment, width, height, pixelOffset, segmentBytes: the frame's memory
    Render,        // width, height, pitch, frameData: into the pixels mapped last
    MapEmpty,      // segment, pixelOffset, segmentBytes: the empty buffer's memory
    RenderEmpty,   // frameData: into the empty buffer mapped last (width and height 0)
    SaveSettings,  //
    Unload,        // the library is closed and the process ends
};

struct CallMessage {
    ModuleCall call = ModuleCall::Load;
    std::int32_t segment = -1;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;
    std::uint64_t pixelOffset = 0;
    std::uint64_t segmentBytes = 0;
    FrameData frameData{};
};
static_assert(sizeof(CallMessage) == 40 + sizeof(FrameData) + 4);

enum class ReplyKind : std::uint32_t {
    Done = 1,     // result; after Load: version, flags, and the name as text
    Refused,      // Load refused the module: errorKind, and the cause as text
    Progress,     // loading reached QueryModule: the library's start-up code ran
    Stray,        // a write into a guard region at stray bytes from the buffer
    OutOfMemory,  // the process crashed at its address-space limit
};

struct ReplyMessage {
    ReplyKind kind = ReplyKind::Done;
    std::int32_t result = 0;
    std::int32_t errorKind = 0;  // a ModuleErrorKind
    std::int32_t version = 0;
    std::int32_t flags = 0;
    std::int64_t stray = 0;  // a StrayOffset
};
static_assert(sizeof(ReplyMessage) == 32);

// Sends record and text as one packet. Returns false when the other end is
// gone. Never raises SIGPIPE. Async-signal-safe (a fault handler sends a
// Stray with it).
bool SendRecord(int channel, const void* record, std::size_t recordBytes, const char* text,
                std::size_t textBytes);

// Receives one packet into record (exactly recordBytes) and text (the
// rest). Returns false at the end of the channel or for a packet of the
// wrong shape.
bool ReceiveRecord(int channel, void* record, std::size_t recordBytes, std::string* text);

}  // namespace morvane::host

#endif  // MORVANE_HOST_ISOLATION_MODULE_CHANNEL_H
