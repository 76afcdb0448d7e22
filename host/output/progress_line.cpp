/*
 * Draws one status line on standard error and redraws it in place. Update stores the count and
 * limits how often Draw runs; Draw has FormatProgress build the text from the label, the counts
 * and the time since construction. The shown_ flag records whether a line is on screen, and Print
 * and Finish rely on it to erase or restore only what was drawn.
 */
#include "host/output/progress_line.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "analysis/frame_rounding.h"
#include "host/output/terminal_text.h"

namespace morvane::host {
namespace {

// The seconds become a whole number before they are split, so no field can show 60: 3725 gives
// "1:02:05" and 23 gives "0:23".
std::string FormatDuration(double seconds) {
    const std::int64_t whole = RoundToInt64(static_cast<long double>(seconds));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof(text), "%" PRId64 ":%02" PRId64 ":%02" PRId64, whole / 3600,
                      whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof(text), "%" PRId64 ":%02" PRId64, whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

bool ProgressWanted(bool quiet) {
    return !quiet && isatty(STDERR_FILENO) == 1;
}

std::string FormatProgress(const std::string& label, std::int64_t done, std::int64_t total,
                           double elapsedSeconds) {
    // The figures apart from the label, so that no label, however long,
    // cuts them off.
    char figures[128];
    // The average over the whole run so far, not the current speed; the time left is derived from
    // it.
    const double rate = elapsedSeconds > 0 ? static_cast<double>(done) / elapsedSeconds : 0.0;
    if (total <= 0) {
        // A length that nothing stated: the count alone.
        std::snprintf(figures, sizeof(figures), "  %" PRId64 " frames  %.1f fps", done, rate);
        return label + figures;
    }
    // An estimate can fall short of the frames there are.
    total = std::max(total, done);
    const double fraction =
        total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    std::string eta = "--:--";
    // Before the first frame the rate is 0 and gives no estimate, so the dashes stay.
    if (rate > 0) {
        eta = FormatDuration(static_cast<double>(total - done) / rate);
    }
    std::snprintf(figures, sizeof(figures),
                  "  %3d%%  %" PRId64 "/%" PRId64 " frames  %.1f fps  ETA %s",
                  static_cast<int>(fraction * 100.0), done, total, rate, eta.c_str());
    return label + figures;
}

ProgressLine::ProgressLine(const std::string& label, std::int64_t total, bool enabled)
    : label_(EscapeForTerminal(label)), total_(total), enabled_(enabled) {}

ProgressLine::~ProgressLine() {
    Finish();
}

void ProgressLine::Update(std::int64_t done) {
    if (!enabled_) {
        return;
    }
    // Stored even when the drawing is skipped, so that Print redraws with the newest count.
    done_ = done;
    const Clock::time_point now = Clock::now();
    // The first update draws at once, later ones at least 200 ms apart. Reaching a known total
    // skips the wait, so the final figures are shown.
    if (shown_ && now - lastDrawn_ < std::chrono::milliseconds(200) &&
        (total_ <= 0 || done < total_)) {
        return;
    }
    Draw(now);
}

void ProgressLine::Draw(Clock::time_point now) {
    lastDrawn_ = now;
    shown_ = true;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    // "\r" returns to the start of the line, "\033[K" erases what a longer
    // earlier line left.
    std::fprintf(stderr, "\rmorvane: %s\033[K",
                 FormatProgress(label_, done_, total_, elapsed).c_str());
    std::fflush(stderr);
}

void ProgressLine::SetLabel(const std::string& label) {
    label_ = EscapeForTerminal(label);
}

void ProgressLine::Print(const std::string& line) {
    // Finish clears shown_, so its value is kept first; a line that was not on screen is not drawn
    // afterwards.
    const bool wasShown = shown_;
    Finish();
    std::fprintf(stderr, "%s\n", EscapeForTerminal(line).c_str());
    if (wasShown) {
        Draw(Clock::now());
    }
    std::fflush(stderr);
}

void ProgressLine::Finish() {
    // A second call, such as the destructor's after an explicit Finish, writes nothing, and
    // neither does a disabled line, which is never drawn.
    if (shown_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        shown_ = false;
    }
}

}  // namespace morvane::host
