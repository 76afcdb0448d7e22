// The arguments of the maths benchmark (bench/portable_math_bench.cpp): one
// set per range that the renderer, the shapes and the frame analysis use,
// and the ranges around them, each of kArgumentsPerSet values built once
// with fixed seeds.
//
//   sine and cosine
//     Small                   uniform in [-pi/4, pi/4]
//     RendererRotation        the ball's turn, radians of 0 to 360 degrees
//     RendererCurveLatitudes  the curves' latitudes, up to 4.5e6 (the time
//                             stamp's phase)
//     AnalysisTwiddles        the frame analysis's FFT twiddles and Hann
//                             window, 2 pi i / 512
//     Large                   uniform in [-1e6, 1e6]
//     Huge                    |x| = 2^e, e uniform in [27, 997], both signs
//     NearHalfPiMultiples     hard: within 8 ulp of k pi/2, k from 1 to
//                             2^21 spread evenly in log scale, both signs
//   logarithm
//     RendererSwell           the swelling factor's ln((dL + dR) + 6.2)
//     AnalysisSpectrum        the analyser's smoothed magnitudes, 2^e with e
//                             uniform in [-24, 0] (its bytes span -100 to
//                             -30 dB, 2^-16.6 to 2^-5)
//     UpTo1000                uniform in (0, 1000]
//     WholeRange              2^e, e uniform in [-1020, 1020]
//     NearOne                 hard: 1 + d, |d| = 2^-e with e uniform in
//                             [10, 52], both signs, and the 64 doubles
//                             nearest 1
#ifndef MORVANE_BENCH_MATH_ARGUMENT_SETS_H
#define MORVANE_BENCH_MATH_ARGUMENT_SETS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/renderer_math_arguments.h"

namespace morvane::bench {

inline constexpr std::size_t kArgumentsPerSet = 1 << 14;

struct ArgumentSet {
    std::string name;
    std::vector<double> values;
};

namespace math_arguments {

// Every n-th value of a family, so that a set has kArgumentsPerSet values
// spread over the whole family.
inline std::vector<double> Sample(const std::vector<double>& family) {
    std::vector<double> values;
    for (std::size_t i = 0; i < kArgumentsPerSet; ++i) {
        values.push_back(family[i * family.size() / kArgumentsPerSet]);
    }
    return values;
}

inline double Unit(std::mt19937_64& engine) {
    return static_cast<double>(engine() >> 11) * 0x1.0p-53;
}

inline std::vector<double> Uniform(double low, double high, std::uint64_t seed) {
    std::mt19937_64 engine(seed);
    std::vector<double> values;
    for (std::size_t i = 0; i < kArgumentsPerSet; ++i) {
        values.push_back(low + (high - low) * Unit(engine));
    }
    return values;
}

// 2^e with e uniform in [low, high]; every other value negative if `bothSigns`.
inline std::vector<double> LogUniform(double low, double high, bool bothSigns, std::uint64_t seed) {
    std::vector<double> values = Uniform(low, high, seed);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = std::exp2(values[i]) * (bothSigns && i % 2 == 1 ? -1.0 : 1.0);
    }
    return values;
}

inline std::vector<double> RendererFamily(const std::string& name) {
    for (const MathArguments& family : RendererTrigArguments()) {
        if (family.name == name) {
            return Sample(family.values);
        }
    }
    return {};
}

inline std::vector<double> AnalysisTwiddles() {
    std::vector<double> family;
    for (int i = -511; i < 512; ++i) {
        family.push_back(2.0 * 3.14159265358979323846 * i / 512);
    }
    return Sample(family);
}

// The double nearest k pi/2 (within an ulp: the product rounded once) and
// its neighbours, offset -8 to 8 ulp.
inline std::vector<double> NearHalfPiMultiples() {
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    std::vector<double> values;
    constexpr int kOffsets = 17;
    const std::size_t multiples = kArgumentsPerSet / kOffsets + 1;
    for (std::size_t n = 0; values.size() < kArgumentsPerSet; ++n) {
        const double k = std::round(
            std::exp2(21.0 * static_cast<double>(n % multiples) / static_cast<double>(multiples)));
        double x = k * 1.5707963267948966 * (n % 2 == 0 ? 1.0 : -1.0);
        for (int step = 0; step < 8; ++step) {
            x = std::nextafter(x, -kInfinity);
        }
        for (int offset = 0; offset < kOffsets && values.size() < kArgumentsPerSet; ++offset) {
            values.push_back(x);
            x = std::nextafter(x, kInfinity);
        }
    }
    return values;
}

inline std::vector<double> NearOne() {
    std::vector<double> values;
    double above = 1.0;
    double below = 1.0;
    for (int i = 0; i < 32; ++i) {
        above = std::nextafter(above, 2.0);
        below = std::nextafter(below, 0.0);
        values.push_back(above);
        values.push_back(below);
    }
    std::mt19937_64 engine(6);
    while (values.size() < kArgumentsPerSet) {
        const double distance = std::exp2(-10.0 - 42.0 * Unit(engine));
        values.push_back(values.size() % 2 == 0 ? 1.0 + distance : 1.0 - distance);
    }
    return values;
}

}  // namespace math_arguments

inline std::vector<ArgumentSet> TrigArgumentSets() {
    using namespace math_arguments;
    return {{"Small", Uniform(-0.7853981633974483, 0.7853981633974483, 1)},
            {"RendererRotation", RendererFamily("Rotation")},
            {"RendererCurveLatitudes", RendererFamily("CurveLatitudes")},
            {"AnalysisTwiddles", AnalysisTwiddles()},
            {"Large", Uniform(-1e6, 1e6, 2)},
            {"Huge", LogUniform(27.0, 997.0, true, 3)},
            {"NearHalfPiMultiples", NearHalfPiMultiples()}};
}

inline std::vector<ArgumentSet> LogArgumentSets() {
    using namespace math_arguments;
    return {{"RendererSwell", Sample(RendererLogArguments())},
            {"AnalysisSpectrum", LogUniform(-24.0, 0.0, false, 4)},
            {"UpTo1000", Uniform(0x1.0p-20, 1000.0, 5)},
            {"WholeRange", LogUniform(-1020.0, 1020.0, false, 7)},
            {"NearOne", NearOne()}};
}

}  // namespace morvane::bench

#endif  // MORVANE_BENCH_MATH_ARGUMENT_SETS_H
