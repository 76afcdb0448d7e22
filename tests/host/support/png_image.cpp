/*
 * Decodes a PNG from disk into 8-bit RGBA through libspng, sizing the pixel buffer from the
 * image's own header before decoding into it.
 */
#include "tests/host/support/png_image.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <cstdio>

namespace morvane::testing {

Image ReadPng(const std::filesystem::path& file) {
    Image image;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        ADD_FAILURE() << "cannot open " << file;
        return image;
    }
    spng_ctx* context = spng_ctx_new(0);
    spng_set_png_file(context, in);
    spng_ihdr header{};
    std::size_t bytes = 0;
    if (spng_get_ihdr(context, &header) == 0 &&
        spng_decoded_image_size(context, SPNG_FMT_RGBA8, &bytes) == 0) {
        image.width = header.width;
        image.height = header.height;
        // RGBA8 takes four bytes a pixel, so a 64x48 image needs 12288 bytes; Image::at indexes
        // this layout.
        image.rgba.resize(bytes);
        EXPECT_EQ(spng_decode_image(context, image.rgba.data(), bytes, SPNG_FMT_RGBA8, 0), 0);
    }
    spng_ctx_free(context);
    std::fclose(in);
    return image;
}

}  // namespace morvane::testing
