// The module's own sine, cosine and logarithm against glibc's. Both are
// correctly rounded nearly always (glibc's errors reach 0.52 units in the
// last place, ours 0.5 against a 300-bit reference), so they must agree to
// within one unit everywhere and give the very same double in all but a
// few cases per thousand (a merely faithful implementation, off by up to
// one unit, disagrees with glibc in several per hundred). The arguments
// are the families that the renderer and the shapes pass, plus the places
// where the argument reduction is hardest.
#include "numeric/portable_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace morvane {
namespace {

// Distance in units in the last place between two finite doubles of the
// same sign (the ordered integer images of their bits).
std::int64_t UlpDistance(double a, double b) {
    std::int64_t ia = 0;
    std::int64_t ib = 0;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    if (ia < 0) {
        ia = std::numeric_limits<std::int64_t>::min() - ia;
    }
    if (ib < 0) {
        ib = std::numeric_limits<std::int64_t>::min() - ib;
    }
    return ia > ib ? ia - ib : ib - ia;
}

struct ArgumentFamily {
    std::string name;
    std::vector<double> arguments;
};

std::vector<double> Multiples(double step, int count) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(i * step);
    }
    return values;
}

std::vector<double> AccumulatedAngles(double increment, int steps) {
    std::vector<double> values;
    double angle = 0.0;
    for (int k = 0; k < steps; ++k) {
        angle = angle + increment;
        if (angle > 360.0) {
            angle = angle - 360.0;
        }
        values.push_back(angle * 0.01745327777778);
    }
    return values;
}

// The doubles nearest to k * pi/2 and their neighbours, where the reduced
// argument cancels furthest.
std::vector<double> NearQuarterTurns(int count, double scale) {
    std::vector<double> values;
    for (int k = 1; k <= count; ++k) {
        const double x = k * scale * 1.5707963267948966;
        values.push_back(std::nextafter(x, 0.0));
        values.push_back(x);
        values.push_back(std::nextafter(x, 1e300));
    }
    return values;
}

std::vector<double> Spread(double low, double high, int count) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(low + (high - low) * (i + 0.5) / count);
    }
    return values;
}

std::vector<ArgumentFamily> TrigFamilies() {
    return {
        {"SampleBytes", Multiples(0.012271846303085938, 256)},
        {"CurveLongitudes", Multiples(0.00390625 * 3.14159265359, 512)},
        {"QuarterTurnLatitudes", Multiples(0.2 * 1.570796326795, 11)},
        {"QuietLeftRotation", AccumulatedAngles(-2.0, 30000)},
        {"QuietRightRotation", AccumulatedAngles(-1.2, 30000)},
        {"LoudRotation", AccumulatedAngles(283.6, 5000)},
        {"TimeDrift", Multiples(4294.967295 * 0.0006666666666666666 * 1.570796326795, 1000)},
        {"NearQuarterTurns", NearQuarterTurns(5000, 1.0)},
        {"NearLargeQuarterTurns", NearQuarterTurns(2000, 99991.0)},
        {"Negative", Spread(-1000.0, 0.0, 5000)},
        {"Tiny", {1e-300, 1e-20, 1.4901161193847656e-08, 7.450580596923828e-09, -3e-9}},
        {"UpToTheReductionLimit", Spread(1e6, 4.2e8, 5000)},
        {"BeyondTheCodyWaiteReductions", Spread(4.2e8, 1e12, 5000)},
    };
}

void PrintTo(const ArgumentFamily& family, std::ostream* out) {
    *out << family.name;
}

class PortableTrig : public ::testing::TestWithParam<ArgumentFamily> {};

// Results that differ from glibc's at all may be at most this fraction.
constexpr double kMostDisagreements = 0.002;

TEST_P(PortableTrig, SineAndCosineAgreeWithTheCLibrary) {
    int checked = 0;
    int disagreements = 0;
    for (const double x : GetParam().arguments) {
        const double sine = Sine(x);
        const double cosine = Cosine(x);
        const double referenceSine = std::sin(x);
        const double referenceCosine = std::cos(x);
        // Results that are exactly zero or change sign between the two are
        // compared by value: neither happens for these arguments.
        ASSERT_EQ(std::signbit(sine), std::signbit(referenceSine)) << "sin " << x;
        ASSERT_EQ(std::signbit(cosine), std::signbit(referenceCosine)) << "cos " << x;
        EXPECT_LE(UlpDistance(sine, referenceSine), 1) << "sin(" << x << ") = " << sine;
        EXPECT_LE(UlpDistance(cosine, referenceCosine), 1) << "cos(" << x << ") = " << cosine;
        disagreements += (sine != referenceSine) + (cosine != referenceCosine);
        checked += 2;
    }
    ASSERT_GT(checked, 0);
    EXPECT_LE(disagreements, kMostDisagreements * checked + 1)
        << disagreements << " of " << checked;
}

