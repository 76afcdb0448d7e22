#include "numeric/accurate_math.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "numeric/double_double.h"
#include "numeric/large_argument_reduction.h"
#include "numeric/truncate.h"

namespace morvane {
namespace {

constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// 1.5 * 2^52: adding and subtracting it rounds a double below 2^51 to the
// nearest integer (ties to even) with two ordinary additions.
constexpr double kRoundToInteger = 0x1.8p52;
// Below this, n = round(x * 2/pi) is below 2^28 and five 25-bit parts of
// pi/2 reduce x exactly; above it the large-argument reduction takes over.
constexpr double kLargestReducible = 0x1.0p28 * 1.5707963267948966;

// pi/2 = kHalfPi1 + ... + kHalfPi5 + kHalfPiTail, each part the next 25
// bits of pi/2 (truncated), so that n * part is exact for n < 2^28.
constexpr double kHalfPi1 = 0x1.921fb50000000p+0;
constexpr double kHalfPi2 = 0x1.110b460000000p-26;
constexpr double kHalfPi3 = 0x1.1a62630000000p-54;
constexpr double kHalfPi4 = 0x1.8a2e030000000p-81;
constexpr double kHalfPi5 = 0x1.c1cd120000000p-107;
constexpr double kHalfPiTail = 0x1.2049c1114cf99p-132;

// Taylor coefficients of sin(r) / r and cos(r) in powers of r^2, and of
// atanh(s) / s in powers of s^2, each as a double-double (the double
// nearest the coefficient plus the double nearest the rest). Over the
// ranges used (|r| <= pi/4, |s| <= 0.1716) the first omitted term is below
// 2^-86 of the sum (2^-81 for atanh).
constexpr DoubleDouble kSineSeries[] = {
    {0x1.0000000000000p+0, 0x0.0p+0},                   // +1/1!
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},    // -1/3!
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},      // +1/5!
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},   // -1/7!
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},    // +1/9!
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},    // -1/11!
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},     // +1/13!
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},   // -1/15!
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},    // +1/17!
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},  // -1/19!
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},   // +1/21!
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},   // -1/23!
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},   // +1/25!
};
constexpr DoubleDouble kCosineSeries[] = {
    {0x1.0000000000000p+0, 0x0.0p+0},                   // +1/0!
    {-0x1.0000000000000p-1, 0x0.0p+0},                  // -1/2!
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},      // +1/4!
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},    // -1/6!
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},     // +1/8!
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},   // -1/10!
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},    // +1/12!
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},   // -1/14!
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},    // +1/16!
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},  // -1/18!
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},    // +1/20!
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},   // -1/22!
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},   // +1/24!
};
constexpr DoubleDouble kAtanhSeries[] = {
    {0x1.0000000000000p+0, 0x0.0p+0},                // 1/1
    {0x1.5555555555555p-2, 0x1.5555555555555p-56},   // 1/3
    {0x1.999999999999ap-3, -0x1.999999999999ap-57},  // 1/5
    {0x1.2492492492492p-3, 0x1.2492492492492p-57},   // 1/7
    {0x1.c71c71c71c71cp-4, 0x1.c71c71c71c71cp-58},   // 1/9
    {0x1.745d1745d1746p-4, -0x1.745d1745d1746p-59},  // 1/11
    {0x1.3b13b13b13b14p-4, -0x1.3b13b13b13b14p-58},  // 1/13
    {0x1.1111111111111p-4, 0x1.1111111111111p-60},   // 1/15
    {0x1.e1e1e1e1e1e1ep-5, 0x1.e1e1e1e1e1e1ep-61},   // 1/17
    {0x1.af286bca1af28p-5, 0x1.af286bca1af28p-59},   // 1/19
    {0x1.8618618618618p-5, 0x1.8618618618618p-59},   // 1/21
    {0x1.642c8590b2164p-5, 0x1.642c8590b2164p-60},   // 1/23
    {0x1.47ae147ae147bp-5, -0x1.eb851eb851eb8p-61},  // 1/25
    {0x1.2f684bda12f68p-5, 0x1.2f684bda12f68p-59},   // 1/27
    {0x1.1a7b9611a7b96p-5, 0x1.1a7b9611a7b96p-61},   // 1/29
    {0x1.0842108421084p-5, 0x1.0842108421084p-60},   // 1/31
};
// ln 2 as a double-double.
constexpr DoubleDouble kLn2 = {0x1.62e42fefa39efp-1, 0x1.abc9e3b39803fp-56};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Exponent field of a double, 0 to 2047.
int BiasedExponent(double x) {
    return static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff);
}

double Magnitude(double x) {
    return x < 0.0 ? -x : x;
}

// c[0] + z * (c[1] + z * (c[2] + ...)), all in double-double.
template <std::size_t N>
DoubleDouble Horner(const DoubleDouble (&c)[N], DoubleDouble z) {
    DoubleDouble sum = c[N - 1];
    for (std::size_t k = N - 1; k > 0; --k) {
        sum = Add(Multiply(sum, z), c[k - 1]);
    }
    return sum;
}

// sin(r) and cos(r) for |r| <= pi/4 (r as a double-double), rounded once.
double KernelSin(DoubleDouble r) {
    const DoubleDouble result = Multiply(r, Horner(kSineSeries, Multiply(r, r)));
    return result.hi + result.lo;
}

