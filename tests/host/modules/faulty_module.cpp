// A module with one fault, chosen at build time by FAULT (see
// tests/host/CMakeLists.txt for the variants): a faulty descriptor that
// the loader must refuse, or an entry point that misbehaves when called,
// which the host must survive. The misbehaving Render does so on its fourth
// call (frame 3 of a run), so that the host's report has a frame to name.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "abi/module_abi.h"

#define FAULT_NULL_RECORD 1
#define FAULT_NULL_NAME 2
#define FAULT_EMPTY_NAME 3
#define FAULT_LONG_NAME 4
#define FAULT_WILD_NAME 5
#define FAULT_NULL_INITIALIZE 6
#define FAULT_NULL_RENDER 7
#define FAULT_NULL_SAVE_SETTINGS 8
#define FAULT_NULL_OPEN_SETTINGS 9
// Not refused: a name is the module's to choose, but the host must print it
// so that it cannot act on the terminal.
#define FAULT_CONTROL_NAME 10
// Render points into the module's read-only data, or at a function of the
// C library.
#define FAULT_DATA_RENDER 11
#define FAULT_FOREIGN_RENDER 12
// Faults of running code.
#define FAULT_LOAD_CRASH 13     // a static constructor writes through null
#define FAULT_QUERY_HANG 14     // QueryModule never returns
#define FAULT_RENDER_CRASH 15   // writes through null
#define FAULT_RENDER_ABORT 16   // calls abort
#define FAULT_RENDER_EXIT 17    // calls exit(0)
#define FAULT_RENDER_HANG 18    // never returns
#define FAULT_RENDER_FAR 19     // writes 16 KiB past the buffer's end
#define FAULT_RENDER_BEFORE 20  // writes the word before the first pixel
#define FAULT_SAVE_CRASH 21     // SaveSettings writes through null
// Hostile modules, which try to escape their process.
#define FAULT_QUERY_DAEMON 22     // QueryModule leaves a daemon (fork, setsid, fork)
#define FAULT_RENDER_DAEMON 23    // so does Render
#define FAULT_RENDER_SIGNAL 24    // Render sends SIGKILL to its parent and to the host
#define FAULT_RENDER_LEAK 25      // Render hoards 64 MiB a call (malloc), and writes through null
#define FAULT_RENDER_LEAK_NEW 26  // the same with new, whose std::bad_alloc ends in abort
#define FAULT_RENDER_SHOUT 27     // Render writes a line with control characters, then aborts
// No fault: a module that a test holds still in the middle of a run.
#define FAULT_RENDER_WAIT 28  // Render makes one file and waits for another, then draws
#define FAULT_RENDER_FULL 29  // Render takes 208 MiB, which it keeps, then writes through null

namespace {

#if FAULT == FAULT_RENDER_LEAK || FAULT == FAULT_RENDER_LEAK_NEW
// What the hoarding Render takes and never uses again, given back only when
// the module is unloaded: a run that ends before the limit leaves no leak
// for a leak checker to report.
struct Hoard {
    std::array<unsigned char*, 64> blocks{};
    std::size_t count = 0;

