// A module with one fault, chosen at build time by FAULT (see
// tests/host/CMakeLists.txt for the variants): a faulty descriptor that
// the loader must refuse, or an entry point that misbehaves when called,
// which the host must survive. The misbehaving Render does so on its fourth
// call (frame 3 of a run), so that the host's report has a frame to name.
#include <dlfcn.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

namespace {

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
#if FAULT == FAULT_DATA_RENDER
    PointRenderAt(kNotCode);
#elif FAULT == FAULT_FOREIGN_RENDER
    PointRenderAt(dlsym(RTLD_DEFAULT, "abort"));
#endif
    return &info;
#endif
}
