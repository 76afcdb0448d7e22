// Every channel of a file mixed down to the two that every host works
// with, by the same weights whichever decoder read it (libsndfile or ffmpeg
// in the morvane program; the page's WAV reader can take the same): front
// left and right at full level into their own side, every other speaker on
// a side (surrounds, sides, the front pair beside the centre, the top
// speakers) at -3 dB into that side, the centre speakers at -3 dB into
// both, the low-frequency effects channel left out. Mono feeds both sides
// at full level. The mix is not scaled down, so that stereo and mono stay
// as they are; what a loud surround pushes past full scale is clamped.
//
// The samples come out clean: each input sample is cleaned (CleanSample)
// before mixing, a non-finite one (NaN, an infinity) taken as silence, and
// the mix is clamped to [-1, 1], the range of a video's sound track, so
// that the analysis and the sound track see the same values whatever the
// file held.
#ifndef MORVANE_ANALYSIS_CHANNEL_MIX_H
#define MORVANE_ANALYSIS_CHANNEL_MIX_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvane {

// Where a channel's speaker stands, as far as a mix to two sides cares.
enum class Speaker {
    FrontLeft,
    FrontRight,
    Centre,  // front, back or top centre; also a channel of unknown place
    Left,    // any other speaker on the left
    Right,   // any other speaker on the right
    LowFrequency,
};

// The speakers of a WAVE_FORMAT_EXTENSIBLE channel mask, in the order the
// channels come (the mask's bits from the lowest); channels beyond the
// bits set are of unknown place. A mask of 0 names none: the count's usual
// order (WaveOrder) applies.
std::vector<Speaker> SpeakersOfWaveMask(std::uint32_t mask, int channels);

// The usual order of a file that names no speakers: WAV's and FLAC's
// (front left, front right, centre, LFE, back left, back right, ...).
std::vector<Speaker> WaveOrder(int channels);
// Ogg Vorbis's and Opus's (front left, centre, front right, ...).
std::vector<Speaker> VorbisOrder(int channels);

class ChannelMix {
  public:
    // One speaker per channel of the input frames; a single channel is mono.
    explicit ChannelMix(std::vector<Speaker> speakers);

    std::size_t channels() const { return leftWeights_.size(); }

    // Mixes `frames` frames of interleaved input (channels() samples each)
    // into interleaved stereo, cleaned as the header says.
    void Mix(const float* input, std::size_t frames, float* stereo) const;

  private:
    std::vector<float> leftWeights_;
    std::vector<float> rightWeights_;
};

// A sample as the host keeps it: 0 for a non-finite one, else clamped to
// [-1, 1].
float CleanSample(float sample);

}  // namespace morvane

#endif  // MORVANE_ANALYSIS_CHANNEL_MIX_H