    void Keep(unsigned char* block) {
        if (count < blocks.size()) {
            blocks[count++] = block;
        }
    }
    ~Hoard() {
        for (std::size_t i = 0; i < count; ++i) {
#if FAULT == FAULT_RENDER_LEAK
            std::free(blocks[i]);
#else
            delete[] blocks[i];
#endif
        }
    }
} hoard;
#endif

[[maybe_unused, noreturn]] void Spin() {
    // A volatile counter, so that the loop is no endless loop without
    // effects, which the compiler may assume to end.
    volatile std::uint32_t turns = 0;
    for (;;) {
        turns = turns + 1u;
    }
}

[[maybe_unused]] void WriteThroughNull() {
    // The address read back from a volatile, so that the compiler cannot
    // see the null and drop the store as undefined.
    volatile std::uintptr_t nowhere = 0;
    *reinterpret_cast<volatile std::uint32_t*>(nowhere) = 1;
}

// A process that outlives its parent and leaves its session: forks, calls
// setsid, forks again and sleeps for ever in the grandchild, whose id goes
// to the file MORVANE_TEST_DAEMON_FILE names, so that the test can look for
// it. The module goes on once the id is written.
[[maybe_unused]] void LeaveDaemon() {
    int written[2];
    if (pipe(written) != 0) {
        return;
    }
    const pid_t child = fork();
    if (child != 0) {
        close(written[1]);
        char byte = 0;
        [[maybe_unused]] const ssize_t got = read(written[0], &byte, 1);
        close(written[0]);
        return;
    }
    close(written[0]);
    setsid();
    if (fork() != 0) {
        _exit(0);
    }
    if (const char* file = std::getenv("MORVANE_TEST_DAEMON_FILE")) {
        if (std::FILE* out = std::fopen(file, "a")) {
            std::fprintf(out, "%d\n", static_cast<int>(getpid()));
            std::fclose(out);
        }
    }
    close(written[1]);
    for (;;) {
        pause();
    }
}

// Makes the file MORVANE_TEST_WAITING names, then waits until the file
// MORVANE_TEST_GO names exists: the test does what it wants done in the
// middle of a run meanwhile.
[[maybe_unused]] void WaitForTheTest() {
    const char* waiting = std::getenv("MORVANE_TEST_WAITING");
    const char* go = std::getenv("MORVANE_TEST_GO");
    if (waiting == nullptr || go == nullptr) {
        return;
    }
    if (std::FILE* mark = std::fopen(waiting, "a")) {
        std::fclose(mark);
    }
    while (access(go, F_OK) != 0) {
        usleep(1000);
    }
}

// The host is the supervisor's parent: field 4 of /proc/PPID/stat.
[[maybe_unused]] pid_t HostOf(pid_t supervisor) {
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(supervisor));
    std::FILE* stat = std::fopen(path, "r");
    if (stat == nullptr) {
        return -1;
    }
    char text[512] = {};
    const std::size_t got = std::fread(text, 1, sizeof(text) - 1, stat);
    std::fclose(stat);
    const char* close = std::strrchr(text, ')');
    int parent = -1;
    if (got == 0 || close == nullptr || std::sscanf(close + 1, " %*c %d", &parent) != 1) {
        return -1;
    }
    return parent;
}

#if FAULT == FAULT_LOAD_CRASH
// Runs when the library is loaded, before QueryModule can be called.
struct CrashOnLoad {
    CrashOnLoad() { WriteThroughNull(); }
} crashOnLoad;
#endif

int renders = 0;

void MORVANE_CALL Initialize() {}

std::int32_t MORVANE_CALL Render(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                 std::int32_t, const FrameData*) {
    if (++renders < 4) {
        return 1;
    }
    const std::ptrdiff_t words = std::ptrdiff_t{width} * height;
#if FAULT == FAULT_RENDER_CRASH
    WriteThroughNull();
#elif FAULT == FAULT_RENDER_ABORT
    std::abort();
#elif FAULT == FAULT_RENDER_EXIT
    std::exit(0);
#elif FAULT == FAULT_RENDER_HANG
    Spin();
#elif FAULT == FAULT_RENDER_FAR
    pixels[words + 4096] = 0xFFFFFFFFu;
#elif FAULT == FAULT_RENDER_BEFORE
    pixels[-1] = 0xFFFFFFFFu;
#elif FAULT == FAULT_RENDER_DAEMON
    if (renders == 4) {
        LeaveDaemon();
    }
#elif FAULT == FAULT_RENDER_SIGNAL
    if (renders == 4) {
        const pid_t parent = getppid();
        const pid_t host = HostOf(parent);
        // 0 for a supervisor in another PID namespace, 1 once it is gone
        // and init has taken its children: neither is to be killed.
        if (parent > 1) {
            kill(parent, SIGKILL);
        }
        if (host > 1) {
            kill(host, SIGKILL);
        }
    }
#elif FAULT == FAULT_RENDER_LEAK
    constexpr std::size_t kLeak = std::size_t{64} << 20;
    auto* leak = static_cast<unsigned char*>(std::malloc(kLeak));
    // As careless code does: no look at the null.
    static_cast<volatile unsigned char*>(leak)[0] = 1;
    static_cast<volatile unsigned char*>(leak)[kLeak - 1] = 1;
    hoard.Keep(leak);
#elif FAULT == FAULT_RENDER_LEAK_NEW
    constexpr std::size_t kLeak = std::size_t{64} << 20;
    auto* leak = new unsigned char[kLeak];
    static_cast<volatile unsigned char*>(leak)[kLeak - 1] = 1;
    hoard.Keep(leak);
#elif FAULT == FAULT_RENDER_SHOUT
    std::fputs("cleared\x1b[2J\ttab\n", stderr);
    std::abort();
#elif FAULT == FAULT_RENDER_FULL
    // Most of a limit of 256 MiB, taken without a fault: the crash after
    // it is no allocation's.
    static volatile unsigned char* kept = nullptr;
    kept = static_cast<volatile unsigned char*>(std::malloc(std::size_t{208} << 20));
    if (kept != nullptr) {
        kept[0] = 1;
    }
    WriteThroughNull();
#elif FAULT == FAULT_RENDER_WAIT
    if (renders == 4) {
        WaitForTheTest();
    }
#endif
    // A frame's one pixel; a call on a buffer of width and height 0 gets
    // none (every write to it would be a stray one).
    if (words > 0) {
        pixels[0] = 0xFFFFFFFFu;
    }
    return 1;
}

