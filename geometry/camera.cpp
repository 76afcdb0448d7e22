#include "geometry/camera.h"

namespace morvane {

Camera::Camera(double x, double y, double z) {
    // An eye on the target would leave the frame undefined; the origin is
    // the target here, so fall back to looking from +y. The whole point is
    // replaced (not just y), so that negative zeros in x and z do not carry
    // into eyeOffset and right.
    Vec3 eye(x, y, z);
    if (x == 0.0 && y == 0.0 && z == 0.0) {
        eye = Vec3(0.0, 1.0, 0.0);
    }
    LookFrom(eye);
}

int Camera::LookFrom(const Vec3& eye) {
    Vec3 a = eye - target;
    if (a.Length() == 0.0) {
        return 0;
    }
    eyeOffset = a;
    a = a / a.Length();

    // The world's up hint, less its part along the view direction.
    up = Vec3(0.0, 0.0, 1.0);
    up = up - a * a.Dot(up);
    if (up.Length() == 0.0) {
        // Eye straight above or below the target: any horizontal frame will
        // do, and the same fixed one is used for both.
        right = Vec3(1.0, 0.0, 0.0);
        up = Vec3(0.0, -1.0, 0.0);
        return 1;
    }
    up = up / up.Length();
    right = a.Cross(up) * -1.0;
    return 1;
}

int Camera::LookFrom(double x, double y, double z) {
    return LookFrom(Vec3(x, y, z));
}

int Camera::LookAt(const Vec3& newTarget, const Vec3& eye) {
    target = newTarget;
    return LookFrom(eye);
}

int Camera::LookAt(double tx, double ty, double tz, double ex, double ey, double ez) {
    return LookAt(Vec3(tx, ty, tz), Vec3(ex, ey, ez));
}

double Camera::ScreenX(Vec3 p) const {
    return right.Dot(p - target);
}

double Camera::ScreenY(Vec3 p) const {
    return up.Dot(p - target);
}

Vec2 Camera::ProjectCoordinates(double x, double y, double z) const {
    return ProjectPoint(Vec3(x, y, z));
}

Vec2 Camera::ProjectPoint(Vec3 p) const {
    return Vec2(ScreenX(p), ScreenY(p));
}

PerspectiveCamera::PerspectiveCamera(double x, double y, double z) : Camera(x, y, z) {}

double PerspectiveCamera::ScreenX(Vec3 p) const {
    return PerspectiveProjection(*this).Project(p).x;
}

double PerspectiveCamera::ScreenY(Vec3 p) const {
    return PerspectiveProjection(*this).Project(p).y;
}

}  // namespace morvane
