#include "render/frame_points.h"

#include <cstdint>

#include "numeric/portable_math.h"

namespace morvane {
namespace {

// Time phase per TimeStamp unit: the double nearest 1/1500.
constexpr double kTimePhasePerUnit = 0.0006666666666666666;

// PointAt on the ball and the perspective projection, for points given by
// the cosines and sines of their longitude and latitude.
class Projector {
  public:
    Projector(const Ellipsoid& ball, const PerspectiveCamera& camera)
        : ball_(ball), projection_(camera) {}

    ScreenPoint Project(double cosLongitude, double sinLongitude, double cosLatitude,
                        double sinLatitude) const {
        const Vec2 screen = projection_.Project(
            ball_.PointAtAngles(cosLongitude, sinLongitude, cosLatitude, sinLatitude));
        return ScreenPoint{screen.x, screen.y};
    }

  private:
    // A copy, like the projection's frame: the stores of the frame's points
    // cannot overwrite it, so its axes stay in registers.
    Ellipsoid ball_;
    PerspectiveProjection projection_;
};

// The sine and cosine of one curve's latitude for each byte value that
// occurs in its waveform this frame, computed on first use.
class CurveLatitudes {
  public:
    // The left curve's v for byte b is t + displacement[b], the right
    // curve's displacement[b] - t.
    static CurveLatitudes Left(double t) { return CurveLatitudes(t, true); }
    static CurveLatitudes Right(double t) { return CurveLatitudes(t, false); }

    void Ensure(std::uint8_t b, const double* displacement) {
        if (known_[b]) {
            return;
        }
        const double v = left_ ? t_ + displacement[b] : displacement[b] - t_;
        SineCosine(Ellipsoid::Latitude(v), &sin_[b], &cos_[b]);
        known_[b] = true;
    }
    double Cos(std::uint8_t b) const { return cos_[b]; }
    double Sin(std::uint8_t b) const { return sin_[b]; }

  private:
    CurveLatitudes(double t, bool left) : t_(t), left_(left) {}

    double t_;
    bool left_;
    bool known_[kByteValues] = {};
    double cos_[kByteValues] = {};
    double sin_[kByteValues] = {};
};

// The latitude cosine and sine of each sample of one curve.
struct CurveTrig {
    double cos[kCurveSamples];
    double sin[kCurveSamples];
};

void ProjectCurve(const Projector& projector, const FrameTables& tables, const CurveTrig& trig,
                  ScreenPoint (&points)[kCurveSamples]) {
    for (int i = 0; i < kCurveSamples; ++i) {
        points[i] = projector.Project(tables.curveCosLongitude[i], tables.curveSinLongitude[i],
                                      trig.cos[i], trig.sin[i]);
    }
}

}  // namespace

double TimePhase(const FrameData& frame) {
    return static_cast<double>(frame.TimeStamp) * kTimePhasePerUnit;
}

void ProjectFramePoints(const Ellipsoid& ball, const PerspectiveCamera& camera,
                        const FrameData& frame, FramePoints& points) {
    const FrameTables& tables = TheFrameTables();
    const Projector projector(ball, camera);

    for (int m = 0; m < kMeridians; ++m) {
        for (int j = 0; j < kRowsPerMeridian; ++j) {
            points.lattice[kRowsPerMeridian * m + j] =
                projector.Project(tables.latticeCosLongitude[m], tables.latticeSinLongitude[m],
                                  tables.latticeCosLatitude[j], tables.latticeSinLatitude[j]);
        }
    }

    const double t = TimePhase(frame);
    CurveLatitudes left = CurveLatitudes::Left(t);
    CurveLatitudes right = CurveLatitudes::Right(t);
    // Each sample's latitude cosine and sine first, so that the projection
    // below reads only contiguous arrays: its points are independent, and
    // the compiler may then carry two or more of them in one vector
    // register, each lane doing the same operations in the same order.
    CurveTrig leftTrig;   // NOLINT(cppcoreguidelines-pro-type-member-init)
    CurveTrig rightTrig;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    for (int i = 0; i < kCurveSamples; ++i) {
        const std::uint8_t bL = frame.Waveform[0][i];
        const std::uint8_t bR = frame.Waveform[1][i];
        left.Ensure(bL, tables.displacement);
        right.Ensure(bR, tables.displacement);
        leftTrig.cos[i] = left.Cos(bL);
        leftTrig.sin[i] = left.Sin(bL);
        rightTrig.cos[i] = right.Cos(bR);
        rightTrig.sin[i] = right.Sin(bR);
    }
    ProjectCurve(projector, tables, leftTrig, points.left);
    ProjectCurve(projector, tables, rightTrig, points.right);
}

}  // namespace morvane
