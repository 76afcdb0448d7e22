// The fast paths of Sine, Cosine, SineCosine and NaturalLog, and the
// dispatch to the accurate path when a fast result's rounding is not
// certain. Why each fast path's error bound holds is written next to it.
#include "numeric/portable_math.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "numeric/accurate_math.h"
#include "numeric/double_double.h"
#include "numeric/fast_path.h"
#include "numeric/large_argument_reduction.h"
#include "numeric/math_tables.h"

namespace morvane {
namespace {

using math_tables::kLogTable;
using math_tables::kSineTable;
using math_tables::LogEntry;
using math_tables::SineEntry;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// |x| by clearing the sign bit: no branch, which random signs would defeat.
[[gnu::always_inline]] inline double Magnitude(double x) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & 0x7fffffffffffffffu);
}

// The result lead + (early + late), rounded, and whether that rounding is
// certain: whether every real number within `bound` of the sum rounds to
// the same double. Rounding is monotonic, so the two ends of the interval
// decide. The bound is applied to the early part, which is ready before the
// polynomial (late), so it costs no time on the critical path; the two
// roundings of (early +- bound) + late add at most 2^-53 (|early| + bound)
// + 2^-53 |early + late +- bound|, which the callers' bounds include.
[[gnu::always_inline]] inline FastResult Rounded(double lead, double early, double late,
                                                 double bound) {
    const double above = lead + ((early + bound) + late);
    const double below = lead + ((early - bound) + late);
    return {above, above == below};
}

// ---------------------------------------------------------------------------
// Sine and cosine.
//
// x is reduced to the nearest point of a grid of 512 steps per turn:
// x = i * pi/256 + r (modulo a whole turn) with |r| <= pi/512 (a shade more
// for the Cody-Waite path, whose nearest grid point may be off by 2^-22 of
// a step). With A = sin(i pi/256) and B = cos(i pi/256) from a table,
//
//     sin x = A cos r + B sin r
//           = A + B r + A (cos r - 1) + B (sin r - r),
//
// and cos x is the same with the point i + 128 (A = cos, B = -sin). The
// table holds each of A and B as head + tail with a 27-bit head, so that
// B.head * ra is exact for the 26-bit upper half ra of r; A.head + B.head ra
// is then summed exactly (a two-sum, the lead) and everything else, all
// below 2^-15 of |A| + |B r|, is added in plain double arithmetic.
//
// Error bound (u = 2^-53, |r| <= 0.0061359 = 2^-7.3485):
//   A (cos r - 1): |cos r - 1| <= r^2 / 2 <= 2^-15.697. The computed term
//     carries the neglected 2 rh rl of r^2 (2u), the roundings of rh^2 (u),
//     of the inner sum -1/2 + ... (u/2), of the two products (2u) and of
//     A.head + A.tail (u): 6.5u relative, 2^-66.0 |A| absolute. The Taylor
//     terms beyond r^6 add r^8 / 8! <= 2^-74.1 |A|.
//   B (sin r - r): |sin r - r| <= r^3 / 6 <= 2^-24.63 |B|, computed to about
//     9u: 2^-74.4 |B|; terms beyond r^7 add r^9 / 9! <= 2^-84.6 |B|.
//   The additions of the small terms, those of the rounding test included:
//     at most 2u times their sum, 2^-67.6 |A| + 2^-76.6 |B|; the table's own
//     error: 2^-80 (|A| + |B r|).
//   In all, E <= 2^-65.6 |A| + 2^-74.0 |B| plus the reduction's error.
// Against the result y: when A = 0 (i a multiple of 256, x near a multiple
// of pi) only the B terms are left, relatively 2^-67 of |sin r|. Otherwise
// |A| >= sin(pi/256) and |r| <= pi/512, so |y| >= sin(pi/512) >= |A| / 2
// and |B| / |y| <= 163: E <= (2^-64.6 + 2^-66.6) |y| = 2^-64.3 |y|.
// The bound used is 2^-64 times the lead, which is within 2^-14 of y, plus
// the reduction's error: a margin of 0.19 * 2^-64 |y|.
//
// Reduction error. Below kCodyWaiteLimit, k = round(x * 256/pi) < 2^29 and
// pi/256 = kStep1 + kStep2 + kStep3 + (under 2^-110): k kStep1 and k kStep2
// are exact (23 and 21 significant bits), x - k kStep1 is exact (both are
// multiples of min(ulp(x), 2^-29), and they differ by fewer than 2^53 of
// those units), and subtracting k kStep2 is exact as well (the difference
// is a multiple of min(ulp(x), 2^-51) below 2^-7, again under 2^53 units). What is lost is the
// rounding of k kStep3 and the rest of pi/256: under |k| 2^-107.9, bounded by |k| 2^-107. Above
// kCodyWaiteLimit the large-argument reduction is good to 2^-99 |r| + 2^-196, which is below 2^-90
// |y| for every double (the closest a double comes to a multiple of pi is about 2^-61): inside the
// margin above.
// ---------------------------------------------------------------------------

