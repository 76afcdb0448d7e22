/*
 * Checks how RunOptions resolves to a background colour and a frame size, and that text neither
 * can use ends in a HostError.
 */
#include "host/run/run_options.h"

#include <gtest/gtest.h>

#include "host/process/host_error.h"

namespace morvane::host {
namespace {

TEST(RunOptions, BackgroundDefaultsToOpaqueOrTransparentBlack) {
    RunOptions options;
    EXPECT_EQ(BackgroundOf(options), 0xFF000000u);
    options.transparent = true;
    EXPECT_EQ(BackgroundOf(options), 0x00000000u);
    // The transparent flag is still set: a stated colour overrides it, and six digits come out
    // opaque.
    options.background = "#FF0000";
    EXPECT_EQ(BackgroundOf(options), 0xFFFF0000u);
}

TEST(RunOptions, BadTextIsAUsageError) {
    RunOptions options;
    options.background = "blue";
    try {
        BackgroundOf(options);
        FAIL();
    } catch (const HostError& error) {
        EXPECT_EQ(error.status(), ExitStatus::Usage);
        EXPECT_EQ(error.subject(), "--background");
    }
    options.size = "640x481";
    EXPECT_THROW(FrameSizeOf(options), HostError);
}

}  // namespace
}  // namespace morvane::host
