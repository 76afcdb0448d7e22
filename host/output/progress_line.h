// The progress line of a long render: percentage, frames per second and
// time left, redrawn in place on standard error at most a few times a
// second. Shown only when standard error is a terminal and not asked to be
// quiet, so logs and pipes receive nothing.
#ifndef MORVANE_HOST_OUTPUT_PROGRESS_LINE_H
#define MORVANE_HOST_OUTPUT_PROGRESS_LINE_H

#include <chrono>
#include <cstdint>
#include <string>

namespace morvane::host {

// Whether a progress line belongs on standard error.
bool ProgressWanted(bool quiet);

// The text of one update, e.g. "demo.mp4  45%  1620/3600 frames  87.3 fps  ETA 0:23";
// without a total (0: the length is not known), "demo.mp4  1620 frames  87.3 fps".
std::string FormatProgress(const std::string& label, std::int64_t done, std::int64_t total,
                           double elapsedSeconds);

class ProgressLine {
  public:
    // label (the output's file name) is shown escaped for the terminal;
    // total is 0 when it is not known.
    ProgressLine(const std::string& label, std::int64_t total, bool enabled);
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Update(std::int64_t done);
    // For runs whose length becomes known as they go (many songs at once).
    void SetTotal(std::int64_t total) { total_ = total; }
    void SetLabel(const std::string& label);
    // Writes a line of its own on standard error, escaped for the terminal,
    // where the progress line was, and draws the progress line again below
    // it: messages scroll up, and the one progress line stays last.
    void Print(const std::string& line);
    // Erases the line.
    void Finish();

  private:
    using Clock = std::chrono::steady_clock;
    void Draw(Clock::time_point now);

    std::string label_;
    std::int64_t total_;
    bool enabled_;
    bool shown_ = false;
    std::int64_t done_ = 0;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastDrawn_{};
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_PROGRESS_LINE_H
