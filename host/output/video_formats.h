// The video files morvane writes: one row per container, naming the codec
// it takes for opaque and for transparent video, its audio codec and the
// check that the finished file is whole; each codec names the pixel formats
// it stores for half- and for full-resolution colour. The encoder's arguments, the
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

#include "host/output/codec_levels.h"

namespace morvane::host {

// How much colour detail a video keeps. Half is 4:2:0: one colour sample for
// each 2x2 pixels, which every player decodes but which blurs the colour of a
// one-pixel line into its neighbours. Full is 4:4:4: one per pixel, crisp
// curves, but a profile that hardware decoders, browsers and many phones do
// not play.
enum class Chroma { Half, Full };
inline constexpr std::array<Chroma, 2> kChromas{Chroma::Half, Chroma::Full};

// The --chroma value: "420" or "444".
std::string_view ChromaName(Chroma chroma);
// The chroma of a --chroma value; nullopt for another text.
std::optional<Chroma> FindChroma(std::string_view name);
// The --chroma values.
std::vector<std::string> ChromaNames();

// How frames cross the pipe to ffmpeg.
struct PipeFormat {
    std::string_view
        name{};          // ffmpeg's pixel format of the raw frames, and the --pipe-format value
    bool alpha = false;  // carries the canvas's alpha channel
    // Y'CbCr planes converted by the host, at this colour resolution; none
    // for the canvas's own words, which ffmpeg converts.
    std::optional<Chroma> chroma{};
};

// The canvas's own 32-bit words.
inline constexpr PipeFormat kBgraPipe{.name = "bgra", .alpha = true};
// Planar Y'CbCr converted by the host (video_colour.h says with which
// matrix): 2.7 (4:2:0) or 1.3 (4:4:4) times fewer bytes than bgra, and
// ffmpeg converts nothing.
inline constexpr PipeFormat kYuv420pPipe{.name = "yuv420p", .chroma = Chroma::Half};
inline constexpr PipeFormat kYuv444pPipe{.name = "yuv444p", .chroma = Chroma::Full};
// The same 4:2:0 planes and the canvas's alpha bytes as a fourth plane at
// full resolution: 1.6 times fewer bytes than bgra. There is no 4:4:4 one:
// the one codec with alpha at 4:4:4 (ProRes 4444) stores 10 bits, which
// ffmpeg makes from the words themselves.
inline constexpr PipeFormat kYuva420pPipe{
    .name = "yuva420p", .alpha = true, .chroma = Chroma::Half};
inline constexpr std::array<const PipeFormat*, 4> kPipeFormats{&kBgraPipe, &kYuv420pPipe,
                                                               &kYuv444pPipe, &kYuva420pPipe};

// The pipe format of a --pipe-format value; null for another text.
const PipeFormat* FindPipeFormat(std::string_view name);
// The --pipe-format values.
std::vector<std::string> PipeFormatNames();

// How libvpx-vp9 trades speed for quality at one quality point.
struct Vp9Speed {
    std::string_view deadline{};  // -deadline: "good" or "realtime"
    int cpuUsed = 0;              // -cpu-used: higher is faster
    int crf = 0;
};

// A named point between speed and quality (--quality), chosen by
// measurement (docs/performance.md; bench/host/encoder_grid.sh,
// vp9_grid.sh, quality_grid.sh and colour_grid.sh): libx264's preset and
// CRF, libvpx-vp9's speed and CRF, and what else a video of that point
// gets when its own options do not say.
struct QualityPoint {
    std::string_view name{};  // the --quality value
    std::string_view preset{};
    int crf = 0;
    Vp9Speed vp9{};
    std::string_view use{};  // for --help: what it is for
    // The chroma of its H.264 when --chroma does not say; none: the
    // codec's default.
    std::optional<Chroma> chroma{};
    // Frames a second when --fps does not say; 0: the run's default.
    int framesPerSecond = 0;
};

std::span<const QualityPoint> QualityPoints();
// The point a render takes when neither --quality, --preset nor --crf says
// otherwise.
const QualityPoint& DefaultQuality();
// The point of a --quality value; null for another text.
const QualityPoint* FindQuality(std::string_view name);
// The --quality values.
std::vector<std::string> QualityNames();
// "draft (superfast, CRF 26: ...), default (...) or archive (...)"
std::string DescribeQualities();

// One way of encoding the picture.
struct VideoCodec {
    std::string_view name{};     // in help and messages: "H.264"
    std::string_view encoder{};  // ffmpeg's -c:v
    // What the encoder stores (ffmpeg's -pix_fmt) with half- and with
    // full-resolution colour; "" where the codec has no such format. The
    // first offered is the default.
    std::string_view halfChromaPixelFormat{};
    std::string_view fullChromaPixelFormat{};
    bool alpha = false;  // keeps the canvas's alpha channel
    // -crf when --crf is not given; none for a codec without one, which
    // ignores --crf.
    std::optional<int> defaultCrf{};
    // --preset and --quality apply (-preset; the quality point's CRF).
    bool takesPreset = false;
    // libvpx-vp9: --quality gives -deadline, -cpu-used and the CRF.
    bool takesVp9Speed = false;
    std::span<const std::string_view> options{};  // the encoder's own, after the quality
    // The highest level of the codec's standard, whose limits a video must
    // keep; none for a codec without levels (ProRes).
    const CodecLevel* level = nullptr;
    // The container the parts of a render split over several cores are
    // written in before they are joined without re-encoding; empty for a
    // codec whose renders are not split.
    std::string_view segmentExtension{};
};

// The chroma a codec stores when --chroma is not given.
Chroma DefaultChroma(const VideoCodec& codec);
// ffmpeg's -pix_fmt for the codec at that chroma; "" when it has none.
std::string_view PixelFormatOf(const VideoCodec& codec, Chroma chroma);
// Empty when the codec can store that chroma, else why not.
std::string CheckChroma(const VideoCodec& codec, Chroma chroma);

struct AudioCodec {
    std::string_view encoder{};  // ffmpeg's -c:a
    std::string_view bitrate{};  // -b:a
};

// A check of a finished file: the cause when it is not whole, else "".
using CompletenessCheck = std::string (*)(const std::filesystem::path& file);

// One container.
struct VideoFormat {
    std::string_view extension{};  // lower case, with its dot
    // ffmpeg's muxer for it (-f): the one ffmpeg would pick by the
    // extension, named, since the file it writes has none (atomic_output.h).
    std::string_view muxer{};
    const VideoCodec* codec = nullptr;             // opaque video
    const VideoCodec* transparentCodec = nullptr;  // --transparent; null: not offered
    AudioCodec audio{};
    // The muxer's own options for a finished video (not for the parts of
    // one rendered in segments): MP4's index moved before the media.
    std::span<const std::string_view> muxerOptions{};
    // Every row has one: ffmpeg's exit status alone does not tell a finished
    // file (it exits with 0 from a trailer it could not write).
    CompletenessCheck checkComplete = nullptr;
};

std::span<const VideoFormat> VideoFormats();

// ffmpeg's muxer for a file of that extension (".mp4"); "" for none of the
// table's.
std::string_view MuxerOf(std::string_view extension);

// What an output file is written as.
struct VideoChoice {
    const VideoFormat* format = nullptr;
    const VideoCodec* codec = nullptr;
    Chroma chroma = Chroma::Half;
};

// By the output's extension, in any case, and the transparent switch, with
// the codec's default chroma; or nullopt with *refusal set to a message that
// names the formats offered.
std::optional<VideoChoice> ChooseVideo(const std::filesystem::path& output, bool transparent,
                                       std::string* refusal);

// How frames cross when --pipe-format is not given: Y'CbCr planes at the
// chroma the codec stores, with alpha where it keeps alpha; the canvas's
// words where the host makes no such planes.
const PipeFormat& DefaultPipeFormat(const VideoChoice& choice);

// Empty when frames in pipe can feed the chosen codec at its chroma, else
// why not.
std::string CheckPipeFormat(const PipeFormat& pipe, const VideoChoice& choice);

// For --help: ".mp4, .m4v, .mkv, .mov (H.264) or .webm (VP9)", the
// containers and their codec for opaque or for transparent video.
std::string DescribeVideoFormats(bool transparent);
// "default the --quality's; ProRes 4444 ignores it"
std::string DescribeDefaultQuality();
// "bgra, yuv420p, yuv444p or yuva420p (default: yuv420p or yuv444p for
// opaque video, as --chroma says; for transparent video yuva420p at 420,
// bgra at 444)"
std::string DescribePipeFormats();
// "420 or 444 (default: 420, 444 at --quality archive; ProRes 4444: 444
// only; VP9 with alpha: 420 only)"
std::string DescribeChromas();

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_VIDEO_FORMATS_H
