// The video files morvane writes: one row per container, naming the codec
// it takes for opaque and for transparent video, its audio codec and the
// check that the finished file is whole. The encoder's arguments, the
// --help texts and the refusal of an unknown extension are all read from
// these rows, so adding a container is one row in video_formats.cpp, and a
// codec one row more.
//
// Rows are plain aggregates written with designated initialisers: a new
// column is a member with a default, and the rows that need it name it.
#ifndef MORVANE_HOST_OUTPUT_VIDEO_FORMATS_H
#define MORVANE_HOST_OUTPUT_VIDEO_FORMATS_H

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::host {

// How frames cross the pipe to ffmpeg.
struct PipeFormat {
    std::string_view
        name{};          // ffmpeg's pixel format of the raw frames, and the --pipe-format value
    bool alpha = false;  // carries the canvas's alpha channel
};

// The canvas's own 32-bit words.
inline constexpr PipeFormat kBgraPipe{.name = "bgra", .alpha = true};
// Planar 4:2:0, converted by the host (libyuv, BT.601 limited range, the
// same conversion ffmpeg applies to bgra by default): 2.7 times fewer bytes
// than bgra, and ffmpeg converts nothing.
inline constexpr PipeFormat kYuv420pPipe{.name = "yuv420p", .alpha = false};
inline constexpr std::array<const PipeFormat*, 2> kPipeFormats{&kBgraPipe, &kYuv420pPipe};

// The pipe format of a --pipe-format value; null for another text.
const PipeFormat* FindPipeFormat(std::string_view name);
// The --pipe-format values.
std::vector<std::string> PipeFormatNames();

// One way of encoding the picture.
struct VideoCodec {
    std::string_view name{};         // in help and messages: "H.264"
    std::string_view encoder{};      // ffmpeg's -c:v
    std::string_view pixelFormat{};  // what the encoder stores, ffmpeg's -pix_fmt
    bool alpha = false;              // keeps the canvas's alpha channel
    // -crf when --crf is not given; none for a codec without one, which
    // ignores --crf.
    std::optional<int> defaultCrf{};
    bool takesPreset = false;                     // --preset applies (-preset)
    std::span<const std::string_view> options{};  // the encoder's own, after the quality
    const PipeFormat* pipe = &kYuv420pPipe;       // how frames cross by default
};

struct AudioCodec {
    std::string_view encoder{};  // ffmpeg's -c:a
    std::string_view bitrate{};  // -b:a
};

// A check of a finished file: the cause when it is not whole, else "".
using CompletenessCheck = std::string (*)(const std::filesystem::path& file);

// One container.
struct VideoFormat {
    std::string_view extension{};                  // lower case, with its dot
    const VideoCodec* codec = nullptr;             // opaque video
    const VideoCodec* transparentCodec = nullptr;  // --transparent; null: not offered
    AudioCodec audio{};
    // Every row has one: ffmpeg's exit status alone does not tell a finished
    // file (it exits with 0 from a trailer it could not write).
    CompletenessCheck checkComplete = nullptr;
};

std::span<const VideoFormat> VideoFormats();

// What an output file is written as.
struct VideoChoice {
    const VideoFormat* format = nullptr;
    const VideoCodec* codec = nullptr;
};

// By the output's extension, in any case, and the transparent switch; or
// nullopt with *refusal set to a message that names the formats offered.
std::optional<VideoChoice> ChooseVideo(const std::filesystem::path& output, bool transparent,
                                       std::string* refusal);

// Empty when frames in pipe can feed codec, else why not.
std::string CheckPipeFormat(const PipeFormat& pipe, const VideoCodec& codec);

// For --help: ".mp4, .m4v, .mkv, .mov (H.264) or .webm (VP9)", the
// containers and their codec for opaque or for transparent video.
std::string DescribeVideoFormats(bool transparent);
// "default 18 for H.264, 31 for VP9 and VP9 with alpha; ProRes 4444 ignores it"
std::string DescribeDefaultQuality();
// "bgra or yuv420p (default: yuv420p for opaque video, bgra for transparent video)"
std::string DescribePipeFormats();

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_VIDEO_FORMATS_H
