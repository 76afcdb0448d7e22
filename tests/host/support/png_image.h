// Reading back a PNG the program wrote, as RGBA bytes.
#ifndef MORVANE_TESTS_HOST_SUPPORT_PNG_IMAGE_H
#define MORVANE_TESTS_HOST_SUPPORT_PNG_IMAGE_H

#include <cstdint>
#include <filesystem>
#include <vector>

namespace morvane::testing {

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    // 0xAARRGGBB of pixel (x, y).
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const {
        const std::uint8_t* p = &rgba[4 * (x + y * width)];
        return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[0]) << 16 |
               static_cast<std::uint32_t>(p[1]) << 8 | p[2];
    }
};

// The file's pixels; a test failure and an empty image when it cannot be
// read.
Image ReadPng(const std::filesystem::path& file);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_HOST_SUPPORT_PNG_IMAGE_H
