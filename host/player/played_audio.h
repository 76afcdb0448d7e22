// A song's audio as the player plays it: decoded as it goes, from the
// stream of the file (host/audio/audio_stream.h), never the whole song at
// once, so a song of any length starts at once and plays in the same memory.
//
// Two readers take samples from it: the sound device (Read, from the sample
// it hands over next) and the module's calls (Window, the 512 samples that
// end at each call's position, a little behind the device). What is held
// runs from the older of the two readers' places, less a window, to the
// newest sample decoded, which is at most kReadAheadFrames past the place
// read last: a fraction of a second in play.
//
// A reader that asks for samples outside what is held (a seek, or a call
// that jumps) has the stream sought there, a window before the place asked
// for so that the window of a call there is whole, and decoded from there:
// any place of the song costs the same. A stream that cannot seek (a
// decoder of no file) decodes on forwards instead, and a place behind
// what it holds reads as silence.
#ifndef MORVANE_HOST_PLAYER_PLAYED_AUDIO_H
#define MORVANE_HOST_PLAYER_PLAYED_AUDIO_H

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/frame_analysis.h"
#include "host/audio/audio_stream.h"

namespace morvane::host {

// Frames decoded past the place read last, at most; and how far ahead of
// what is held a place may lie before the stream is sought rather than
// decoded up to it.
inline constexpr std::int64_t kReadAheadFrames = 2 * kDecodeChunkFrames;
inline constexpr std::int64_t kSeekBeyondFrames = 5 * kAnalysisRate;

class PlayedAudio {
  public:
    explicit PlayedAudio(AudioStream stream);

    int sampleRate() const { return kAnalysisRate; }
    // The song's length, once decoding has reached its end; nullopt before.
    std::optional<std::int64_t> length() const { return length_; }
    // Whether the song ends at or before `position`, decoding up to it if
    // need be to know.
    bool EndsBy(std::int64_t position);

    // Copies the samples from `from` on into interleaved (left, right
    // alternating), as many as it holds pairs for; fewer, down to 0, at the
    // end of the song. Throws AudioError as AudioStream::Next does.
    std::size_t Read(std::int64_t from, std::span<float> interleaved);

    // The window of a call at `position`: the 512 samples of each channel
    // that end there, silence before the song and after its end.
    void Window(std::int64_t position, AnalysisWindow& out);

    // Frames held in memory now.
    std::int64_t held() const { return static_cast<std::int64_t>(samples_.size() / 2) - start_; }
    const AudioStream& stream() const { return stream_; }

  private:
    // Holds frames [from, to) where the song has them: drops what no reader
    // needs, seeks or decodes on.
    void Hold(std::int64_t from, std::int64_t to);
    void SeekTo(std::int64_t frame);
    // Drops what neither reader needs any more.
    void Forget();
    bool DecodeMore();
    std::int64_t end() const { return first_ + held(); }
    float Sample(std::int64_t frame, int channel) const;

    AudioStream stream_;
    std::vector<float> samples_;  // interleaved; frame first_ at index start_
    std::int64_t start_ = 0;      // in frames
    std::int64_t first_ = 0;      // the oldest frame held
    std::int64_t deviceAt_ = 0;   // where the device reads next
    bool deviceReads_ = false;    // whether a device reads at all (none: no sound)
    std::int64_t windowAt_ = 0;   // where the last window started
    std::optional<std::int64_t> length_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_PLAYED_AUDIO_H
