/*
 * Works out whether a video will show its coloured lines pale, and says so on standard error.
 * PrintColourNote asks ColourNote for the text, and an empty string coming back means there is
 * nothing to print. ColourNote tests the encoding first and reads the settings through ColoursOf
 * only if that test leaves the question open; DrawsColour then decides on the three values.
 */
#include "host/run/colour_note.h"

#include <cstdio>

#include "host/output/terminal_text.h"
#include "host/run/run_setup.h"
#include "host/settings/settings_file.h"

namespace morvane::host {
namespace {

// The three colours the settings give the module: the file's, or the
// defaults.
std::array<std::uint32_t, 3> ColoursOf(const RunOptions& run) {
    std::array<std::uint32_t, 3> colours{};
    std::size_t next = 0;
    SettingsDiagnosis diagnosis;
    // The defaults go in first because a throw from CheckSettingsFile skips the assignment and
    // leaves them standing.
    for (std::size_t i = 0; i < kSettingsKeyCount; ++i) {
        diagnosis.values[i].value = kSettingsKeys[i].defaultValue;
    }
    if (run.settings) {
        try {
            diagnosis = CheckSettingsFile(*run.settings);
        } catch (const SettingsFileError&) {
            // Read at the start of the run; gone since: the defaults.
        }
    }
    // Colours are taken in the order of the key table, and the bound on next keeps a fourth colour
    // key from writing past the array.
    for (std::size_t i = 0; i < kSettingsKeyCount && next < colours.size(); ++i) {
        if (kSettingsKeyTexts[i].form == SettingsValueForm::kColour) {
            colours[next++] = diagnosis.values[i].value;
        }
    }
    return colours;
}

}  // namespace

bool DrawsColour(const std::array<std::uint32_t, 3>& colours, bool transparent) {
    for (const std::uint32_t colour : colours) {
        const std::uint32_t red = (colour >> 16) & 0xFF;
        const std::uint32_t green = (colour >> 8) & 0xFF;
        const std::uint32_t blue = colour & 0xFF;
        // The top byte is alpha, and it counts only for transparent video. 0xFFFF8000 splits into
        // 255, 128, 0 and is a colour; 0xFF808080 has three equal parts and is a grey.
        const bool shows = !transparent || (colour >> 24) != 0;
        if (shows && (red != green || green != blue)) {
            return true;
        }
    }
    return false;
}

std::string ColourNote(const RunOptions& run, const VideoSettings& video,
                       const VideoChoice& choice) {
    // An even scale makes each drawn pixel fill whole 2x2 blocks, while at 1 or 3 some blocks
    // straddle two drawn pixels.
    if (choice.chroma != Chroma::Half || video.pixelScale % 2 == 0 ||
        !DrawsColour(ColoursOf(run), run.transparent)) {
        return {};
    }
    return "4:2:0 video keeps one colour for each 2x2 pixels, so the one-pixel curves share "
           "theirs with the background and come out pale; --pixel-scale 2 (with half the "
           "--size) keeps their colours in video that plays everywhere, --chroma 444 in video "
           "that fewer players decode";
}

void PrintColourNote(const std::filesystem::path& output, const RunOptions& run,
                     const VideoSettings& video, const VideoChoice& choice) {
    if (run.quiet) {
        return;
    }
    if (const std::string note = ColourNote(run, video, choice); !note.empty()) {
        const std::string line = "morvane: " + Subject(output) + ": note: " + note;
        std::fprintf(stderr, "%s\n", EscapeForTerminal(line).c_str());
    }
}

}  // namespace morvane::host
