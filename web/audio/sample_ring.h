// The samples of a song around the position being played, by position.
//
// The page never holds a long song whole: it stores the part it reads or
// hears (a few seconds on either side of the position) and the analysis
// takes each frame's 512 samples from here. Samples are stored by their
// position in the song; one run of positions is held at a time, at most
// `capacity` long. A run that follows or overlaps the held one extends it
// (the oldest samples making room); any other starts the held run afresh
// (a seek). Positions that are not held read as silence, as positions
// before the song's start and past its end do in the host.
#ifndef MORVANE_WEB_AUDIO_SAMPLE_RING_H
#define MORVANE_WEB_AUDIO_SAMPLE_RING_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/frame_analysis.h"

namespace morvane::web {

class SampleRing {
  public:
    // `capacity` is rounded up to a power of two.
    explicit SampleRing(std::size_t capacity);

    std::int64_t start() const { return start_; }
    std::int64_t end() const { return end_; }
    std::size_t capacity() const { return left_.size(); }

    void Clear();
    // Stores left[i] and right[i] at position first + i.
    void Store(std::int64_t first, const float* left, const float* right, std::size_t count);
    // The 512 samples of each channel that end at window.position.
    void Fill(AnalysisWindow& window) const;

  private:
    std::vector<float> left_;
    std::vector<float> right_;
    std::size_t mask_ = 0;
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;  // exclusive; start_ == end_: nothing held
};

}  // namespace morvane::web

#endif  // MORVANE_WEB_AUDIO_SAMPLE_RING_H
