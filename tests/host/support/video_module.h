// The module the end-to-end video tests render with: the real module where
// the build makes one, else the test module that draws a picture of the
// calls it receives, so that a frame in the wrong state would show.
#ifndef MORVANE_TESTS_HOST_SUPPORT_VIDEO_MODULE_H
#define MORVANE_TESTS_HOST_SUPPORT_VIDEO_MODULE_H

#include <string>

namespace morvane::testing {

// The test module that draws a picture of its calls.
inline std::string RecordingModule() {
    return std::string(MORVANE_TEST_MODULE_DIR) + "/recording_module.svp";
}

inline std::string VideoModule() {
#ifdef MORVANE_REAL_MODULE
    return MORVANE_REAL_MODULE;
#else
    return RecordingModule();
#endif
}

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_HOST_SUPPORT_VIDEO_MODULE_H
