// OpenSettings with files that change, vanish, are empty, are not regular
// files, are huge or have odd paths. Every call is followed by a frame, so
// that settings read from any of them are drawn with.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tools/validator/checks.h"

namespace morvane::validator {
namespace {

constexpr BufferLayout kFrame{96, 72, 101};

// The frame after each call matters because a bad value taken from the file may do no harm until
// it is drawn with.
void OpenAndDraw(Session& session, const std::string& path) {
    session.OpenSettings(path);
    session.Render(kFrame, session.RandomFrame());
}

void FileChanges(Session& session) {
    if (!session.Load()) {
        return;
    }
    for (const std::string& text : SampleIniTexts(session.rng())) {
        // The same path, rewritten before each call.
        OpenAndDraw(session, session.WriteIni("host.ini", text));
    }
    for (int i = 0; i < 200; ++i) {
        // The samples are built anew in each round, so the two noise entries differ every time
        // while the fixed ones repeat.
        const auto texts = SampleIniTexts(session.rng());
        const std::string path =
            session.WriteIni("host.ini", texts[session.rng()() % texts.size()]);
        OpenAndDraw(session, path);
        // A second frame in a random shape uses the same settings at a size other than kFrame.
        session.Render(session.RandomShape(), session.RandomFrame());
    }
}

void FileVanishes(Session& session) {
    if (!session.Load()) {
        return;
    }
    const std::string text = SampleIniTexts(session.rng())[0];
    // Each round takes the path from present to missing, and the next round writes it again, so
    // the module meets both changes on one path.
    for (int i = 0; i < 3; ++i) {
        const std::string path = session.WriteIni("host.ini", text);
        OpenAndDraw(session, path);
        std::remove(path.c_str());
        // The check removed the file itself, so the session must stop tracking it before the next
        // call.
        session.ForgetIni(path);
        OpenAndDraw(session, path);
    }
    // Two ways to be missing: here only the last part of the path does not exist, and in the next
    // call its parent folder does not either.
    OpenAndDraw(session, session.paths().iniFolder + "/never-there.ini");
    OpenAndDraw(session, session.paths().iniFolder + "/no-folder/host.ini");
}

void EmptyFile(Session& session) {
    if (!session.Load()) {
        return;
    }
    const std::string path = session.WriteIni("empty.ini", "");
    OpenAndDraw(session, path);
    // The second call meets the state that the first left behind, not that of a new load.
    OpenAndDraw(session, path);
}

void Directory(Session& session) {
    const std::string path = session.paths().iniFolder + "/host.ini";
    // The folder takes the name normally used for the INI file. It is made without WriteIni, so
    // the session has to be told to expect it.
    mkdir(path.c_str(), 0755);
    session.ExpectInIniFolder("host.ini");
    if (!session.Load()) {
        return;
    }
    OpenAndDraw(session, path);
    OpenAndDraw(session, session.paths().iniFolder);
    OpenAndDraw(session, "/");
}

// A FIFO with no writer blocks a reader in open(); a module that reads only
// regular files returns at once.
void Fifo(Session& session) {
    const std::string path = session.paths().iniFolder + "/host.ini";
    mkfifo(path.c_str(), 0644);
    session.ExpectInIniFolder("host.ini");
    if (!session.Load()) {
        return;
    }
    OpenAndDraw(session, path);
}

void Devices(Session& session) {
    if (!session.Load()) {
        return;
    }
    // /dev/zero and /dev/urandom never reach end of file, so a reader that goes on until the end
    // would not return; /dev/null ends at once.
    for (const char* path : {"/dev/zero", "/dev/null", "/dev/urandom"}) {
        OpenAndDraw(session, path);
    }
}

// Large files: a sparse 64 MiB file of zero bytes, and a file with the
// section header followed by 4 MiB on one line.
void LargeFiles(Session& session) {
    const std::string sparse = session.WriteIni("sparse.ini", "[Morvane]\nDrawRatio=900\n");
    // Growing the file keeps the text already written, so a valid DrawRatio line comes first and
    // zero bytes fill the rest up to 64 << 20, or 67,108,864 bytes. The added range needs no disk
    // space on file systems with sparse files.
    if (truncate(sparse.c_str(), 64 << 20) != 0) {
        session.Fail("setup", "cannot grow " + sparse);
    }
    // The contents no longer match what WriteIni wrote, so the file is dropped from tracking and
    // then expected by name only.
    session.ForgetIni(sparse);
    session.ExpectInIniFolder("sparse.ini");
    // The value is 4 << 20, or 4,194,304 digits, and no line end follows it, so a line reader
    // meets the end of the file instead.
    const std::string longLine =
        session.WriteIni("long.ini", "[Morvane]\nBallColour=" + std::string(4 << 20, '1'));
    if (!session.Load()) {
        return;
    }
    OpenAndDraw(session, sparse);
    OpenAndDraw(session, longLine);
}

void OddPaths(Session& session) {
    const std::string text = SampleIniTexts(session.rng())[0];
    const std::string relative = session.WriteIni("./host.ini", text);
    const std::string unreadable = session.WriteIni("locked.ini", text);
    // Mode 0 makes open fail for an ordinary user; a process running as root can still read the
    // file.
    chmod(unreadable.c_str(), 0);
    if (!session.Load()) {
        return;
    }
    OpenAndDraw(session, relative);
    // A bare name is resolved against the working directory, not the INI folder.
    OpenAndDraw(session, "host.ini");
    OpenAndDraw(session, unreadable);
    OpenAndDraw(session, "");
    // A trailing slash demands a folder, so the system refuses this path although the file exists.
    OpenAndDraw(session, session.paths().iniFolder + "/locked.ini/");
    // 8192 characters exceed the Linux limit of 4096 for a whole path. The next path is only 602
    // long, but its 300-character parts exceed the usual limit of 255 for one name, so the two
    // fail for different reasons.
    OpenAndDraw(session, std::string(8192, 'a'));
    OpenAndDraw(session, "/" + std::string(300, 'b') + "/" + std::string(300, 'c'));
    // Permissions come back only after the last call, since the calls above need the file locked.
    chmod(unreadable.c_str(), 0644);
}

}  // namespace

void AddSettingsChecks(std::vector<Check>& checks) {
    checks.push_back({"settings", "file_changes",
                      "OpenSettings again and again while the file is rewritten", FileChanges});
    checks.push_back({"settings", "file_vanishes",
                      "OpenSettings with a file that was removed, or never existed", FileVanishes});
    checks.push_back({"settings", "empty_file", "OpenSettings with an empty file", EmptyFile});
    checks.push_back(
        {"settings", "directory", "OpenSettings with a folder as the INI path", Directory});
    checks.push_back({"settings", "fifo", "OpenSettings with a FIFO that no one writes", Fifo});
    checks.push_back(
        {"settings", "devices", "OpenSettings with /dev/zero, /dev/null, /dev/urandom", Devices});
    checks.push_back({"settings", "large_files",
                      "OpenSettings with a 64 MiB sparse file and a 4 MiB line", LargeFiles});
    checks.push_back({"settings", "odd_paths",
                      "relative, unreadable, empty, over-long and trailing-slash paths", OddPaths});
}

}  // namespace morvane::validator
