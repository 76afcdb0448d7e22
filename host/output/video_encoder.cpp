#include "host/output/video_encoder.h"

#include <span>
#include <stdexcept>
#include <utility>

#include "analysis/audio_clip.h"
#include "host/output/output_error.h"
#include "host/output/video_colour.h"

namespace morvane::host {

const PipeFormat& PipeFormatOf(const VideoSettings& settings, const VideoChoice& choice) {
    return settings.pipeFormat != nullptr ? *settings.pipeFormat : DefaultPipeFormat(choice);
}

namespace {

std::vector<std::string> Leading(const VideoSettings& settings) {
    return {settings.ffmpeg, "-hide_banner", "-nostats", "-loglevel", "error", "-y"};
}

// The host's own samples from the second pipe.
std::vector<std::string> SoundInput() {
    return {"-f",  "f32le", "-ar", std::to_string(kAnalysisRate),
            "-ac", "2",     "-i",  "pipe:" + std::to_string(kAudioTrackFd)};
}

std::vector<std::string> SoundCodec(const VideoChoice& choice) {
    const AudioCodec& sound = choice.format->audio;
    return {"-c:a", std::string(sound.encoder), "-b:a", std::string(sound.bitrate)};
}

void Append(std::vector<std::string>& arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
}

}  // namespace

std::vector<std::string> EncoderArguments(const VideoSettings& settings, const VideoChoice& choice,
                                          const PipeFormat& pipe,
                                          const std::filesystem::path& output, SoundTrack sound) {
    const VideoCodec& codec = *choice.codec;
    const QualityPoint& quality =
        settings.quality != nullptr ? *settings.quality : DefaultQuality();
    std::vector<std::string> arguments = Leading(settings);
    // Video from the pipe.
    Append(arguments,
           {"-f", "rawvideo", "-pix_fmt", std::string(pipe.name), "-video_size",
            std::to_string(settings.size.width) + "x" + std::to_string(settings.size.height),
            "-framerate", FrameRateText(settings.framesPerSecond), "-i", "pipe:0"});
    if (sound == SoundTrack::Muxed) {
        Append(arguments, SoundInput());
        Append(arguments, {"-map", "0:v:0", "-map", "1:a:0"});
    }
    // The picture.
    Append(arguments, {"-c:v", std::string(codec.encoder)});
    if (settings.threads) {
        Append(arguments, {"-threads", std::to_string(*settings.threads)});
    }
    if (codec.takesPreset) {
        Append(arguments, {"-preset", settings.preset.empty() ? std::string(quality.preset)
                                                              : settings.preset});
    }
    if (codec.defaultCrf) {
        const int crf = settings.crf.value_or(codec.takesPreset ? quality.crf : *codec.defaultCrf);
        Append(arguments, {"-crf", std::to_string(crf)});
    }
    arguments.insert(arguments.end(), codec.options.begin(), codec.options.end());
    Append(arguments, ColourArguments(MatrixFor(settings.size), choice.chroma, pipe));
    Append(arguments, {"-pix_fmt", std::string(PixelFormatOf(codec, choice.chroma))});
    if (sound == SoundTrack::Muxed) {
        Append(arguments, SoundCodec(choice));
    }
    arguments.push_back("file:" + output.native());
    return arguments;
}

std::vector<std::string> SoundTrackArguments(const VideoSettings& settings,
                                             const VideoChoice& choice,
                                             const std::filesystem::path& output) {
    std::vector<std::string> arguments = Leading(settings);
    Append(arguments, {"-nostdin"});
    Append(arguments, SoundInput());
    Append(arguments, {"-map", "0:a:0"});
    Append(arguments, SoundCodec(choice));
    arguments.push_back("file:" + output.native());
    return arguments;
}

std::vector<std::string> JoinArguments(const VideoSettings& settings,
                                       const std::filesystem::path& list,
                                       const std::filesystem::path& sound,
                                       const std::filesystem::path& output) {
    std::vector<std::string> arguments = Leading(settings);
    // Nothing to read from the terminal: the frames are in the segments.
    Append(arguments, {"-nostdin", "-f", "concat", "-i", "file:" + list.native()});
    Append(arguments, {"-i", "file:" + sound.native()});
    Append(arguments, {"-map", "0:v:0", "-map", "1:a:0", "-c", "copy"});
    arguments.push_back("file:" + output.native());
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
      sound_(audio ? SoundTrack::Muxed : SoundTrack::None),
      process_(EncoderArguments(settings_, choice_, pipe_, output, sound_), reportAs,
               std::move(audio)) {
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
    CheckFinishedVideo(choice_, output_, reportAs_);
}

void CheckFinishedVideo(const VideoChoice& choice, const std::filesystem::path& file,
                        const std::filesystem::path& reportAs) {
    if (choice.format->checkComplete != nullptr) {
        if (const std::string cause = choice.format->checkComplete(file); !cause.empty()) {
            // ffmpeg claimed success; say so, since the fault is its own.
            throw OutputError(reportAs, "ffmpeg reported success, but " + cause);
        }
    }
}

}  // namespace morvane::host
