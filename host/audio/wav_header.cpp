/*
 * Walks the chunks at the start of a RIFF/WAVE stream until it meets the data chunk, taking the
 * sample layout from the format chunk on the way. No state is kept between calls, so a caller that
 * gets nullopt reads more and passes the whole prefix again from byte 0. The helpers do no bounds
 * checks of their own; the walk tests the length before it reads.
 */
#include "host/audio/wav_header.h"

#include <cstring>
#include <string_view>

#include "host/audio/decode_limits.h"

namespace morvane::host {
namespace {

constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// A header far longer than any muxer writes is no WAV stream.
constexpr std::size_t kMaxHeaderBytes = 1 << 20;

// Bytes 44 AC 00 00 give 0xAC44, 44100, whatever the host's byte order.
std::uint32_t Little32(std::span<const std::byte> bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= std::to_integer<std::uint32_t>(bytes[at + i]) << (8 * i);
    }
    return value;
}

std::uint16_t Little16(std::span<const std::byte> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(bytes[at]) |
                                      (std::to_integer<unsigned>(bytes[at + 1]) << 8));
}

bool TagIs(std::span<const std::byte> bytes, std::size_t at, std::string_view tag) {
    return std::memcmp(bytes.data() + at, tag.data(), 4) == 0;
}

}  // namespace

std::optional<WavStreamFormat> ParseWavHeader(std::span<const std::byte> bytes) {
    if (bytes.size() < 12) {
        return std::nullopt;
    }
    if (!TagIs(bytes, 0, "RIFF") || !TagIs(bytes, 8, "WAVE")) {
        throw AudioError("the decoder's output is not a WAV stream");
    }
    WavStreamFormat format;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::uint32_t size = Little32(bytes, at + 4);
        // Tested before the size is used: a piped stream's 0xFFFFFFFF would put next past
        // kMaxHeaderBytes and throw.
        if (TagIs(bytes, at, "data")) {
            if (!haveFormat) {
                throw AudioError("the decoder's WAV stream has no format before its samples");
            }
            format.headerBytes = at + 8;
            return format;
        }
        // Chunks are padded to an even length: size 5 at 36 gives 36 + 8 + 5 + 1 = 50. When next
        // lies past the bytes held, the loop ends and more are asked for.
        const std::size_t next = at + 8 + size + (size & 1U);
        if (next > kMaxHeaderBytes) {
            throw AudioError("the decoder's WAV stream has no samples where they should be");
        }
        if (TagIs(bytes, at, "fmt ")) {
            if (next > bytes.size()) {
                return std::nullopt;
            }
            if (size < 16) {
                throw AudioError("the decoder's WAV stream has a short format chunk");
            }
            std::uint16_t tag = Little16(bytes, at + 8);
            format.channels = Little16(bytes, at + 10);
            format.sampleRate = static_cast<int>(Little32(bytes, at + 12));
            const std::uint16_t bits = Little16(bytes, at + 22);
            // A shorter extensible chunk keeps 0xFFFE as its tag, so float32 stays false.
            if (tag == kFormatExtensible && size >= 40) {
                format.channelMask = Little32(bytes, at + 28);
                // The sub-format's GUID starts with the format tag.
                tag = Little16(bytes, at + 32);
            }
            format.float32 = tag == kFormatFloat && bits == 32;
            haveFormat = true;
        }
        at = next;
    }
    return std::nullopt;
}

}  // namespace morvane::host