double KernelCos(DoubleDouble r) {
    const DoubleDouble result = Horner(kCosineSeries, Multiply(r, r));
    return result.hi + result.lo;
}

// x = quadrant * pi/2 + r (modulo a whole turn) with |r| <= pi/4.
struct QuarterTurns {
    DoubleDouble r;
    int quadrant;
};

// One step of the reduction: subtracts the exact product n * part from the
// running remainder and keeps the rounding error of that subtraction (an
// exact two-sum), so that nothing is lost when the remainder cancels.
void SubtractExact(double& high, double& low, double product) {
    const double sum = high - product;
    const double back = sum - high;
    const double error = (high - (sum - back)) + (-product - back);
    high = sum;
    low = low + error;
}

// For pi/4 < |x| < kLargestReducible: five exact products n * part.
QuarterTurns ReduceModerateArgument(double x) {
    const double n = x * kTwoOverPi + kRoundToInteger - kRoundToInteger;
    double high = x - n * kHalfPi1;  // exact: n * kHalfPi1 is exact and close to x
    double low = 0.0;
    SubtractExact(high, low, n * kHalfPi2);
    SubtractExact(high, low, n * kHalfPi3);
    SubtractExact(high, low, n * kHalfPi4);
    SubtractExact(high, low, n * kHalfPi5);
    low = low - n * kHalfPiTail;
    const double reducedHigh = high + low;
    const double reducedLow = low - (reducedHigh - high);
    // n is an integer below 2^28 in magnitude: the conversion is exact.
    return {{reducedHigh, reducedLow}, static_cast<int>(TruncateToInt32(n) & 3)};
}

// For finite |x| > pi/4.
QuarterTurns ReduceQuarterTurns(double x) {
    if (Magnitude(x) < kLargestReducible) {
        return ReduceModerateArgument(x);
    }
    const GridReduction reduced = ReduceLargeArgument(x, 0);
    return {reduced.remainder, static_cast<int>(reduced.index)};
}

}  // namespace

double AccurateSine(double x) noexcept {
    const double size = Magnitude(x);
    if (!(size < kInfinity)) {
        return kNaN;  // infinity or NaN
    }
    if (size <= kQuarterPi) {
        return BiasedExponent(x) < 0x3ff - 26 ? x : KernelSin({x, 0.0});
    }
    const QuarterTurns t = ReduceQuarterTurns(x);
    switch (t.quadrant) {
        case 0:
            return KernelSin(t.r);
        case 1:
            return KernelCos(t.r);
        case 2:
            return -KernelSin(t.r);
        default:
            return -KernelCos(t.r);
    }
}

double AccurateCosine(double x) noexcept {
    const double size = Magnitude(x);
    if (!(size < kInfinity)) {
        return kNaN;
    }
    if (size <= kQuarterPi) {
        return BiasedExponent(x) < 0x3ff - 27 ? 1.0 : KernelCos({x, 0.0});
    }
    const QuarterTurns t = ReduceQuarterTurns(x);
    switch (t.quadrant) {
        case 0:
            return KernelCos(t.r);
        case 1:
            return -KernelSin(t.r);
        case 2:
            return -KernelCos(t.r);
        default:
            return KernelSin(t.r);
    }
}

double AccurateLog(double x) noexcept {
    if (!(x > 0.0)) {
        return x == 0.0 ? -kInfinity : kNaN;  // zero, negative or NaN
    }
    if (x == kInfinity) {
        return x;
    }
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    int k = 0;
    if (BiasedExponent(x) == 0) {
        // Subnormal: scale into the normal range first (exact).
        bits = std::bit_cast<std::uint64_t>(x * 0x1.0p54);
        k = -54;
    }
    // Split into 2^k * m with m in [sqrt(2)/2, sqrt(2)): adding the distance
    // between 1.0 and sqrt(2)/2 to the high word carries into the exponent
    // exactly when the mantissa lies at or above sqrt(2).
    auto high = static_cast<std::uint32_t>(bits >> 32);
    high += 0x3ff00000u - 0x3fe6a09eu;
    k += static_cast<int>(high >> 20) - 0x3ff;
    high = (high & 0x000fffffu) + 0x3fe6a09eu;
    const double m =
        std::bit_cast<double>((static_cast<std::uint64_t>(high) << 32) | (bits & 0xffffffffu));

    // ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| <= 0.1716; m - 1 is
    // exact, and s is carried as a double-double.
    const double f = m - 1.0;
    const DoubleDouble denominator = FastTwoSum(2.0, f);
    const double quotient = f / denominator.hi;
    const DoubleDouble back = TwoProduct(quotient, denominator.hi);
    const double remainder = ((f - back.hi) - back.lo) - quotient * denominator.lo;
    const DoubleDouble sRatio = FastTwoSum(quotient, remainder / denominator.hi);
    const DoubleDouble lnM = Multiply(DoubleDouble{2.0 * sRatio.hi, 2.0 * sRatio.lo},
                                      Horner(kAtanhSeries, Multiply(sRatio, sRatio)));
    const DoubleDouble result = Add(Multiply(kLn2, DoubleDouble{static_cast<double>(k), 0.0}), lnM);
    return result.hi + result.lo;
}

}  // namespace morvane
