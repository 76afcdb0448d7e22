// Correct rounding of Sine, Cosine, SineCosine and NaturalLog, judged
// against an independent reference: binary128 arithmetic (__float128, 113
// bits) from GCC's libquadmath, whose sinq, cosq and logq are good to about
// one unit of their last place for every argument (their own large-argument
// reduction included). A result is correctly rounded when the reference
// lies strictly between the midpoints to its two neighbouring doubles; a
// reference within 2^-100 of a midpoint would be too close to judge and is
// reported as such (none is expected: with random arguments the chance is
// 2^-47 per argument).
//
// Every check also asks the fast path on its own (numeric/fast_path.h):
// when it claims certainty its value must equal the accurate path's, and
// the share of arguments that fall back is reported and bounded.
#include <quadmath.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "numeric/accurate_math.h"
#include "numeric/fast_path.h"
#include "numeric/portable_math.h"
#include "tests/numeric/hard_cases.h"
#include "tests/support/renderer_math_arguments.h"

namespace morvane {
namespace {

using Quad = __float128;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

enum class Verdict { kCorrect, kMisrounded, kUndecided };

Verdict Judge(double value, Quad reference) {
    if (!std::isfinite(value)) {
        return Verdict::kMisrounded;
    }
    const auto v = static_cast<Quad>(value);
    const Quad upperMidpoint = (v + static_cast<Quad>(std::nextafter(value, kInfinity))) / 2;
    const Quad lowerMidpoint = (v + static_cast<Quad>(std::nextafter(value, -kInfinity))) / 2;
    const Quad margin = fabsq(reference) * static_cast<Quad>(0x1.0p-100);
    if (fabsq(reference - upperMidpoint) <= margin || fabsq(reference - lowerMidpoint) <= margin) {
        return Verdict::kUndecided;
    }
    return reference > lowerMidpoint && reference < upperMidpoint ? Verdict::kCorrect
                                                                  : Verdict::kMisrounded;
}

// How far the reference lies from the nearest midpoint between doubles, in
// units in the last place of the rounded result (0 to 0.5).
double DistanceToMidpoint(Quad reference) {
    const double nearest = static_cast<double>(reference);
    const Quad ulp = static_cast<Quad>(std::nextafter(std::fabs(nearest), kInfinity)) -
                     static_cast<Quad>(std::fabs(nearest));
    const double offset = static_cast<double>(fabsq(reference - static_cast<Quad>(nearest)) / ulp);
    return 0.5 - offset;
}

// Counts over a set of arguments.
struct Tally {
    long checked = 0;
    long misrounded = 0;
    long undecided = 0;
    long fallbacks = 0;
    long inconsistent = 0;

    void Add(const char* function, double x, double value, Quad reference, FastResult fast,
             double accurate) {
        ++checked;
        switch (Judge(value, reference)) {
            case Verdict::kCorrect:
                break;
            case Verdict::kMisrounded:
                if (++misrounded <= 5) {
                    ADD_FAILURE() << function << "(" << std::hexfloat << x << ") = " << value
                                  << ", not correctly rounded";
                }
                break;
            case Verdict::kUndecided:
                if (++undecided <= 5) {
                    ADD_FAILURE() << function << "(" << std::hexfloat << x
                                  << "): too close to a midpoint for the reference";
                }
                break;
        }
        if (!fast.certain) {
            ++fallbacks;
        } else if (fast.value != accurate && ++inconsistent <= 5) {
            ADD_FAILURE() << function << "(" << std::hexfloat << x << "): fast path " << fast.value
                          << ", accurate path " << accurate;
        }
    }