constexpr double kStepsPerRadian = 0x1.45f306dc9c883p+6;  // 256 / pi
constexpr double kStep1 = 0x1.921fb40000000p-7;           // pi/256, first 23 bits
constexpr double kStep2 = 0x1.4442d00000000p-31;          // next 21 bits
constexpr double kStep3 = 0x1.8469898cc5170p-55;          // the rest, rounded
// 1.5 * 2^52: adding it rounds a double below 2^51 to an integer (ties to
// even), which then sits in the low bits of the sum.
constexpr double kRoundToInteger = 0x1.8p52;
// Where k = round(x * 256/pi) stays below 2^29.
constexpr double kCodyWaiteLimit = 0x1.8p22;
constexpr double kReductionErrorPerStep = 0x1.0p-107;
constexpr double kTrigRelativeError = 0x1.0p-64;
constexpr std::uint32_t kGridMask = 511;
constexpr std::uint32_t kQuarterTurnSteps = 128;
constexpr std::uint32_t kHalfTurnSteps = 256;
// Below these, sin x rounds to x and cos x to 1 (x^2 / 6 and x^2 / 2 are
// under half an ulp).
constexpr double kSineIsArgument = 0x1.0p-26;
constexpr double kCosineIsOne = 0x1.0p-27;

// Taylor coefficients of cos r - 1 (in r^2) and of sin r - r (in r^3).
constexpr double kCos2 = -0.5;
constexpr double kCos4 = 1.0 / 24.0;
constexpr double kCos6 = -1.0 / 720.0;
constexpr double kSin3 = -1.0 / 6.0;
constexpr double kSin5 = 1.0 / 120.0;
constexpr double kSin7 = -1.0 / 5040.0;

struct GridArgument {
    std::uint32_t index;  // grid point modulo a turn
    double high;          // r = high + low, normalised
    double low;
    double error;  // bound on |r - (high + low)|
};

[[gnu::always_inline]] inline GridArgument ReduceToGrid(double x) {
    if (Magnitude(x) < kCodyWaiteLimit) {
        const double shifted = x * kStepsPerRadian + kRoundToInteger;
        const double k = shifted - kRoundToInteger;
        const auto index = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(shifted));
        const double partial = (x - k * kStep1) - k * kStep2;  // both exact, see above
        const DoubleDouble r = TwoSum(partial, -(k * kStep3));
        return {index & kGridMask, r.hi, r.lo, Magnitude(k) * kReductionErrorPerStep};
    }
    const GridReduction reduced = ReduceLargeArgument(x, 7);
    return {reduced.index, reduced.remainder.hi, reduced.remainder.lo, 0.0};
}

// The parts of r that the sine and the cosine share.
struct GridRemainder {
    double upper;      // r.high rounded to 26 bits
    double lower;      // r.high - upper, 26 bits
    double high;       // r = high + low
    double low;        // |low| <= ulp(high) / 2
    double cosMinus1;  // cos r - 1
    double sinMinusR;  // sin r - r
    double error;      // the reduction's error bound
};

[[gnu::always_inline]] inline GridRemainder Expand(const GridArgument& g) {
    const DoubleDouble halves = Split(g.high);
    const double r2 = g.high * g.high;
    const double cosMinus1 = r2 * (kCos2 + r2 * (kCos4 + r2 * kCos6));
    const double sinMinusR = (g.high * r2) * (kSin3 + r2 * (kSin5 + r2 * kSin7));
    return {halves.hi, halves.lo, g.high, g.low, cosMinus1, sinMinusR, g.error};
}

