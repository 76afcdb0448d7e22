// Video output through the ffmpeg program: raw frames on its standard input,
// the audio track muxed in from an audio file.
//
// The container comes from the output's extension, the codec from the
// container and the transparent switch:
//
//   .mp4 .m4v .mkv .mov   H.264 (libx264), yuv420p, AAC audio
//   .webm                 VP9 (libvpx-vp9), yuv420p, Opus audio
//   .webm, transparent    VP9 with alpha, yuva420p, Opus audio
//   .mov, transparent     ProRes 4444 (prores_ks), yuva444p10le, AAC audio
//
// Frames cross the pipe either as the canvas's BGRA words, or converted by
// the host to planar yuv420p (libyuv, BT.601 limited range, the same
// conversion ffmpeg applies to BGRA by default), which is 2.7 times fewer
// bytes and spares ffmpeg the conversion. yuv420p is the default for the
// opaque codecs; transparent output always carries BGRA.
#ifndef MORVANE_HOST_OUTPUT_VIDEO_ENCODER_H
#define MORVANE_HOST_OUTPUT_VIDEO_ENCODER_H

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/frame/frame_canvas.h"
#include "host/output/encoder_process.h"

namespace morvane::host {

enum class VideoCodec { H264, Vp9, Vp9Alpha, ProRes4444 };
enum class PipeFormat { Bgra, Yuv420p };

struct VideoSettings {
    std::int32_t width = 1280;
    std::int32_t height = 720;
    int framesPerSecond = 60;
    std::optional<int> crf;         // quality; lower is better. Default per codec
    std::string preset = "medium";  // libx264 preset
    bool transparent = false;
    std::optional<PipeFormat> pipeFormat;  // default: see above
    std::string ffmpeg = "ffmpeg";         // program, looked up on PATH
};

// The codec for an output file name, or nullopt with *why set when the
// extension or the combination with the transparent switch is not offered.
std::optional<VideoCodec> ChooseVideoCodec(const std::filesystem::path& output, bool transparent,
                                           std::string* why);

// Default quality for a codec (CRF; ProRes has none and ignores it).
int DefaultCrf(VideoCodec codec);

PipeFormat DefaultPipeFormat(VideoCodec codec);

// The whole argument vector, program first. Paths are passed with the
// "file:" protocol prefix, so a name that starts with a dash or holds a
// colon is never taken for an option or a protocol.
std::vector<std::string> EncoderArguments(const VideoSettings& settings, VideoCodec codec,
                                          PipeFormat pipe, const std::filesystem::path& audio,
                                          const std::filesystem::path& output);

class VideoEncoder {
  public:
    // Starts ffmpeg writing to output (the temporary file of an
    // AtomicOutputFile); errors name reportAs (the final target).
    VideoEncoder(const VideoSettings& settings, VideoCodec codec,
                 const std::filesystem::path& audio, const std::filesystem::path& output,
                 const std::filesystem::path& reportAs);

    PipeFormat pipeFormat() const { return pipe_; }

    // Sends one frame; the canvas must have the settings' size.
    void WriteFrame(const FrameCanvas& canvas);

    // Ends the stream and waits for ffmpeg to finish the file. For the
    // MP4-family containers (.mp4 .m4v .mov) the file's top-level boxes are
    // then checked (mp4_boxes.h): a file ffmpeg could not finish fails here
    // even if ffmpeg claimed success.
    void Finish();

  private:
    VideoSettings settings_;
    std::filesystem::path output_;
    std::filesystem::path reportAs_;
    PipeFormat pipe_;
    std::vector<std::uint8_t> planes_;  // yuv420p frame when converting
    std::unique_ptr<EncoderProcess> process_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_VIDEO_ENCODER_H
