// Cameras: a look-at frame and a projection of world points onto the screen
// plane through the target.
//
// Camera projects in parallel; PerspectiveCamera keeps the same frame and
// projects centrally from the eye (target + eyeOffset). Screen x grows along
// `right` and screen y along `up`; the target maps to (0, 0).
//
// The destructor is deliberately not virtual: cameras own nothing and are
// never deleted through a base pointer.
#ifndef MORVANE_GEOMETRY_CAMERA_H
#define MORVANE_GEOMETRY_CAMERA_H

#include "geometry/vec.h"

namespace morvane {

class Camera {
  public:
    Vec3 right;      // unit vector along which screen x grows
    Vec3 up;         // unit vector along which screen y grows
    Vec3 target;     // the point looked at
    Vec3 eyeOffset;  // eye position minus target

    // Eye at (x, y, z), target at the origin. An all-zero eye point (negative
    // zeros included) is replaced by (0, 1, 0).
    Camera(double x, double y, double z);

    // Keeps the target, moves the eye and rebuilds right and up. Returns 1,
    // or 0 with nothing changed when the eye equals the target. An eye
    // straight above or below the target gets right (1, 0, 0), up (0, -1, 0).
    int LookFrom(const Vec3& eye);
    int LookFrom(double x, double y, double z);

    // Stores the target first, then returns LookFrom(eye).
    int LookAt(const Vec3& newTarget, const Vec3& eye);
    int LookAt(double tx, double ty, double tz, double ex, double ey, double ez);

    // Parallel projection: Dot(right, p - target) and Dot(up, p - target).
    virtual double ScreenX(Vec3 p) const;
    virtual double ScreenY(Vec3 p) const;
    // ProjectPoint of (x, y, z).
    virtual Vec2 ProjectCoordinates(double x, double y, double z) const;
    // (ScreenX(p), ScreenY(p)), both through the virtual table.
    virtual Vec2 ProjectPoint(Vec3 p) const;

    ~Camera() = default;
};

class PerspectiveCamera : public Camera {
  public:
    PerspectiveCamera(double x, double y, double z);

    // With d = p - target, E = eyeOffset and k = Dot(E, E):
    // (k * Dot(d, right)) / (k - Dot(E, d)), and likewise with up.
    // The denominator is not guarded: a point in the eye's plane gives an
    // infinity or NaN, a point behind the eye comes out mirrored.
    double ScreenX(Vec3 p) const override;
    double ScreenY(Vec3 p) const override;
};

}  // namespace morvane

#endif  // MORVANE_GEOMETRY_CAMERA_H
