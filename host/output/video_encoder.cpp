/*
 * Builds ffmpeg's command lines and feeds frames to the process that runs them. A whole video
 * needs one command with both pipes as inputs; a video rendered in parts needs one for each
 * segment's picture, one for the sound and one that joins them by copying. The encoder fixes the
 * pipe format, the sound choice and the route for pixels when it is built, and WriteFrame follows
 * that route for each frame: canvas words or converted planes, enlarged first or afterwards where
 * the scale asks for it. Finish must come after the last frame, since the container check reads
 * the file ffmpeg has completed.
 */
#include "host/output/video_encoder.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <utility>

#include "analysis/audio_clip.h"
#include "host/output/output_error.h"
#include "host/output/video_colour.h"

namespace morvane::host {

// The result refers to an existing format and is not a copy. VideoEncoder keeps the reference, so
// a format set in the settings must outlive the encoder.
const PipeFormat& PipeFormatOf(const VideoSettings& settings, const VideoChoice& choice) {
    return settings.pipeFormat != nullptr ? *settings.pipeFormat : DefaultPipeFormat(choice);
}

namespace {

std::vector<std::string> Leading(const VideoSettings& settings) {
    return {settings.ffmpeg, "-hide_banner", "-nostats", "-loglevel", "error", "-y"};
}

// The host's own samples from the second pipe.
std::vector<std::string> SoundInput(const VideoSettings& settings) {
    // Raw samples have no header, so format, rate and channel count must be given, and before the
    // -i they describe.
    return {"-f",  "f32le", "-ar", std::to_string(settings.soundRate),
            "-ac", "2",     "-i",  "pipe:" + std::to_string(kAudioTrackFd)};
}

// Used for both a whole video and a separate sound track, so the sound is encoded the same way in
// either case.
std::vector<std::string> SoundCodec(const VideoChoice& choice) {
    const AudioCodec& sound = choice.format->audio;
    return {"-c:a", std::string(sound.encoder), "-b:a", std::string(sound.bitrate)};
}

std::vector<std::string> MuxerOptions(const VideoChoice& choice) {
    const std::span<const std::string_view> options = choice.format->muxerOptions;
    return {options.begin(), options.end()};
}

void Append(std::vector<std::string>& arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
}

// The output last, its container named: the path may have no extension.
void AppendOutput(std::vector<std::string>& arguments, std::string_view muxer,
                  const std::filesystem::path& output) {
    Append(arguments, {"-f", std::string(muxer), "file:" + output.native()});
}

}  // namespace

// Order matters to ffmpeg: options apply to the next input or output named after them. So each
// input's options precede its -i, and the codec, colour and muxer options follow all inputs and
// precede the output.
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
    // The frames are input 0 and the sound is input 1, which the two maps rely on. Without sound
    // there is a single stream and no map is needed.
    if (sound == SoundTrack::Muxed) {
        Append(arguments, SoundInput(settings));
        Append(arguments, {"-map", "0:v:0", "-map", "1:a:0"});
    }
    // The picture.
    Append(arguments, {"-c:v", std::string(codec.encoder)});
    if (settings.threads) {
        Append(arguments, {"-threads", std::to_string(*settings.threads)});
    }
    // A preset in the settings replaces the quality's preset only; the CRF still comes from the
    // quality point or settings.crf.
    if (codec.takesPreset) {
        Append(arguments, {"-preset", settings.preset.empty() ? std::string(quality.preset)
                                                              : settings.preset});
    }
    if (codec.takesVp9Speed) {
        Append(arguments, {"-deadline", std::string(quality.vp9.deadline), "-cpu-used",
                           std::to_string(quality.vp9.cpuUsed)});
    }
    // The CRF is taken from settings.crf, else from the quality point's value for this kind of
    // codec, else from the codec. At draft quality H.264 gets 26 and VP9 gets 36, while a
    // settings.crf of 20 gives 20 to both. A codec without a default CRF, such as ProRes 4444,
    // gets no -crf even if the settings hold one.
    if (codec.defaultCrf) {
        int crf = *codec.defaultCrf;
        if (codec.takesPreset) {
            crf = quality.crf;
        } else if (codec.takesVp9Speed) {
            crf = quality.vp9.crf;
        }
        Append(arguments, {"-crf", std::to_string(settings.crf.value_or(crf))});
    }
    arguments.insert(arguments.end(), codec.options.begin(), codec.options.end());
    // The matrix is chosen from the enlarged size, as in the encoder's constructor, so tags and
    // converted planes agree. A 640x360 canvas at scale 2 is 1280x720 video and takes BT.709,
    // though the canvas's own size would give BT.601.
    Append(arguments, ColourArguments(MatrixFor(settings.size), choice.chroma, pipe));
    // The name is empty if the codec does not store this chroma, so the choice must already
    // satisfy CheckChroma.
    Append(arguments, {"-pix_fmt", std::string(PixelFormatOf(codec, choice.chroma))});
    if (sound == SoundTrack::Muxed) {
        Append(arguments, SoundCodec(choice));
        Append(arguments, MuxerOptions(choice));
    }
    AppendOutput(arguments, choice.format->muxer, output);
    return arguments;
}

