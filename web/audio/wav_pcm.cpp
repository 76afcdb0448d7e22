/*
 * Reads WAV files in two stages: the chunk headers are walked to get a checked layout, then sample
 * bytes are decoded to floats and mixed to stereo by that layout. The first stage needs only the
 * start of the file and its full size, so a caller can fetch and decode the sample data in pieces;
 * ReadWavPcm runs both stages over a file held whole. The decoder repeats none of the layout's
 * checks, so it depends on a layout that was read successfully.
 */
#include "web/audio/wav_pcm.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "analysis/channel_mix.h"

namespace morvane::web {
namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatFloat = 0x0003;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// The GUID tail that every WAVE_FORMAT_EXTENSIBLE subformat shares after its
// first two bytes (the plain format code).
constexpr unsigned char kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Builds a little-endian number of at most 4 bytes by starting from the last one: 44 AC 00 00
// gives 0xAC44, or 44100. The caller must have checked that at + size lies within bytes.
std::uint32_t Little(std::span<const std::byte> bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8) | std::to_integer<std::uint32_t>(bytes[at + i]);
    }
    return value;
}

bool TagIs(std::span<const std::byte> bytes, std::size_t at, std::string_view tag) {
    return std::memcmp(bytes.data() + at, tag.data(), 4) == 0;
}

using Encoding = WavEncoding;

struct Format {
    Encoding encoding;
    int channels;
    int sampleRate;
    std::size_t blockAlign;
    std::uint32_t channelMask;  // WAVE_FORMAT_EXTENSIBLE's speakers; 0: none named
};

// Any pairing of code and width not listed here gives nullopt, which ReadFormat reports as
// Unsupported.
std::optional<Encoding> EncodingOf(std::uint16_t code, std::uint16_t bits) {
    if (code == kFormatPcm) {
        switch (bits) {
            case 8:
                return Encoding::Unsigned8;
            case 16:
                return Encoding::Signed16;
            case 24:
                return Encoding::Signed24;
            case 32:
                return Encoding::Signed32;
            default:
                return std::nullopt;
        }
    }
    if (code == kFormatFloat) {
        if (bits == 32) {
            return Encoding::Float32;
        }
        if (bits == 64) {
            return Encoding::Float64;
        }
    }
    return std::nullopt;
}

// The fmt chunk's body: Unsupported or Malformed when it cannot be read.
WavStatus ReadFormat(std::span<const std::byte> body, Format& format) {
    if (body.size() < 16) {
        return WavStatus::Malformed;
    }
    std::uint16_t code = static_cast<std::uint16_t>(Little(body, 0, 2));
    const auto channels = static_cast<int>(Little(body, 2, 2));
    const auto rate = Little(body, 4, 4);
    const std::size_t blockAlign = Little(body, 12, 2);
    const auto bits = static_cast<std::uint16_t>(Little(body, 14, 2));
    std::uint32_t channelMask = 0;
    if (code == kFormatExtensible) {
        // The extensible body runs to 40 bytes: the speaker mask at 20, the real format code at 24
        // and the shared GUID tail at 26. The size test comes first because the comparison reads
        // up to the last of them.
        if (body.size() < 40 || std::memcmp(body.data() + 26, kSubformatTail, 14) != 0) {
            return WavStatus::Unsupported;
        }
        code = static_cast<std::uint16_t>(Little(body, 24, 2));
        channelMask = static_cast<std::uint32_t>(Little(body, 20, 4));
    }
    const std::optional<Encoding> encoding = EncodingOf(code, bits);
    if (!encoding) {
        return WavStatus::Unsupported;
    }
    // Later code divides by blockAlign and by the channel count, and this test keeps both above
    // zero, since every accepted width is at least 8 bits. It also rules out padded frames: 2
    // channels of 16 bits must give exactly 4. The rate bound keeps the cast to int from turning
    // negative.
    if (channels < 1 || rate > 0x7FFFFFFFu ||
        blockAlign != static_cast<std::size_t>(channels) * (bits / 8)) {
        return WavStatus::Malformed;
    }
    format = Format{*encoding, channels, static_cast<int>(rate), blockAlign, channelMask};
    return WavStatus::Read;
}

// One sample as libsndfile's float reading gives it.
float Sample(std::span<const std::byte> bytes, std::size_t at, Encoding encoding) {
    switch (encoding) {
        case Encoding::Unsigned8:
            // Eight-bit samples are unsigned with silence at 128, so 0 becomes -1.0, 128 becomes
            // 0.0 and 255 becomes 127/128.
            return static_cast<float>(static_cast<int>(Little(bytes, at, 1)) - 128) * (1.0F / 128);
        case Encoding::Signed16:
            return static_cast<float>(static_cast<std::int16_t>(Little(bytes, at, 2))) *
                   (1.0F / 32768);
        case Encoding::Signed24:
            // The 24 bits at the top of a 32-bit word, as libsndfile reads
            // them; the shift and the power-of-two scale are exact.
            return static_cast<float>(static_cast<std::int32_t>(Little(bytes, at, 3) << 8)) *
                   (1.0F / 2147483648.0F);
        case Encoding::Signed32:
            return static_cast<float>(static_cast<std::int32_t>(Little(bytes, at, 4))) *
                   (1.0F / 2147483648.0F);
        case Encoding::Float32: {
            const std::uint32_t bits = Little(bytes, at, 4);
            float value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        case Encoding::Float64: {
            const std::uint64_t bits =
                Little(bytes, at, 4) | (static_cast<std::uint64_t>(Little(bytes, at + 4, 4)) << 32);
            double value = 0;
            std::memcpy(&value, &bits, sizeof value);
            return static_cast<float>(value);
        }
    }
    return 0.0F;
}

}  // namespace

