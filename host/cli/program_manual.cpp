/*
 * Holds the wording about the program that its option definitions do not carry, as plain text for
 * the help and the manual page. One table of exit statuses feeds both the one-line summary and the
 * EXIT STATUS section, so the two list the same codes in the same order. The other sections take
 * the module's file name, its environment variable and the install folders from shared constants,
 * a function and a build macro. Roff escaping is left to ManualPage.
 */
#include "host/cli/program_manual.h"

#include <filesystem>

#include "host/run/module_location.h"

namespace morvane::host {
namespace {

// The status is text because one row can cover several codes: 129/130/143 is 128 plus the signal
// numbers 1, 2 and 15.
struct ExitStatusMeaning {
    const char* status;
    const char* brief;   // for --help
    const char* detail;  // for the manual
};

// host/process/host_error.h defines the statuses; this is how they read.
constexpr ExitStatusMeaning kExitStatuses[] = {
    {"0", "success", "Success."},
    {"1", "internal error", "An unexpected internal failure, such as running out of memory."},
    {"2", "usage",
     "A bad command line: an unknown command or option, or a value out of its range."},
    {"3", "input (audio or settings file)",
     "An audio file or the settings file is missing, unreadable or not what it should be."},
    {"4", "module",
     "The module is missing, is not a module, has no QueryModule function or hands back a bad "
     "descriptor; or its code crashed, aborted, ended its process, did not return within "
     "--module-time-limit, ran out of --module-memory-limit or wrote outside the frame buffer "
     "(the module runs in a process of "
     "its own; the error names the entry point and the frame). No partial output is left "
     "behind."},
    {"5", "output (folder, file, ffmpeg)",
     "An output folder is missing or not writable, a write failed, or ffmpeg is missing or "
     "failed; no partial output is left behind."},
    {"129/130/143", "stopped by SIGHUP/SIGINT/SIGTERM",
     "Stopped by SIGHUP (the terminal closed), SIGINT (Ctrl-C) or SIGTERM; no partial output is "
     "left behind."},
};

}  // namespace

std::string ExitStatusSummary() {
    std::string text = "Exit status:";
    // The first item follows the heading after a space and later ones after a comma: "Exit status:
    // 0 success, 1 internal error, ...".
    const char* separator = " ";
    for (const ExitStatusMeaning& meaning : kExitStatuses) {
        text += std::string(separator) + meaning.status + " " + meaning.brief;
        separator = ", ";
    }
    return text + ".";
}

// In the form ManualPage takes as its description: one string a paragraph, without roff markup,
// which would be escaped and printed as it stands.
std::vector<std::string> ProgramDescription() {
    return {
        "morvane loads a visualisation module (by default Morvane.svp, which draws a wire-frame "
        "ball turned by the energy of the spectrum, with the two waveform channels as curves "
        "around it), feeds it an audio file 60 calls a second and writes what it draws: a video "
        "with the audio it decoded as the sound track (through ffmpeg), one PNG, a numbered PNG "
        "sequence, or a live window with sound.",
        "The module reads its settings from the INI file given with --settings, section "
        "[Morvane]; without it every setting takes its default.",
    };
}

std::vector<ManualSection> ProgramManualSections() {
    ManualSection exitStatus{"EXIT STATUS",
                             "Every failure is reported as one line on standard error, "
                             "\"morvane: FILE: cause\", naming the file (or option) and the cause.",
                             {}};
    for (const ExitStatusMeaning& meaning : kExitStatuses) {
        exitStatus.entries.push_back({meaning.status, meaning.detail});
    }

    // The function's result is appended to "bin" and the dots are resolved on the text alone, so
    // no folder has to exist: "../lib/x" would give "lib/x". It has to be relative, since an
    // absolute path would replace "bin". The conversion to std::string is implicit only where
    // paths use char, as on POSIX.
    const std::string installedFolder =
        (std::filesystem::path("bin") / InstalledModuleFolderFromProgram()).lexically_normal();
    // With the text empty, ManualPage goes straight from the heading to the entries.
    ManualSection environment{
        "ENVIRONMENT",
        "",
        {
            {kModuleEnvironmentVariable,
             "The module to load when no --module is given, instead of the one found beside the "
             "program."},
            {"PATH",
             "Where ffmpeg is looked for (render, demo, and decoding formats that "
             "libsndfile cannot read)."},
            {"DISPLAY, WAYLAND_DISPLAY",
             "The display the play command opens its window on; without either it fails."},
            {"SDL_VIDEODRIVER",
             "Makes the play command use that video driver instead of the desktop's display "
             "server."},
        }};

    // MORVANE_INSTALL_DOCDIR is joined to its neighbours by the compiler, so the build has to
    // define it as a string literal; the entry with the installed folder is put together at run
    // time.
    ManualSection files{
        "FILES",
        "PREFIX is the installation prefix, the folder above the one that holds the program.",
        {
            {"PREFIX/" + installedFolder + "/" + kModuleFileName,
             "The module loaded when neither --module nor " +
                 std::string(kModuleEnvironmentVariable) +
                 " names one. A Morvane.svp in the program's own folder is taken first, as in a "
                 "build folder."},
            {"PREFIX/" MORVANE_INSTALL_DOCDIR "/morvane-sample.ini",
             "A settings file with every key of the module and its default, commented; give a "
             "copy to --settings."},
            {"PREFIX/" MORVANE_INSTALL_DOCDIR,
             "The user guide: commands, settings, the host contract and the player."},
        }};

    ManualSection seeAlso{"SEE ALSO", "ffmpeg(1)", {}};
    // ManualPage writes the sections in this order, after the commands.
    return {exitStatus, environment, files, seeAlso};
}

}  // namespace morvane::host
