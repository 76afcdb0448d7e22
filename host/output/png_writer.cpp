#include "host/output/png_writer.h"

#include <libyuv/convert_from_argb.h>
#include <spng.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/output/output_error.h"

namespace morvane::host {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct ContextFreer {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};

// The encoder's output stream. libspng turns any failed write into a bare
// SPNG_IO_ERROR (and later calls into "non-recoverable state"), so the
// stream keeps the errno of the write that failed, to be reported instead.
struct PngStream {
    std::FILE* file = nullptr;
    int writeError = 0;
};

extern "C" int WritePngBytes(spng_ctx* /*context*/, void* user, void* data, std::size_t length) {
    auto* stream = static_cast<PngStream*>(user);
    errno = 0;
    if (std::fwrite(data, 1, length, stream->file) != length) {
        stream->writeError = errno != 0 ? errno : EIO;
        return SPNG_IO_ERROR;
    }
    return 0;
}

}  // namespace

void WritePng(const FrameCanvas& canvas, const std::filesystem::path& file,
              const std::filesystem::path& reportAs) {
    const bool alpha = canvas.alpha() == AlphaMode::Keep;
    const int channels = alpha ? 4 : 3;
    const auto width = static_cast<std::size_t>(canvas.width());
    const auto height = static_cast<std::size_t>(canvas.height());
    std::vector<std::uint8_t> image(width * height * static_cast<std::size_t>(channels));
    const auto* argb = reinterpret_cast<const std::uint8_t*>(canvas.pixels().data());
    const int rowBytes = canvas.width() * channels;
    // libyuv names formats by their bytes in memory from the last: its
    // "ABGR" is R, G, B, A in memory and its "RAW" is R, G, B.
    if (alpha) {
        libyuv::ARGBToABGR(argb, canvas.width() * 4, image.data(), rowBytes, canvas.width(),
                           canvas.height());
    } else {
        libyuv::ARGBToRAW(argb, canvas.width() * 4, image.data(), rowBytes, canvas.width(),
                          canvas.height());
    }

    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
    if (!out) {
        throw OutputError(reportAs, std::string("cannot open: ") + std::strerror(errno));
    }
    std::unique_ptr<spng_ctx, ContextFreer> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) {
        throw OutputError(reportAs, "cannot start the PNG encoder");
    }
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;

    PngStream stream{out.get(), 0};
    int result = spng_set_png_stream(context.get(), WritePngBytes, &stream);
    if (result == 0) {
        result = spng_set_ihdr(context.get(), &header);
    }
    if (result == 0) {
        result = spng_encode_image(context.get(), image.data(), image.size(), SPNG_FMT_PNG,
                                   SPNG_ENCODE_FINALIZE);
    }
    if (result != 0 && stream.writeError != 0) {
        throw OutputError(reportAs,
                          std::string("cannot write: ") + std::strerror(stream.writeError));
    }
    if (result != 0) {
        throw OutputError(reportAs, std::string("cannot write PNG: ") + spng_strerror(result));
    }
    // Write errors (a full disk) surface when the stream is flushed.
    std::FILE* raw = out.release();
    context.reset();
    if (std::fflush(raw) != 0 || std::ferror(raw) != 0) {
        const int error = errno;
        std::fclose(raw);
        throw OutputError(reportAs, std::string("cannot write: ") + std::strerror(error));
    }
    if (std::fclose(raw) != 0) {
        throw OutputError(reportAs, std::string("cannot write: ") + std::strerror(errno));
    }
}

}  // namespace morvane::host
