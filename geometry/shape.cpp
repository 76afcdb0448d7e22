#include "geometry/shape.h"

#include <cmath>
#include <cstdint>

#include "numeric/portable_math.h"
#include "numeric/truncate.h"

namespace morvane {
namespace {

// Degrees to radians: 3.14159 / 180, not pi / 180.
constexpr double kRadiansPerDegree = 0.01745327777778;
// Radians per unit of u for the cylinder and the cone: their half turn.
constexpr double kHalfTurn = 3.14159;

// Written so that NaN fails the test: a NaN increment counts as zero when
// Rotate decides whether to split the three increments.
bool IsNonZero(double value) {
    return value < 0.0 || value > 0.0;
}

// One angle step: add the increment, then wrap once if above 360.
double AddDegrees(double angle, double increment) {
    double sum = angle + increment;
    if (sum > 360.0) {
        sum = sum - 360.0;
    }
    return sum;
}

// |truncate(projection)| - semiAxis, truncated: how far a point lies beyond
// one face pair of a box or the ends of a cylinder, in whole units.
// The absolute value is taken in 64 bits, so that -2147483648 stays exact.
std::int32_t BeyondFace(double projection, double semiAxis) {
    const std::int64_t whole = TruncateToInt32(projection);
    const std::int64_t magnitude = whole < 0 ? -whole : whole;
    return TruncateToInt32(static_cast<double>(magnitude) - semiAxis);
}

}  // namespace

void Shape::Translate(const Vec3& delta) {
    centre = centre + delta;
}

void Shape::Rotate(double d1, double d2, double d3) {
    TurnAngles(d1, d2, d3);
    double s1 = 0.0;
    double c1 = 0.0;
    double s2 = 0.0;
    double c2 = 0.0;
    double s3 = 0.0;
    double c3 = 0.0;
    SineCosine(Radians1(), &s1, &c1);
    SineCosine(Radians2(), &s2, &c2);
    SineCosine(Radians3(), &s3, &c3);
    SetAxes(s1, c1, s2, c2, s3, c3);
}

void Shape::TurnAngles(double d1, double d2, double d3) {
    if (IsNonZero(d1) && IsNonZero(d2) && IsNonZero(d3)) {
        // Three increments at once: the first two are applied (and wrapped)
        // in a pass of their own, then the third follows, which wraps the
        // first two angles once more. The first pass's axes would be
        // replaced at once, so only its angles are kept.
        TurnAngles(d1, d2, 0.0);
        d1 = 0.0;
        d2 = 0.0;
    }
    angle1 = AddDegrees(angle1, d1);
    angle2 = AddDegrees(angle2, d2);
    angle3 = AddDegrees(angle3, d3);
}

double Shape::Radians1() const {
    return angle1 * kRadiansPerDegree;
}

double Shape::Radians2() const {
    return angle2 * kRadiansPerDegree;
}

double Shape::Radians3() const {
    return angle3 * kRadiansPerDegree;
}

void Shape::SetAxes(double s1, double c1, double s2, double c2, double s3, double c3) {
    axis1 = Vec3(c1 * c3 + s1 * s2 * s3, s1 * c3 - c1 * s2 * s3, c2 * s3);
    axis2 = Vec3(-s1 * c2, c1 * c2, s2);
    axis3 = Vec3(s1 * s2 * c3 - c1 * s3, -s1 * s3 - c1 * s2 * c3, c2 * c3);
}

void Shape::Scale(double f1, double f2, double f3) {
    semiAxis1 = semiAxis1 * f1;
    semiAxis2 = semiAxis2 * f2;
    semiAxis3 = semiAxis3 * f3;
}

void Shape::SetSemiAxes(double a1, double a2, double a3) {
    semiAxis1 = std::fabs(a1);
    semiAxis2 = std::fabs(a2);
    semiAxis3 = std::fabs(a3);
}

std::int32_t Ellipsoid::Evaluate(double x, double y, double z) const {
    const Vec3 d = Vec3(x, y, z) - centre;
    const double q1 = d.Dot(axis1) / semiAxis1;
    const double q2 = d.Dot(axis2) / semiAxis2;
    const double q3 = d.Dot(axis3) / semiAxis3;
    return TruncateToInt32(q1 * q1 + (q2 * q2 + q3 * q3) - 1.0);
}

Vec3 Ellipsoid::PointAt(double u, double v) const {
    double sinLongitude = 0.0;
    double cosLongitude = 0.0;
    double sinLatitude = 0.0;
    double cosLatitude = 0.0;
    SineCosine(Longitude(u), &sinLongitude, &cosLongitude);
    SineCosine(Latitude(v), &sinLatitude, &cosLatitude);
    return PointAtAngles(cosLongitude, sinLongitude, cosLatitude, sinLatitude);
}

std::int32_t Cylinder::Evaluate(double x, double y, double z) const {
    const Vec3 d = Vec3(x, y, z) - centre;
    const double q1 = d.Dot(axis1) / semiAxis1;
    const double q2 = d.Dot(axis2) / semiAxis2;
    const std::int32_t e = TruncateToInt32(q2 * q2 + q1 * q1 - 1.0);
    const std::int32_t h = BeyondFace(d.Dot(axis3), semiAxis3);
    if (e > 0 || h > 0) {
        return 1;
    }
    if (e != 0 || h != 0) {
        return -1;
    }
    return 0;
}

Vec3 Cylinder::PointAt(double u, double v) const {
    double sine = 0.0;
    double cosine = 0.0;
    SineCosine(u * kHalfTurn, &sine, &cosine);
    const Vec3 t1 = axis1 * cosine * semiAxis1;
    const Vec3 t2 = axis2 * sine * semiAxis2;
    const Vec3 t3 = axis3 * v * semiAxis3;
    return t1 + t2 + t3 + centre;
}

std::int32_t Box::Evaluate(double x, double y, double z) const {
    const Vec3 d = Vec3(x, y, z) - centre;
    const std::int32_t e1 = BeyondFace(d.Dot(axis1), semiAxis1);
    const std::int32_t e2 = BeyondFace(d.Dot(axis2), semiAxis2);
    const std::int32_t e3 = BeyondFace(d.Dot(axis3), semiAxis3);
    if (e1 > 0 || e2 > 0 || e3 > 0) {
        return 1;
    }
    if (e1 != 0 || e2 != 0 || e3 != 0) {
        return -1;
    }
    return 0;
}

Vec3 Box::PointAt(double u, double v) const {
    // u walks the corners of a face: (-1, -1), (-1, 1), (1, 1), (1, -1).
    double a = 1.0;
    double b = 1.0;
    if (std::fabs(u) > 0.75) {
        a = -1.0;
        b = -1.0;
    } else if (u > 0.25) {
        b = -1.0;
    } else if (u < -0.25) {
        a = -1.0;
    }
    // v picks the face; v = 0 counts as the negative one.
    const double s = v > 0.0 ? 1.0 : -1.0;
    return centre + axis1 * a * semiAxis1 + axis2 * b * semiAxis2 + axis3 * s * semiAxis3;
}

Vec3 Cone::PointAt(double u, double v) const {
    double sine = 0.0;
    double cosine = 0.0;
    SineCosine(u * kHalfTurn, &sine, &cosine);
    const double w = std::fabs(v);
    const Vec3 t1 = axis1 * cosine * semiAxis1 * w;
    const Vec3 t2 = axis2 * sine * semiAxis2 * w;
    const Vec3 t3 = axis3 * w * semiAxis3;
    return centre + t1 + t2 + t3;
}

}  // namespace morvane