    void ExpectClean(const std::string& name) const {
        EXPECT_GT(checked, 0) << name;
        EXPECT_EQ(misrounded, 0) << name;
        EXPECT_EQ(undecided, 0) << name;
        EXPECT_EQ(inconsistent, 0) << name;
        std::cout << "[ fallback ] " << name << ": " << fallbacks << " of " << checked
                  << " evaluations\n";
    }
};

void CheckTrig(double x, Tally& tally) {
    const double sine = Sine(x);
    const double cosine = Cosine(x);
    double bothSine = 0.0;
    double bothCosine = 0.0;
    SineCosine(x, &bothSine, &bothCosine);
    if (std::memcmp(&sine, &bothSine, sizeof sine) != 0 ||
        std::memcmp(&cosine, &bothCosine, sizeof cosine) != 0) {
        ADD_FAILURE() << "SineCosine(" << std::hexfloat << x << ") differs from Sine, Cosine";
    }
    const auto q = static_cast<Quad>(x);
    tally.Add("Sine", x, sine, sinq(q), SineFastPath(x), AccurateSine(x));
    tally.Add("Cosine", x, cosine, cosq(q), CosineFastPath(x), AccurateCosine(x));
}

// Also checks that both compiled copies of NaturalLog (numeric/fast_path.h)
// give the same bits.
void CheckLog(double x, Tally& tally) {
    const double value = NaturalLog(x);
    const double baseline = BaselineNaturalLog(x);
    if (std::memcmp(&value, &baseline, sizeof value) != 0) {
        ADD_FAILURE() << "NaturalLog(" << std::hexfloat << x << ") = " << value
                      << ", its baseline copy " << baseline;
    }
    tally.Add("NaturalLog", x, value, logq(static_cast<Quad>(x)), LogFastPath(x), AccurateLog(x));
}

// At most this share of evaluations may need the accurate path: the fast
// paths' bounds leave about one in 1300 (sine, cosine) undecided.
constexpr double kMostFallbacks = 0.004;

class RendererTrig : public ::testing::TestWithParam<MathArguments> {};

TEST_P(RendererTrig, CorrectlyRoundedAndMostlyFast) {
    Tally tally;
    for (const double x : GetParam().values) {
        CheckTrig(x, tally);
    }
    tally.ExpectClean(GetParam().name);
    EXPECT_LE(static_cast<double>(tally.fallbacks),
              kMostFallbacks * static_cast<double>(tally.checked) + 2);
}

INSTANTIATE_TEST_SUITE_P(PortableMathReference, RendererTrig,
                         ::testing::ValuesIn(RendererTrigArguments()),
                         [](const auto& family) { return family.param.name; });

TEST(PortableMathReference, RendererLogarithmsCorrectlyRoundedAndFast) {
    Tally tally;
    for (const double x : RendererLogArguments()) {
        CheckLog(x, tally);
    }
    tally.ExpectClean("SwellLogarithms");
    EXPECT_LE(static_cast<double>(tally.fallbacks),
              kMostFallbacks * static_cast<double>(tally.checked) + 2);
}

// The doubles nearest k * pi/2 and their neighbours, where the remainder of
// the reduction cancels furthest, for small and for very large k; and the
// double that comes closest to a multiple of pi/2 of all (about 2^-61
// away), with its neighbours.
TEST(PortableMathReference, HardestReductionsCorrectlyRounded) {
    std::vector<double> arguments;
    const auto addAround = [&arguments](double x) {
        double below = x;
        double above = x;
        arguments.push_back(x);
        for (int step = 0; step < 3; ++step) {
            below = std::nextafter(below, -kInfinity);
            above = std::nextafter(above, kInfinity);
            arguments.push_back(below);
            arguments.push_back(above);
        }
    };
    const Quad halfPi = acosq(static_cast<Quad>(0));
    for (int k = 1; k <= 20000; ++k) {
        addAround(static_cast<double>(k * halfPi));
        addAround(-static_cast<double>(k * halfPi));
    }
    for (int e = 10; e < 1020; e += 3) {
        for (int odd = 1; odd <= 9; odd += 2) {
            addAround(static_cast<double>(ldexpq(odd * halfPi, e)));
        }
    }
    addAround(std::ldexp(6381956970095103.0, 797));
    addAround(-std::ldexp(6381956970095103.0, 797));
    addAround(0x1.0p28 * 1.5707963267948966);  // where the exact Cody-Waite reduction ends
    addAround(0x1.8p22);                       // where the fast path's reduction changes

    Tally tally;
    for (const double x : arguments) {
        CheckTrig(x, tally);
    }
    tally.ExpectClean("NearMultiplesOfHalfPi");
    // The finer reduction settles the tiny results near k pi/2 that the
    // common one leaves open.
    EXPECT_LE(static_cast<double>(tally.fallbacks),
              kMostFallbacks * static_cast<double>(tally.checked) + 2);
}

// Arguments whose results lie within 2^-10 ulp of a midpoint between two
// doubles: inside the fast paths' uncertainty, so many of them must be
// settled by the accurate path, and all correctly.
TEST(PortableMathReference, NearMidpointsCorrectlyRounded) {
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> angle(-100.0, 100.0);
    std::uniform_real_distribution<double> exponent(-20.0, 20.0);
    Tally trig;
    Tally log;
    int found = 0;
    for (int i = 0; i < 1 << 19; ++i) {
        const double x = angle(random);
        const auto q = static_cast<Quad>(x);
        if (DistanceToMidpoint(sinq(q)) < 0x1.0p-10 || DistanceToMidpoint(cosq(q)) < 0x1.0p-10) {
            CheckTrig(x, trig);
            ++found;
        }
        const double y = std::exp2(exponent(random));
        if (DistanceToMidpoint(logq(static_cast<Quad>(y))) < 0x1.0p-10) {
            CheckLog(y, log);
            ++found;
        }
    }
    trig.ExpectClean("NearMidpointTrig");
    log.ExpectClean("NearMidpointLog");
    EXPECT_GT(found, 500);
    EXPECT_GT(trig.fallbacks, 0);
    EXPECT_GT(log.fallbacks, 0);
}

// Logarithms within 2^-8 ulp of a midpoint, where the bounds of the first
// series (2^-62.5), of the second (2^-70) and of the one near 1 decide: over
// a wide range, and over [0.5, 4), where the results are small and the
// absolute bounds leave most open.
TEST(PortableMathReference, LogarithmsNearMidpointsCorrectlyRounded) {
    std::mt19937_64 random(20260104);
    std::uniform_real_distribution<double> exponent(-30.0, 30.0);
    std::uniform_real_distribution<double> nearOne(0.5, 4.0);
    Tally tally;
    for (int i = 0; i < 1 << 20; ++i) {
        for (const double x : {std::exp2(exponent(random)), nearOne(random)}) {
            if (DistanceToMidpoint(logq(static_cast<Quad>(x))) < 0x1.0p-8) {
                CheckLog(x, tally);
            }
        }
    }
    tally.ExpectClean("NearMidpointLogarithms");
    EXPECT_GT(tally.checked, 5000);
    EXPECT_GT(tally.fallbacks, 0);
}

// Random doubles over the whole range: every exponent equally likely, both
// signs for the angles, subnormals included for the logarithm.
TEST(PortableMathReference, WholeRangeCorrectlyRounded) {
    std::mt19937_64 random(7);
    Tally trig;
    Tally log;
    for (int i = 0; i < 100000; ++i) {
        std::uint64_t bits = random();
        double x = 0.0;
        std::memcpy(&x, &bits, sizeof x);
        if (std::isfinite(x)) {
            CheckTrig(x, trig);
            const double positive = std::fabs(x);
            if (positive > 0.0) {
                CheckLog(positive, log);
            }
        }
    }
    for (int e = -1074; e < 1024; ++e) {
        CheckLog(std::ldexp(1.0, e), log);
        if (e > -1074) {
            CheckLog(std::nextafter(std::ldexp(1.0, e), 0.0), log);
        }
        CheckLog(std::ldexp(1.6180339887498949, e), log);
    }
    trig.ExpectClean("WholeRangeTrig");
    log.ExpectClean("WholeRangeLog");
}

// The logarithm near 1, where its result is small: inside [1 - 2^-10,
// 1 + 2^-10) its own series with a bound relative to the result, outside
// it the common path's absolute bound. (The doubles right next to 1 are in
// the hard cases below: their logarithms are too close to a midpoint or a
// double for the binary128 reference.)
TEST(PortableMathReference, LogarithmsNearOneCorrectlyRounded) {
    Tally tally;
    for (int i = 1; i < 4000; ++i) {
        CheckLog(1.0 + i * 0x1.0p-16, tally);
        CheckLog(1.0 - i * 0x1.0p-17, tally);
        CheckLog(1.0 + i * 0x1.0p-40, tally);
        CheckLog(1.0 - i * 0x1.0p-41, tally);
    }
    for (const double edge : {1.0 - 0x1.0p-10, 1.0 + 0x1.0p-10}) {
        double below = edge;
        double above = edge;
        for (int step = 0; step < 100; ++step) {
            CheckLog(below, tally);
            CheckLog(above, tally);
            below = std::nextafter(below, 0.0);
            above = std::nextafter(above, 2.0);
        }
    }
    tally.ExpectClean("NearOne");
    EXPECT_LE(static_cast<double>(tally.fallbacks),
              kMostFallbacks * static_cast<double>(tally.checked) + 2);
}

// The ends of every interval of the logarithm's table (m in [1 + j/512,
// 1 + (j+1)/512)), where |m c - 1| is largest, so that the series' bounds
// are nearest to being exceeded, and where the upper bits of m that form
// the exact part of m c change: the doubles at and around each end, in the
// binades of the smallest and largest normal numbers, of subnormals and of
// numbers near 1 and far from it. (The doubles a few ulp from 1 are left to
// the hard cases: the reference cannot judge them all.)
TEST(PortableMathReference, LogarithmsAtTheTableIntervalEndsCorrectlyRounded) {
    Tally tally;
    for (const int exponent : {-1060, -1022, -40, -1, 0, 1, 7, 40, 1023}) {
        for (int j = 0; j <= 512; ++j) {
            const double end = std::ldexp(1.0 + j / 512.0, exponent);
            double below = end;
            double above = end;
            for (int step = 0; step < 4; ++step) {
                for (const double x : {below, above}) {
                    if (x > 0.0 && x < kInfinity && std::fabs(x - 1.0) > 0x1.0p-45) {
                        CheckLog(x, tally);
                    }
                }
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, kInfinity);
            }
        }
    }
    tally.ExpectClean("TableIntervalEnds");
    EXPECT_GT(tally.checked, 30000);
    EXPECT_LE(static_cast<double>(tally.fallbacks),
              kMostFallbacks * static_cast<double>(tally.checked) + 2);
}

// The hard cases computed once at 400 bits (tests/numeric/hard_cases.h):
// results within 2^-22 ulp of a midpoint, beyond what the reference can
// always judge, and all of them beyond the fast path's reach.
TEST(PortableMathReference, HardCasesGiveTheirCorrectlyRoundedResults) {
    int fallbacks = 0;
    for (const HardCase& c : kHardCases) {
        const std::string function = c.function;
        double value = 0.0;
        FastResult fast{};
        if (function == "log") {
            value = NaturalLog(c.argument);
            fast = LogFastPath(c.argument);
            EXPECT_EQ(BaselineNaturalLog(c.argument), c.expected) << std::hexfloat << c.argument;
        } else {
            const bool sine = function == "sin";
            value = sine ? Sine(c.argument) : Cosine(c.argument);
            fast = sine ? SineFastPath(c.argument) : CosineFastPath(c.argument);
            double both[2] = {0.0, 0.0};
            SineCosine(c.argument, &both[0], &both[1]);
            EXPECT_EQ(both[sine ? 0 : 1], value) << std::hexfloat << c.argument;
        }
        EXPECT_EQ(value, c.expected) << function << "(" << std::hexfloat << c.argument << ")";
        if (fast.certain) {
            EXPECT_EQ(fast.value, c.expected)
                << function << "(" << std::hexfloat << c.argument << "), fast path";
        } else {
            ++fallbacks;
        }
    }
    EXPECT_GT(fallbacks, 150);
}

}  // namespace
}  // namespace morvane