// A cos r + B sin r for the table points a and b.
[[gnu::always_inline]] inline FastResult Combine(const SineEntry& a, const SineEntry& b,
                                                 const GridRemainder& r) {
    const double product = b.head * r.upper;  // exact: 27 by 26 bits
    // Exact two-sum: |a.head| >= |product| unless a.head is 0.
    const DoubleDouble lead = FastTwoSum(a.head, product);
    const double aValue = a.head + a.tail;
    const double bValue = b.head + b.tail;
    const double linear = b.tail * r.high + bValue * r.low;
    const double curved = bValue * r.sinMinusR + aValue * r.cosMinus1;
    const double early = (lead.lo + a.tail) + (b.head * r.lower + linear);
    return Rounded(lead.hi, early, curved, kTrigRelativeError * Magnitude(lead.hi) + r.error);
}

[[gnu::always_inline]] inline const SineEntry& SinePoint(std::uint32_t index) {
    return kSineTable[index & kGridMask];
}

// ---------------------------------------------------------------------------
// Natural logarithm.
//
// x = 2^k m with m in [kLogOrigin, 2 kLogOrigin) (about [0.707, 1.414)),
// and m falls in one of 512 intervals, j, taken from the bits of m. The
// table gives c, close to 1/m over the interval with at most 20 significant
// bits, and -ln c as head + tail. Then
//
//     ln x = k ln 2 - ln c + ln(1 + z),   z = m c - 1,   |z| <= 2^-9.998,
//
// with z formed exactly: m = mHigh + mLow with mHigh its upper 21 bits, so
// that mHigh c (41 bits) and mLow c (52 bits) are exact, and so is
// mHigh c - 1 (Sterbenz), a multiple of 2^-41. k ln 2 - ln c is exact in
// its head: ln 2 is split with a 42-bit head and -ln c's head is a multiple
// of 2^-42. The lead, that head plus mHigh c - 1, is a multiple of 2^-42
// below 2^10 in magnitude, so it too is exact; the heads' tails, mLow c
// and ln(1 + z) - z = -z^2/2 + z^3/3 - ... are added in plain double
// arithmetic.
//
// Error bound (absolute, u = 2^-53):
//   the series: z = mHigh c - 1 + mLow c is rounded once (u |z|), and the
//     series' slope is below 1.001 |z|: 2^-73.0; its value, below 2^-21, is
//     computed to 3.5u: 2^-72.2; the terms beyond z^6 add z^7 / 7 <= 2^-72.8;
//   the additions after the lead, those of the rounding test included:
//     2^-74 + 2^-74 + 2^-73.6;
//   the tails of k ln 2 and -ln c: under 2^-84.
//   In all, below 2^-70.5; the bound used is 2^-70. An absolute bound makes
//   results near 0 (x near 1) fall back more often; they are exactly the
//   ones that need the accurate path.
// ---------------------------------------------------------------------------

constexpr std::uint64_t kLogOrigin = 0x3fe6a00000000000u;  // 0.70703125
constexpr int kLogIndexShift = 43;
constexpr std::uint64_t kLogIndexMask = 511;
constexpr std::uint64_t kLogLowBits = (std::uint64_t{1} << 32) - 1;
constexpr double kLn2Head = 0x1.62e42fefa3800p-1;
constexpr double kLn2Tail = 0x1.ef35793c76730p-45;
constexpr double kLogError = 0x1.0p-70;
constexpr double kTwoTo54 = 0x1.0p54;
constexpr std::uint64_t kSmallestNormalBits = 0x0010000000000000u;
constexpr std::uint64_t kInfinityBits = 0x7ff0000000000000u;

// Taylor coefficients of ln(1 + z) - z.
constexpr double kLog2 = -0.5;
constexpr double kLog3 = 1.0 / 3.0;
constexpr double kLog4 = -0.25;
constexpr double kLog5 = 0.2;
constexpr double kLog6 = -1.0 / 6.0;

