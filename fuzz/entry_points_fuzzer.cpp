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

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "abi/module_abi.h"
#include "fuzz/fuzz_buffer_layout.h"
#include "fuzz/memory_file.h"
#include "tools/validator/fenced_buffer.h"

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

// The INI file, which the module reads as any regular file.
const morvane::fuzzing::MemoryFile& Ini() {
    static const morvane::fuzzing::MemoryFile file("fuzz-host.ini");
    return file;
}

// A folder, and a path to nothing, that exist without this process making
// them.
constexpr const char* kFolder = "/proc/self";
constexpr const char* kMissing = "/proc/self/missing.ini";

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
                Ini().Write(ini);
                if (info->OpenSettings(Ini().path().c_str()) != 1 || Ini().Read() != ini) {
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
