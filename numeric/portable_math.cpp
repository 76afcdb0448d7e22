// The fast paths of Sine, Cosine, SineCosine and NaturalLog, and the
// dispatch to the accurate path when a fast result's rounding is not
// certain. Why each fast path's error bound holds is written next to it.
#include "numeric/portable_math.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "numeric/accurate_math.h"
#include "numeric/double_double.h"
#include "numeric/fast_path.h"
#include "numeric/large_argument_reduction.h"
#include "numeric/math_tables.h"

// On x86-64 with an ELF dynamic loader (Linux), a function marked so is
// compiled twice, for the baseline SSE2 and for AVX, and the loader picks
// the AVX copy on a CPU that has it (an ifunc, the way glibc picks its own
// log). AVX's three-operand instructions spare the register copies that
// SSE2's two-operand ones need; the operations, their order and their
// IEEE rounding are the same, so both copies give the same bits (AVX alone
// has no fused multiply-add, and the build forbids contracting into one).
// Elsewhere (32-bit Windows, wasm, Clang, which ignores the attribute)
// there is one copy.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__)
#define MORVANE_WITH_AVX_CLONE [[gnu::target_clones("avx", "default")]]
#else
#define MORVANE_WITH_AVX_CLONE
#endif

namespace morvane {
namespace {

using math_tables::kLog;
using math_tables::kSineTable;
using math_tables::SineEntry;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// |x| by clearing the sign bit: no branch, which random signs would defeat.
constexpr std::uint64_t kMagnitudeMask = 0x7fffffffffffffffu;

[[gnu::always_inline]] inline double Magnitude(double x) {
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & kMagnitudeMask);
}

// One double, or a pair of doubles operated on lane by lane: each lane
// exactly as a double, operation for operation (GCC's and Clang's vector
// extension; the two halves of an SSE2 register on x86, two scalar
// operations where there is no vector unit). SineCosine computes its sine
// and cosine as the two lanes of one pair, with the very operations that
// Sine and Cosine apply to one double.
using DoublePair = double __attribute__((vector_size(16)));
using BitsPair = std::uint64_t __attribute__((vector_size(16)));

template <typename Number>
[[gnu::always_inline]] inline Number Broadcast(double x) {
    if constexpr (std::is_same_v<Number, double>) {
        return x;
    } else {
        return Number{x, x};
    }
}

[[gnu::always_inline]] inline DoublePair Magnitude(DoublePair x) {
    return std::bit_cast<DoublePair>(std::bit_cast<BitsPair>(x) &
                                     BitsPair{kMagnitudeMask, kMagnitudeMask});
}

// The two ends of the interval of `bound` around lead + (early + late),
// rounded: the result is certain when they are the same double. Rounding
// is monotonic, so the two ends decide. early + late is summed once, before
// the bound is added on either side (one addition fewer than adding the
// bound to each); the roundings of that sum and of sum +- bound add at most
// 2^-53 |early + late| + 2^-53 |early + late +- bound|, which the callers'
// bounds include.
template <typename Number>
struct Ends {
    Number above;
    Number below;
};

template <typename Number>
[[gnu::always_inline]] inline Ends<Number> RoundedEnds(Number lead, Number early, Number late,
                                                       Number bound) {
    const Number rest = early + late;
    return {lead + (rest + bound), lead + (rest - bound)};
}

// above >= below always (rounding is monotonic), so the two are the same
// double when below >= above: one comparison and one branch.
[[gnu::always_inline]] inline FastResult Rounded(double lead, double early, double late,
                                                 double bound) {
    const Ends<double> ends = RoundedEnds(lead, early, late, bound);
    return {ends.above, ends.below >= ends.above};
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
//   B r - B.head ra, summed as (B.head + B.tail)(r - ra) + B.tail ra with
//     r - ra (below 2^-25 |r|) and B.head + B.tail each rounded once, and
//     two products and a sum: under 2^-83 |B|.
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
// is a multiple of min(ulp(x), 2^-51) below 2^-7, again under 2^53 units).
// What is lost is the rounding of k kStep3 and the rest of pi/256: under
// |k| 2^-107.9, bounded by |k| 2^-107. That is far below 2^-64 |y| except
// where y is tiny: near a multiple of pi/2, where x = k pi/256 + r with
// A = 0 and |y| about |r|. When the bound leaves the rounding open, the
// reduction is done again with pi/256 to 160 bits: kStep3 split into two
// more exact parts, kFineStep3 and kFineStep4 (22 and 24 bits), and
// kFineStep5, each product subtracted with an exact two-sum. What is lost
// then is under |k| 2^-155 (the rounding of k kFineStep5 and the rest of
// pi/256) plus 2^-104 |r| (the additions of the two-sums' errors); the
// bound used is |k| 2^-150, the relative part lying inside the margin.
// Above kCodyWaiteLimit the large-argument reduction is good to 2^-99 |r|
// + 2^-196, which is below 2^-90 |y| for every double (the closest a double
// comes to a multiple of pi is about 2^-61): inside the margin as well.
// ---------------------------------------------------------------------------

constexpr double kStepsPerRadian = 0x1.45f306dc9c883p+6;  // 256 / pi
constexpr double kStep1 = 0x1.921fb40000000p-7;           // pi/256, first 23 bits
constexpr double kStep2 = 0x1.4442d00000000p-31;          // next 21 bits
constexpr double kStep3 = 0x1.8469898cc5170p-55;          // the rest, rounded
constexpr double kFineStep3 = 0x1.8469880000000p-55;      // the next 22 bits
constexpr double kFineStep4 = 0x1.8cc5160000000p-79;      // the next 24 bits
constexpr double kFineStep5 = 0x1.01b839a25204ap-103;     // the rest, rounded
// 1.5 * 2^52: adding it rounds a double below 2^51 to an integer (ties to
// even), which then sits in the low bits of the sum.
constexpr double kRoundToInteger = 0x1.8p52;
// Where k = round(x * 256/pi) stays below 2^29.
constexpr double kCodyWaiteLimit = 0x1.8p22;
constexpr double kReductionErrorPerStep = 0x1.0p-107;
constexpr double kFineReductionErrorPerStep = 0x1.0p-150;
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

// The nearest grid point k to x, below kCodyWaiteLimit, with
// x - k (kStep1 + kStep2), which is exact.
struct GridPoint {
    std::uint32_t index;
    double k;
    double partial;
};

[[gnu::always_inline]] inline GridPoint NearestGridPoint(double x) {
    const double shifted = x * kStepsPerRadian + kRoundToInteger;
    const double k = shifted - kRoundToInteger;
    const auto index = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(shifted));
    return {index & kGridMask, k, (x - k * kStep1) - k * kStep2};  // both exact, see above
}

[[gnu::always_inline]] inline GridArgument ReduceToGrid(double x) {
    const GridPoint p = NearestGridPoint(x);
    const DoubleDouble r = TwoSum(p.partial, -(p.k * kStep3));
    return {p.index, r.hi, r.lo, Magnitude(p.k) * kReductionErrorPerStep};
}

[[gnu::noinline]] GridArgument ReduceToGridPrecisely(double x) {
    const GridPoint p = NearestGridPoint(x);
    const DoubleDouble first = TwoSum(p.partial, -(p.k * kFineStep3));
    const DoubleDouble second = TwoSum(first.hi, -(p.k * kFineStep4));
    const DoubleDouble r = TwoSum(second.hi, (first.lo + second.lo) - p.k * kFineStep5);
    return {p.index, r.hi, r.lo, Magnitude(p.k) * kFineReductionErrorPerStep};
}

inline GridArgument ReduceLargeToGrid(double x) {
    const GridReduction reduced = ReduceLargeArgument(x, 7);
    return {reduced.index, reduced.remainder.hi, reduced.remainder.lo, 0.0};
}

// The parts of r that the sine and the cosine share.
struct GridRemainder {
    double upper;      // r.high with its 27 lowest significand bits cleared: 26 bits
    double rest;       // r - upper, rounded: (r.high - upper, exact) + r.low
    double cosMinus1;  // cos r - 1
    double sinMinusR;  // sin r - r
    double error;      // the reduction's error bound
};

// Clears the 27 lowest significand bits: one logical operation, where
// Veltkamp's split would take four arithmetic ones.
constexpr std::uint64_t kUpperHalfMask = ~((std::uint64_t{1} << 27) - 1);

[[gnu::always_inline]] inline GridRemainder Expand(const GridArgument& g) {
    const double upper =
        std::bit_cast<double>(std::bit_cast<std::uint64_t>(g.high) & kUpperHalfMask);
    const double r2 = g.high * g.high;
    const double cosMinus1 = r2 * (kCos2 + r2 * (kCos4 + r2 * kCos6));
    const double sinMinusR = (g.high * r2) * (kSin3 + r2 * (kSin5 + r2 * kSin7));
    return {upper, (g.high - upper) + g.low, cosMinus1, sinMinusR, g.error};
}

// A cos r + B sin r from A and B (head + tail, each a double or a pair).
template <typename Number>
[[gnu::always_inline]] inline Ends<Number> CombineEnds(Number aHead, Number aTail, Number bHead,
                                                       Number bTail, const GridRemainder& r) {
    const Number upper = Broadcast<Number>(r.upper);
    const Number product = bHead * upper;  // exact: 27 by 26 bits
    // Exact two-sum: |A.head| >= |product| unless A.head is 0.
    const Number leadHi = aHead + product;
    const Number leadLo = product - (leadHi - aHead);
    const Number aValue = aHead + aTail;
    const Number bValue = bHead + bTail;
    // B r - B.head upper = (B.head + B.tail)(r - upper) + B.tail upper.
    const Number linear = bValue * Broadcast<Number>(r.rest) + bTail * upper;
    const Number curved =
        bValue * Broadcast<Number>(r.sinMinusR) + aValue * Broadcast<Number>(r.cosMinus1);
    const Number early = (leadLo + aTail) + linear;
    const Number bound =
        Broadcast<Number>(kTrigRelativeError) * Magnitude(leadHi) + Broadcast<Number>(r.error);
    return RoundedEnds(leadHi, early, curved, bound);
}

// A cos r + B sin r for the table points a and b.
[[gnu::always_inline]] inline FastResult Combine(const SineEntry& a, const SineEntry& b,
                                                 const GridRemainder& r) {
    const Ends<double> ends = CombineEnds(a.head, a.tail, b.head, b.tail, r);
    return {ends.above, ends.above == ends.below};
}

// Combine for the sine (lane 0: a, b) and the cosine (lane 1: b, -a) at
// once, for about the cost of one; the results are Combine's bit for bit.
struct PairResult {
    double sine;
    double cosine;
    bool sineCertain;
    bool cosineCertain;
};

[[gnu::always_inline]] inline PairResult CombineBoth(const SineEntry& a, const SineEntry& b,
                                                     const GridRemainder& r) {
    const Ends<DoublePair> ends =
        CombineEnds(DoublePair{a.head, b.head}, DoublePair{a.tail, b.tail},
                    DoublePair{b.head, -a.head}, DoublePair{b.tail, -a.tail}, r);
    const auto same = ends.above == ends.below;
    return {ends.above[0], ends.above[1], same[0] != 0, same[1] != 0};
}

[[gnu::always_inline]] inline const SineEntry& SinePoint(std::uint32_t index) {
    return kSineTable[index & kGridMask];
}

// ---------------------------------------------------------------------------
// Natural logarithm.
//
// x = 2^e m with m in [1, 2), e from the exponent field, and m falls in one
// of 512 intervals, j, the top 9 bits of its fraction. The table gives c,
// close to 1/m over the interval with at most 20 significant bits, -ln c as
// head + tail, and e ln 2 as head + tail for every exponent (kLog). Then
//
//     ln x = e ln 2 - ln c + ln(1 + z),   z = m c - 1,   |z| <= 2^-9.998,
//
// with z formed exactly: m = mHigh + mLow with mHigh its upper 21 bits (the
// low 32 bits of the fraction cleared, a multiple of 2^-20), so that
// mHigh c (41 bits, a multiple of 2^-40) and mLow c (52 bits) are exact, and
// so is mHigh c - 1 (Sterbenz). The heads of e ln 2 and of -ln c are
// multiples of 2^-42 (the table keeps the latter less 1, also exact), and
// their sum, below 2^10 in magnitude, is exact; so is the lead, that sum
// plus mHigh c, a multiple of 2^-42 below 2^10 as well. The tails (each
// within 2^-96 of the rest of its value, |tail| <= 2^-43), mLow c and
// ln(1 + z) - z = -z^2/2 + z^3/3 - ... are added in plain double
// arithmetic. Every part comes from a table or from the bits of x by
// integer operations: no conversion of e to a double, no multiplication by
// ln 2.
//
// Error bound (absolute, u = 2^-53):
//   the series: z = (mHigh c - 1) + mLow c is rounded once (2^-63), and the
//     series' slope is below 1.001 |z| <= 2^-9.99: 2^-73.0; its value,
//     below 2^-21, is computed to 3.5u: 2^-72.2; the terms beyond z^6 add
//     |z|^7 / 7 / (1 - |z|) <= 2^-72.8;
//   the additions after the lead: early (below 2^-20) 2^-74, early plus the
//     series (below 2^-19.4) 2^-73, the bound added to that 2^-73; the tails'
//     sum and their own errors, under 2^-93.
//   In all, below 2^-70.4; the bound used is 2^-70. An absolute bound
//   leaves results near 0 (x near 1) open more often; within 2^-10 of 1
//   the logarithm takes a path of its own, with a relative bound (below).
// ---------------------------------------------------------------------------

constexpr int kLogIndexShift = 43;
constexpr std::uint64_t kLogIndexMask = math_tables::kLogIntervals - 1;
constexpr int kExponentShift = 52;
constexpr int kExponentBias = 1023;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kExponentShift) - 1;
constexpr std::uint64_t kOneBits = std::bit_cast<std::uint64_t>(1.0);
constexpr std::uint64_t kLogLowBits = (std::uint64_t{1} << 32) - 1;
constexpr double kLogError = 0x1.0p-70;
constexpr double kQuickLogError = 0x1.6a09e667f3bcdp-63;  // 2^-62.5
// A subnormal x is taken as 2^kSubnormalScale times the normal x 2^54 (exact).
constexpr int kSubnormalScale = -54;
constexpr double kSubnormalFactor = static_cast<double>(std::uint64_t{1} << -kSubnormalScale);
constexpr std::uint64_t kSmallestNormalBits = 0x0010000000000000u;
constexpr std::uint64_t kInfinityBits = 0x7ff0000000000000u;

