// One check's dealings with the module under test, in one child process.
//
// Every call into the module goes through a Session, which checks what a
// host needs the module never to do, on every call:
//   [fence]      a write outside the rectangle: a canary word changed, or a
//                fault on the buffer's guard pages;
//   [frame-data] a read of frame data past byte 1475, or a write to it: a
//                fault on the record's read-only or guard pages;
//   [heap]       an allocation inside Render;
//   [threads]    a thread that the module started and left running;
//   [ini]        the INI file's bytes or modification time changed;
//   [files]      something created in the working folder or beside the INI;
//   [result]     Render, SaveSettings or OpenSettings returning other than 1;
//   [load]       the library not loading, no QueryModule, a bad descriptor
//                (the host's loader and its checks, host/loader).
// A check adds its own tags ([reload], [thread-call], [state]) for
// comparisons of pixels. Each failure prints one line: "  [tag] what, where".
#ifndef MORVANE_TOOLS_VALIDATOR_SESSION_H
#define MORVANE_TOOLS_VALIDATOR_SESSION_H

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "abi/module_abi.h"
#include "host/loader/module_loader.h"
#include "tools/validator/fenced_buffer.h"
#include "tools/validator/probes.h"

namespace morvane::validator {

using morvane::testing::BufferLayout;

struct SessionPaths {
    std::string module;
    std::string workFolder;  // the process's working folder, empty at start
    std::string iniFolder;   // where the INI files live, empty at start
};

// Random audio: mostly noise, now and then silence, all bytes 0xFF, or
// waveforms of 0x80 (which must read as 128), with any time stamp.
FrameData MakeRandomFrame(std::mt19937_64& rng);

class Session {
  public:
    Session(SessionPaths paths, std::uint64_t seed);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- failures
    void Fail(const std::string& tag, const std::string& message);
    int failures() const { return failures_; }

    // --- randomness, seeded from the run's seed and the check's name
    std::mt19937_64& rng() { return rng_; }
    std::uint32_t Random32() { return static_cast<std::uint32_t>(rng_()); }
    // Uniform in [low, high].
    std::int64_t RandomIn(std::int64_t low, std::int64_t high);
    FrameData RandomFrame() { return MakeRandomFrame(rng_); }
    // Mostly small rectangles with every kind of pitch, some empty or
    // negative ones with any pitch, and now and then a large one.
    BufferLayout RandomShape();

    // --- the module
    bool Load();    // [load] on failure; false then
    void Unload();  // [threads] if one is left behind
    bool loaded() const { return library_ != nullptr; }
    const ModuleInfo* info() const { return info_; }

    void Initialize();
    void SaveSettings();
    void OpenSettings(const std::string& path);
    // Renders into a fresh fenced buffer filled with background; returns the
    // rectangle's pixels row by row.
    std::vector<std::uint32_t> Render(const BufferLayout& shape, const FrameData& frame,
                                      std::uint32_t background = 0x00102030u);

    // --- files the module must leave alone
    // Writes an INI file in the INI folder (name without a slash) or, for a
    // name starting with "./", in the working folder; returns its path. The
    // Session remembers its bytes and modification time.
    std::string WriteIni(const std::string& name, const std::string& bytes);
    // Records a change the check made itself (removal or a new folder).
    void ForgetIni(const std::string& path);
    void ExpectInIniFolder(const std::string& name);
    // Takes over another session's record of the files (for a session in a
    // forked process that works on the same folders).
    void ShareFilesOf(const Session& other);
    void CheckFiles(const std::string& where);

    // Final checks after the check's body: unloads, then files and threads.
    void Finish();

    const SessionPaths& paths() const { return paths_; }

  private:
    // extraThreads: threads of the validator's own that are running now
    // (1 while Render is called from another thread).
    void CheckThreads(const std::string& where, int extraThreads = 0);

    SessionPaths paths_;
    std::mt19937_64 rng_;
    int failures_ = 0;
    int printed_ = 0;
    int baselineThreads_ = 0;
    int mainThread_ = 0;  // the thread that made the Session
    bool threadsReported_ = false;
    std::unique_ptr<host::ModuleLibrary> library_;
    const ModuleInfo* info_ = nullptr;
    std::int64_t renders_ = 0;
    std::map<std::string, FileSnapshot> iniFiles_;
    std::set<std::string> workFolderNames_;
    std::set<std::string> iniFolderNames_;
};

// A digest of pixels, for comparing frames across processes.
std::uint64_t HashPixels(std::uint64_t hash, const std::vector<std::uint32_t>& pixels);
inline constexpr std::uint64_t kHashStart = 14695981039346656037ull;

// Seed of one check: the run's seed mixed with the check's name.
std::uint64_t CheckSeed(std::uint64_t runSeed, const std::string& checkName);

// Installs the SIGSEGV/SIGBUS handler that names the fault ([fence] or
// [frame-data]) before the child dies.
void InstallFaultHandler();

}  // namespace morvane::validator

#endif  // MORVANE_TOOLS_VALIDATOR_SESSION_H