std::vector<std::string> SoundTrackArguments(const VideoSettings& settings,
                                             const VideoChoice& choice,
                                             const std::filesystem::path& output) {
    std::vector<std::string> arguments = Leading(settings);
    Append(arguments, {"-nostdin"});
    Append(arguments, SoundInput(settings));
    // The sound is the only input here, hence input 0 and not 1 as in a muxed video.
    Append(arguments, {"-map", "0:a:0"});
    Append(arguments, SoundCodec(choice));
    AppendOutput(arguments, MuxerOf(choice.codec->segmentExtension), output);
    return arguments;
}

std::vector<std::string> JoinArguments(const VideoSettings& settings, const VideoChoice& choice,
                                       const std::filesystem::path& list,
                                       const std::filesystem::path& sound,
                                       const std::filesystem::path& output) {
    std::vector<std::string> arguments = Leading(settings);
    // Nothing to read from the terminal: the frames are in the segments.
    // The list names them by absolute paths with the file: protocol
    // (ConcatList), which the concat format takes only with -safe 0.
    Append(arguments, {"-nostdin", "-f", "concat", "-safe", "0", "-i", "file:" + list.native()});
    Append(arguments, {"-i", "file:" + sound.native()});
    // Pictures come from the list and sound from the second input; copying means no quality
    // setting has any effect at this step.
    Append(arguments, {"-map", "0:v:0", "-map", "1:a:0", "-c", "copy"});
    Append(arguments, MuxerOptions(choice));
    AppendOutput(arguments, choice.format->muxer, output);
    return arguments;
}

std::string ConcatList(const std::vector<ConcatEntry>& entries) {
    std::string text = "ffconcat version 1.0\n";
    for (const ConcatEntry& entry : entries) {
        // A quoted word of the concat format: a quote closes it, \' puts
        // one in, and the next quote opens it again; nothing else is
        // special inside.
        std::string quoted = "'";
        // A relative path is resolved against the current directory at the time of this call.
        for (const char c : "file:" + std::filesystem::absolute(entry.file).native()) {
            // For example, /tmp/it's.mp4 becomes 'file:/tmp/it'\''s.mp4'.
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        quoted += "'";
        text += "file " + quoted + "\nduration " + entry.duration + "\n";
    }
    return text;
}

namespace {

// Each pixel of `pixels` (width x height) as scale x scale pixels of `out`.
void Enlarge(std::span<const std::uint32_t> pixels, std::int32_t width, int scale,
             std::vector<std::uint32_t>& out) {
    // The width must not be zero, since the row count is found by dividing by it.
    const auto w = static_cast<std::size_t>(width);
    const auto n = static_cast<std::size_t>(scale);
    const std::size_t rows = pixels.size() / w;
    out.resize(pixels.size() * n * n);
    for (std::size_t y = 0; y < rows; ++y) {
        // Drawn row y starts y * n video rows down, each w * n words long: with w = 3 and n = 2,
        // row 1 starts at word 12.
        std::uint32_t* row = out.data() + y * n * w * n;
        for (std::size_t x = 0; x < w; ++x) {
            std::fill_n(row + x * n, n, pixels[y * w + x]);
        }
        // The first enlarged row is complete by now, so the other n - 1 are plain copies of it.
        for (std::size_t copy = 1; copy < n; ++copy) {
            std::copy_n(row, w * n, row + copy * w * n);
        }
    }
}

// Each sample of a width x height plane as scale x scale samples, appended
// to out.
void EnlargePlane(const std::uint8_t* plane, std::size_t width, std::size_t height,
                  std::size_t scale, std::vector<std::uint8_t>& out) {
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t row = out.size();
        for (std::size_t x = 0; x < width; ++x) {
            out.insert(out.end(), scale, plane[y * width + x]);
        }
        for (std::size_t copy = 1; copy < scale; ++copy) {
            out.insert(out.end(), out.begin() + static_cast<std::ptrdiff_t>(row),
                       out.begin() + static_cast<std::ptrdiff_t>(row + width * scale));
        }
    }
}

}  // namespace

