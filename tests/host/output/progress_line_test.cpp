#include "host/output/progress_line.h"

#include <gtest/gtest.h>

namespace morvane::host {
namespace {

TEST(FormatProgress, ShowsPercentRateAndTimeLeft) {
    EXPECT_EQ(FormatProgress("a.mp4", 900, 3600, 10.0),
              "a.mp4   25%  900/3600 frames  90.0 fps  ETA 0:30");
    EXPECT_EQ(FormatProgress("a.mp4", 60, 216060, 1.0),
              "a.mp4    0%  60/216060 frames  60.0 fps  ETA 1:00:00");
}

TEST(FormatProgress, NoRateYetGivesNoTimeLeft) {
    EXPECT_EQ(FormatProgress("a.mp4", 0, 100, 0.0),
              "a.mp4    0%  0/100 frames  0.0 fps  ETA --:--");
}

TEST(ProgressLine, NothingWhenQuiet) {
    EXPECT_FALSE(ProgressWanted(true));
}

}  // namespace
}  // namespace morvane::host
