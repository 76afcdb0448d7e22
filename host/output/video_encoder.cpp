#include "host/output/video_encoder.h"

#include <span>
#include <stdexcept>
#include <utility>

#include "host/audio/audio_clip.h"
#include "host/output/output_error.h"
#include "host/output/video_colour.h"

namespace morvane::host {

const PipeFormat& PipeFormatOf(const VideoSettings& settings, const VideoChoice& choice) {
    return settings.pipeFormat != nullptr ? *settings.pipeFormat : DefaultPipeFormat(choice);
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
    const std::vector<std::string> colour =
        ColourArguments(MatrixFor(settings.size), choice.chroma, pipe);
    arguments.insert(arguments.end(), colour.begin(), colour.end());
    arguments.insert(arguments.end(), {"-pix_fmt", std::string(PixelFormatOf(codec, choice.chroma)),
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
      pipe_(PipeFormatOf(settings, choice)),
      process_(EncoderArguments(settings_, choice_, pipe_, output), reportAs, std::move(audio)) {
    if (pipe_.chroma) {
        converter_.emplace(settings.size, MatrixFor(settings.size), *pipe_.chroma);
    }
}

void VideoEncoder::WriteFrame(const FrameCanvas& canvas) {
    const auto [width, height] = settings_.size;
    if (canvas.width() != width || canvas.height() != height) {
        throw std::invalid_argument("frame size differs from the video's");
    }
    const std::span<const std::uint32_t> pixels = canvas.pixels();
    if (!converter_) {
        process_.Write(std::as_bytes(pixels));
        return;
    }
    process_.Write(std::as_bytes(converter_->Convert(pixels)));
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
