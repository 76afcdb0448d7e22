#include "host/output/video_encoder.h"

#include <libyuv/convert_from_argb.h>

#include <cstddef>
#include <span>
#include <stdexcept>
#include <utility>

#include "host/audio/audio_clip.h"

#include "host/output/output_error.h"

namespace morvane::host {
namespace {

std::size_t ChromaSide(std::int32_t side) {
    return (static_cast<std::size_t>(side) + 1) / 2;
}

}  // namespace

const PipeFormat& PipeFormatOf(const VideoSettings& settings, const VideoCodec& codec) {
    return settings.pipeFormat != nullptr ? *settings.pipeFormat : *codec.pipe;
}

std::vector<std::string> EncoderArguments(const VideoSettings& settings, const VideoChoice& choice,
                                          const PipeFormat& pipe,
                                          const std::filesystem::path& output) {
    const VideoCodec& codec = *choice.codec;
    const AudioCodec& sound = choice.format->audio;
    std::vector<std::string> arguments = {
        settings.ffmpeg, "-hide_banner", "-nostats", "-loglevel", "error", "-y",
        // Video from the pipe.
        "-f", "rawvideo", "-pix_fmt", std::string(pipe.name), "-video_size",
        std::to_string(settings.size.width) + "x" + std::to_string(settings.size.height),
        "-framerate", FrameRateText(settings.framesPerSecond), "-i", "pipe:0",
        // The host's own samples from the second pipe.
        "-f", "f32le", "-ar", std::to_string(kAnalysisRate), "-ac", "2", "-i",
        "pipe:" + std::to_string(kAudioTrackFd), "-map", "0:v:0", "-map", "1:a:0",
        // The picture.
        "-c:v", std::string(codec.encoder)};
    if (codec.takesPreset) {
        arguments.insert(arguments.end(), {"-preset", settings.preset});
    }
    if (codec.defaultCrf) {
        arguments.insert(arguments.end(),
                         {"-crf", std::to_string(settings.crf.value_or(*codec.defaultCrf))});
    }
    arguments.insert(arguments.end(), codec.options.begin(), codec.options.end());
    arguments.insert(arguments.end(), {"-pix_fmt", std::string(codec.pixelFormat),
                                       // The sound.
                                       "-c:a", std::string(sound.encoder), "-b:a",
                                       std::string(sound.bitrate), "file:" + output.native()});
    return arguments;
}

VideoEncoder::VideoEncoder(const VideoSettings& settings, const VideoChoice& choice,
                           AudioTrackSource audio, const std::filesystem::path& output,
                           const std::filesystem::path& reportAs)
    : settings_(settings),
      choice_(choice),
      output_(output),
      reportAs_(reportAs),
      pipe_(PipeFormatOf(settings, *choice.codec)),
      process_(EncoderArguments(settings_, choice_, pipe_, output), reportAs, std::move(audio)) {
    if (&pipe_ == &kYuv420pPipe) {
        const auto [width, height] = settings.size;
        const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        planes_.resize(luma + 2 * ChromaSide(width) * ChromaSide(height));
    }
}

void VideoEncoder::WriteFrame(const FrameCanvas& canvas) {
    const auto [width, height] = settings_.size;
    if (canvas.width() != width || canvas.height() != height) {
        throw std::invalid_argument("frame size differs from the video's");
    }
    const std::span<const std::uint32_t> pixels = canvas.pixels();
    if (&pipe_ == &kBgraPipe) {
        process_.Write(std::as_bytes(pixels));
        return;
    }
    const int chromaWidth = static_cast<int>(ChromaSide(width));
    std::uint8_t* y = planes_.data();
    std::uint8_t* u = y + static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint8_t* v = u + ChromaSide(width) * ChromaSide(height);
    libyuv::ARGBToI420(reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4, y, width, u,
                       chromaWidth, v, chromaWidth, width, height);
    process_.Write(std::as_bytes(std::span<const std::uint8_t>(planes_)));
}

void VideoEncoder::Finish() {
    process_.Finish();
    if (choice_.format->checkComplete != nullptr) {
        if (const std::string cause = choice_.format->checkComplete(output_); !cause.empty()) {
            // ffmpeg claimed success; say so, since the fault is its own.
            throw OutputError(reportAs_, "ffmpeg reported success, but " + cause);
        }
    }
}

}  // namespace morvane::host