// ln(2^scale * y) for the bits of a normal positive double y.
[[gnu::always_inline]] inline FastResult LogOfNormal(std::uint64_t bits, int scale) {
    const std::uint64_t offset = bits - kLogOrigin;
    const int k = static_cast<int>(static_cast<std::int64_t>(offset) >> 52) + scale;
    const LogEntry& entry = kLogTable[(offset >> kLogIndexShift) & kLogIndexMask];
    const std::uint64_t mBits = bits - (offset & (std::uint64_t{0xfff} << 52));
    const double m = std::bit_cast<double>(mBits);
    const double mHigh = std::bit_cast<double>(mBits & ~kLogLowBits);
    const double zHigh = mHigh * entry.inverse - 1.0;  // exact
    const double zLow = (m - mHigh) * entry.inverse;   // exact
    const double kd = static_cast<double>(k);
    const double tHead = kd * kLn2Head + entry.head;  // exact
    const double tTail = kd * kLn2Tail + entry.tail;
    const double lead = tHead + zHigh;  // exact
    const double z = zHigh + zLow;
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double series = z2 * (kLog2 + z * kLog3) + z4 * ((kLog4 + z * kLog5) + z2 * kLog6);
    return Rounded(lead, zLow + tTail, series, kLogError);
}

[[gnu::always_inline]] inline FastResult FastSine(double x) {
    const double size = Magnitude(x);
    if (size < kSineIsArgument) {
        return {x, true};
    }
    if (!(size < kInfinity)) {
        return {x, false};
    }
    const GridArgument g = ReduceToGrid(x);
    return Combine(SinePoint(g.index), SinePoint(g.index + kQuarterTurnSteps), Expand(g));
}

[[gnu::always_inline]] inline FastResult FastCosine(double x) {
    const double size = Magnitude(x);
    if (size < kCosineIsOne) {
        return {1.0, true};
    }
    if (!(size < kInfinity)) {
        return {x, false};
    }
    const GridArgument g = ReduceToGrid(x);
    return Combine(SinePoint(g.index + kQuarterTurnSteps), SinePoint(g.index + kHalfTurnSteps),
                   Expand(g));
}

[[gnu::always_inline]] inline FastResult FastLog(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    // Zero, negative, subnormal, infinite and NaN arguments all lie outside
    // [2^-1022, 2^1024) as unsigned bit patterns.
    if (bits - kSmallestNormalBits >= kInfinityBits - kSmallestNormalBits) {
        if (!(x > 0.0 && x < kInfinity)) {
            return {x, false};
        }
        return LogOfNormal(std::bit_cast<std::uint64_t>(x * kTwoTo54), -54);  // subnormal: exact
    }
    return LogOfNormal(bits, 0);
}

}  // namespace

FastResult SineFastPath(double x) noexcept {
    return FastSine(x);
}

FastResult CosineFastPath(double x) noexcept {
    return FastCosine(x);
}

FastResult LogFastPath(double x) noexcept {
    return FastLog(x);
}

double Sine(double x) noexcept {
    const FastResult fast = FastSine(x);
    return fast.certain ? fast.value : AccurateSine(x);
}

double Cosine(double x) noexcept {
    const FastResult fast = FastCosine(x);
    return fast.certain ? fast.value : AccurateCosine(x);
}

void SineCosine(double x, double* sine, double* cosine) noexcept {
    const double size = Magnitude(x);
    if (size < kCosineIsOne || !(size < kInfinity)) {
        *sine = Sine(x);
        *cosine = Cosine(x);
        return;
    }
    const GridArgument g = ReduceToGrid(x);
    const GridRemainder r = Expand(g);
    const SineEntry& a = SinePoint(g.index);
    const SineEntry& b = SinePoint(g.index + kQuarterTurnSteps);
    const SineEntry minusA = {-a.head, -a.tail};
    const FastResult s = Combine(a, b, r);
    const FastResult c = Combine(b, minusA, r);
    *sine = s.certain ? s.value : AccurateSine(x);
    *cosine = c.certain ? c.value : AccurateCosine(x);
}

double NaturalLog(double x) noexcept {
    const FastResult fast = FastLog(x);
    return fast.certain ? fast.value : AccurateLog(x);
}

}  // namespace morvane
