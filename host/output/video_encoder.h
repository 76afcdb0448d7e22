// Video output through the ffmpeg program: raw frames on its standard input,
// the audio track as the host decoded it (stereo 32-bit floats at the
// file's own rate) on a second pipe, so that the video's sound is exactly the
// audio its pictures were made from. The container, codec, pixel
// formats, audio codec and final check come from the output's row of the
// format table (video_formats.h); the colour matrix and tags from the frame
// size (video_colour.h).
#ifndef MORVANE_HOST_OUTPUT_VIDEO_ENCODER_H
#define MORVANE_HOST_OUTPUT_VIDEO_ENCODER_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/audio_clip.h"
#include "analysis/frame_rate.h"
#include "host/frame/frame_canvas.h"
#include "host/output/atomic_output.h"
#include "host/output/encoder_process.h"
#include "host/output/video_formats.h"
#include "host/output/yuv_converter.h"

namespace morvane::host {

struct VideoSettings {
    FrameSize size;  // the video's: the canvas's times pixelScale
    // Each canvas pixel as pixelScale x pixelScale video pixels (nearest
    // neighbour), so that at 2 each 4:2:0 colour sample covers one drawn
    // pixel.
    int pixelScale = 1;
    FrameRate framesPerSecond = 60;
    // For codecs that take a preset: the point of speed and quality whose
    // preset and CRF apply where preset and crf do not say otherwise; null
    // for DefaultQuality().
    const QualityPoint* quality = nullptr;
    std::optional<int> crf;      // lower is better; default: the quality's, else the codec's
    std::string preset;          // empty: the quality's
    std::optional<int> threads;  // the encoder's threads; default: its own choice
    bool transparent = false;
    std::optional<Chroma> chroma;            // default: the codec's
    const PipeFormat* pipeFormat = nullptr;  // default: DefaultPipeFormat
    std::string ffmpeg = "ffmpeg";           // program, looked up on PATH
    // The rate of the sound track's samples on the second pipe, the audio
    // file's own; the audio codec keeps it where it can (AAC: the usual
    // rates from 8 to 96 kHz), else ffmpeg converts it to the nearest it
    // takes (Opus: 48 kHz).
    int soundRate = kAnalysisRate;
};

// The pipe format a run uses: the settings', or the choice's default.
const PipeFormat& PipeFormatOf(const VideoSettings& settings, const VideoChoice& choice);

// Whether the encoder gets the audio track (a whole video) or writes the
// picture alone (a segment of a video rendered in parts).
enum class SoundTrack { Muxed, None };

// The whole argument vector, program first. Paths are passed with the
// "file:" protocol prefix, so a name that starts with a dash or holds a
// colon is never taken for an option or a protocol; the output's
// container is named (-f), so the path needs no extension.
std::vector<std::string> EncoderArguments(const VideoSettings& settings, const VideoChoice& choice,
                                          const PipeFormat& pipe,
                                          const std::filesystem::path& output,
                                          SoundTrack sound = SoundTrack::Muxed);

// ffmpeg encoding the audio track alone from the second pipe, as
// EncoderArguments encodes it, into output: the sound of a video rendered
// in segments, encoded while they are.
std::vector<std::string> SoundTrackArguments(const VideoSettings& settings,
                                             const VideoChoice& choice,
                                             const std::filesystem::path& output);

// ffmpeg joining the segments a list names (its concat format, as
// ConcatList writes it) and the sound track of SoundTrackArguments into
// output, both copied as they are, with the container's muxer options as
// a video in one piece has them.
std::vector<std::string> JoinArguments(const VideoSettings& settings, const VideoChoice& choice,
                                       const std::filesystem::path& list,
                                       const std::filesystem::path& sound,
                                       const std::filesystem::path& output);

// One segment of a concat list: its file, and its length in seconds as
// the concat format reads it ("2.000000").
struct ConcatEntry {
    std::filesystem::path file;
    std::string duration;
};

// The text of a concat list: each file by its absolute path with the file:
// protocol, quoted, so that no byte of a name (a '#', a quote, a
// backslash, a newline, a '%', a leading dash) is read as anything but
// itself, and no name is resolved against the list's own location.
std::string ConcatList(const std::vector<ConcatEntry>& entries);

// Runs the container's check of a finished file, if it has one: a file
// ffmpeg could not finish fails here even if ffmpeg claimed success.
// Throws OutputError naming reportAs.
void CheckFinishedVideo(const VideoChoice& choice, const std::filesystem::path& file,
                        const std::filesystem::path& reportAs);

class VideoEncoder {
  public:
    // Starts ffmpeg writing to output's temporary file, with the audio
    // track taken from `audio`, interleaved stereo f32le at the settings'
    // soundRate; errors name the output's target. Without an audio source
    // the video has no sound track.
    VideoEncoder(const VideoSettings& settings, const VideoChoice& choice, AudioTrackSource audio,
                 const AtomicOutputFile& output);

    // Sends one frame; the canvas must have the settings' size over their
    // pixel scale.
    void WriteFrame(const FrameCanvas& canvas);

    // Ends the frames, writes the rest of the audio track and waits for
    // ffmpeg to finish the file, then runs the
    // container's check of the finished file, if it has one: a file ffmpeg
    // could not finish fails here even if ffmpeg claimed success.
    void Finish();

  private:
    VideoSettings settings_;
    VideoChoice choice_;
    std::filesystem::path output_;
    std::filesystem::path reportAs_;
    const PipeFormat& pipe_;
    SoundTrack sound_;  // decided before the audio source moves into the process
    std::optional<YuvConverter> converter_;  // for a pipe of Y'CbCr planes
    std::vector<std::uint32_t> scaled_;      // the canvas enlarged by the pixel scale
    // Enlarged frames' planes made from the drawing's own 4:4:4 planes.
    bool planesFromDrawing_ = false;
    std::vector<std::uint8_t> scaledPlanes_;
    EncoderProcess process_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_VIDEO_ENCODER_H
