// Reading the samples of a WAV file for the web page, exactly as the morvane
// host gets them from libsndfile, so that the page's frames equal the
// host's. (A browser's own decoder divides 16-bit samples by 32767 where
// libsndfile divides by 32768; the last bits of every sample would differ.)
//
// Read: RIFF "WAVE" files whose format is integer PCM of 8 (unsigned), 16,
// 24 or 32 bits, or IEEE float of 32 or 64 bits, plain or in the
// WAVE_FORMAT_EXTENSIBLE form, little-endian. Samples become floats as
// libsndfile makes them:
//
//   8-bit   (byte - 128) / 128        16-bit  value / 32768
//   24-bit  value / 8388608           32-bit  float(value) / 2147483648
//   float   as stored                 double  rounded to the nearest float
//
// Channel 0 feeds the left channel; channel 1, or channel 0 again for mono,
// the right. Chunks may come in any order, each padded to an even size; a
// data chunk longer than the file is read to the file's end (whole frames
// only), and a file whose data chunk stops the RIFF chunk short is read as
// far as the data chunk says.
//
// Anything else (compressed formats such as ADPCM or mu-law, big-endian RIFX,
// RF64) is Unsupported: the page hands such files to the browser's decoder.
// The limits are the host's (host/audio/decode.h), checked before any sample
// buffer is allocated.
//
// A long file need not be held whole: ReadWavLayout reads where the samples
// are from the file's first bytes, and DecodeWavFrames turns any run of
// whole frames of the data chunk into samples, so the page reads the part
// of the file around the position being played, and nothing else.
#ifndef MORVANE_WEB_AUDIO_WAV_PCM_H
#define MORVANE_WEB_AUDIO_WAV_PCM_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "analysis/audio_clip.h"

namespace morvane::web {

enum class WavStatus : std::int32_t {
    Read = 0,          // the clip holds the samples at the file's own rate
    NotWav = 1,        // no RIFF WAVE header: not a WAV file at all
    Unsupported = 2,   // a WAV file in an encoding this reader does not decode
    Malformed = 3,     // a WAV file whose chunks contradict each other or stop short
    NoSamples = 4,     // a well-formed WAV file with no whole frame of samples
    BeyondLimits = 5,  // more channels, a rate or a duration beyond the host's limits
};

struct WavLimits {
    int maxChannels = 64;
    int minSampleRate = 1000;
    int maxSampleRate = 768000;
    double maxSeconds = 4 * 60 * 60;
};

enum class WavEncoding : std::int32_t { Unsigned8, Signed16, Signed24, Signed32, Float32, Float64 };

// Where the samples of a WAV file are, and how they are written.
struct WavLayout {
    WavEncoding encoding = WavEncoding::Signed16;
    int channels = 0;
    int sampleRate = 0;
    std::size_t blockAlign = 0;     // bytes per frame
    std::uint64_t dataOffset = 0;   // of the first frame, from the file's start
    std::uint64_t frames = 0;       // whole frames of the data chunk within the file
    std::uint32_t channelMask = 0;  // WAVE_FORMAT_EXTENSIBLE's speakers; 0: none named
};

// Reads the layout of a file of `fileSize` bytes from its first bytes,
// `head` (the whole file, or a prefix of it that reaches the data chunk's
// header). Read, or the status ReadWavPcm gives the whole file; Malformed
// too when the data chunk's header lies past `head`.
WavStatus ReadWavLayout(std::span<const std::byte> head, std::uint64_t fileSize, WavLayout& layout,
                        const WavLimits& limits = {});

// Decodes the whole frames of `bytes` (frames of the data chunk, from a
// frame's first byte) into left[i] and right[i], as libsndfile does; returns
// the frames decoded (bytes.size() / blockAlign).
std::size_t DecodeWavFrames(const WavLayout& layout, std::span<const std::byte> bytes, float* left,
                            float* right);

// Reads `file` into `clip` (left, right, sampleRate). On any status but Read
// the clip is left empty.
WavStatus ReadWavPcm(std::span<const std::byte> file, AudioClip& clip,
                     const WavLimits& limits = {});

}  // namespace morvane::web

#endif  // MORVANE_WEB_AUDIO_WAV_PCM_H
