/*
 * Reads a script of actions tied to frame numbers and performs them when their frame comes.
 * ReadTestScript turns a line such as "30 signal INT" into a TestAction and throws a HostError at
 * the first bad line, so nothing runs from a faulty script. RunTestActions is then given the
 * current frame and carries out the actions that match it. Keys and quit go into SDL's event queue
 * and take effect when events are next handled, while signals and changes to the settings file
 * happen during the call.
 */
#include "host/player/test_script.h"

#include <SDL.h>
#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <sstream>

#include "host/process/host_error.h"

namespace morvane::host {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, int line, const std::string& cause) {
    throw HostError(ExitStatus::Usage, file.string(),
                    "line " + std::to_string(line) + ": " + cause);
}

void PushKey(std::int32_t key, std::uint32_t windowId) {
    // A press and its release are queued together, so the key is not left held down.
    for (const std::uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = windowId;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&event);
    }
}

void CopyOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    // An earlier replace-settings may have left a folder or FIFO here. A folder cannot be opened
    // as a file, and opening a FIFO for writing would wait for a reader.
    if (std::filesystem::exists(to, error) && !std::filesystem::is_regular_file(to, error)) {
        std::filesystem::remove(to, error);
    }
    std::ifstream in(from, std::ios::binary);
    std::ostringstream content;
    // The source is read whole before the target is truncated, so copying a file onto itself keeps
    // its content. An empty source marks only content as failed, which is not checked, so it
    // copies as an empty file.
    content << in.rdbuf();
    // Written in place (truncate, then write), as a plain editor saves.
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << content.str();
    // Closing flushes the buffered data, so a late write error shows in the check of out below.
    out.close();
    if (!in || !out) {
        throw HostError(ExitStatus::Input, from.string(), "cannot copy over the settings file");
    }
}

// Removes the file and puts an empty folder or a FIFO at its path.
void ReplaceBy(const std::filesystem::path& file, bool fifo) {
    std::error_code error;
    // A failed removal is caught by the next step: with something still at the path, mkfifo fails
    // and create_directory returns false.
    std::filesystem::remove(file, error);
    const bool made =
        fifo ? mkfifo(file.c_str(), 0600) == 0 : std::filesystem::create_directory(file, error);
    if (!made) {
        throw HostError(ExitStatus::Input, file.string(), "cannot replace the settings file");
    }
}

[[noreturn]] void NeedSettings() {
    throw HostError(ExitStatus::Usage, "--test-events", "a settings action needs --settings");
}

}  // namespace

std::vector<TestAction> ReadTestScript(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        throw HostError(ExitStatus::Input, file.string(), "cannot read the test script");
    }
    std::vector<TestAction> script;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        ++line;
        std::istringstream words(text);
        TestAction action;
        std::string kind;
        // No leading number means a blank line, a comment or an error. The stream must be cleared
        // before the first word can be read to tell which.
        if (!(words >> action.frame)) {
            words.clear();
            std::string first;
            if (!(words >> first) || first.starts_with("#")) {
                continue;
            }
            Fail(file, line, "expected FRAME ACTION [ARGUMENT]");
        }
        if (action.frame < 0 || !(words >> kind)) {
            Fail(file, line, "expected FRAME ACTION [ARGUMENT]");
        }
        std::string argument;
        // One word is taken and the rest of the line ignored; without one, argument stays empty.
        words >> argument;
        if (kind == "key") {
            action.kind = TestAction::Kind::Key;
            // Key names are resolved while reading, so a misspelt one is reported with its line
            // number before the script starts.
            action.key = SDL_GetKeyFromName(argument.c_str());
            if (action.key == SDLK_UNKNOWN) {
                Fail(file, line, "unknown key name '" + argument + "'");
            }
        } else if (kind == "quit") {
            action.kind = TestAction::Kind::Quit;
        } else if (kind == "signal" && (argument == "INT" || argument == "TERM")) {
            action.kind = TestAction::Kind::Signal;
            action.signalNumber = argument == "INT" ? SIGINT : SIGTERM;
        } else if (kind == "settings" && !argument.empty()) {
            action.kind = TestAction::Kind::Settings;
            action.file = argument;
        } else if (kind == "replace-settings" && (argument == "folder" || argument == "fifo")) {
            action.kind = TestAction::Kind::ReplaceSettings;
            action.fifo = argument == "fifo";
        } else {
            // A known action with an unsupported argument ends here too: "signal HUP" is reported
            // as unknown action 'signal'.
            Fail(file, line, "unknown action '" + kind + "'");
        }
        script.push_back(action);
    }
    return script;
}

void RunTestActions(const std::vector<TestAction>& script, std::int64_t frame,
                    std::uint32_t windowId, const std::filesystem::path& settingsFile) {
    for (const TestAction& action : script) {
        // Needs an exact match, so an action whose frame number is not passed in does not run. The
        // whole script is scanned, so its lines need not be sorted; those for the same frame run
        // in file order.
        if (action.frame != frame) {
            continue;
        }
        switch (action.kind) {
            case TestAction::Kind::Key:
                PushKey(action.key, windowId);
                break;
            case TestAction::Kind::Quit: {
                SDL_Event event{};
                event.type = SDL_QUIT;
                SDL_PushEvent(&event);
                break;
            }
            case TestAction::Kind::Settings:
                // Checked only when the action falls due, so a script with settings actions still
                // reads without a settings file.
                if (settingsFile.empty()) {
                    NeedSettings();
                }
                CopyOver(action.file, settingsFile);
                break;
            case TestAction::Kind::ReplaceSettings:
                if (settingsFile.empty()) {
                    NeedSettings();
                }
                ReplaceBy(settingsFile, action.fifo);
                break;
            case TestAction::Kind::Signal:
                // Through the process's own handler, as from the terminal.
                std::raise(action.signalNumber);
                break;
        }
    }
}

}  // namespace morvane::host
