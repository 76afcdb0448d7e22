// The two outputs of the ffmpeg that decodes coded audio for the host
// (ffmpeg_decoder.cpp), parsed as their bytes come, apart from any process:
//
//   samples  its standard output: a WAV stream of 32-bit float samples,
//            every channel, at the file's rate (wav_header.h);
//   times    its framecrc lines: the time base ("#tb 0: 1/44100"), then
//            one line per decoded packet, "0, dts, pts, duration, size,
//            checksum", in the time base's ticks.
//
// The samples are handed out packet by packet, in order. A packet whose
// time stamp lies ahead of the samples handed out so far follows a packet
// the decoder skipped as damaged: that much silence comes first, so that
// what follows keeps its time, and the stretch is tallied (damage()). A
// stamp behind them (overlapping packets) costs nothing: no sample is ever
// dropped. Samples that have no packet time once the times have ended, or
// that have come far ahead of every time, are handed out as they are.
//
// A stamp so far ahead that no skipped packet can explain it (one that
// would take the audio past the duration limit, or more than a second past
// the length the file states) is damage in the time stamp itself: the
// audio ends before that packet, as a file cut short there does, and
// stopped() says why. Nothing of it or after it is handed out.
//
// Bytes may come in any pieces and in any order between the two outputs.
// Under the limits: the format is checked when its header is complete; a
// line too long to be a framecrc line, or a header that is not a 32-bit
// float WAV stream throws AudioError; a time stamp anywhere in 64 bits is
// taken as PacketFrame places it. Silence is handed out as a count, so a
// gap of hours costs no work here.
#ifndef MORVANE_HOST_AUDIO_FFMPEG_STREAMS_H
#define MORVANE_HOST_AUDIO_FFMPEG_STREAMS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/audio/damage_tally.h"
#include "host/audio/decode_limits.h"
#include "host/audio/wav_header.h"

namespace morvane::host {

// The next stretch of the audio: `frames` frames of silence (samples
// null), or of samples (format channels interleaved floats a frame);
// frames 0 when there is nothing to hand out yet, or at the end.
struct AudioStretch {
    std::size_t frames = 0;
    const float* samples = nullptr;
};

// The frame of the time `ticks` counts in a time base of num/den seconds,
// at `rate` frames a second, rounded to the nearest (halves away from 0):
// where ffmpeg places a packet. A time that a damaged file puts beyond
// +-2^61 frames (millions of years) is held there, so that the distances
// between packets taken from it cannot overflow either. `ticks` as it is
// (held there too) for a time base that is no fraction, or for no rate.
std::int64_t PacketFrame(std::int64_t ticks, std::int64_t num, std::int64_t den, int rate);

class FfmpegStreams {
  public:
    // statedFrames: the exact length the file states, in frames at its
    // rate; 0 when it states none.
    explicit FfmpegStreams(const DecodeLimits& limits, std::int64_t statedFrames = 0);

    // More bytes of standard output, and of the times.
    void AddSamples(std::span<const std::byte> bytes);
    void AddTimes(std::span<const std::byte> bytes);
    // The output has ended: what is left of a cut time stamp line is
    // dropped, since its last number may be cut short too.
    void EndSamples();
    void EndTimes();

    // The WAV stream's format, once its header has come.
    const std::optional<WavStreamFormat>& format() const { return format_; }

    // Up to maxFrames frames (at least 1) of the audio. The samples stay
    // valid until the next call of any member.
    AudioStretch Next(std::size_t maxFrames);

    // Both outputs have ended and every sample has been handed out, or
    // the audio was stopped.
    bool ended() const;

    // Why the audio ended before a time stamp beyond the file's end
    // ("a packet time stamp leaps to 10800.000 s, past the file's end");
    // empty while it goes on. The outputs are of no more use then.
    const std::string& stopped() const { return stopped_; }

    // The stretches skipped as damaged so far.
    const DamageTally& damage() const { return damage_; }

  private:
    // A decoded packet, as framecrc states it: time stamp and length, in
    // ticks of the time base.
    struct PacketTicks {
        std::int64_t pts = 0;
        std::int64_t duration = 0;
    };

    void AddSampleBytes(std::span<const std::byte> bytes);
    void TimesLine(std::string_view line);
    std::int64_t InFrames(std::int64_t ticks) const;
    void StartPacket(PacketTicks packet);
    std::size_t WholeFrames() const;

    DecodeLimits limits_;
    std::int64_t statedFrames_;
    std::optional<WavStreamFormat> format_;
    std::vector<std::byte> header_;  // the stream's start, until its header is complete
    // The samples not yet handed out, from next_ on; the bytes of a sample
    // cut between two pieces wait in partial_.
    std::vector<float> samples_;
    std::size_t next_ = 0;
    std::array<std::byte, sizeof(float)> partial_{};
    std::size_t partialBytes_ = 0;
    bool samplesEnded_ = false;

    std::string timesText_;  // a line not yet ended
    std::deque<PacketTicks> packets_;
    std::int64_t tickNum_ = 0;  // the time base, once stated
    std::int64_t tickDen_ = 0;
    bool timesEnded_ = false;

    bool started_ = false;
    std::int64_t firstPts_ = 0;    // the first packet's time: the start, in frames
    std::int64_t position_ = 0;    // the next frame's time, in frames
    std::int64_t packetLeft_ = 0;  // frames of the current packet still to come
    std::int64_t silence_ = 0;     // frames of silence before them
    DamageTally damage_;
    std::string stopped_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_FFMPEG_STREAMS_H
