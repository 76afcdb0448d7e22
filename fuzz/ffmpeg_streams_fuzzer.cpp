// The host's parser of the two outputs of the ffmpeg that decodes coded
// audio (FfmpegStreams, host/audio/ffmpeg_streams.h) on arbitrary bytes,
// under the host's own limits (DecodeLimits as the host runs it): the WAV
// stream and the packet time lines, in any pieces, in any order between
// the two, read in any amounts.
//
// The input is a list of records, [tag][length][payload]: tag % 4 is 0 for
// `length` bytes of standard output, 1 for `length` bytes of time lines, 2
// for the end of one output (standard output for an even length, else the
// times), 3 for the number of frames each read asks for from now on (1 +
// length x (1 + tag / 4)). After each record the parser is read until it
// has nothing to give, as the decoder reads it; at the end both outputs
// end and it is read to its end. Nothing is added to an output after its
// end, as ffmpeg adds nothing.
//
// What must hold: the only failure is AudioError; a format, once there, is
// 32-bit float within the limits; no read gives more frames than asked;
// every sample handed out is read (a sanitizer sees any read of memory the
// parser does not own); the silence handed out is the damage tallied, and
// never beyond the duration limit; at the end the parser says it ended,
// and, unless refused or stopped before a stamp beyond the limit, every
// whole frame of the samples has been handed out.
// Silence is counted, never expanded, so hours of it cost nothing. A crash,
// a sanitizer report, a leak or a trap is a finding. The seed corpus is
// ffmpeg's own output for short files (scripts/generate_ffmpeg_streams_seeds.py).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/audio/decode_limits.h"
#include "host/audio/ffmpeg_streams.h"

namespace {

using morvane::host::AudioError;
using morvane::host::AudioStretch;
using morvane::host::DecodeLimits;
using morvane::host::FfmpegStreams;

class Run {
  public:
    // Reads until the parser has nothing to give, checking each stretch.
    void Drain() {
        for (AudioStretch stretch = streams_.Next(readFrames_); stretch.frames > 0;
             stretch = streams_.Next(readFrames_)) {
            if (stretch.frames > readFrames_) {
                __builtin_trap();
            }
            const auto& format = streams_.format();
            if (!format || !format->float32 || format->channels < 1 ||
                format->channels > limits_.maxChannels ||
                format->sampleRate < limits_.minSampleRate ||
                format->sampleRate > limits_.maxSampleRate) {
                __builtin_trap();
            }
            if (stretch.samples == nullptr) {
                silence_ += static_cast<std::int64_t>(stretch.frames);
            } else {
                const std::size_t count =
                    stretch.frames * static_cast<std::size_t>(format->channels);
                volatile float sum = 0;
                for (std::size_t i = 0; i < count; ++i) {
                    sum = sum + stretch.samples[i];
                }
                delivered_ += stretch.frames;
            }
        }
        if (silence_ != streams_.damage().lostFrames()) {
            __builtin_trap();
        }
        if (const auto& format = streams_.format();
            format && static_cast<double>(silence_) > limits_.maxSeconds * format->sampleRate) {
            __builtin_trap();
        }
    }

    void Samples(std::span<const std::byte> bytes) {
        if (!samplesEnded_) {
            sampleBytes_ += bytes.size();
            streams_.AddSamples(bytes);
        }
    }
    void Times(std::span<const std::byte> bytes) {
        if (!timesEnded_) {
            streams_.AddTimes(bytes);
        }
    }
    void EndSamples() {
        samplesEnded_ = true;
        streams_.EndSamples();
    }
    void EndTimes() {
        timesEnded_ = true;
        streams_.EndTimes();
    }
    void ReadFrames(std::size_t frames) { readFrames_ = frames; }

    // Once both outputs have ended and all is read.
    void CheckEnd() const {
        if (!streams_.ended()) {
            __builtin_trap();
        }
        const auto& format = streams_.format();
        if (!format || !streams_.stopped().empty()) {
            return;
        }
        const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(format->channels);
        const std::size_t whole =
            sampleBytes_ < format->headerBytes ? 0 : (sampleBytes_ - format->headerBytes);
        if (delivered_ != whole / sizeof(float) * sizeof(float) / frameBytes) {
            __builtin_trap();
        }
    }

  private:
    DecodeLimits limits_;
    FfmpegStreams streams_{limits_};
    std::size_t readFrames_ = 4096;
    std::size_t sampleBytes_ = 0;  // of standard output, before its end
    bool samplesEnded_ = false;
    bool timesEnded_ = false;
    std::int64_t silence_ = 0;
    std::size_t delivered_ = 0;  // frames of samples
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data), size);
    Run run;
    try {
        std::size_t at = 0;
        while (at + 2 <= input.size()) {
            const auto tag = std::to_integer<unsigned>(input[at]);
            const auto length = std::to_integer<std::size_t>(input[at + 1]);
            at += 2;
            switch (tag % 4) {
                case 0:
                case 1: {
                    const std::span<const std::byte> payload =
                        input.subspan(at, std::min(length, input.size() - at));
                    at += payload.size();
                    tag % 4 == 0 ? run.Samples(payload) : run.Times(payload);
                    break;
                }
                case 2:
                    length % 2 == 0 ? run.EndSamples() : run.EndTimes();
                    break;
                default:
                    run.ReadFrames(1 + length * (1 + tag / 4));
                    break;
            }
            run.Drain();
        }
        run.EndTimes();
        run.EndSamples();
        run.Drain();
        run.CheckEnd();
    } catch (const AudioError&) {
        // Refused: beyond the limits, or not what ffmpeg writes.
    }
    return 0;
}