WavStatus ReadWavLayout(std::span<const std::byte> head, std::uint64_t fileSize, WavLayout& layout,
                        const WavLimits& limits) {
    // With head no longer than the file, at + 8 never exceeds fileSize in the loop below, so the
    // unsigned subtraction for available cannot wrap.
    if (head.size() > fileSize) {
        head = head.first(static_cast<std::size_t>(fileSize));
    }
    if (head.size() < 12 || !TagIs(head, 0, "RIFF") || !TagIs(head, 8, "WAVE")) {
        return WavStatus::NotWav;
    }
    std::optional<Format> format;
    std::uint64_t dataOffset = 0;
    std::uint64_t dataBytes = 0;
    // The loop needs only a chunk's 8-byte header to lie in head, so the samples themselves may
    // extend far beyond it. If head ends before both a fmt and a data header were seen, the result
    // is Malformed.
    bool haveData = false;
    // Chunks of the RIFF body, in any order; each is padded to an even size.
    for (std::uint64_t at = 12; at + 8 <= head.size();) {
        const auto position = static_cast<std::size_t>(at);
        const std::uint64_t declared = Little(head, position + 4, 4);
        const std::uint64_t available = fileSize - (at + 8);
        // The first fmt chunk and the first data chunk count; later ones are stepped over like
        // unknown chunks.
        if (TagIs(head, position, "fmt ") && !format) {
            // The fmt body is read from head itself, so it is cut to the bytes present there;
            // ReadFormat then rejects one that is too short.
            const std::uint64_t inHead = std::min<std::uint64_t>(declared, head.size() - (at + 8));
            Format read{};
            const WavStatus status =
                ReadFormat(head.subspan(position + 8, static_cast<std::size_t>(inHead)), read);
            if (status != WavStatus::Read) {
                return status;
            }
            format = read;
        } else if (TagIs(head, position, "data") && !haveData) {
            dataOffset = at + 8;
            // A declared size that runs past the end of the file is cut to what is there, so a
            // truncated file still yields the samples it has.
            dataBytes = std::min(declared, available);
            haveData = true;
        }
        // A chunk that reaches the end of the file leaves nothing to walk.
        if (declared >= available) {
            break;
        }
        // The padding byte is not counted in the declared size: a chunk of 5 bytes advances by 8 +
        // 5 + 1 = 14.
        at += 8 + declared + (declared & 1);
    }
    if (!format || !haveData) {
        return WavStatus::Malformed;
    }
    if (format->channels > limits.maxChannels || format->sampleRate < limits.minSampleRate ||
        format->sampleRate > limits.maxSampleRate) {
        return WavStatus::BeyondLimits;
    }
    // Rounds down to whole frames: 10 bytes of 4-byte frames give 2, and the last 2 bytes are
    // dropped.
    const std::uint64_t frames = dataBytes / format->blockAlign;
    // Compares frames with seconds times rate, which avoids dividing by a rate that could be zero
    // if the limits allowed it.
    if (static_cast<double>(frames) > limits.maxSeconds * format->sampleRate) {
        return WavStatus::BeyondLimits;
    }
    if (frames == 0) {
        return WavStatus::NoSamples;
    }
    // The caller's layout is written only here, so it stays untouched on every other status.
    layout = WavLayout{format->encoding, format->channels, format->sampleRate, format->blockAlign,
                       dataOffset,       frames,           format->channelMask};
    return WavStatus::Read;
}

// Returns the number of whole frames in bytes; left and right must each have room for that many
// floats. A partial frame at the end is ignored, so a caller decoding in pieces should cut them at
// multiples of blockAlign.
std::size_t DecodeWavFrames(const WavLayout& layout, std::span<const std::byte> bytes, float* left,
                            float* right) {
    // Every channel mixed to stereo and cleaned as the morvane program
    // mixes what libsndfile reads, so that both analyse the same samples.
    const ChannelMix mix(SpeakersOfWaveMask(layout.channelMask, layout.channels));
    const std::size_t frames = bytes.size() / layout.blockAlign;
    const std::size_t sampleBytes = layout.blockAlign / static_cast<std::size_t>(layout.channels);
    std::vector<float> samples(static_cast<std::size_t>(layout.channels));
    std::array<float, 2> stereo{};
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t at = i * layout.blockAlign;
        for (std::size_t c = 0; c < samples.size(); ++c) {
            samples[c] = Sample(bytes, at + c * sampleBytes, layout.encoding);
        }
        mix.Mix(samples.data(), 1, stereo.data());
        left[i] = stereo[0];
        right[i] = stereo[1];
    }
    return frames;
}

// The clip is emptied first, so a failed read leaves no samples from an earlier file, though its
// sampleRate keeps the old value.
WavStatus ReadWavPcm(std::span<const std::byte> file, AudioClip& clip, const WavLimits& limits) {
    clip.left.clear();
    clip.right.clear();
    WavLayout layout;
    const WavStatus status = ReadWavLayout(file, file.size(), layout, limits);
    if (status != WavStatus::Read) {
        return status;
    }
    const auto frames = static_cast<std::size_t>(layout.frames);
    clip.sampleRate = layout.sampleRate;
    clip.left.resize(frames);
    clip.right.resize(frames);
    DecodeWavFrames(
        layout,
        file.subspan(static_cast<std::size_t>(layout.dataOffset), frames * layout.blockAlign),
        clip.left.data(), clip.right.data());
    return WavStatus::Read;
}

}  // namespace morvane::web
