// Vec3 and Vec2: plain double-precision vectors.
//
// Vec3 is a point or a direction in world space (+z is up); Vec2 a point on
// a camera's screen plane. Neither normalises or limits anything: any double,
// infinities and NaN included, may be stored, and division by zero follows
// IEEE arithmetic.
//
// Every operation that yields a new vector copies the left operand and
// applies the matching in-place operation to the copy (the operator
// templates after the two types, written once for both). The order of the
// terms in Dot and Length is fixed (y and z added first, x last), because
// the renderer's pixels depend on the rounding of each sum.
//
// The in-place operators of Vec3 return a copy of the new value, not a
// reference; those of Vec2 return the vector itself. Code written against
// these types can tell the two apart: (v += a) += b adds b to v itself for
// a Vec2, but only to a copy for a Vec3. Keep both as they are
// (tests/geometry/vec_test.cpp pins the return types).
#ifndef MORVANE_GEOMETRY_VEC_H
#define MORVANE_GEOMETRY_VEC_H

#include <cmath>
#include <concepts>

namespace morvane {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    constexpr Vec3() = default;
    constexpr Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    constexpr void Set(double x_, double y_, double z_) {
        x = x_;
        y = y_;
        z = z_;
    }

    constexpr Vec3 operator+=(const Vec3& o) {
        x = x + o.x;
        y = y + o.y;
        z = z + o.z;
        return *this;
    }
    constexpr Vec3 operator-=(const Vec3& o) {
        x = x - o.x;
        y = y - o.y;
        z = z - o.z;
        return *this;
    }
    constexpr Vec3 operator*=(double s) {
        x = x * s;
        y = y * s;
        z = z * s;
        return *this;
    }
    // Three divisions, not a multiplication by 1/s: the results differ.
    constexpr Vec3 operator/=(double s) {
        x = x / s;
        y = y / s;
        z = z / s;
        return *this;
    }
    // Right-handed cross product: (1, 0, 0) x (0, 1, 0) = (0, 0, 1).
    constexpr Vec3 CrossAssign(const Vec3& o) {
        const double cx = y * o.z - z * o.y;
        const double cy = z * o.x - x * o.z;
        const double cz = x * o.y - y * o.x;
        Set(cx, cy, cz);
        return *this;
    }
    constexpr Vec3 Cross(const Vec3& o) const {
        Vec3 r = *this;
        r.CrossAssign(o);
        return r;
    }

    constexpr double Dot(const Vec3& o) const { return x * o.x + (y * o.y + z * o.z); }
    double Length() const { return std::sqrt(x * x + (y * y + z * z)); }
};

struct Vec2 {
    double x = 0.0;
    double y = 0.0;

    constexpr Vec2() = default;
    constexpr Vec2(double x_, double y_) : x(x_), y(y_) {}

    constexpr Vec2& operator+=(const Vec2& o) {
        x = x + o.x;
        y = y + o.y;
        return *this;
    }
    constexpr Vec2& operator-=(const Vec2& o) {
        x = x - o.x;
        y = y - o.y;
        return *this;
    }
    constexpr Vec2& operator*=(double s) {
        x = x * s;
        y = y * s;
        return *this;
    }
    constexpr Vec2& operator/=(double s) {
        x = x / s;
        y = y / s;
        return *this;
    }

    constexpr double Dot(const Vec2& o) const { return x * o.x + y * o.y; }
    double Length() const { return std::sqrt(x * x + y * y); }
};

template <typename V>
concept PlainVector = std::same_as<V, Vec3> || std::same_as<V, Vec2>;

// The operations that yield a new vector: `left` is already the copy, and
// the in-place operation changes it alone.
template <PlainVector V>
constexpr V operator+(V left, const V& o) {
    left += o;
    return left;
}
template <PlainVector V>
constexpr V operator-(V left, const V& o) {
    left -= o;
    return left;
}
template <PlainVector V>
constexpr V operator*(V left, double s) {
    left *= s;
    return left;
}
template <PlainVector V>
constexpr V operator/(V left, double s) {
    left /= s;
    return left;
}

}  // namespace morvane

#endif  // MORVANE_GEOMETRY_VEC_H
