/*
 * Drives a module through loading, settings calls, rendering and unloading, and checks what each
 * step leaves behind. Load sets info_, through which the module is called, and Finish unloads it,
 * checks the files a last time and prints the tally. Render fences the buffer and the frame data,
 * records them in faultScope for the signal handler, and counts heap allocations during the call.
 * Broken expectations go through Fail and the run goes on, while a memory fault ends the process
 * in OnFault. The free functions supply hashes, seeds and random frames.
 */
#include "tools/validator/session.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tools/validator/counting_allocator.h"

namespace morvane::validator {
namespace {

using morvane::testing::FencedBuffer;
using morvane::testing::GuardedFrameData;

constexpr int kMaxPrintedFailures = 12;
constexpr int kThreadSettleMilliseconds = 300;

// What the fault handler needs to name a fault: the buffers of the Render
// call in progress and a description of it, written before the call.
struct FaultScope {
    // Borrowed from the locals of Render, and null while no Render call is in progress.
    const FencedBuffer* buffer = nullptr;
    const GuardedFrameData* frame = nullptr;
    char where[160] = {};
};
// A global, because a signal handler gets no argument of the program's own.
FaultScope faultScope;

// Uses write because printf is not allowed in a signal handler. The loop carries on after a
// partial write and gives up on an error.
void WriteAll(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t wrote = write(STDOUT_FILENO, text, left);
        if (wrote <= 0) {
            return;
        }
        text += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
}

void OnFault(int, siginfo_t* info, void*) {
    const void* address = info->si_addr;
    if (faultScope.buffer != nullptr && faultScope.buffer->MappingContains(address)) {
        WriteAll("  [fence] fault on a guard page of the buffer: a write outside the rectangle ");
    } else if (faultScope.frame != nullptr && faultScope.frame->MappingContains(address)) {
        WriteAll(
            "  [frame-data] fault on the frame data's guard or read-only page: a read past byte "
            "1475 or a write ");
    } else {
        WriteAll("  [crash] memory fault outside the validator's buffers ");
    }
    WriteAll(faultScope.where[0] != '\0' ? faultScope.where : "outside Render");
    WriteAll("\n");
    // Returning would run the faulting instruction again. _exit does not flush stdio, but the
    // lines from Fail survive because it flushes each one.
    _exit(3);
}

// Spreads a small change of the input over the whole result. Each step can be undone, so two
// different inputs cannot give the same output.
std::uint64_t SplitMix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::string Describe(const BufferLayout& shape) {
    return std::to_string(shape.width) + "x" + std::to_string(shape.height) + ", pitch " +
           std::to_string(shape.pitch);
}

}  // namespace

void InstallFaultHandler() {
    // Static because the kernel keeps using it after this function returns. A separate stack lets
    // the handler run even when the fault is a stack overflow; sigaltstack sets it for the calling
    // thread only.
    static char alternateStack[1 << 16];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_sigaction = OnFault;
    // SA_SIGINFO delivers the fault address that OnFault compares, and SA_ONSTACK makes it run on
    // the alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}

// Takes the hash so far, so several frames can be chained into one value. Bytes go in lowest
// first, whatever the machine's byte order: 0x11223344 enters as 44, 33, 22, 11. An empty vector
// leaves the hash as it was.
std::uint64_t HashPixels(std::uint64_t hash, const std::vector<std::uint32_t>& pixels) {
    for (const std::uint32_t word : pixels) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash = (hash ^ ((word >> shift) & 0xFFu)) * 1099511628211ull;
        }
    }
    return hash;
}

