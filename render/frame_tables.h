// The trigonometry of the frame's parameters that never change, computed
// once when the module is loaded instead of at every point of every frame.
//
// Every value is exactly what a frame would compute for itself: the same
// parameter (accumulated the same way), multiplied by the same constant,
// passed to the same sine and cosine (numeric/portable_math.h). A frame
// then only looks the values up; what changes from frame to frame (the
// ball's axes, the curves' latitudes, which drift with the time stamp) is
// still computed per frame.
#ifndef MORVANE_RENDER_FRAME_TABLES_H
#define MORVANE_RENDER_FRAME_TABLES_H

namespace morvane {

inline constexpr int kMeridians = 10;
inline constexpr int kRowsPerMeridian = 11;
inline constexpr int kCurveSamples = 512;
inline constexpr int kByteValues = 256;

// Longitudes L and latitudes B are the ball's, Ellipsoid::Longitude(u) and
// Ellipsoid::Latitude(v).
struct FrameTables {
    // Meridian m at u = 0.0 + 0.2 + ... (m additions): cos L and sin L.
    double latticeCosLongitude[kMeridians];
    double latticeSinLongitude[kMeridians];
    // Row 0 at v = -1.0, row j >= 1 at v = -0.8 + 0.2 + ... (j - 1
    // additions): cos B and sin B.
    double latticeCosLatitude[kRowsPerMeridian];
    double latticeSinLatitude[kRowsPerMeridian];
    // Curve sample i at u = i * 0.00390625: cos L and sin L.
    double curveCosLongitude[kCurveSamples];
    double curveSinLongitude[kCurveSamples];
    // A waveform byte b moves its curve's v by sin(b * 0.012271846303085938)
    // * 0.3333333333333333.
    double displacement[kByteValues];
};

// The tables, built during the module's load (static initialisation), so
// that no frame, not even the first, spends time on them.
const FrameTables& TheFrameTables();

}  // namespace morvane

#endif  // MORVANE_RENDER_FRAME_TABLES_H