// Taylor coefficients of ln(1 + z) - z.
constexpr double kLog2 = -0.5;
constexpr double kLog3 = 1.0 / 3.0;
constexpr double kLog4 = -0.25;
constexpr double kLog5 = 0.2;
constexpr double kLog6 = -1.0 / 6.0;

// ln(1 + z) - z for |z| <= 2^-10 (1 + 2^-10).
[[gnu::always_inline]] inline double LogSeries(double z, double z2) {
    const double z4 = z2 * z2;
    return z2 * (kLog2 + z * kLog3) + z4 * ((kLog4 + z * kLog5) + z2 * kLog6);
}

// The parts of ln(2^scale * y) for the bits of a normal positive double y:
// lead (exact), early (the heads' tails and mLow c), z = zHigh + zLow,
// both exact, and m and c, for the series.
struct LogParts {
    double lead;
    double early;
    double zHigh;
    double zLow;
    double m;
    double inverse;
};

[[gnu::always_inline]] inline LogParts SplitLog(std::uint64_t bits, int scale) {
    const auto j = static_cast<std::size_t>((bits >> kLogIndexShift) & kLogIndexMask);
    const int e = static_cast<int>(bits >> kExponentShift) - kExponentBias + scale;
    const auto exponent = static_cast<std::size_t>(e - math_tables::kLowestLogExponent);
    const double inverse = kLog.inverse[j];
    const double headMinusOne = kLog.headMinusOne[j];
    const double tail = kLog.tail[j];
    const double exponentHead = kLog.exponentHead[exponent];
    const double exponentTail = kLog.exponentTail[exponent];
    const std::uint64_t mBits = (bits & kFractionMask) | kOneBits;
    const double m = std::bit_cast<double>(mBits);
    const double mHigh = std::bit_cast<double>(mBits & ~kLogLowBits);
    const double highProduct = mHigh * inverse;  // exact
    const double zLow = (m - mHigh) * inverse;   // exact
    // e ln 2 - ln c - 1 + mHigh c: the same exact lead as (e ln 2 - ln c) +
    // (mHigh c - 1), one subtraction shorter.
    const double heads = exponentHead + headMinusOne;  // exact
    const double tails = exponentTail + tail;
    return {heads + highProduct, zLow + tails, highProduct - 1.0, zLow, m, inverse};
}

