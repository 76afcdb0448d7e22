#include "host/output/codec_levels.h"

#include <cmath>

#include "numeric/truncate.h"

namespace morvane::host {
namespace {

std::int64_t BlocksOf(FrameSize size, int unit) {
    const auto across = (static_cast<std::int64_t>(size.width) + unit - 1) / unit;
    const auto down = (static_cast<std::int64_t>(size.height) + unit - 1) / unit;
    return across * down;
}

std::string SizeText(FrameSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The largest size of the same shape, both sides even, within the
// level's blocks a frame: from the scaled size down, two pixels of width
// at a time.
FrameSize LargestOfShape(const CodecLevel& level, FrameSize size) {
    const double shape = static_cast<double>(size.height) / static_cast<double>(size.width);
    const double scale = std::sqrt(static_cast<double>(level.maxBlocksPerFrame) /
                                   static_cast<double>(BlocksOf(size, level.unit)));
    FrameSize fitted{};
    for (std::int32_t width = 2 * TruncateToInt32(static_cast<double>(size.width) * scale / 2) + 2;
         width > 2; width -= 2) {
        fitted = {width, 2 * TruncateToInt32(std::round(static_cast<double>(width) * shape / 2))};
        if (BlocksOf(fitted, level.unit) <= level.maxBlocksPerFrame) {
            break;
        }
    }
    return fitted;
}

}  // namespace

std::string CheckLevel(const CodecLevel& level, std::string_view codecName, FrameSize size,
                       FrameRate rate) {
    const std::string highest =
        std::string(codecName) + "'s highest level (" + std::string(level.name) + ")";
    const std::int64_t blocks = BlocksOf(size, level.unit);
    if (blocks > level.maxBlocksPerFrame) {
        return SizeText(size) + " is " + std::to_string(blocks) + " " + std::string(level.blocks) +
               " a frame, more than the " + std::to_string(level.maxBlocksPerFrame) + " of " +
               highest + "; the largest of its shape is " + SizeText(LargestOfShape(level, size));
    }
    // blocks * rate <= most a second, in whole numbers: unsigned, since a
    // level's most a second (VP9's is above 2^32) times a denominator of up
    // to 2^31 - 1 passes 2^63, though not 2^64.
    if (static_cast<std::uint64_t>(blocks) * static_cast<std::uint64_t>(rate.numerator) >
        static_cast<std::uint64_t>(level.maxBlocksPerSecond) *
            static_cast<std::uint64_t>(rate.denominator)) {
        const std::int64_t perSecond = blocks * rate.numerator / rate.denominator;
        return SizeText(size) + " at " + FrameRateText(rate) + " frames a second is " +
               std::to_string(perSecond) + " " + std::string(level.blocks) +
               " a second, more than the " + std::to_string(level.maxBlocksPerSecond) + " of " +
               highest + "; at most " + std::to_string(level.maxBlocksPerSecond / blocks) +
               " frames a second at that size";
    }
    return {};
}

}  // namespace morvane::host
