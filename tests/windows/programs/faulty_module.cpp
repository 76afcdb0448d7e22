// A deliberately faulty Windows module, built only to prove that the
// module checks (tests/windows/check_windows_module.cmake) fire. It breaks
// each rule once:
//   exports  a second export besides QueryModule (which therefore is not at
//            ordinal 1: exports are numbered by name)
//   import   CreateFileA and CreateThread (file writing and threads), and no
//            GetPrivateProfileIntA
//   x87      the C runtime's sine, which MinGW-w64 computes with fsin
//   calling  a Render that removes its own arguments (stdcall)
// It is never loaded.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cmath>
#include <cstdint>

namespace {

volatile double angle = 1.0;

DWORD WINAPI Worker(LPVOID) {
    return 0;
}

}  // namespace

extern "C" {

std::int32_t __stdcall Render(std::uint32_t*, std::int32_t, std::int32_t, std::int32_t,
                              const void*) {
    return static_cast<std::int32_t>(std::sin(angle) * 2.0);
}

__declspec(dllexport) std::int32_t AnotherExport(void) {
    HANDLE file = CreateFileA("written.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, Worker, nullptr, 0, nullptr);
    return (file != nullptr && thread != nullptr) ? Render(nullptr, 0, 0, 0, nullptr) : 0;
}

__declspec(dllexport) void* QueryModule(void) {
    return reinterpret_cast<void*>(&AnotherExport);
}

}  // extern "C"