[[gnu::always_inline]] inline FastResult LogOfNormal(std::uint64_t bits, int scale) {
    const LogParts p = SplitLog(bits, scale);
    const double z = p.zHigh + p.zLow;
    return Rounded(p.lead, p.early, LogSeries(z, z * z), kLogError);
}

// The first try of the common case: the same reduction with a series one
// degree shorter, evaluated at z' = RN(m c) - 1, which is ready sooner than
// zHigh + zLow; good to 2^-62.5, it settles all but about one result in
// 500 near |y| = 1 and one in 5 000 near |y| = 10 for a little less work,
// and LogOfNormal decides the others.
//
// The series: Taylor's to z^5 with the z^6 term folded into the z^2 and
// z^4 coefficients (Chebyshev economisation over |z| <= h = 2^-10
// (1 + 2^-10), the table's bound): -z^6 / 6 is replaced by
// -(3/2 h^2 z^4 - 9/16 h^4 z^2) / 6, which leaves
// -(h^6 / 6) t^2 (t^2 - 3/4)^2 with t = z / h, at most h^6 / 96 = 2^-66.58
// in magnitude over the interval (and a shade beyond it, where z' may
// lie); the terms beyond z^6 add under 2^-72.8.
//
// Error bound (absolute, u = 2^-53): z' is within 2^-53 of z (m c lies in
// [1 - 2^-9.99, 1 + 2^-9.99]), which the series' slope, below 2^-9.99, turns
// into 2^-62.99; the two above; the coefficients' own roundings, under
// 2^-75; the series' roundings and the additions after the lead, as above:
// under 2^-71. In all 2^-62.86; the bound used is 2^-62.5.
constexpr double kQuickLog2 = -0x1.ffffffffff9fap-2;  // -1/2 + (3/32) h^4
constexpr double kQuickLog4 = -0x1.0000100801000p-2;  // -1/4 (1 + h^2)

