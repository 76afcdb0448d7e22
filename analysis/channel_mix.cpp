/*
 * Resolves a channel mask or a bare channel count into one speaker per channel, then each speaker
 * into a left and a right gain. The constructor stores these gains in two parallel tables indexed
 * by channel, and mixing sums each interleaved frame through them. Mixing only reads the tables,
 * so no state passes from one block to the next.
 */
#include "analysis/channel_mix.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace morvane {
namespace {

// -3 dB: the level at which a speaker that is not front left or right goes
// into a side, so that its power is kept when it goes into both.
constexpr float kMinus3Db = 0.70710678F;

using enum Speaker;

// The speaker of each bit of a WAVE_FORMAT_EXTENSIBLE channel mask, from
// bit 0: FL FR FC LFE BL BR FLC FRC BC SL SR TC TFL TFC TFR TBL TBC TBR.
constexpr std::array<Speaker, 18> kWaveMaskBits{
    FrontLeft, FrontRight, Centre, LowFrequency, Left,   Right, Left, Right,  Centre,
    Left,      Right,      Centre, Left,         Centre, Right, Left, Centre, Right};

// The orders of 1 to 8 channels; more channels than these name are of
// unknown place.
constexpr std::array<std::array<Speaker, 8>, 8> kWaveOrders{{
    {Centre},
    {FrontLeft, FrontRight},
    {FrontLeft, FrontRight, Centre},
    {FrontLeft, FrontRight, Left, Right},
    {FrontLeft, FrontRight, Centre, Left, Right},
    {FrontLeft, FrontRight, Centre, LowFrequency, Left, Right},
    {FrontLeft, FrontRight, Centre, LowFrequency, Centre, Left, Right},
    {FrontLeft, FrontRight, Centre, LowFrequency, Left, Right, Left, Right},
}};
// Row n - 1 holds the order for n channels. The unfilled tail of a row is value-initialised to
// FrontLeft, so a reader must stop at n.
constexpr std::array<std::array<Speaker, 8>, 8> kVorbisOrders{{
    {Centre},
    {FrontLeft, FrontRight},
    {FrontLeft, Centre, FrontRight},
    {FrontLeft, FrontRight, Left, Right},
    {FrontLeft, Centre, FrontRight, Left, Right},
    {FrontLeft, Centre, FrontRight, Left, Right, LowFrequency},
    {FrontLeft, Centre, FrontRight, Left, Right, Centre, LowFrequency},
    {FrontLeft, Centre, FrontRight, Left, Right, Left, Right, LowFrequency},
}};

// Starts from all Centre, so a count above 8 keeps that for every channel, and a count of 0 or
// less gives an empty list.
std::vector<Speaker> OrderOf(const std::array<std::array<Speaker, 8>, 8>& orders, int channels) {
    std::vector<Speaker> speakers(static_cast<std::size_t>(std::max(channels, 0)), Centre);
    if (channels >= 1 && channels <= 8) {
        const auto& order = orders[static_cast<std::size_t>(channels - 1)];
        std::copy_n(order.begin(), channels, speakers.begin());
    }
    return speakers;
}

std::pair<float, float> WeightsOf(Speaker speaker) {
    switch (speaker) {
        case FrontLeft:
            return {1.0F, 0.0F};
        case FrontRight:
            return {0.0F, 1.0F};
        case Centre:
            return {kMinus3Db, kMinus3Db};
        case Left:
            return {kMinus3Db, 0.0F};
        case Right:
            return {0.0F, kMinus3Db};
        case LowFrequency:
            return {0.0F, 0.0F};
    }
    return {0.0F, 0.0F};
}

}  // namespace

std::vector<Speaker> SpeakersOfWaveMask(std::uint32_t mask, int channels) {
    if (mask == 0) {
        return WaveOrder(channels);
    }
    std::vector<Speaker> speakers;
    for (std::size_t bit = 0; bit < kWaveMaskBits.size(); ++bit) {
        // The size check drops set bits beyond the channel count: mask 0x33 gives FrontLeft,
        // FrontRight, Left, Right for 4 channels, but only the first two for 2.
        if (static_cast<int>(speakers.size()) < channels && (mask & (1U << bit)) != 0) {
            speakers.push_back(kWaveMaskBits[bit]);
        }
    }
    // Only ever pads, since the loop stops at the channel count; this keeps one speaker per
    // channel when the mask has too few known bits.
    speakers.resize(static_cast<std::size_t>(std::max(channels, 0)), Centre);
    return speakers;
}

std::vector<Speaker> WaveOrder(int channels) {
    return OrderOf(kWaveOrders, channels);
}

std::vector<Speaker> VorbisOrder(int channels) {
    return OrderOf(kVorbisOrders, channels);
}

ChannelMix::ChannelMix(std::vector<Speaker> speakers) {
    // A lone channel bypasses the speaker weights, whatever its speaker; as Centre it would
    // otherwise reach each side at 0.707.
    if (speakers.size() == 1) {
        leftWeights_ = {1.0F};
        rightWeights_ = {1.0F};
        return;
    }
    for (const Speaker speaker : speakers) {
        const auto [left, right] = WeightsOf(speaker);
        leftWeights_.push_back(left);
        rightWeights_.push_back(right);
    }
}

void ChannelMix::Mix(const float* input, std::size_t frames, float* stereo) const {
    const std::size_t count = channels();
    for (std::size_t i = 0; i < frames; ++i) {
        const float* frame = input + i * count;
        float left = 0.0F;
        float right = 0.0F;
        for (std::size_t c = 0; c < count; ++c) {
            const float sample = CleanSample(frame[c]);
            left += leftWeights_[c] * sample;
            right += rightWeights_[c] * sample;
        }
        // The sum can exceed full scale: FrontLeft, Centre and Left all at 1.0 add up to about
        // 2.414, which becomes 1.0.
        stereo[2 * i] = CleanSample(left);
        stereo[2 * i + 1] = CleanSample(right);
    }
}

float CleanSample(float sample) {
    // Must come before the clamp, which would pass NaN through and turn an infinity into a
    // full-scale sample.
    if (!std::isfinite(sample)) {
        return 0.0F;
    }
    return std::clamp(sample, -1.0F, 1.0F);
}

}  // namespace morvane
