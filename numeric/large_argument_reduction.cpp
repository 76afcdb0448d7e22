#include "numeric/large_argument_reduction.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "numeric/math_tables.h"

namespace morvane {
namespace {

// Words of 2/pi that take part in one product, and the 32-bit limbs of that
// product (the 53-bit mantissa times 288 bits).
constexpr int kWindowWords = 9;
constexpr int kProductLimbs = kWindowWords + 2;

// pi/2 as a double-double.
constexpr DoubleDouble kHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// 2^exponent for exponents of normal doubles.
double PowerOfTwo(int exponent) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + exponent) << 52);
}

// Limb i of the product, zero outside it.
std::uint64_t Limb(const std::uint32_t (&limbs)[kProductLimbs], int i) {
    return i >= 0 && i < kProductLimbs ? limbs[i] : 0;
}

// Bits position .. position + 63 of the product (limb 0 holds bits 0 .. 31).
std::uint64_t Bits64(const std::uint32_t (&limbs)[kProductLimbs], int position) {
    const int limb = position >> 5;  // rounds down, also for negative positions
    const int offset = position & 31;
    const std::uint64_t low = Limb(limbs, limb) | (Limb(limbs, limb + 1) << 32);
    const std::uint64_t high = Limb(limbs, limb + 2);
    return offset == 0 ? low : (low >> offset) | (high << (64 - offset));
}

// An integer below 2^52 as a double, exactly: placed in the mantissa of
// 2^52, with 2^52 then subtracted. No integer-to-double conversion, which
// the 32-bit build would make with x87 instructions.
double SmallIntegerToDouble(std::uint64_t value) {
    return std::bit_cast<double>(0x4330000000000000u | value) - 0x1.0p52;
}

}  // namespace

GridReduction ReduceLargeArgument(double x, int stepBits) noexcept {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    const bool negative = (bits >> 63) != 0;
    // |x| = mantissa * 2^exponent with a 53-bit integer mantissa.
    const std::uint64_t mantissa = (bits & 0x000fffffffffffffu) | 0x0010000000000000u;
    const int exponent = static_cast<int>((bits >> 52) & 0x7ff) - 1075;

    // The grid coordinate V = |x| * (2/pi) * 2^stepBits, needed modulo
    // 2^wrapBits (a whole turn). Word n of 2/pi contributes
    // mantissa * word * 2^(scale - 32 (n + 1)); the words before `first`
    // contribute whole multiples of a turn and are skipped.
    const int wrapBits = stepBits + 2;
    const int scale = exponent + stepBits;
    const int first = scale - wrapBits >= 0 ? (scale - wrapBits) / 32 : 0;

    // The product of the mantissa and words first .. first + 8, in 32-bit
    // limbs (limb 0 least significant); partial sums stay far below 2^64.
    std::uint64_t accumulators[kProductLimbs] = {};
    const std::uint64_t mantissaLow = mantissa & 0xffffffffu;
    const std::uint64_t mantissaHigh = mantissa >> 32;
    for (int t = 0; t < kWindowWords; ++t) {
        const std::uint64_t word = math_tables::kTwoOverPiWords[first + t];
        const int limb = kWindowWords - 1 - t;
        const std::uint64_t low = mantissaLow * word;
        const std::uint64_t high = mantissaHigh * word;
        accumulators[limb] += low & 0xffffffffu;
        accumulators[limb + 1] += (low >> 32) + (high & 0xffffffffu);
        accumulators[limb + 2] += high >> 32;
    }
    std::uint32_t limbs[kProductLimbs] = {};
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < kProductLimbs; ++i) {
        const std::uint64_t sum = accumulators[i] + carry;
        limbs[i] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
    }

    // Bit `point` of the product has the weight of one grid step.
    const int point = 32 * (first + kWindowWords) - scale;
    std::uint32_t index = static_cast<std::uint32_t>(Bits64(limbs, point));
    // The 192 fraction bits after the grid point, most significant first.
    std::uint64_t fraction[3] = {Bits64(limbs, point - 64), Bits64(limbs, point - 128),
                                 Bits64(limbs, point - 192)};
    // Round to the nearest grid point: a fraction of one half or more
    // belongs to the next point, and leaves a negative remainder.
    const bool roundUp = (fraction[0] >> 63) != 0;
    if (roundUp) {
        index += 1;
        // fraction = 2^192 - fraction (two's complement over 192 bits).
        fraction[2] = ~fraction[2] + 1;
        const std::uint64_t borrow1 = fraction[2] == 0 ? 1 : 0;
        fraction[1] = ~fraction[1] + borrow1;
        const std::uint64_t borrow0 = (borrow1 != 0 && fraction[1] == 0) ? 1 : 0;
        fraction[0] = ~fraction[0] + borrow0;
    }
    index &= (4u << stepBits) - 1;

    // The fraction's leading 105 bits as head + tail (both exact doubles).
    int leading = 0;
    std::uint64_t top = fraction[0];
    std::uint64_t next = fraction[1];
    if (top == 0) {
        leading = 64;
        top = fraction[1];
        next = fraction[2];
        if (top == 0) {
            leading = 128;
            top = fraction[2];
            next = 0;
        }
    }
    DoubleDouble grid = {0.0, 0.0};
    if (top != 0) {
        const int shift = std::countl_zero(top);
        if (shift != 0) {
            top = (top << shift) | (next >> (64 - shift));
            next <<= shift;
        }
        leading += shift;
        const std::uint64_t head53 = top >> 11;
        const std::uint64_t tail52 = ((top & 0x7ffu) << 41) | (next >> 23);
        // head53 has its bit 52 set: a normal double head53 * 2^(-53 - leading).
        const double head = std::bit_cast<double>(
            (static_cast<std::uint64_t>(1022 - leading) << 52) | (head53 & 0x000fffffffffffffu));
        const double tail = SmallIntegerToDouble(tail52) * PowerOfTwo(-105 - leading);
        grid = FastTwoSum(head, tail);
    }
    const double stepScale = PowerOfTwo(-stepBits);
    const DoubleDouble step = {kHalfPi.hi * stepScale, kHalfPi.lo * stepScale};
    DoubleDouble remainder = Multiply(grid, step);
    if (roundUp) {
        remainder = {-remainder.hi, -remainder.lo};
    }
    if (negative) {
        index = (0u - index) & ((4u << stepBits) - 1);
        remainder = {-remainder.hi, -remainder.lo};
    }
    return {index, remainder};
}

}  // namespace morvane