// Depends on the run's seed and the check's name alone, so a check draws the same numbers
// whichever other checks run.
std::uint64_t CheckSeed(std::uint64_t runSeed, const std::string& checkName) {
    std::uint64_t hash = kHashStart;
    for (const char c : checkName) {
        // Without the cast, a char that is signed and negative would be sign-extended and change
        // the upper bits of the hash as well.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    return SplitMix(runSeed ^ hash);
}

FrameData MakeRandomFrame(std::mt19937_64& rng) {
    auto in = [&rng](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    FrameData frame{};
    auto* bytes = reinterpret_cast<std::uint8_t*>(&frame);
    // The three special frames come up once in 16 draws each; the other 13 values give random
    // bytes.
    switch (in(0, 15)) {
        case 0:  // silence
            break;
        case 1:  // everything at its largest
            std::memset(bytes, 0xFF, sizeof frame);
            break;
        case 2:  // waveforms at the byte that reads 128, never -128
            std::memset(frame.Waveform, 0x80, sizeof frame.Waveform);
            frame.TimeStamp = static_cast<std::uint32_t>(rng());
            break;
        default:
            for (std::size_t i = 0; i < sizeof frame; ++i) {
                bytes[i] = static_cast<std::uint8_t>(rng());
            }
            break;
    }
    // Applied on top of whichever kind was drawn, so one frame in 16 also tries the largest time
    // stamp.
    if (in(0, 15) == 0) {
        frame.TimeStamp = 0xFFFFFFFFu;
    }
    return frame;
}

// The thread baseline is taken here, before Load, so threads started by the module show up as
// extra. The constructing thread counts as the main one, which Render relies on.
Session::Session(SessionPaths paths, std::uint64_t seed)
    : paths_(std::move(paths)),
      rng_(seed),
      baselineThreads_(CountThreads()),
      mainThread_(gettid()) {}

// Does not print the tally or run the closing checks; Finish has to be called for those.
Session::~Session() = default;

// Counts every failure but prints the first 12, so a fault that repeats on each frame cannot flood
// the output. Flushing at once keeps the line if the module crashes later.
void Session::Fail(const std::string& tag, const std::string& message) {
    ++failures_;
    if (printed_ < kMaxPrintedFailures) {
        ++printed_;
        std::printf("  [%s] %s\n", tag.c_str(), message.c_str());
        std::fflush(stdout);
    }
}

// Both ends are included.
std::int64_t Session::RandomIn(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
}

// Out of 200 draws, 140 are small shapes, 20 tiny, 20 empty, 18 medium and 2 large, so the costly
// sizes stay rare.
BufferLayout Session::RandomShape() {
    auto withPitch = [this](std::int32_t width, std::int32_t height) {
        // Half of the shapes have no padding and the rest 1 to 7 words; the sign is drawn
        // separately. Width 10 with padding 3 gives pitch 13 or -13.
        const auto padding = static_cast<std::int32_t>(RandomIn(0, 1) == 0 ? 0 : RandomIn(1, 7));
        const std::int32_t pitch = width + padding;
        return BufferLayout{width, height, RandomIn(0, 1) == 0 ? pitch : -pitch};
    };
    const std::int64_t kind = RandomIn(0, 199);
    if (kind < 140) {
        return withPitch(static_cast<std::int32_t>(RandomIn(1, 64)),
                         static_cast<std::int32_t>(RandomIn(1, 64)));
    }
    if (kind < 160) {
        return withPitch(static_cast<std::int32_t>(RandomIn(1, 3)),
                         static_cast<std::int32_t>(RandomIn(1, 3)));
    }
    if (kind < 180) {
        // An empty rectangle: nothing may be written, whatever the pitch.
        static constexpr std::int32_t kSizes[] = {0, -1, -2, -1000, INT32_MIN, 1, 7, INT32_MAX};
        std::int32_t width = kSizes[RandomIn(0, 7)];
        std::int32_t height = kSizes[RandomIn(0, 7)];
        // Two positive sizes would make a real rectangle, so 7x1 becomes 7x-1. INT32_MAX can be
        // negated without overflow.
        if (width > 0 && height > 0) {
            height = -height;
        }
        // Any 32-bit pitch will do, because FencedBuffer skips its pitch check for an empty
        // rectangle.
        return BufferLayout{width, height, static_cast<std::int32_t>(Random32())};
    }
    if (kind < 198) {
        return withPitch(static_cast<std::int32_t>(RandomIn(65, 640)),
                         static_cast<std::int32_t>(RandomIn(1, 480)));
    }
    static constexpr BufferLayout kLarge[] = {
        {1920, 1080, 1920}, {4096, 3, 4099}, {3, 4096, -3}, {2000, 2000, -2001}};
    return kLarge[RandomIn(0, 3)];
}

bool Session::Load() {
    try {
        library_ = std::make_unique<host::ModuleLibrary>(paths_.module);
    } catch (const host::ModuleError& error) {
        Fail("load", "cannot load " + paths_.module + ": " + error.what());
        return false;
    }
    // Points into library_, so it is valid only until Unload.
    info_ = &library_->info();
    CheckThreads("after loading");
    return true;
}

void Session::Unload() {
    // Makes a second call, or one after a failed Load, do nothing, so Finish can call this
    // unconditionally.
    if (library_ == nullptr) {
        return;
    }
    // Cleared first, because it would dangle once the library is gone.
    info_ = nullptr;
    if (!library_->Unload()) {
        Fail("load", "dlclose failed");
    }
    library_.reset();
    CheckThreads("after unloading");
}

// This and the other calls into the module are valid only between a successful Load and Unload,
// since they go through info_.
void Session::Initialize() {
    info_->Initialize();
    CheckThreads("after Initialize");
    CheckFiles("after Initialize");
}

void Session::SaveSettings() {
    const std::int32_t result = info_->SaveSettings();
    if (result != 1) {
        Fail("result", "SaveSettings returned " + std::to_string(result));
    }
    CheckThreads("after SaveSettings");
    CheckFiles("after SaveSettings");
}

void Session::OpenSettings(const std::string& path) {
    const std::int32_t result = info_->OpenSettings(path.c_str());
    if (result != 1) {
        Fail("result", "OpenSettings(\"" + path + "\") returned " + std::to_string(result));
    }
    CheckThreads("after OpenSettings(\"" + path + "\")");
    CheckFiles("after OpenSettings(\"" + path + "\")");
}

std::vector<std::uint32_t> Session::Render(const BufferLayout& shape, const FrameData& frame,
                                           std::uint32_t background) {
    ++renders_;
    FencedBuffer buffer(shape, background);
    GuardedFrameData data(frame);
    faultScope.buffer = &buffer;
    faultScope.frame = &data;
    // The text is formatted before the call because the fault handler can only copy it out, not
    // build it.
    std::snprintf(faultScope.where, sizeof faultScope.where,
                  "in Render call %lld (%dx%d, pitch %d)", static_cast<long long>(renders_),
                  shape.width, shape.height, shape.pitch);

    // The window encloses the module's call alone. The buffers above and the strings below
    // allocate too, and would be counted if they moved inside.
    OpenAllocationWindow();
    const std::int32_t result =
        info_->Render(buffer.pixels(), buffer.width(), buffer.height(), buffer.pitch(), data.get());
    const std::size_t allocations = CloseAllocationWindow();

    // Must happen before buffer and data are destroyed, or a later fault would make the handler
    // look at dead objects. It also empties where, so such a fault reads as outside Render.
    faultScope = FaultScope{};
    const std::string where =
        "in Render call " + std::to_string(renders_) + " (" + Describe(shape) + ")";
    if (result != 1) {
        Fail("result", "Render returned " + std::to_string(result) + " " + where);
    }
    if (allocations != 0) {
        Fail("heap", std::to_string(allocations) + " heap allocation(s) " + where);
    }
    if (const std::size_t damage = buffer.CountFenceDamage(); damage != 0) {
        Fail("fence", std::to_string(damage) + " word(s) written outside the rectangle " + where);
    }
    // When Render runs on another thread than the one that made the session, that thread itself is
    // one more than the baseline.
    CheckThreads(where, gettid() == mainThread_ ? 0 : 1);
    // Returned even after a failure, so the caller can still compare the picture.
    return buffer.Pixels();
}

std::string Session::WriteIni(const std::string& name, const std::string& bytes) {
    std::string path;
    // Tests for a leading "./". Such a path is relative, so the current folder has to be
    // paths_.workFolder for CheckFiles to find the name there; "./a.ini" is recorded as "a.ini".
    if (name.rfind("./", 0) == 0) {
        path = name;
        workFolderNames_.insert(name.substr(2));
    } else {
        path = paths_.iniFolder + "/" + name;
        iniFolderNames_.insert(name);
    }
    // The state right after the validator's own write is what CheckFiles compares with; writing
    // the file again replaces it.
    iniFiles_[path] = WriteFile(path, bytes);
    return path;
}

// Drops the expectations but leaves the file on disk. If it is still there at the next CheckFiles,
// it is reported as having appeared. The path must be spelled as WriteIni returned it.
void Session::ForgetIni(const std::string& path) {
    iniFiles_.erase(path);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (path.rfind("./", 0) == 0) {
        workFolderNames_.erase(name);
    } else {
        iniFolderNames_.erase(name);
    }
}

// Allows the name without a snapshot, so neither its contents nor its absence is checked.
void Session::ExpectInIniFolder(const std::string& name) {
    iniFolderNames_.insert(name);
}

// Replaces this session's expectations with a copy, so files the other session wrote do not count
// as strangers. Files it adds later are not picked up.
void Session::ShareFilesOf(const Session& other) {
    iniFiles_ = other.iniFiles_;
    workFolderNames_ = other.workFolderNames_;
    iniFolderNames_ = other.iniFolderNames_;
}

// Reports at most one failure per file, testing first for absence, then bytes, then time and
// inode. A rewrite with the same bytes is thus still noticed. Snapshots are not refreshed, so a
// change is reported again by later checks.
void Session::CheckFiles(const std::string& where) {
    for (const auto& [path, before] : iniFiles_) {
        const auto now = SnapshotFile(path);
        if (!now) {
            Fail("ini", path + " is gone or unreadable " + where);
        } else if (now->bytes != before.bytes) {
            Fail("ini", "the bytes of " + path + " changed " + where);
        } else if (now->modifiedNanoseconds != before.modifiedNanoseconds ||
                   now->inode != before.inode) {
            Fail("ini", "the modification time of " + path + " changed " + where);
        }
    }
    // Looks only for unexpected names; a watched file that has vanished is caught by the loop
    // above.
    auto compare = [&](const std::string& folder, const std::set<std::string>& expected,
                       const char* label) {
        for (const std::string& name : ListFolder(folder)) {
            if (expected.count(name) == 0) {
                Fail("files", "'" + name + "' appeared in " + label + " " + where);
            }
        }
    };
    compare(paths_.workFolder, workFolderNames_, "the working folder");
    compare(paths_.iniFolder, iniFolderNames_, "the INI file's folder");
}

// extraThreads is the number of threads the validator itself has added to the baseline.
void Session::CheckThreads(const std::string& where, int extraThreads) {
    const int expected = baselineThreads_ + extraThreads;
    int count = CountThreads();
    // A thread that was just joined may linger for a moment; once a thread
    // has been reported, the verdict stands and waiting would only slow
    // the check down.
    if (count != expected && !threadsReported_) {
        count = WaitForThreadCount(expected, kThreadSettleMilliseconds);
    }
    if (count != expected) {
        Fail("threads", std::to_string(count) + " threads running " + where + ", expected " +
                            std::to_string(expected));
        // With a baseline of 1, one extra thread and 3 running, the expected count is 2 and the
        // new baseline is 3 - 1 = 2.
        baselineThreads_ = count - extraThreads;  // report each new thread once
        threadsReported_ = true;
    }
}

void Session::Finish() {
    // Unloading comes first, so that files the module touches on its way out are still caught and
    // counted in the tally below.
    Unload();
    CheckFiles("at the end");
    if (failures_ > printed_) {
        // With 20 failures, 12 have been printed and this line reports the other 8.
        std::printf("  ... and %d more failure(s)\n", failures_ - printed_);
    }
    std::fflush(stdout);
}

}  // namespace morvane::validator
