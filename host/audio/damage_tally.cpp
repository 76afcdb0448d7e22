/*
 * Add keeps the first few stretches for naming, while the count and the sum of lost frames cover
 * every one; Describe builds its line from both.
 */
#include "host/audio/damage_tally.h"

#include <cstdio>

namespace morvane::host {
namespace {

// Stretches named one by one in the line; the rest are counted.
constexpr std::size_t kMaxNamed = 3;

}  // namespace

// The rate must not be 0. 4096 frames at 44100 give "0.093 s".
std::string SecondsText(std::int64_t frames, int rate) {
    char text[48];
    std::snprintf(text, sizeof(text), "%.3f s",
                  static_cast<double>(frames) / static_cast<double>(rate));
    return text;
}

void DamageTally::Add(std::int64_t at, std::int64_t frames) {
    // Bounds the list however damaged the file is; later stretches only raise the totals.
    if (first_.size() < kMaxNamed) {
        first_.push_back({at, frames});
    }
    ++count_;
    lost_ += frames;
}

std::string DamageTally::Describe(int sampleRate) const {
    if (empty()) {
        return {};
    }
    std::string text = "damaged audio skipped at ";
    for (std::size_t i = 0; i < first_.size(); ++i) {
        if (i > 0) {
            // "and" goes before the last name only when no count follows: "A, B and C" for three,
            // "A, B, C and 2 more places" for five.
            text += i + 1 == first_.size() && count_ == static_cast<std::int64_t>(first_.size())
                        ? " and "
                        : ", ";
        }
        text += SecondsText(first_[i].at, sampleRate) + " (" +
                SecondsText(first_[i].frames, sampleRate) + ")";
    }
    if (const std::int64_t more = count_ - static_cast<std::int64_t>(first_.size()); more > 0) {
        text += " and " + std::to_string(more) + (more == 1 ? " more place" : " more places");
    }
    // A single stretch already shows its length in brackets.
    if (count_ > 1) {
        text += ", " + SecondsText(lost_, sampleRate) + " in all";
    }
    return text + ", kept as silence";
}

}  // namespace morvane::host