[[gnu::always_inline]] inline FastResult QuickLogOfNormal(std::uint64_t bits) {
    const LogParts p = SplitLog(bits, 0);
    const double z = p.m * p.inverse - 1.0;
    const double z2 = z * z;
    const double series = z2 * (kQuickLog2 + z * kLog3) + (z2 * z2) * (kQuickLog4 + z * kLog5);
    return Rounded(p.lead, p.early, series, kQuickLogError);
}

// ---------------------------------------------------------------------------
// The logarithm near 1.
//
// For x in [1 - 2^-10, 1 + 2^-10) the result is small, and the absolute
// bound above would leave its rounding open more often the closer x is to
// 1. There f = x - 1 is exact (Sterbenz). With fh the upper 26 bits of f
// (a mask) and fl = f - fh, fh^2 is exact, and
//
//     ln x = (f - fh^2 / 2) - fl (fh + fl / 2) + f^3 (1/3 - f/4 + ... - f^5/8),
//
// the first part an exact two-sum (fh^2 / 2 is below 2^-11 |f|), the rest,
// below 2^-11.5 f^2, in plain double arithmetic.
//
// Error bound (u = 2^-53): the cubic part, |f|^3 / 3 (1 + 2^-9) computed to
// 4.2u (the roundings of f^2, f^3, the series' sum about 1/3 and the
// product): 2^-62.5 f^2; fl (fh + fl / 2), below 2^-25 f^2, to 2u: 2^-77
// f^2; the terms beyond f^8, |f|^9 / 9 / (1 - |f|): 2^-73.2 f^2; the sum of
// the two, 2^-64.6 f^2; the rounding test's additions to the two-sum's low
// part (below 2^-53 |f|) and the bound: 2 (2^-106 |f| + 2^-64.5 f^2). In all
// 2^-61.7 f^2 + 2^-105 |f|; the bound used is 2^-61 f^2 + 2^-104 |f|, which
// leaves open only the logarithms within that of a midpoint: about one in
// 2^8 / |f| and, of the doubles a few ulp from 1, those whose logarithms lie
// within 2^-50 ulp of one.
// ---------------------------------------------------------------------------

