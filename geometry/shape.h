// Oriented shapes: solids placed by a centre, three semi-axes and a frame of
// three unit axes turned by accumulated angles in degrees.
//
// Every kind answers two questions: Evaluate, an integer implicit test of a
// world point (negative inside, 0 on or near the surface, positive outside,
// in a kind-specific sense), and PointAt, the surface point at parametric
// coordinates u and v (fractions of half-turns and quarter-turns).
//
// Angles: angle1 turns about world z, angle2 about world x, angle3 about
// world y in the negative sense. Degrees become radians with the factor
// 0.01745327777778 (3.14159 / 180), not pi / 180, so 90 degrees is not an
// exact quarter turn and the one-time wrap of 360 degrees is 6.28318 radians.
// The shapes' values of pi (3.14159265359 for the ellipsoid, 3.14159 for the
// cylinder and the cone) are likewise part of every picture drawn with them.
//
// The destructor is deliberately not virtual: shapes own nothing and are
// never deleted through a base pointer.
#ifndef MORVANE_GEOMETRY_SHAPE_H
#define MORVANE_GEOMETRY_SHAPE_H

#include <cstdint>

#include "geometry/vec.h"

namespace morvane {

class Shape {
  public:
    Vec3 centre{0.0, 0.0, 0.0};
    double semiAxis1 = 30.0;
    double semiAxis2 = 30.0;
    double semiAxis3 = 30.0;
    double angle1 = 0.0;
    double angle2 = 0.0;
    double angle3 = 0.0;
    Vec3 axis1{1.0, 0.0, 0.0};
    Vec3 axis2{0.0, 1.0, 0.0};
    Vec3 axis3{0.0, 0.0, 1.0};

    // centre <- centre + delta.
    void Translate(const Vec3& delta);

    // TurnAngles, then the axes rebuilt from the accumulated angles
    // (SetAxes with their sines and cosines).
    void Rotate(double d1, double d2, double d3);

    // The accumulation alone: adds the increments to the angles and wraps
    // each sum once when it exceeds 360. When all three increments are
    // non-zero, (d1, d2, 0) is applied first and then (0, 0, d3), which
    // wraps the first two angles once more. The axes are left as they are.
    void TurnAngles(double d1, double d2, double d3);

    // The angles in radians (degrees times 0.01745327777778), the arguments
    // whose sines and cosines SetAxes takes.
    double Radians1() const;
    double Radians2() const;
    double Radians3() const;

    // The axes of the frame turned by t1 about world z, t2 about world x and
    // t3 about world y in the negative sense, from the sines and cosines of
    // t1, t2, t3: the columns of Rz(t1) * Rx(t2) * Ry(-t3), each product
    // taken left to right. Rotate comes here with the portable sine and
    // cosine of the three Radians; a caller with other trigonometry (the
    // benchmarks' C-library baseline) gets the same arithmetic.
    void SetAxes(double s1, double c1, double s2, double c2, double s3, double c3);

    // Multiplies the semi-axes by the factors; signs are kept.
    void Scale(double f1, double f2, double f3);

    // Sets the semi-axes to the absolute values of a1, a2, a3.
    void SetSemiAxes(double a1, double a2, double a3);

    // The kind's implicit test of the world point (x, y, z). Every
    // truncation goes through TruncateToInt32, so a zero semi-axis (an
    // infinite or NaN quotient) or a point far outside the 32-bit range
    // gives a defined result: values saturate and NaN counts as 0.
    virtual std::int32_t Evaluate(double x, double y, double z) const = 0;

    // The kind's surface point at (u, v).
    virtual Vec3 PointAt(double u, double v) const = 0;

  protected:
    Shape() = default;
    Shape(const Shape&) = default;
    Shape& operator=(const Shape&) = default;
    ~Shape() = default;
};

// Semi-axes along the three axes; u = 0 on the +axis1 side, u from -1 to 1 a
// full turn of longitude; v = -1 and v = 1 the poles on the -axis3 and
// +axis3 sides.
class Ellipsoid final : public Shape {
  public:
    // Radians per unit of u (half a turn) and of v (a quarter turn), with
    // this value of pi: the exact one would move every point a little, and
    // now and then a pixel.
    static constexpr double kRadiansPerU = 3.14159265359;
    static constexpr double kRadiansPerV = 1.570796326795;

    static constexpr double Longitude(double u) { return u * kRadiansPerU; }
    static constexpr double Latitude(double v) { return v * kRadiansPerV; }

    // The surface point at the given longitude and latitude, from their
    // cosines and sines: each axis scaled by its factors from left to right,
    // then the three terms and the centre summed in this order. PointAt and
    // the frame renderer (which looks the cosines and sines up) both come
    // here, so they agree bit for bit.
    Vec3 PointAtAngles(double cosLongitude, double sinLongitude, double cosLatitude,
                       double sinLatitude) const {
        const Vec3 t1 = axis1 * cosLongitude * cosLatitude * semiAxis1;
        const Vec3 t2 = axis2 * sinLongitude * cosLatitude * semiAxis2;
        const Vec3 t3 = axis3 * sinLatitude * semiAxis3;
        return t1 + t2 + t3 + centre;
    }

    std::int32_t Evaluate(double x, double y, double z) const override;
    // PointAtAngles at Longitude(u) and Latitude(v).
    Vec3 PointAt(double u, double v) const override;
};

// An elliptic cylinder along axis3, reaching semiAxis3 to either side.
class Cylinder final : public Shape {
  public:
    // 1 outside the elliptic side or beyond an end, 0 on the surface, -1
    // inside (each in whole units, truncated).
    std::int32_t Evaluate(double x, double y, double z) const override;
    // The side at angle u * 3.14159 from axis1, at v * semiAxis3 along axis3.
    Vec3 PointAt(double u, double v) const override;
};

// A box reaching the semi-axes to either side.
class Box final : public Shape {
  public:
    // 1 beyond any face, 0 on the surface, -1 inside (in whole units).
    std::int32_t Evaluate(double x, double y, double z) const override;
    // A corner: u picks one of a face's four, v > 0 the +axis3 face.
    Vec3 PointAt(double u, double v) const override;
};

// An elliptic cone with its apex at the centre, opening along +axis3.
class Cone final : public Shape {
  public:
    // Always 1: the cone has no implicit test of its own.
    std::int32_t Evaluate(double /*x*/, double /*y*/, double /*z*/) const override { return 1; }
    // At angle u * 3.14159, |v| of the way from the apex to the base.
    Vec3 PointAt(double u, double v) const override;
};

}  // namespace morvane

#endif  // MORVANE_GEOMETRY_SHAPE_H
