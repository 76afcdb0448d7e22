// A module that records every call into the file named by the environment
// variable MORVANE_TEST_CALL_LOG (one line per call), and draws a picture
// that depends on the frame data and on every frame before it, as the real
// module's accumulated rotation does: a snapshot only matches when all
// earlier frames were rendered too. A call on a buffer of width or height 0
// turns it without drawing. Its colours carry alpha 0x80.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "abi/module_abi.h"

namespace {

std::uint32_t turn = 0;  // accumulated over frames, never reset

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

void Log(const char* format, ...) {
    const char* path = std::getenv("MORVANE_TEST_CALL_LOG");
    if (path == nullptr) {
        return;
    }
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fputc('\n', file);
    std::fclose(file);
}

void MORVANE_CALL Initialize() {
    Log("Initialize");
}

std::int32_t MORVANE_CALL Render(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                 std::int32_t pitch, const FrameData* data) {
    Log("Render %dx%d pitch %d time %u", width, height, pitch, data->TimeStamp);
    std::uint32_t energy = 0;
    for (int bin = 32; bin < 48; ++bin) {
        energy += data->Spectrum[0][bin];
    }
    turn += 1 + energy;
    if (width <= 0 || height <= 0) {
        return 1;  // a call that only turns: nothing to draw into
    }
    // One column per frame position, one row per waveform sample.
    const std::int32_t column = static_cast<std::int32_t>(turn % static_cast<std::uint32_t>(width));
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint32_t left = data->Waveform[0][y % MORVANE_WAVEFORM_SAMPLES];
        const std::uint32_t right = data->Waveform[1][y % MORVANE_WAVEFORM_SAMPLES];
        pixels[column + y * pitch] = 0x80000000u | (left << 16) | (right << 8) | (turn & 0xFFu);
    }
    // A mark whose place moves with the time stamp.
    const std::int32_t x =
        static_cast<std::int32_t>(data->TimeStamp % static_cast<std::uint32_t>(width));
    pixels[x + (height - 1) * pitch] = 0x40FFFFFFu;
    return 1;
}

std::int32_t MORVANE_CALL SaveSettings() {
    Log("SaveSettings");
    return 1;
}

std::int32_t MORVANE_CALL OpenSettings(const char* path) {
    Log("OpenSettings [%s]", path);
    return 1;
}

ModuleInfo info = {0, "recording test module", 7, Initialize, Render, SaveSettings, OpenSettings};

}  // namespace

MORVANE_EXTERN_C MORVANE_EXPORT ModuleInfo* MORVANE_CALL QueryModule() {
    Log("QueryModule");
    return &info;
}