constexpr std::uint64_t kNearOneLowBits = std::bit_cast<std::uint64_t>(1.0 - 0x1.0p-10);
constexpr std::uint64_t kNearOneSpan =
    std::bit_cast<std::uint64_t>(1.0 + 0x1.0p-10) - kNearOneLowBits;
constexpr double kNearOneRelativeError = 0x1.0p-61;
constexpr double kNearOneUlpError = 0x1.0p-104;
constexpr double kLog7 = 1.0 / 7.0;
constexpr double kLog8 = -0.125;

[[gnu::always_inline]] inline FastResult LogNearOne(double x) {
    const double f = x - 1.0;  // exact
    const double fHigh = std::bit_cast<double>(std::bit_cast<std::uint64_t>(f) & kUpperHalfMask);
    const double fLow = f - fHigh;                                    // exact
    const DoubleDouble lead = FastTwoSum(f, -0.5 * (fHigh * fHigh));  // both products exact
    const double f2 = f * f;
    const double f4 = f2 * f2;
    const double cubic =
        ((kLog3 + f * kLog4) + f2 * (kLog5 + f * kLog6)) + f4 * (kLog7 + f * kLog8);
    const double late = (f2 * f) * cubic - fLow * (fHigh + 0.5 * fLow);
    const double size = Magnitude(f);
    return Rounded(lead.hi, lead.lo, late,
                   (kNearOneRelativeError * size + kNearOneUlpError) * size);
}

