#include "geometry/portable_math.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "geometry/truncate.h"

namespace morvane {
namespace {

constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// 1.5 * 2^52: adding and subtracting it rounds a double below 2^51 to the
// nearest integer (ties to even) with two ordinary additions.
constexpr double kRoundToInteger = 0x1.8p52;
// Arguments with n = round(x * 2/pi) below 2^28 are reduced exactly.
constexpr double kLargestReducible = 0x1.0p28 * 1.5707963267948966;

// pi/2 = kHalfPi1 + ... + kHalfPi5 + kHalfPiTail, each part the next 25
// bits of pi/2 (truncated), so that n * part is exact for n < 2^28.
constexpr double kHalfPi1 = 0x1.921fb50000000p+0;
constexpr double kHalfPi2 = 0x1.110b460000000p-26;
constexpr double kHalfPi3 = 0x1.1a62630000000p-54;
constexpr double kHalfPi4 = 0x1.8a2e030000000p-81;
constexpr double kHalfPi5 = 0x1.c1cd120000000p-107;
constexpr double kHalfPiTail = 0x1.2049c1114cf99p-132;

// Minimax coefficients of sin(r) = r + r^3 * (S1 + r^2 * S2 + ...) and
// cos(r) = 1 - r^2/2 + r^4 * (C1 + r^2 * C2 + ...) on [-pi/4, pi/4]
// (error below 2^-58), the well-known set published with the freely
// redistributable fdlibm.
constexpr double kS1 = -0x1.5555555555549p-3;   // -1.66666666666666324348e-01
constexpr double kS2 = 0x1.111111110f8a6p-7;    //  8.33333333332248946124e-03
constexpr double kS3 = -0x1.a01a019c161d5p-13;  // -1.98412698298579493134e-04
constexpr double kS4 = 0x1.71de357b1fe7dp-19;   //  2.75573137070700676789e-06
constexpr double kS5 = -0x1.ae5e68a2b9cebp-26;  // -2.50507602534068634195e-08
constexpr double kS6 = 0x1.5d93a5acfd57cp-33;   //  1.58969099521155010221e-10
constexpr double kC1 = 0x1.555555555554cp-5;    //  4.16666666666666019037e-02
constexpr double kC2 = -0x1.6c16c16c15177p-10;  // -1.38888888888741095749e-03
constexpr double kC3 = 0x1.a01a019cb1590p-16;   //  2.48015872894767294178e-05
constexpr double kC4 = -0x1.27e4f809c52adp-22;  // -2.75573143513906633035e-07
constexpr double kC5 = 0x1.1ee9ebdb4b1c4p-29;   //  2.08757232129817482790e-09
constexpr double kC6 = -0x1.8fae9be8838d4p-37;  // -1.13596475577881948265e-11

// log(1 + f) = f - f^2/2 + s * (f^2/2 + R(s^2)), s = f / (2 + f), with
// R(z) = Lg1 * z + Lg2 * z^2 + ... (error below 2^-58.45), and ln 2 split so
// that k * kLn2High is exact for every exponent k.
constexpr double kLg1 = 0x1.5555555555593p-1;  // 6.666666666666735130e-01
constexpr double kLg2 = 0x1.999999997fa04p-2;  // 3.999999999940941908e-01
constexpr double kLg3 = 0x1.2492494229359p-2;  // 2.857142874366239149e-01
constexpr double kLg4 = 0x1.c71c51d8e78afp-3;  // 2.222219843214978396e-01
constexpr double kLg5 = 0x1.7466496cb03dep-3;  // 1.818357216161805012e-01
constexpr double kLg6 = 0x1.39a09d078c69fp-3;  // 1.531383769920937332e-01
constexpr double kLg7 = 0x1.2f112df3e5244p-3;  // 1.479819860511658591e-01
constexpr double kLn2High = 0x1.62e42fee00000p-1;
constexpr double kLn2Low = 0x1.a39ef35793c76p-33;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Exponent field of a double, 0 to 2047.
int BiasedExponent(double x) {
    return static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff);
}

double Magnitude(double x) {
    return x < 0.0 ? -x : x;
}

// sin(x + y) for |x + y| <= pi/4, y a small correction (0 when x is exact).
double KernelSin(double x, double y) {
    const double z = x * x;
    const double w = z * z;
    const double r = kS2 + z * (kS3 + z * kS4) + z * w * (kS5 + z * kS6);
    const double v = z * x;
    return x - ((z * (0.5 * y - v * r) - y) - v * kS1);
}

// cos(x + y) for |x + y| <= pi/4.
double KernelCos(double x, double y) {
    const double z = x * x;
    const double w = z * z;
    const double r = z * (kC1 + z * (kC2 + z * kC3)) + w * w * (kC4 + z * (kC5 + z * kC6));
    const double halfZ = 0.5 * z;
    const double oneMinusHalfZ = 1.0 - halfZ;
    return oneMinusHalfZ + (((1.0 - oneMinusHalfZ) - halfZ) + (z * r - x * y));
}

// x - n * pi/2 as high + low, and n modulo 4, for pi/4 < |x| < kLargestReducible.
struct Reduced {
    double high;
    double low;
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

Reduced ReduceQuarterTurns(double x) {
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
    return {reducedHigh, reducedLow, static_cast<int>(TruncateToInt32(n) & 3)};
}

}  // namespace

double Sine(double x) noexcept {
    const double size = Magnitude(x);
    if (!(size < kLargestReducible)) {
        return kNaN;  // infinity, NaN, or too large to reduce exactly
    }
    if (size <= kQuarterPi) {
        return BiasedExponent(x) < 0x3ff - 26 ? x : KernelSin(x, 0.0);
    }
    const Reduced r = ReduceQuarterTurns(x);
    switch (r.quadrant) {
        case 0:
            return KernelSin(r.high, r.low);
        case 1:
            return KernelCos(r.high, r.low);
        case 2:
            return -KernelSin(r.high, r.low);
        default:
            return -KernelCos(r.high, r.low);
    }
}

double Cosine(double x) noexcept {
    const double size = Magnitude(x);
    if (!(size < kLargestReducible)) {
        return kNaN;
    }
    if (size <= kQuarterPi) {
        return BiasedExponent(x) < 0x3ff - 27 ? 1.0 : KernelCos(x, 0.0);
    }
    const Reduced r = ReduceQuarterTurns(x);
    switch (r.quadrant) {
        case 0:
            return KernelCos(r.high, r.low);
        case 1:
            return -KernelSin(r.high, r.low);
        case 2:
            return -KernelCos(r.high, r.low);
        default:
            return KernelSin(r.high, r.low);
    }
}

double NaturalLog(double x) noexcept {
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

    const double f = m - 1.0;
    const double halfSquare = 0.5 * f * f;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (kLg2 + w * (kLg4 + w * kLg6));
    const double t2 = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7)));
    const double r = t2 + t1;
    const double dk = k;
    return s * (halfSquare + r) + dk * kLn2Low - halfSquare + f + dk * kLn2High;
}

}  // namespace morvane
