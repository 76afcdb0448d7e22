// The progress a child reports to its parent: lines read back whatever
// pieces the pipe delivers them in, the latest whole one kept.
#include "host/output/progress_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>

namespace morvane::host {
namespace {

TEST(LastProgressReport, LatestWholeLineAcrossPieces) {
    std::string carry;
    EXPECT_EQ(LastProgressReport("12 3", carry), std::nullopt);
    EXPECT_EQ(LastProgressReport("00\n40 30", carry), (ProgressFigures{12, 300}));
    EXPECT_EQ(LastProgressReport("0\n41 300\n42 300\n4", carry), (ProgressFigures{42, 300}));
    EXPECT_EQ(carry, "4");
}

TEST(LastProgressReport, MalformedLinesAreSkipped) {
    std::string carry;
    EXPECT_EQ(LastProgressReport("x y\n-1 5\n7\n8 9 10\n", carry), std::nullopt);
    EXPECT_EQ(LastProgressReport("5 0\nnot a report\n", carry), (ProgressFigures{5, 0}));
    EXPECT_EQ(carry, "");
}

TEST(ProgressReport, WritesWhatTheParentReadsBack) {
    std::array<int, 2> fds{};
    ASSERT_EQ(pipe(fds.data()), 0);
    ProgressReport report(fds[1]);
    report.Update({1, 10});
    report.Update({2, 10});   // within the interval: not written
    report.Update({10, 10});  // the last frame always is
    report.Finish({10, 10});
    close(fds[1]);
    std::string received(256, '\0');
    const ssize_t got = read(fds[0], received.data(), received.size());
    close(fds[0]);
    ASSERT_GT(got, 0);
    received.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(received, "1 10\n10 10\n10 10\n");
}

TEST(ProgressReport, ThrowsWhenNoParentReads) {
    std::array<int, 2> fds{};
    ASSERT_EQ(pipe(fds.data()), 0);
    close(fds[0]);
    ProgressReport report(fds[1]);
    // SIGPIPE is ignored in the program; here too, so the write fails with EPIPE.
    signal(SIGPIPE, SIG_IGN);
    EXPECT_THROW(report.Finish({1, 1}), std::system_error);
    close(fds[1]);
}

}  // namespace
}  // namespace morvane::host
