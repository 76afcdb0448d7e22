#include "render/frame_tables.h"

#include "geometry/shape.h"
#include "numeric/portable_math.h"

namespace morvane {
namespace {

constexpr double kLatticeStep = 0.2;
constexpr double kFirstRowAfterPole = -0.8;
constexpr double kPole = -1.0;
constexpr double kLongitudePerSample = 0.00390625;
constexpr double kRadiansPerSampleUnit = 0.012271846303085938;
constexpr double kThird = 0.3333333333333333;

FrameTables BuildFrameTables() {
    FrameTables tables{};
    // u carries on from meridian to meridian, v restarts at -0.8 after the
    // fixed pole: the same running sums as the frame's own loops.
    double u = 0.0;
    for (int m = 0; m < kMeridians; ++m) {
        SineCosine(Ellipsoid::Longitude(u), &tables.latticeSinLongitude[m],
                   &tables.latticeCosLongitude[m]);
        u = u + kLatticeStep;
    }
    double v = kFirstRowAfterPole;
    for (int j = 0; j < kRowsPerMeridian; ++j) {
        SineCosine(Ellipsoid::Latitude(j == 0 ? kPole : v), &tables.latticeSinLatitude[j],
                   &tables.latticeCosLatitude[j]);
        if (j > 0) {
            v = v + kLatticeStep;
        }
    }
    for (int i = 0; i < kCurveSamples; ++i) {
        SineCosine(Ellipsoid::Longitude(static_cast<double>(i) * kLongitudePerSample),
                   &tables.curveSinLongitude[i], &tables.curveCosLongitude[i]);
    }
    for (int b = 0; b < kByteValues; ++b) {
        tables.displacement[b] = Sine(static_cast<double>(b) * kRadiansPerSampleUnit) * kThird;
    }
    return tables;
}

// Dynamic initialisation: runs while the module (or a test binary) is
// loaded, before any entry point can be called.
const FrameTables kTables = BuildFrameTables();

}  // namespace

const FrameTables& TheFrameTables() {
    return kTables;
}

}  // namespace morvane
