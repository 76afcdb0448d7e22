// A small module with the Morvane.svp interface, built once as it should be
// and once per fault that the validator must catch. Each fault build
// defines one MORVANE_FIXTURE_<FAULT> macro; the plain build defines none
// and must pass every check.
//
// The plain module draws a fan of lines from the centre whose angle turns
// with the spectrum from frame to frame (state that a reload must reset),
// reads every byte of the frame data up to 1475 and no further, and reads
// its colour from the first bytes of the INI file, if that is a regular
// file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "abi/module_abi.h"
#include "numeric/truncate.h"
#include "render/raster.h"

namespace {

std::uint32_t colour = 0x80FFC000u;
double angle = 0.0;

void Initialize() {
#if defined(MORVANE_FIXTURE_START_THREAD)
    std::thread([] {
        for (;;) {
            pause();
        }
    }).detach();
#endif
}

std::int32_t Render(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                    std::int32_t pitch, const FrameData* frame) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame);
    std::uint32_t sum = 0;
    for (int i = 0; i < MORVANE_FRAME_DATA_BYTES_READ; ++i) {
        sum += bytes[i];
    }
#if defined(MORVANE_FIXTURE_READ_PAST_FRAME_DATA)
    sum += bytes[MORVANE_FRAME_DATA_BYTES_READ];
#endif
#if defined(MORVANE_FIXTURE_ALLOCATE_IN_RENDER)
    // Through a volatile pointer so that the compiler cannot drop the pair.
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void* scratch = allocate(64);
    std::free(scratch);
#endif
#if defined(MORVANE_FIXTURE_CRASH)
    if (width == 1 && height == 1) {
        volatile std::uint32_t* nowhere = nullptr;
        *nowhere = sum;
    }
#endif
    angle += static_cast<double>(sum % 97) * 0.01;
    const std::int32_t cx = width / 2;
    const std::int32_t cy = height / 2;
    // Spokes a little longer than the smaller half-size, so that they are
    // clipped; an empty rectangle gets none.
    const double length =
        width > 0 && height > 0
            ? std::min(static_cast<double>(width), static_cast<double>(height)) * 0.6
            : 0.0;
    for (int spoke = 0; spoke < 8; ++spoke) {
        const double a = angle + spoke * 0.785398;
        const std::int32_t x = morvane::TruncateToInt32(cx + std::cos(a) * length);
        const std::int32_t y = morvane::TruncateToInt32(cy + std::sin(a) * length);
        morvane::DrawLine(pixels, width, height, pitch, cx, cy, x, y, colour + sum);
    }
#if defined(MORVANE_FIXTURE_WRITE_PAST_RECTANGLE)
    // The word right after the rectangle's last pixel in memory.
    if (width > 0 && height > 0) {
        const std::int64_t row = pitch >= 0 ? height - 1 : 0;
        pixels[width + row * pitch] = colour;
    }
#endif
    return 1;
}

std::int32_t SaveSettings() {
#if defined(MORVANE_FIXTURE_WRITE_FILE)
    if (std::FILE* file = std::fopen("morvane-settings.txt", "w")) {
        std::fputs("saved\n", file);
        std::fclose(file);
    }
#endif
    return 1;
}

std::int32_t OpenSettings(const char* iniPath) {
#if defined(MORVANE_FIXTURE_HANG_ON_FIFO)
    // Opens whatever the path names and reads to its end: a FIFO without a
    // writer blocks in open, /dev/zero never ends.
    const int fd = open(iniPath, O_RDONLY);
#else
    struct stat info = {};
    if (stat(iniPath, &info) != 0 || !S_ISREG(info.st_mode)) {
        return 1;
    }
    const int fd = open(iniPath, O_RDONLY | O_NONBLOCK);
#endif
    if (fd < 0) {
        return 1;
    }
    unsigned char head[16] = {};
    ssize_t got = 0;
#if defined(MORVANE_FIXTURE_HANG_ON_FIFO)
    while ((got = read(fd, head, sizeof head)) > 0) {
    }
#else
    got = read(fd, head, sizeof head);
#endif
    close(fd);
    for (ssize_t i = 0; i < got; ++i) {
        colour = colour * 31u + head[i];
    }
#if defined(MORVANE_FIXTURE_TOUCH_INI)
    // Leaves the bytes alone; only the modification time changes.
    utimensat(AT_FDCWD, iniPath, nullptr, 0);
#endif
    return 1;
}

ModuleInfo descriptor = {0, "morvane...", 7, Initialize, Render, SaveSettings, OpenSettings};

}  // namespace

MORVANE_EXTERN_C MORVANE_EXPORT ModuleInfo* MORVANE_CALL QueryModule() {
    return &descriptor;
}