INSTANTIATE_TEST_SUITE_P(RendererArguments, PortableTrig, ::testing::ValuesIn(TrigFamilies()),
                         [](const auto& family) { return family.param.name; });

TEST(PortableLog, AgreesWithTheCLibraryForEveryBandEnergy) {
    // ln((dL + dR) + 6.2) for every total band sum the renderer can see.
    // (Of these 57121 values glibc misrounds 8, such as ln 120.71, whose
    // exact value lies 0.00002 ulp from a midpoint.)
    int disagreements = 0;
    for (int total = 0; total <= 57120; ++total) {
        const double dL = (total / 2) * 0.01 - 2.0;
        const double dR = (total - total / 2) * 0.01 - 1.2;
        const double x = (dL + dR) + 6.2;
        const double value = NaturalLog(x);
        EXPECT_LE(UlpDistance(value, std::log(x)), 1) << "log(" << x << ")";
        disagreements += value != std::log(x);
    }
    EXPECT_LE(disagreements, kMostDisagreements * 57121) << disagreements;
}

TEST(PortableLog, WithinOneUlpOfTheCLibraryAcrossTheDoubles) {
    // Powers of ten from subnormal to huge, and the neighbours of 1.
    for (int e = -323; e <= 308; ++e) {
        const double x = std::pow(10.0, e);
        EXPECT_LE(UlpDistance(NaturalLog(x), std::log(x)), 1) << "log(1e" << e << ")";
    }
    for (const double x :
         {0.9999999999999999, 1.0000000000000002, 0.7071067811865476, 1.4142135623730951, 2.0, 0.5,
          4.9e-324, 2.2250738585072014e-308, 1.7976931348623157e308}) {
        EXPECT_LE(UlpDistance(NaturalLog(x), std::log(x)), 1) << "log(" << x << ")";
    }
}

TEST(PortableLog, GivesTheSwellingFactorsTheRendererRelies) {
    // The factors of a silent and of a full-scale frame.
    EXPECT_EQ(NaturalLog(3.0), 1.0986122886681098);
    EXPECT_EQ(NaturalLog((283.6 + 284.40000000000003) + 6.2), 6.352977767686964);
    EXPECT_EQ(NaturalLog(1.0), 0.0);
}

TEST(PortableTrigValues, GivesTheCurveDisplacementsTheRendererRelies) {
    EXPECT_EQ(Sine(128 * 0.012271846303085938) * 0.3333333333333333, 0.3333333333333333);
    EXPECT_EQ(Sine(255 * 0.012271846303085938) * 0.3333333333333333, 0.004090512761837988);
    EXPECT_EQ(Sine(0.0), 0.0);
    EXPECT_EQ(Cosine(0.0), 1.0);
}

TEST(PortableSpecialValues, FollowIeeeArithmetic) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(std::signbit(Sine(-0.0)));
    EXPECT_EQ(Sine(-0.0), 0.0);
    EXPECT_EQ(Cosine(-0.0), 1.0);
    double s = 0.0;
    double c = 0.0;
    SineCosine(-0.0, &s, &c);
    EXPECT_TRUE(std::signbit(s));
    EXPECT_EQ(c, 1.0);
    SineCosine(inf, &s, &c);
    EXPECT_TRUE(std::isnan(s) && std::isnan(c));
    EXPECT_TRUE(std::isnan(Sine(inf)));
    EXPECT_TRUE(std::isnan(Cosine(-inf)));
    EXPECT_TRUE(std::isnan(Sine(nan)));
    EXPECT_TRUE(std::isnan(Cosine(nan)));
    EXPECT_EQ(NaturalLog(0.0), -inf);
    EXPECT_EQ(NaturalLog(-0.0), -inf);
    EXPECT_TRUE(std::isnan(NaturalLog(-1.0)));
    EXPECT_TRUE(std::isnan(NaturalLog(nan)));
    EXPECT_EQ(NaturalLog(inf), inf);
}

TEST(PortableSpecialValues, EveryFiniteAngleGivesAFiniteResult) {
    // Beyond 2^28 quarter turns the large-argument reduction takes over.
    for (const double x :
         {4.2e8, 4.3e8, 2.5e10 * 0.01745327777778, 1e22, -1e300, std::numeric_limits<double>::max(),
          -std::numeric_limits<double>::max()}) {
        const double s = Sine(x);
        const double c = Cosine(x);
        EXPECT_TRUE(std::isfinite(s) && std::isfinite(c)) << x;
        EXPECT_LE(std::fabs(s), 1.0) << x;
        EXPECT_LE(std::fabs(c), 1.0) << x;
        EXPECT_LE(UlpDistance(s, std::sin(x)), 1) << "sin(" << x << ")";
        EXPECT_LE(UlpDistance(c, std::cos(x)), 1) << "cos(" << x << ")";
    }
    // sin(1e22), a classic test of the reduction.
    EXPECT_EQ(Sine(1e22), -0.8522008497671888);
}

}  // namespace
}  // namespace morvane
