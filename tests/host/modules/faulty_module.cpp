// A module whose QueryModule returns one faulty descriptor, chosen at build
// time by FAULT (see tests/host/host_tests.cmake for the variants).
#include <array>
#include <cstddef>
#include <cstdint>

#include "abi/module_abi.h"

namespace {

void MORVANE_CALL Initialize() {}
std::int32_t MORVANE_CALL Render(std::uint32_t*, std::int32_t, std::int32_t, std::int32_t,
                                 const FrameData*) {
    return 1;
}
std::int32_t MORVANE_CALL SaveSettings() {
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

}  // namespace

MORVANE_EXTERN_C MORVANE_EXPORT ModuleInfo* MORVANE_CALL QueryModule() {
#if FAULT == FAULT_NULL_RECORD
    return nullptr;
#else
    return &info;
#endif
}
