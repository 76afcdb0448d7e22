/*
 * Carries progress figures between processes as text lines. On the writing side, Update limits how
 * often a line goes out while Finish always sends one, both through Write. On the reading side,
 * LastProgressReport joins arbitrary chunks back into lines and keeps only the newest valid
 * figures.
 */
#include "host/output/progress_report.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

namespace morvane::host {
namespace {

constexpr auto kReportInterval = std::chrono::milliseconds(200);

bool ParseWhole(std::string_view text, std::int64_t& value) {
    // from_chars takes no leading space or plus sign, and stopping short of the end counts as
    // failure, so "12x" and an empty text are rejected, as are negative and overflowing numbers.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

std::optional<ProgressFigures> ParseReport(std::string_view line) {
    const std::size_t space = line.find(' ');
    ProgressFigures figures;
    if (space == std::string_view::npos || !ParseWhole(line.substr(0, space), figures.done) ||
        !ParseWhole(line.substr(space + 1), figures.total)) {
        return std::nullopt;
    }
    return figures;
}

}  // namespace

std::string FormatProgressReport(ProgressFigures figures) {
    return std::to_string(figures.done) + " " + std::to_string(figures.total) + "\n";
}

std::optional<ProgressFigures> LastProgressReport(std::string_view received, std::string& carry) {
    // A read can end in the middle of a line. With "16" carried over, receiving "20 3600\n17"
    // yields 1620 of 3600 and leaves "17" in carry.
    carry.append(received);
    std::optional<ProgressFigures> last;
    std::size_t start = 0;
    for (std::size_t end = carry.find('\n'); end != std::string::npos;
         end = carry.find('\n', start)) {
        // A malformed line is skipped without discarding an earlier good report.
        if (const std::optional<ProgressFigures> figures =
                ParseReport(std::string_view(carry).substr(start, end - start))) {
            last = figures;
        }
        start = end + 1;
    }
    carry.erase(0, start);
    return last;
}

void ProgressReport::Update(ProgressFigures figures) {
    const Clock::time_point now = Clock::now();
    if (now - lastWritten_ < kReportInterval && figures.done != figures.total) {
        return;
    }
    lastWritten_ = now;
    Write(figures);
}

void ProgressReport::Finish(ProgressFigures figures) {
    Write(figures);
}

void ProgressReport::Write(ProgressFigures figures) {
    const std::string line = FormatProgressReport(figures);
    std::string_view left = line;
    while (!left.empty()) {
        // write may accept only part of the line or be interrupted by a signal; the loop sends the
        // rest, so the reader gets whole lines.
        const ssize_t written = ::write(fd_, left.data(), left.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "progress report");
        }
        left.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace morvane::host
