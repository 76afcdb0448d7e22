// The host's decode path for compressed audio on arbitrary bytes, as the
// host takes it where ffmpeg is not installed: the file goes through
// libsndfile (FLAC, Ogg Vorbis, Opus, MP3, and whatever else its content
// says it is) exactly as the host opens it (OpenWithSndfile,
// host/audio/decoders.h), and then through the host's stream (resampling
// to the analysis rate, the limits checked as samples arrive) to its end.
// With ffmpeg installed, coded files go to ffmpeg instead, and the host's
// part of that path, the parsing of ffmpeg's outputs, is
// ffmpeg_streams_fuzzer.cpp's.
//
// The host's limits apply, but for the duration: 30 s instead of four
// hours, so that a few bytes of FLAC that state hours of constant samples
// decode in milliseconds; the check is the same code. What must hold: the
// only failure is AudioError; every block holds whole stereo frames, each
// sample of which is read (a damaged file may decode to any values, so they
// are read, not judged: a sanitizer sees any read of memory the stream does
// not own); no stream delivers past the duration limit by more than a few
// blocks; the frames counted are the frames the stream says it delivered.
// A crash, a sanitizer report, a leak or a trap is a finding.
//
// The file is a memory file, named by its /proc path, so that nothing is
// made on disk. libsndfile's Vorbis decoder (libvorbis) leaks on some
// malformed files; fuzz/lsan_suppressions.txt suppresses that leak by name.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>

#include "fuzz/memory_file.h"
#include "host/audio/audio_stream.h"
#include "host/audio/decoders.h"

namespace {

using morvane::host::AudioError;
using morvane::host::AudioStream;
using morvane::host::DecodeLimits;
using morvane::host::Decoder;

const morvane::fuzzing::MemoryFile& Audio() {
    static const morvane::fuzzing::MemoryFile file("fuzz-audio");
    return file;
}

DecodeLimits FuzzLimits() {
    DecodeLimits limits;
    limits.maxSeconds = 30;
    return limits;
}

// Decodes the whole stream, or up to the AudioError that refuses it.
void DecodeAll(std::unique_ptr<Decoder> decoder, const DecodeLimits& limits) {
    const auto bound = static_cast<std::int64_t>(limits.maxSeconds * morvane::kAnalysisRate);
    std::int64_t frames = 0;
    try {
        AudioStream stream(std::move(decoder), limits);
        for (std::span<const float> block = stream.Next(); !block.empty(); block = stream.Next()) {
            if (block.size() % 2 != 0) {
                __builtin_trap();
            }
            // Every sample is read, so that a sanitizer sees any read of
            // memory the stream does not own.
            volatile float sum = 0;
            for (const float sample : block) {
                sum = sum + sample;
            }
            frames += static_cast<std::int64_t>(block.size() / 2);
            if (frames > bound + static_cast<std::int64_t>(4 * morvane::host::kDecodeChunkFrames)) {
                __builtin_trap();  // past the duration limit
            }
        }
        if (frames != stream.delivered() || !stream.ended()) {
            __builtin_trap();
        }
    } catch (const AudioError&) {
        // The limits, or no samples at all: the host's refusal.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Audio().Write({data, size});
    const DecodeLimits limits = FuzzLimits();
    const std::string& path = Audio().path();
    std::unique_ptr<Decoder> decoder;
    try {
        decoder = morvane::host::OpenWithSndfile(path, limits).decoder;
    } catch (const AudioError&) {
        return 0;  // beyond the limits, refused before anything is decoded
    }
    if (decoder) {
        DecodeAll(std::move(decoder), limits);
    }
    return 0;
}
