// Drives the module's entry points in the order and with the arguments
// that the input gives: Render with arbitrary frame data (in a record whose
// byte 1475 is the last readable one) into fenced buffers of any layout,
// OpenSettings with INI bytes taken from the input (written to a memory
// file), with a folder or with a path to nothing, Initialize and
// SaveSettings.
//
// The module is linked in statically (its sources, not the shared
// library), so its scene keeps turning from input to input as it does
// from frame to frame in a host. Every call must return its fixed result,
// Render must write nothing outside the rectangle, and OpenSettings must
// leave the INI file as it was. A crash, a sanitizer report or a trap is a
// finding.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/module_abi.h"
#include "fuzz/fuzz_buffer_layout.h"
#include "tests/support/fenced_buffer.h"

namespace {

using morvane::testing::FencedBuffer;
using morvane::testing::GuardedFrameData;

constexpr int kMaxCalls = 24;
constexpr std::size_t kMaxIniBytes = 2048;

enum class Call : std::uint8_t {
    Render,
    OpenSettings,
    OpenMissing,
    OpenFolder,
    Initialize,
    Save,
    kMaxValue = Save,
};

// The INI file is a memory file, named by its /proc path: nothing is made
// on disk, so no run, however it ends (a crash, a time-out, a -fork job
// that is killed), leaves a file behind. The module reads it as any
// regular file (its reader stats the path, which /proc resolves to the
// memory file).
int IniFile() {
    static const int fd = [] {
        const int made = memfd_create("fuzz-host.ini", MFD_CLOEXEC);
        if (made < 0) {
            std::abort();
        }
        return made;
    }();
    return fd;
}

const std::string& IniPath() {
    static const std::string path = "/proc/self/fd/" + std::to_string(IniFile());
    return path;
}

// A folder, and a path to nothing, that exist without this process making
// them.
constexpr const char* kFolder = "/proc/self";
constexpr const char* kMissing = "/proc/self/missing.ini";

void WriteIni(const std::vector<std::uint8_t>& bytes) {
    if (ftruncate(IniFile(), 0) != 0) {
        std::abort();
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t got = pwrite(IniFile(), bytes.data() + written, bytes.size() - written,
                                   static_cast<off_t>(written));
        if (got <= 0) {
            std::abort();
        }
        written += static_cast<std::size_t>(got);
    }
}

std::vector<std::uint8_t> ReadBack() {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    for (;;) {
        const ssize_t got = pread(IniFile(), chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
        if (got < 0) {
            std::abort();
        }
        if (got == 0) {
            return bytes;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const ModuleInfo* info = QueryModule();
    if (info == nullptr || info != QueryModule()) {
        __builtin_trap();
    }

    for (int i = 0; i < kMaxCalls && input.remaining_bytes() > 0; ++i) {
        switch (input.ConsumeEnum<Call>()) {
            case Call::Render: {
                const morvane::testing::BufferLayout layout =
                    morvane::fuzz::ConsumeBufferLayout(input);
                FrameData contents{};
                const std::vector<std::uint8_t> bytes =
                    input.ConsumeBytes<std::uint8_t>(MORVANE_FRAME_DATA_BYTES_READ);
                if (!bytes.empty()) {
                    std::memcpy(&contents, bytes.data(), bytes.size());
                }
                const GuardedFrameData frame(contents);
                const FencedBuffer buffer(layout, input.ConsumeIntegral<std::uint32_t>());
                const std::int32_t result = info->Render(
                    buffer.pixels(), buffer.width(), buffer.height(), buffer.pitch(), frame.get());
                if (result != 1 || buffer.CountFenceDamage() != 0) {
                    __builtin_trap();
                }
                break;
            }
            case Call::OpenSettings: {
                const std::vector<std::uint8_t> ini = input.ConsumeBytes<std::uint8_t>(
                    input.ConsumeIntegralInRange<std::size_t>(0, kMaxIniBytes));
                WriteIni(ini);
                if (info->OpenSettings(IniPath().c_str()) != 1 || ReadBack() != ini) {
                    __builtin_trap();
                }
                break;
            }
            case Call::OpenMissing:
                if (info->OpenSettings(kMissing) != 1) {
                    __builtin_trap();
                }
                break;
            case Call::OpenFolder:
                if (info->OpenSettings(kFolder) != 1) {
                    __builtin_trap();
                }
                break;
            case Call::Initialize:
                info->Initialize();
                break;
            case Call::Save:
                if (info->SaveSettings() != 1) {
                    __builtin_trap();
                }
                break;
        }
    }
    return 0;
}
