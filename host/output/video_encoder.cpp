#include "host/output/video_encoder.h"

#include <libyuv/convert_from_argb.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <span>
#include <stdexcept>

#include "host/output/mp4_boxes.h"
#include "host/output/output_error.h"

namespace morvane::host {
namespace {

std::string LowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::size_t ChromaSide(std::int32_t side) {
    return (static_cast<std::size_t>(side) + 1) / 2;
}

}  // namespace

std::optional<VideoCodec> ChooseVideoCodec(const std::filesystem::path& output, bool transparent,
                                           std::string* why) {
    const std::string extension = LowerExtension(output);
    const bool h264Container =
        extension == ".mp4" || extension == ".m4v" || extension == ".mkv" || extension == ".mov";
    if (transparent) {
        if (extension == ".webm") {
            return VideoCodec::Vp9Alpha;
        }
        if (extension == ".mov") {
            return VideoCodec::ProRes4444;
        }
        *why = "transparent video needs a .webm (VP9) or .mov (ProRes 4444) file name";
        return std::nullopt;
    }
    if (extension == ".webm") {
        return VideoCodec::Vp9;
    }
    if (h264Container) {
        return VideoCodec::H264;
    }
    *why = "unknown video file type '" + extension + "' (use .mp4, .m4v, .mkv, .mov or .webm)";
    return std::nullopt;
}

int DefaultCrf(VideoCodec codec) {
    switch (codec) {
        case VideoCodec::H264:
            return 18;
        case VideoCodec::Vp9:
        case VideoCodec::Vp9Alpha:
            return 31;
        case VideoCodec::ProRes4444:
            return 0;
    }
    return 0;
}

PipeFormat DefaultPipeFormat(VideoCodec codec) {
    return codec == VideoCodec::H264 || codec == VideoCodec::Vp9 ? PipeFormat::Yuv420p
                                                                 : PipeFormat::Bgra;
}

std::vector<std::string> EncoderArguments(const VideoSettings& settings, VideoCodec codec,
                                          PipeFormat pipe, const std::filesystem::path& audio,
                                          const std::filesystem::path& output) {
    const std::string crf = std::to_string(settings.crf.value_or(DefaultCrf(codec)));
    std::vector<std::string> arguments = {
        settings.ffmpeg, "-hide_banner", "-nostats", "-loglevel", "error", "-y",
        // Video from the pipe.
        "-f", "rawvideo", "-pix_fmt", pipe == PipeFormat::Yuv420p ? "yuv420p" : "bgra",
        "-video_size", std::to_string(settings.width) + "x" + std::to_string(settings.height),
        "-framerate", std::to_string(settings.framesPerSecond), "-i", "pipe:0",
        // Audio from the file.
        "-i", "file:" + audio.native(), "-map", "0:v:0", "-map", "1:a:0?"};
    const auto append = [&arguments](std::initializer_list<std::string> more) {
        arguments.insert(arguments.end(), more);
    };
    switch (codec) {
        case VideoCodec::H264:
            append({"-c:v", "libx264", "-preset", settings.preset, "-crf", crf, "-pix_fmt",
                    "yuv420p", "-c:a", "aac", "-b:a", "192k"});
            break;
        case VideoCodec::Vp9:
        case VideoCodec::Vp9Alpha:
            append({"-c:v", "libvpx-vp9", "-crf", crf, "-b:v", "0", "-deadline", "good",
                    "-cpu-used", "4", "-row-mt", "1", "-pix_fmt",
                    codec == VideoCodec::Vp9Alpha ? "yuva420p" : "yuv420p", "-c:a", "libopus",
                    "-b:a", "160k"});
            break;
        case VideoCodec::ProRes4444:
            append({"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-c:a",
                    "aac", "-b:a", "192k"});
            break;
    }
    arguments.push_back("file:" + output.native());
    return arguments;
}

VideoEncoder::VideoEncoder(const VideoSettings& settings, VideoCodec codec,
                           const std::filesystem::path& audio, const std::filesystem::path& output,
                           const std::filesystem::path& reportAs)
    : settings_(settings),
      output_(output),
      reportAs_(reportAs),
      pipe_(settings.pipeFormat.value_or(DefaultPipeFormat(codec))) {
    if (pipe_ == PipeFormat::Yuv420p) {
        const std::size_t luma =
            static_cast<std::size_t>(settings.width) * static_cast<std::size_t>(settings.height);
        planes_.resize(luma + 2 * ChromaSide(settings.width) * ChromaSide(settings.height));
    }
    process_ = std::make_unique<EncoderProcess>(
        EncoderArguments(settings_, codec, pipe_, audio, output), reportAs);
}

void VideoEncoder::WriteFrame(const FrameCanvas& canvas) {
    if (canvas.width() != settings_.width || canvas.height() != settings_.height) {
        throw std::invalid_argument("frame size differs from the video's");
    }
    const std::span<const std::uint32_t> pixels = canvas.pixels();
    if (pipe_ == PipeFormat::Bgra) {
        process_->Write(std::as_bytes(pixels));
        return;
    }
    const int width = settings_.width;
    const int height = settings_.height;
    const int chromaWidth = static_cast<int>(ChromaSide(width));
    std::uint8_t* y = planes_.data();
    std::uint8_t* u = y + static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint8_t* v = u + ChromaSide(width) * ChromaSide(height);
    libyuv::ARGBToI420(reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4, y, width, u,
                       chromaWidth, v, chromaWidth, width, height);
    process_->Write(std::as_bytes(std::span<const std::uint8_t>(planes_)));
}

void VideoEncoder::Finish() {
    process_->Finish();
    const std::string extension = LowerExtension(reportAs_);
    if (extension == ".mp4" || extension == ".m4v" || extension == ".mov") {
        if (const std::string cause = CheckMp4Boxes(output_); !cause.empty()) {
            throw OutputError(reportAs_, cause);
        }
    }
}

}  // namespace morvane::host
