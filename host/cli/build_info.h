// What the build knows about itself: the program's version and the git
// revision it was built from. Defined in a source that the build writes
// (from host/cli/build_info.cpp.in, by cmake/MorvaneBuildInfo.cmake).
#ifndef MORVANE_HOST_CLI_BUILD_INFO_H
#define MORVANE_HOST_CLI_BUILD_INFO_H

namespace morvane::host {

// The project's version, "0.1.0".
extern const char kProgramVersion[];

// The abbreviated commit id, "1a2b3c4d5e6f", with "-dirty" when tracked
// files had changes; empty when not built from a git checkout.
extern const char kBuildRevision[];

}  // namespace morvane::host

#endif  // MORVANE_HOST_CLI_BUILD_INFO_H
