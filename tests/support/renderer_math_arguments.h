// The arguments that the renderer and the shapes pass to Sine, Cosine and
// NaturalLog, built with the same constants and the same running sums as
// render/frame_tables.cpp, render/frame_points.cpp, render/frame_renderer.cpp
// and geometry/shape.cpp, for the tests of the portable maths and their
// benchmark.
//
//     for (const MathArguments& family : RendererTrigArguments()) ...
//     for (double x : RendererLogArguments()) ...
#ifndef MORVANE_TESTS_SUPPORT_RENDERER_MATH_ARGUMENTS_H
#define MORVANE_TESTS_SUPPORT_RENDERER_MATH_ARGUMENTS_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "numeric/portable_math.h"

namespace morvane {

struct MathArguments {
    std::string name;
    std::vector<double> values;
};

// Names a family in parameterised tests.
inline void PrintTo(const MathArguments& family, std::ostream* out) {
    *out << family.name;
}

namespace renderer_math {

// The constants as the renderer and the shapes write them.
inline constexpr double kRadiansPerDegree = 0.01745327777778;
inline constexpr double kHalfTurnPerU = 3.14159265359;
inline constexpr double kQuarterTurnPerV = 1.570796326795;
inline constexpr double kRadiansPerSampleUnit = 0.012271846303085938;
inline constexpr double kThird = 0.3333333333333333;
inline constexpr double kTimePhasePerUnit = 0.0006666666666666666;
inline constexpr int kLargestBandSum = 112 * 255;

// Rotate's angle after each of `steps` equal increments (wrapped once when
// above 360), in radians.
inline void AppendRotation(std::vector<double>& out, double increment, int steps) {
    double angle = 0.0;
    for (int k = 0; k < steps; ++k) {
        angle = angle + increment;
        if (angle > 360.0) {
            angle = angle - 360.0;
        }
        out.push_back(angle * kRadiansPerDegree);
    }
}

}  // namespace renderer_math

// Families of trigonometric arguments: the load-time tables, the ball's
// rotation for every band sum, and the curves' latitudes over the whole
// range of time stamps, for every sample byte.
inline std::vector<MathArguments> RendererTrigArguments() {
    using namespace renderer_math;
    std::vector<MathArguments> families;
    double displacement[256];
    for (int b = 0; b < 256; ++b) {
        displacement[b] = Sine(static_cast<double>(b) * kRadiansPerSampleUnit) * kThird;
    }

    MathArguments tables{"LoadTables", {}};
    for (int b = 0; b < 256; ++b) {
        tables.values.push_back(static_cast<double>(b) * kRadiansPerSampleUnit);
    }
    for (int i = 0; i < 512; ++i) {
        tables.values.push_back((static_cast<double>(i) * 0.00390625) * kHalfTurnPerU);
    }
    double u = 0.0;
    double v = -0.8;
    tables.values.push_back(-1.0 * kQuarterTurnPerV);
    for (int m = 0; m < 10; ++m) {
        tables.values.push_back(u * kHalfTurnPerU);
        tables.values.push_back(v * kQuarterTurnPerV);
        u = u + 0.2;
        v = v + 0.2;
    }
    families.push_back(tables);

    // Increments from the quietest (-2.0, -1.2 degrees) to the loudest
    // frames, a dozen frames each, and long quiet runs.
    MathArguments rotation{"Rotation", {}};
    for (int sum = 0; sum <= kLargestBandSum; sum += 7) {
        AppendRotation(rotation.values, sum * 0.01 - 2.0, 12);
        AppendRotation(rotation.values, sum * 0.01 - 1.2, 12);
    }
    AppendRotation(rotation.values, -2.0, 20000);
    AppendRotation(rotation.values, -1.2, 20000);
    families.push_back(rotation);

    // v = t + displacement (left curve) and displacement - t (right curve).
    MathArguments latitudes{"CurveLatitudes", {}};
    std::vector<std::uint32_t> stamps = {0u,       1u,         17u,         1500u,      33333u,
                                         1000000u, 123456789u, 2147483648u, 4294967295u};
    for (std::uint32_t stamp = 5u; stamp < 4294000000u; stamp += 2147483u) {
        stamps.push_back(stamp);
    }
    for (const std::uint32_t stamp : stamps) {
        const double t = static_cast<double>(stamp) * kTimePhasePerUnit;
        for (int b = 0; b < 256; ++b) {
            latitudes.values.push_back((t + displacement[b]) * kQuarterTurnPerV);
            latitudes.values.push_back((displacement[b] - t) * kQuarterTurnPerV);
        }
    }
    families.push_back(latitudes);
    return families;
}

// ln((dL + dR) + 6.2) for every total band sum of a frame.
inline std::vector<double> RendererLogArguments() {
    std::vector<double> values;
    for (int total = 0; total <= 2 * renderer_math::kLargestBandSum; ++total) {
        const double dL = (total / 2) * 0.01 - 2.0;
        const double dR = (total - total / 2) * 0.01 - 1.2;
        values.push_back((dL + dR) + 6.2);
    }
    return values;
}

}  // namespace morvane

#endif  // MORVANE_TESTS_SUPPORT_RENDERER_MATH_ARGUMENTS_H