// Members are built in the order the class declares them. The process comes last because its
// arguments read the settings, choice, pipe, paths and sound choice; declared earlier, it would
// read members not yet built.
VideoEncoder::VideoEncoder(const VideoSettings& settings, const VideoChoice& choice,
                           AudioTrackSource audio, const AtomicOutputFile& output)
    : settings_(settings),
      choice_(choice),
      output_(output.temporary()),
      reportAs_(output.target()),
      pipe_(PipeFormatOf(settings, choice)),
      sound_(audio ? SoundTrack::Muxed : SoundTrack::None),
      process_(EncoderArguments(settings_, choice_, pipe_, output_, sound_), reportAs_,
               std::move(audio), output.access()) {
    // A pipe without a chroma carries the canvas's words, so no converter is made, and WriteFrame
    // takes its absence as the sign to send words.
    if (!pipe_.chroma) {
        return;
    }
    const int scale = settings.pixelScale;
    // Planes for an enlarged drawing are made from the drawing's own
    // 4:4:4 planes: each colour sample of the video is then the colour of
    // one drawn pixel exactly, unfiltered, where the scale divides into
    // the video's chroma blocks (any scale at 4:4:4, an even one at
    // 4:2:0). Another scale enlarges the words first.
    planesFromDrawing_ = scale > 1 && (*pipe_.chroma == Chroma::Full || scale % 2 == 0);
    const AlphaPlane alpha = pipe_.alpha ? AlphaPlane::Kept : AlphaPlane::Dropped;
    if (planesFromDrawing_) {
        // The converter works at the drawing's size but with the matrix of the video's size. A
        // size the scale does not divide is rounded down here, and WriteFrame then refuses every
        // canvas: 1281 at scale 2 gives 640, and 640 * 2 is not 1281.
        converter_.emplace(FrameSize{settings.size.width / scale, settings.size.height / scale},
                           MatrixFor(settings.size), Chroma::Full, alpha);
    } else {
        converter_.emplace(settings.size, MatrixFor(settings.size), *pipe_.chroma, alpha);
    }
}

void VideoEncoder::WriteFrame(const FrameCanvas& canvas) {
    const auto [width, height] = settings_.size;
    const int scale = settings_.pixelScale;
    // Raw video has no frame boundaries, so a frame of another size would shift all those after
    // it; it is refused before anything is written.
    if (canvas.width() * scale != width || canvas.height() * scale != height) {
        throw std::invalid_argument("frame size differs from the video's");
    }
    std::span<const std::uint32_t> pixels = canvas.pixels();
    if (planesFromDrawing_) {
        const std::span<const std::uint8_t> drawn = converter_->Convert(pixels);
        const auto w = static_cast<std::size_t>(canvas.width());
        const auto h = static_cast<std::size_t>(canvas.height());
        const auto n = static_cast<std::size_t>(scale);
        // The drawn chroma planes have full resolution, while 4:2:0 halves each side, so scale 4
        // enlarges Y by 4 and chroma by 2. The scale is even whenever this halving applies.
        const std::size_t chromaScale = *pipe_.chroma == Chroma::Full ? n : n / 2;
        // EnlargePlane appends, so the previous frame's planes must go first.
        scaledPlanes_.clear();
        // The converter's planes lie one after another, w * h bytes each: Y, two chroma, then
        // alpha if kept. A 640x360 drawing at scale 2 in 4:2:0 yields 921600 + 230400 + 230400
        // bytes.
        EnlargePlane(drawn.data(), w, h, n, scaledPlanes_);
        EnlargePlane(drawn.data() + w * h, w, h, chromaScale, scaledPlanes_);
        EnlargePlane(drawn.data() + 2 * w * h, w, h, chromaScale, scaledPlanes_);
        if (pipe_.alpha) {
            EnlargePlane(drawn.data() + 3 * w * h, w, h, n, scaledPlanes_);
        }
        process_.Write(std::as_bytes(std::span<const std::uint8_t>(scaledPlanes_)));
        return;
    }
    // Reached with a scale above 1 when the pipe carries words, or when an odd scale meets 4:2:0
    // planes.
    if (scale > 1) {
        Enlarge(pixels, canvas.width(), scale, scaled_);
        pixels = scaled_;
    }
    if (!converter_) {
        process_.Write(std::as_bytes(pixels));
        return;
    }
    process_.Write(std::as_bytes(converter_->Convert(pixels)));
}

void VideoEncoder::Finish() {
    // If this throws, the container check is not run.
    process_.Finish();
    CheckFinishedVideo(choice_, output_, reportAs_);
}

void CheckFinishedVideo(const VideoChoice& choice, const std::filesystem::path& file,
                        const std::filesystem::path& reportAs) {
    if (choice.format->checkComplete != nullptr) {
        // An empty string from the check means the file is complete; other text is the cause and
        // becomes part of the error.
        if (const std::string cause = choice.format->checkComplete(file); !cause.empty()) {
            // ffmpeg claimed success; say so, since the fault is its own.
            throw OutputError(reportAs, "ffmpeg reported success, but " + cause);
        }
    }
}

}  // namespace morvane::host