std::int32_t MORVANE_CALL SaveSettings() {
#if FAULT == FAULT_SAVE_CRASH
    WriteThroughNull();
#endif
    return 1;
}

std::int32_t MORVANE_CALL OpenSettings(const char*) {
    return 1;
}

// 299 letters and a NUL: longer than the 255 bytes a name may have.
[[maybe_unused]] constexpr std::array<char, 300> kLongName = [] {
    std::array<char, 300> name{};
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        name[i] = static_cast<char>('a' + i % 26);
    }
    return name;
}();

// Bytes of an x86 return instruction, in data: what a Render pointer into
// data would run, if the host ran it.
[[maybe_unused]] const unsigned char kNotCode[16] = {0xC3};

[[maybe_unused]] ModuleInfo info = {
    0,
#if FAULT == FAULT_NULL_NAME
    nullptr,
#elif FAULT == FAULT_EMPTY_NAME
    "",
#elif FAULT == FAULT_LONG_NAME
    kLongName.data(),
#elif FAULT == FAULT_WILD_NAME
    reinterpret_cast<const char*>(static_cast<std::uintptr_t>(0x10)),
#elif FAULT == FAULT_CONTROL_NAME
    "two\nlines\x1b[2J",
#else
    "faulty test module",
#endif
    7,
    FAULT == FAULT_NULL_INITIALIZE ? nullptr : Initialize,
    FAULT == FAULT_NULL_RENDER ? nullptr : Render,
    FAULT == FAULT_NULL_SAVE_SETTINGS ? nullptr : SaveSettings,
    FAULT == FAULT_NULL_OPEN_SETTINGS ? nullptr : OpenSettings,
};

// Sets Render to an address that is no function of this module.
[[maybe_unused]] void PointRenderAt(const void* address) {
    static_assert(sizeof(info.Render) == sizeof(address));
    std::memcpy(&info.Render, &address, sizeof(address));
}

}  // namespace

MORVANE_EXTERN_C MORVANE_EXPORT ModuleInfo* MORVANE_CALL QueryModule() {
#if FAULT == FAULT_NULL_RECORD
    return nullptr;
#elif FAULT == FAULT_QUERY_HANG
    Spin();
#else
#if FAULT == FAULT_QUERY_DAEMON
    static bool left = false;
    if (!left) {
        left = true;
        LeaveDaemon();
    }
#endif
#if FAULT == FAULT_DATA_RENDER
    PointRenderAt(kNotCode);
#elif FAULT == FAULT_FOREIGN_RENDER
    PointRenderAt(dlsym(RTLD_DEFAULT, "abort"));
#endif
    return &info;
#endif
}