// ---------------------------------------------------------------------------
// Dispatch. Each public function runs its common case inline (an argument
// of moderate size whose rounding the fast path settles) and hands every
// other one to a function out of line, which takes the fast path again with
// all its special cases, the finer reduction and the accurate path. That
// keeps the common case free of calls, stack frame and cold code.
// ---------------------------------------------------------------------------

[[gnu::always_inline]] inline FastResult SineFromGrid(const GridArgument& g) {
    return Combine(SinePoint(g.index), SinePoint(g.index + kQuarterTurnSteps), Expand(g));
}

[[gnu::always_inline]] inline FastResult CosineFromGrid(const GridArgument& g) {
    return Combine(SinePoint(g.index + kQuarterTurnSteps), SinePoint(g.index + kHalfTurnSteps),
                   Expand(g));
}

// Whether the inline path takes x: |x| from kCosineIsOne (for the sine too,
// so that SineCosine shares the test) up to kCodyWaiteLimit, compared as
// the unsigned images of the magnitudes' bits (one test for both ends).
[[gnu::always_inline]] inline bool ModerateAngle(double x) {
    constexpr std::uint64_t kLowest = std::bit_cast<std::uint64_t>(kCosineIsOne);
    constexpr std::uint64_t kSpan = std::bit_cast<std::uint64_t>(kCodyWaiteLimit) - kLowest;
    return std::bit_cast<std::uint64_t>(Magnitude(x)) - kLowest < kSpan;
}

template <FastResult (*FromGrid)(const GridArgument&)>
FastResult TrigFastPath(double x) {
    if (!(Magnitude(x) < kInfinity)) {
        return {x, false};
    }
    if (!(Magnitude(x) < kCodyWaiteLimit)) {
        return FromGrid(ReduceLargeToGrid(x));
    }
    const FastResult fast = FromGrid(ReduceToGrid(x));
    if (fast.certain) {
        return fast;
    }
    // Most often a result that is tiny next to the reduction's error.
    return FromGrid(ReduceToGridPrecisely(x));
}

[[gnu::noinline]] double SineOutOfLine(double x) {
    const FastResult fast = SineFastPath(x);
    return fast.certain ? fast.value : AccurateSine(x);
}

[[gnu::noinline]] double CosineOutOfLine(double x) {
    const FastResult fast = CosineFastPath(x);
    return fast.certain ? fast.value : AccurateCosine(x);
}

[[gnu::noinline]] double LogOutOfLine(double x) {
    const FastResult fast = LogFastPath(x);
    return fast.certain ? fast.value : AccurateLog(x);
}

// The sine and the cosine that the inline path of SineCosine left: from
// one reduction for both, the finer one below kCodyWaiteLimit (the common
// one has just left a result open) and the large-argument one above it;
// the tiny and the non-finite arguments one by one.
[[gnu::noinline]] void SineCosineOutOfLine(double x, double* sine, double* cosine) {
    const double size = Magnitude(x);
    if (size < kCosineIsOne || !(size < kInfinity)) {
        *sine = SineOutOfLine(x);
        *cosine = CosineOutOfLine(x);
        return;
    }
    const GridArgument g = size < kCodyWaiteLimit ? ReduceToGridPrecisely(x) : ReduceLargeToGrid(x);
    const PairResult both =
        CombineBoth(SinePoint(g.index), SinePoint(g.index + kQuarterTurnSteps), Expand(g));
    *sine = both.sineCertain ? both.sine : AccurateSine(x);
    *cosine = both.cosineCertain ? both.cosine : AccurateCosine(x);
}

