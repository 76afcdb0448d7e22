/*
 * Checks the wording of a progress line and then the bytes a ProgressLine writes to standard
 * error. The wording tests compare whole strings from FormatProgress. The writing tests point the
 * standard error descriptor at an in-memory file, use a ProgressLine in an inner block, and read
 * the file after that block, so that what its destructor writes is included.
 */
#include "host/output/progress_line.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace morvane::host {
namespace {

// What the process writes on standard error while the object lives.
class CapturedStandardError {
  public:
    // The real standard error is duplicated before the body redirects the descriptor. The flush
    // sends text that is already buffered to its old destination, not into the capture.
    CapturedStandardError() : file_(memfd_create("stderr", 0)), saved_(dup(STDERR_FILENO)) {
        std::fflush(stderr);
        dup2(file_, STDERR_FILENO);
    }
    ~CapturedStandardError() {
        Restore();
        close(file_);
    }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    // Ends the capture first, so later output is not collected. The size comes from seeking to the
    // end, and pread reads from offset 0 whatever the file position is.
    std::string Text() {
        Restore();
        std::string text(static_cast<std::size_t>(lseek(file_, 0, SEEK_END)), '\0');
        if (pread(file_, text.data(), text.size(), 0) < 0) {
            text.clear();
        }
        return text;
    }

  private:
    // Setting saved_ to -1 makes a second call, such as the destructor's after Text(), do nothing.
    // The flush must precede dup2, or buffered output would miss the file.
    void Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            saved_ = -1;
        }
    }
    int file_;
    int saved_;
};

TEST(FormatProgress, ShowsPercentRateAndTimeLeft) {
    EXPECT_EQ(FormatProgress("a.mp4", 900, 3600, 10.0),
              "a.mp4   25%  900/3600 frames  90.0 fps  ETA 0:30");
    // The 216000 frames left at 60 fps take 3600 s, which brings in the hours field; 60 of 216060
    // is about 0.03%, shown as 0%.
    EXPECT_EQ(FormatProgress("a.mp4", 60, 216060, 1.0),
              "a.mp4    0%  60/216060 frames  60.0 fps  ETA 1:00:00");
}

// A label of any length keeps the figures whole.
TEST(FormatProgress, LongLabelKeepsTheFigures) {
    const std::string label(300, 'n');
    EXPECT_EQ(FormatProgress(label, 900, 3600, 10.0),
              label + "   25%  900/3600 frames  90.0 fps  ETA 0:30");
    EXPECT_EQ(FormatProgress(label, 5, 0, 1.0), label + "  5 frames  5.0 fps");
}

TEST(FormatProgress, NoRateYetGivesNoTimeLeft) {
    EXPECT_EQ(FormatProgress("a.mp4", 0, 100, 0.0),
              "a.mp4    0%  0/100 frames  0.0 fps  ETA --:--");
}

TEST(ProgressLine, NothingWhenQuiet) {
    EXPECT_FALSE(ProgressWanted(true));
}

// A message goes where the progress line was, and the progress line is
// drawn again below it, so that messages scroll up above the one line.
TEST(ProgressLine, MessageAboveTheLineDrawnAgain) {
    CapturedStandardError captured;
    {
        ProgressLine progress("songs", 10, true);
        progress.Update(4);
        progress.Print("morvane: a.flac: a warning");
        progress.Print("morvane: b.flac: another");
    }
    const std::string text = captured.Text();
    const std::string line = "\rmorvane: songs   40%  4/10 frames";
    const std::string erase = "\r\033[K";
    std::size_t at = 0;
    // Each search starts where the last match ended, so the parts must occur in this order, though
    // other bytes may lie between them.
    for (const std::string& part :
         {line, erase, std::string("morvane: a.flac: a warning\n"), line, erase,
          std::string("morvane: b.flac: another\n"), line, erase}) {
        const std::size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << "no '" << part << "' after " << at << " in " << text;
        at = found + part.size();
    }
    EXPECT_EQ(text.substr(text.size() - erase.size()), erase);
}

// Without a line shown, a message is only the message.
TEST(ProgressLine, MessageWithoutALineIsTheMessageAlone) {
    CapturedStandardError captured;
    {
        ProgressLine progress("songs", 10, false);
        progress.Update(4);
        progress.Print("morvane: a.flac: a warning");
    }
    EXPECT_EQ(captured.Text(), "morvane: a.flac: a warning\n");
}

}  // namespace
}  // namespace morvane::host
