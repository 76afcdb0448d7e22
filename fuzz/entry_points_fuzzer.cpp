// Drives the module's entry points in the order and with the arguments
// that the input gives: Render with arbitrary frame data (in a record whose
// byte 1475 is the last readable one) into fenced buffers of any layout,
// OpenSettings with INI bytes taken from the input (written to a file),
// with a folder or with a path to nothing, Initialize and SaveSettings.
//
// The module is linked in statically (its sources, not the shared
// library), so its scene keeps turning from input to input as it does
// from frame to frame in a host. Every call must return its fixed result,
// Render must write nothing outside the rectangle, and OpenSettings must
// leave the INI file as it was. A crash, a sanitizer report or a trap is a
// finding.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/module_abi.h"
#include "fuzz/fuzz_buffer_layout.h"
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

// A private folder for the INI file, made once per process.
const std::string& IniFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/morvane-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return pattern;
    }();
    return folder;
}

void WriteIni(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::abort();
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
        std::abort();
    }
    std::fclose(file);
}

std::vector<std::uint8_t> ReadBack(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        __builtin_trap();  // the module removed the host's file
    }
    std::uint8_t chunk[4096];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const ModuleInfo* info = QueryModule();
    if (info == nullptr || info != QueryModule()) {
        __builtin_trap();
    }
    const std::string iniPath = IniFolder() + "/host.ini";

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
                WriteIni(iniPath, ini);
                if (info->OpenSettings(iniPath.c_str()) != 1 || ReadBack(iniPath) != ini) {
                    __builtin_trap();
                }
                break;
            }
            case Call::OpenMissing:
                if (info->OpenSettings((IniFolder() + "/missing.ini").c_str()) != 1) {
                    __builtin_trap();
                }
                break;
            case Call::OpenFolder:
                if (info->OpenSettings(IniFolder().c_str()) != 1) {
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
