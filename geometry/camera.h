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

    // PerspectiveProjection(*this).Project(p).x and .y: the central
    // projection from the eye onto the plane through the target.
    double ScreenX(Vec3 p) const override;
    double ScreenY(Vec3 p) const override;
};

// The perspective projection of one camera placement. With d = p - target,
// E = eyeOffset and k = Dot(E, E), a point's screen coordinates are
//   x = (k * Dot(d, right)) / (k - Dot(E, d))
//   y = (k * Dot(d, up)) / (k - Dot(E, d))
// evaluated in exactly this order. k depends on the placement alone, so it is
// worked out once; a caller projecting many points (the frame renderer)
// makes one projection and asks it for each point. The denominator is not
// guarded: a point in the eye's plane gives an infinity or NaN, a point
// behind the eye comes out mirrored.
class PerspectiveProjection {
  public:
    explicit PerspectiveProjection(const Camera& camera)
        : right_(camera.right),
          up_(camera.up),
          target_(camera.target),
          eyeOffset_(camera.eyeOffset),
          k_(camera.eyeOffset.Dot(camera.eyeOffset)) {}

    Vec2 Project(Vec3 p) const {
        const Vec3 d = p - target_;
        const double depth = k_ - eyeOffset_.Dot(d);
        return Vec2((k_ * d.Dot(right_)) / depth, (k_ * d.Dot(up_)) / depth);
    }

  private:
    // Copies of the camera's frame: a caller that stores the results while
    // it projects cannot be overwriting them, so they stay in registers.
    Vec3 right_;
    Vec3 up_;
    Vec3 target_;
    Vec3 eyeOffset_;
    double k_;
};

}  // namespace morvane

#endif  // MORVANE_GEOMETRY_CAMERA_H
