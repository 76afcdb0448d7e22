// Progress told to a parent morvane through a pipe: a child that renders a
// segment of a video, or one song of many, writes a line "DONE TOTAL\n"
// (frames drawn so far, and the frames expected; 0 when not known) a few
// times a second and once more at the end, and the parent adds the
// children's figures up into its own progress line.
#ifndef MORVANE_HOST_OUTPUT_PROGRESS_REPORT_H
#define MORVANE_HOST_OUTPUT_PROGRESS_REPORT_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::host {

struct ProgressFigures {
    std::int64_t done = 0;
    std::int64_t total = 0;  // 0: not known
    friend bool operator==(const ProgressFigures&, const ProgressFigures&) = default;
};

// "DONE TOTAL\n".
std::string FormatProgressReport(ProgressFigures figures);

// The last whole report in what a child has written so far; the text after
// the last line end is kept in `carry` for the next read. nullopt when no
// whole line has come.
std::optional<ProgressFigures> LastProgressReport(std::string_view received, std::string& carry);

// The child's side: writes reports to a descriptor (its standard output).
class ProgressReport {
  public:
    explicit ProgressReport(int fd) : fd_(fd) {}

    // Writes at most a few reports a second, and always the one where done
    // reaches total. Throws std::system_error when the parent no longer
    // reads them: it has gone, so the child's work is lost and it stops.
    void Update(ProgressFigures figures);
    // Writes the last figures whenever they were last written.
    void Finish(ProgressFigures figures);

  private:
    using Clock = std::chrono::steady_clock;
    void Write(ProgressFigures figures);

    int fd_;
    Clock::time_point lastWritten_{};
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_PROGRESS_REPORT_H
