// The header of a WAV stream read from a pipe, as ffmpeg writes it there:
// RIFF and data sizes that cannot be known in advance (0 or 0xFFFFFFFF)
// are not trusted, and the samples run from the data chunk to the end of
// the stream.
#ifndef MORVANE_HOST_AUDIO_WAV_HEADER_H
#define MORVANE_HOST_AUDIO_WAV_HEADER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace morvane::host {

struct WavStreamFormat {
    int channels = 0;
    int sampleRate = 0;
    std::uint32_t channelMask = 0;  // 0: none given
    bool float32 = false;           // IEEE float, 32 bits a sample
    std::size_t headerBytes = 0;    // where the samples start
};

// The format once `bytes` (the stream's start) holds the whole header, up
// to the data chunk's own header; nullopt while more bytes are needed.
// Throws AudioError for bytes that are not a WAV header.
std::optional<WavStreamFormat> ParseWavHeader(std::span<const std::byte> bytes);

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_WAV_HEADER_H
