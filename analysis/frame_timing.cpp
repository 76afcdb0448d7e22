#include "analysis/frame_timing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/frame_rounding.h"

namespace morvane {
namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max() / 2;

// Parts of at most 2^31 - 1, as ParseFrameRate reads them: products of a
// part and a sample rate fit in 64 bits.
bool Valid(FrameRate rate) {
    constexpr std::int64_t kLargestPart = std::numeric_limits<std::int32_t>::max();
    return rate.numerator >= 1 && rate.denominator >= 1 && rate.numerator <= kLargestPart &&
           rate.denominator <= kLargestPart;
}

// floor(value), saturating where a 64-bit integer cannot hold it.
std::int64_t FloorToInt64(long double value) {
    return RoundToInt64(std::floor(value));
}

}  // namespace

std::optional<FrameTiming> FrameTiming::Make(FrameRate frames, FrameRate calls, int sampleRate) {
    if (!Valid(frames) || !Valid(calls) || sampleRate < 1) {
        return std::nullopt;
    }
    return FrameTiming(frames, calls, sampleRate);
}

std::int64_t FrameTiming::FramePosition(std::int64_t frame) const {
    return RoundedPosition(frame, frames_, sampleRate_);
}

std::int64_t FrameTiming::CallPosition(std::int64_t call) const {
    return RoundedPosition(call, calls_, sampleRate_);
}

std::int64_t FrameTiming::CallAt(std::int64_t position) const {
    if (position <= 0) {
        return 0;
    }
    // position * calls / sampleRate, within one of the answer: call
    // positions are rounded to the nearest sample.
    const long double estimate =
        static_cast<long double>(position) * static_cast<long double>(calls_.numerator) /
        (static_cast<long double>(sampleRate_) * static_cast<long double>(calls_.denominator));
    std::int64_t call = FloorToInt64(std::min<long double>(estimate, kLargest));
    while (call > 0 && CallPosition(call) > position) {
        --call;
    }
    while (CallPosition(call + 1) <= position) {
        ++call;
    }
    return call;
}

std::int64_t FrameTiming::SamplesForFrame(std::int64_t frame) const {
    // floor(frame * sampleRate / F) + 1, in integers where they hold it.
    const std::int64_t perFrame = static_cast<std::int64_t>(sampleRate_) * frames_.denominator;
    if (frame >= 0 && frame <= kLargest / perFrame) {
        return frame * perFrame / frames_.numerator + 1;
    }
    const std::int64_t before = FloorToInt64(static_cast<long double>(frame) * perFrame /
                                             static_cast<long double>(frames_.numerator));
    return std::min(before, std::numeric_limits<std::int64_t>::max() - 1) + 1;
}

std::int64_t FrameTiming::FrameCount(std::int64_t samples) const {
    // ceil(samples * F / rate): the frames n with n * rate / F < samples.
    const std::int64_t den = static_cast<std::int64_t>(sampleRate_) * frames_.denominator;
    const std::int64_t count =
        samples > 0 && samples <= kLargest / frames_.numerator
            ? (samples * frames_.numerator + den - 1) / den
            : RoundToInt64(std::ceil(static_cast<long double>(samples) * frames_.numerator / den));
    return std::max<std::int64_t>(count, 1);
}

std::optional<std::int64_t> FrameTiming::FrameIndexAt(double seconds) const {
    // A time typed in decimal (say 0.3 s at 10 fps) should land on the frame
    // it names, not one before it because 0.3 * 10 is 2.9999999999999996.
    const double frames = seconds * frames_.PerSecond();
    // NaN, infinities, negative times and counts past 2^62 have no frame;
    // converting them to an integer would be undefined.
    constexpr double kLastFrame = 4611686018427387904.0;  // 2^62
    if (!(frames >= 0 && frames < kLastFrame)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::floor(frames + 1e-9 * std::max(1.0, frames)));
}

}  // namespace morvane
