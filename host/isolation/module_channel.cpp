/*
 * Moves one record and its optional text as a single packet each way. The sender gathers both
 * parts into one sendmsg, and the receiver splits them again at the record's fixed size, so no
 * length field is needed.
 */
#include "host/isolation/module_channel.h"

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace morvane::host {
namespace {

// Room for the largest record and its text, and one byte more, so that a
// longer packet shows as one (MSG_TRUNC) rather than being cut silently.
constexpr std::size_t kMaxPacket = sizeof(CallMessage) + kMaxMessageText + 1;

}  // namespace

bool SendRecord(int channel, const void* record, std::size_t recordBytes, const char* text,
                std::size_t textBytes) {
    iovec parts[2] = {{const_cast<void*>(record), recordBytes},
                      {const_cast<char*>(text), textBytes}};
    msghdr message{};
    message.msg_iov = parts;
    // An empty text is left out, so a null text pointer never reaches sendmsg.
    message.msg_iovlen = textBytes > 0 ? 2 : 1;
    for (;;) {
        const ssize_t sent = sendmsg(channel, &message, MSG_NOSIGNAL);
        if (sent >= 0) {
            return static_cast<std::size_t>(sent) == recordBytes + textBytes;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

bool ReceiveRecord(int channel, void* record, std::size_t recordBytes, std::string* text) {
    std::array<char, kMaxPacket> packet;
    ssize_t got = -1;
    do {
        got = recv(channel, packet.data(), packet.size(), MSG_TRUNC);
    } while (got < 0 && errno == EINTR);
    // MSG_TRUNC makes recv return the packet's full length even when it was cut, so an oversized
    // packet fails the last test. The end of the channel reads as 0 bytes and fails the second.
    if (got < 0 || static_cast<std::size_t>(got) < recordBytes ||
        static_cast<std::size_t>(got) > packet.size()) {
        return false;
    }
    std::memcpy(record, packet.data(), recordBytes);
    text->assign(packet.data() + recordBytes, static_cast<std::size_t>(got) - recordBytes);
    return true;
}

}  // namespace morvane::host
