// The stretches of a file a decoder skipped as damaged, each kept as
// silence so that what follows stays at its own time, and the one line that
// tells the user where and how much.
#ifndef MORVANE_HOST_AUDIO_DAMAGE_TALLY_H
#define MORVANE_HOST_AUDIO_DAMAGE_TALLY_H

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::host {

// "14.838 s": frames at a rate as seconds, to the millisecond, for the
// lines that tell the user about a file's audio.
std::string SecondsText(std::int64_t frames, int rate);

class DamageTally {
  public:
    // A stretch of `frames` frames at frame `at`, at the decoder's rate.
    void Add(std::int64_t at, std::int64_t frames);

    bool empty() const { return count_ == 0; }
    std::int64_t count() const { return count_; }
    std::int64_t lostFrames() const { return lost_; }

    // "damaged audio skipped at 14.838 s (0.093 s), kept as silence";
    // with more stretches, the first few, how many more and the sum.
    // Empty when there are none.
    std::string Describe(int sampleRate) const;

  private:
    struct Stretch {
        std::int64_t at;
        std::int64_t frames;
    };
    std::vector<Stretch> first_;  // the first kMaxNamed
    std::int64_t count_ = 0;
    std::int64_t lost_ = 0;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_AUDIO_DAMAGE_TALLY_H