// Normal, positive and finite: one test on the upper 32 bits of x (the
// range's edges have their low 32 bits zero), as an unsigned difference with
// immediate operands. The arguments within 2^-10 of 1 take the common path
// as well, and leave it: their results lie below 2^-9.99 in magnitude,
// where the first try's bound exceeds half an ulp, so its rounding test
// fails and the path out of line gives them the series near 1. A test for
// them here would cost every other argument its instructions.
[[gnu::always_inline]] inline std::uint32_t UpperHalf(std::uint64_t bits) {
    return static_cast<std::uint32_t>(bits >> 32);
}

[[gnu::always_inline]] inline bool CommonLogArgument(std::uint64_t bits) {
    static_assert((kSmallestNormalBits & kLogLowBits) == 0 && (kInfinityBits & kLogLowBits) == 0);
    return UpperHalf(bits) - UpperHalf(kSmallestNormalBits) <
           UpperHalf(kInfinityBits) - UpperHalf(kSmallestNormalBits);
}

// NaturalLog, whichever copy of it runs: the common case inline, the rest
// out of line.
[[gnu::always_inline]] inline double CommonNaturalLog(double x) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    if (CommonLogArgument(bits)) [[likely]] {
        const FastResult fast = QuickLogOfNormal(bits);
        if (fast.certain) [[likely]] {
            return fast.value;
        }
    }
    return LogOutOfLine(x);
}

}  // namespace

FastResult SineFastPath(double x) noexcept {
    if (Magnitude(x) < kSineIsArgument) {
        return {x, true};
    }
    return TrigFastPath<SineFromGrid>(x);
}

FastResult CosineFastPath(double x) noexcept {
    if (Magnitude(x) < kCosineIsOne) {
        return {1.0, true};
    }
    return TrigFastPath<CosineFromGrid>(x);
}

FastResult LogFastPath(double x) noexcept {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    // Zero, negative, subnormal, infinite and NaN arguments all lie outside
    // [2^-1022, 2^1024) as unsigned bit patterns.
    if (bits - kSmallestNormalBits >= kInfinityBits - kSmallestNormalBits) {
        if (!(x > 0.0 && x < kInfinity)) {
            return {x, false};
        }
        return LogOfNormal(std::bit_cast<std::uint64_t>(x * kSubnormalFactor), kSubnormalScale);
    }
    if (bits - kNearOneLowBits < kNearOneSpan) {
        return LogNearOne(x);
    }
    return LogOfNormal(bits, 0);
}

double Sine(double x) noexcept {
    if (ModerateAngle(x)) [[likely]] {
        const FastResult fast = SineFromGrid(ReduceToGrid(x));
        if (fast.certain) [[likely]] {
            return fast.value;
        }
    }
    return SineOutOfLine(x);
}

double Cosine(double x) noexcept {
    if (ModerateAngle(x)) [[likely]] {
        const FastResult fast = CosineFromGrid(ReduceToGrid(x));
        if (fast.certain) [[likely]] {
            return fast.value;
        }
    }
    return CosineOutOfLine(x);
}

void SineCosine(double x, double* sine, double* cosine) noexcept {
    if (ModerateAngle(x)) [[likely]] {
        const GridArgument g = ReduceToGrid(x);
        const PairResult both =
            CombineBoth(SinePoint(g.index), SinePoint(g.index + kQuarterTurnSteps), Expand(g));
        if (both.sineCertain && both.cosineCertain) [[likely]] {
            *sine = both.sine;
            *cosine = both.cosine;
            return;
        }
    }
    SineCosineOutOfLine(x, sine, cosine);
}

MORVANE_WITH_AVX_CLONE double NaturalLog(double x) noexcept {
    return CommonNaturalLog(x);
}

double BaselineNaturalLog(double x) noexcept {
    return CommonNaturalLog(x);
}

}  // namespace morvane
