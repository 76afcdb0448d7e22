#include "host/output/video_formats.h"

#include <algorithm>
#include <vector>

#include "host/output/format_names.h"
#include "host/output/matroska_elements.h"
#include "host/output/mp4_boxes.h"

namespace morvane::host {
namespace {

// Speed, CRF and deadline come from the quality point; rows of 64-pixel
// superblocks on threads of their own, and two tile columns, chosen by
// measurement (bench/host/vp9_grid.sh).
constexpr std::string_view kVp9Options[] = {"-b:v", "0", "-row-mt", "1", "-tile-columns", "1"};
constexpr std::string_view kProResOptions[] = {"-profile:v", "4444"};

// Measured on the module's picture (docs/performance.md). H.264: the
// default is `veryfast` (the presets after it buy little SSIM for their
// time) at the highest CRF whose worst frame stays at SSIM 0.98 or more on
// a loud recording; archive: worst frames at 0.989 or more, and 4:4:4,
// which keeps the curves' colours best; draft: at least twice the
// default's speed at half its size or less, by 30 frames a second and
// `superfast`. VP9: libvpx's good deadline renders at a quarter of real
// time on two cores at 720p, its realtime one at speed 8 above real time.
constexpr QualityPoint kQualityPoints[] = {
    {.name = "draft",
     .preset = "superfast",
     .crf = 26,
     .vp9 = {.deadline = "realtime", .cpuUsed = 8, .crf = 36},
     .use = "quick previews",
     .framesPerSecond = 30},
    {.name = "default",
     .preset = "veryfast",
     .crf = 19,
     .vp9 = {.deadline = "realtime", .cpuUsed = 8, .crf = 31},
     .use = "sharing and playing"},
    {.name = "archive",
     .preset = "medium",
     .crf = 18,
     .vp9 = {.deadline = "good", .cpuUsed = 4, .crf = 31},
     .use = "keeping and re-editing",
     .chroma = Chroma::Full},
};
// Bound by position: a row put before it would change both the default quality and kH264's default
// CRF, which is read from here.
constexpr const QualityPoint& kDefaultQuality = kQualityPoints[1];

// libx264 stores yuv444p in its High 4:4:4 Predictive profile and
// libvpx-vp9 in its profile 1; both pick the profile from the pixel format.
constexpr VideoCodec kH264{.name = "H.264",
                           .encoder = "libx264",
                           .halfChromaPixelFormat = "yuv420p",
                           .fullChromaPixelFormat = "yuv444p",
                           .defaultCrf = kDefaultQuality.crf,
                           .takesPreset = true,
                           .level = &kH264Level62,
                           .segmentExtension = ".mp4"};
constexpr VideoCodec kVp9{.name = "VP9",
                          .encoder = "libvpx-vp9",
                          .halfChromaPixelFormat = "yuv420p",
                          .fullChromaPixelFormat = "yuv444p",
                          .defaultCrf = kDefaultQuality.vp9.crf,
                          .takesVp9Speed = true,
                          .options = kVp9Options,
                          .level = &kVp9Level62};
// libvpx keeps alpha only beside 4:2:0 colour.
constexpr VideoCodec kVp9Alpha{.name = "VP9 with alpha",
                               .encoder = "libvpx-vp9",
                               .halfChromaPixelFormat = "yuva420p",
                               .alpha = true,
                               .defaultCrf = kDefaultQuality.vp9.crf,
                               .takesVp9Speed = true,
                               .options = kVp9Options,
                               .level = &kVp9Level62};
// ProRes 4444 is 4:4:4 by definition.
constexpr VideoCodec kProRes4444{.name = "ProRes 4444",
                                 .encoder = "prores_ks",
                                 .fullChromaPixelFormat = "yuva444p10le",
                                 .alpha = true,
                                 .options = kProResOptions};

// Indexed by the value of Chroma, so the order must follow the enum: Half is 0 and gives "420",
// Full is 1 and gives "444".
constexpr std::string_view kChromaNames[] = {"420", "444"};

// The index (moov) before the media, so that a browser or a site's
// preview starts playing before the whole file has arrived; ffmpeg moves it
// in a second pass over the finished file.
constexpr std::string_view kFastStart[] = {"-movflags", "+faststart"};

constexpr AudioCodec kAac{.encoder = "aac", .bitrate = "192k"};
// WebM does not admit AAC, hence a second audio codec for that container.
constexpr AudioCodec kOpus{.encoder = "libopus", .bitrate = "160k"};

// Every file is checked after ffmpeg exits: the MP4 family box by box
// (mp4_boxes.h), Matroska and WebM element by element (matroska_elements.h).
constexpr VideoFormat kFormats[] = {
    {.extension = ".mp4",
     .muxer = "mp4",
     .codec = &kH264,
     .audio = kAac,
     .muxerOptions = kFastStart,
     .checkComplete = CheckMp4Boxes},
    {.extension = ".m4v",
     .muxer = "ipod",
     .codec = &kH264,
     .audio = kAac,
     .muxerOptions = kFastStart,
     .checkComplete = CheckMp4Boxes},
    {.extension = ".mkv",
     .muxer = "matroska",
     .codec = &kH264,
     .audio = kAac,
     .checkComplete = CheckMatroskaElements},
    {.extension = ".mov",
     .muxer = "mov",
     .codec = &kH264,
     .transparentCodec = &kProRes4444,
     .audio = kAac,
     .muxerOptions = kFastStart,
     .checkComplete = CheckMp4Boxes},
    {.extension = ".webm",
     .muxer = "webm",
     .codec = &kVp9,
     .transparentCodec = &kVp9Alpha,
     .audio = kOpus,
     .checkComplete = CheckMatroskaElements},
};

// Null when the container has no codec for transparent video, as with .mp4, .m4v and .mkv; callers
// test for it before they read the codec.
const VideoCodec* CodecFor(const VideoFormat& format, bool transparent) {
    return transparent ? format.transparentCodec : format.codec;
}

// Every codec of the table once, the opaque ones first.
std::vector<const VideoCodec*> Codecs() {
    std::vector<const VideoCodec*> codecs;
    for (const bool transparent : {false, true}) {
        for (const VideoFormat& format : kFormats) {
            const VideoCodec* codec = CodecFor(format, transparent);
            // Compared by address, since rows share one codec object: H.264 stands in four
            // containers but goes in once. The list comes out as H.264, VP9, ProRes 4444, VP9 with
            // alpha.
            if (codec != nullptr &&
                std::find(codecs.begin(), codecs.end(), codec) == codecs.end()) {
                codecs.push_back(codec);
            }
        }
    }
    return codecs;
}

// The names of the codecs for which keep is true.
template <typename Keep>
std::vector<std::string> NamesOf(const std::vector<const VideoCodec*>& codecs, Keep keep) {
    std::vector<std::string> names;
    for (const VideoCodec* codec : codecs) {
        if (keep(*codec)) {
            names.emplace_back(codec->name);
        }
    }
    return names;
}

// The codecs that store only one chroma, as "ProRes 4444: 444 only".
std::vector<std::string> SingleChromaCodecs() {
    std::vector<std::string> single;
    for (const VideoCodec* codec : Codecs()) {
        std::vector<std::string> offered;
        for (const Chroma chroma : kChromas) {
            if (!PixelFormatOf(*codec, chroma).empty()) {
                offered.emplace_back(ChromaName(chroma));
            }
        }
        // H.264 and VP9 offer both chromas and are passed over; VP9 with alpha has only the half
        // format and gives "VP9 with alpha: 420 only".
        if (offered.size() == 1) {
            single.push_back(std::string(codec->name) + ": " + offered.front() + " only");
        }
    }
    return single;
}

}  // namespace

std::span<const QualityPoint> QualityPoints() {
    return kQualityPoints;
}

const QualityPoint& DefaultQuality() {
    return kDefaultQuality;
}

// The match is exact, case included. The result points into the table, so the caller neither frees
// nor copies it.
const QualityPoint* FindQuality(std::string_view name) {
    for (const QualityPoint& point : kQualityPoints) {
        if (point.name == name) {
            return &point;
        }
    }
    return nullptr;
}

std::vector<std::string> QualityNames() {
    std::vector<std::string> names;
    for (const QualityPoint& point : kQualityPoints) {
        names.emplace_back(point.name);
    }
    return names;
}

std::string DescribeQualities() {
    std::vector<std::string> points;
    for (const QualityPoint& point : kQualityPoints) {
        std::string text(point.name);
        text.append(" (");
        if (point.framesPerSecond != 0) {
            text.append(std::to_string(point.framesPerSecond)).append(" fps, ");
        }
        text.append(point.preset).append(" CRF ").append(std::to_string(point.crf));
        if (point.chroma) {
            text.append(" ").append(ChromaName(*point.chroma));
        }
        text.append(", VP9 ").append(point.vp9.deadline).append(" speed ");
        text.append(std::to_string(point.vp9.cpuUsed)).append(" CRF ");
        text.append(std::to_string(point.vp9.crf)).append(": ").append(point.use).append(")");
        points.push_back(std::move(text));
    }
    return JoinAlternatives(points);
}

std::string_view ChromaName(Chroma chroma) {
    return kChromaNames[static_cast<std::size_t>(chroma)];
}

// Searches through ChromaName, so names are read and written from the same table; "444" gives
// Full, while "4:4:4" gives nullopt.
std::optional<Chroma> FindChroma(std::string_view name) {
    for (const Chroma chroma : kChromas) {
        if (ChromaName(chroma) == name) {
            return chroma;
        }
    }
    return std::nullopt;
}

std::vector<std::string> ChromaNames() {
    return {std::begin(kChromaNames), std::end(kChromaNames)};
}

// Half wins wherever the codec offers it, even beside a full format. ProRes 4444 has no half
// format and so gets Full.
Chroma DefaultChroma(const VideoCodec& codec) {
    return codec.halfChromaPixelFormat.empty() ? Chroma::Full : Chroma::Half;
}

std::string_view PixelFormatOf(const VideoCodec& codec, Chroma chroma) {
    return chroma == Chroma::Half ? codec.halfChromaPixelFormat : codec.fullChromaPixelFormat;
}

std::string CheckChroma(const VideoCodec& codec, Chroma chroma) {
    if (!PixelFormatOf(codec, chroma).empty()) {
        return {};
    }
    // With two chromas, the one not refused is taken to be the one stored, so every codec row must
    // name at least one pixel format. Half asked of ProRes 4444 gives "ProRes 4444 stores 444
    // only".
    const Chroma other = chroma == Chroma::Half ? Chroma::Full : Chroma::Half;
    return std::string(codec.name) + " stores " + std::string(ChromaName(other)) + " only";
}

const PipeFormat* FindPipeFormat(std::string_view name) {
    for (const PipeFormat* pipe : kPipeFormats) {
        if (pipe->name == name) {
            return pipe;
        }
    }
    return nullptr;
}

std::vector<std::string> PipeFormatNames() {
    std::vector<std::string> names;
    for (const PipeFormat* pipe : kPipeFormats) {
        names.emplace_back(pipe->name);
    }
    return names;
}

std::span<const VideoFormat> VideoFormats() {
    return kFormats;
}

std::string_view MuxerOf(std::string_view extension) {
    for (const VideoFormat& format : kFormats) {
        if (format.extension == extension) {
            return format.muxer;
        }
    }
    return {};
}

// Writes *refusal only when it returns nullopt and leaves it untouched on success, so the return
// value tells the outcome, not the text. The pointer must not be null.
std::optional<VideoChoice> ChooseVideo(const std::filesystem::path& output, bool transparent,
                                       std::string* refusal) {
    const std::string extension = LowerExtension(output);
    const auto format =
        std::find_if(std::begin(kFormats), std::end(kFormats),
                     [&](const VideoFormat& row) { return row.extension == extension; });
    if (format == std::end(kFormats)) {
        *refusal = RefuseExtension(output, "videos", DescribeVideoFormats(false));
        return std::nullopt;
    }
    // The container is known by now but may lack transparency: "clip.mp4" with the switch on is
    // refused with a message naming .mov (ProRes 4444) and .webm (VP9 with alpha).
    const VideoCodec* codec = CodecFor(*format, transparent);
    if (codec == nullptr) {
        *refusal = "transparent video needs a " + DescribeVideoFormats(true) + " file name";
        return std::nullopt;
    }
    return VideoChoice{&*format, codec, DefaultChroma(*codec)};
}

namespace {

// The host's planes for video at this chroma, with alpha or without; null
// where it makes none.
const PipeFormat* PlanesFor(Chroma chroma, bool alpha) {
    for (const PipeFormat* pipe : kPipeFormats) {
        if (pipe->chroma == chroma && pipe->alpha == alpha) {
            return pipe;
        }
    }
    return nullptr;
}

}  // namespace

const PipeFormat& DefaultPipeFormat(const VideoChoice& choice) {
    const PipeFormat* planes = PlanesFor(choice.chroma, choice.codec->alpha);
    return planes != nullptr ? *planes : kBgraPipe;
}

std::string CheckPipeFormat(const PipeFormat& pipe, const VideoChoice& choice) {
    // A pipe fits when it carries alpha where the codec keeps it, and is
    // the canvas's words or planes at the codec's chroma.
    const auto fits = [&](const PipeFormat& other) {
        return (other.alpha || !choice.codec->alpha) &&
               (!other.chroma || *other.chroma == choice.chroma);
    };
    std::vector<std::string> fitting;
    for (const PipeFormat* other : kPipeFormats) {
        if (fits(*other)) {
            fitting.emplace_back(other->name);
        }
    }
    if (choice.codec->alpha && !pipe.alpha) {
        return std::string(pipe.name) + " carries no alpha; transparent video needs " +
               JoinAlternatives(fitting);
    }
    if (pipe.chroma && *pipe.chroma != choice.chroma) {
        return std::string(pipe.name) + " carries " + std::string(ChromaName(*pipe.chroma)) +
               " colour; --chroma " + std::string(ChromaName(choice.chroma)) + " needs " +
               JoinAlternatives(fitting);
    }
    return {};
}

std::string DescribeVideoFormats(bool transparent) {
    // Neighbouring rows with the same codec share its name.
    std::vector<std::string> groups;
    // The codec of the last row listed, not of the last row seen: skipped rows leave it alone.
    // Once it is set, groups has an entry, so back() below is valid.
    const VideoCodec* previous = nullptr;
    for (const VideoFormat& format : kFormats) {
        const VideoCodec* codec = CodecFor(format, transparent);
        if (codec == nullptr) {
            continue;
        }
        if (codec == previous) {
            // Puts the extension before the bracket of the codec's name: ".mp4 (H.264)" becomes
            // ".mp4, .m4v (H.264)". The search takes the last " (", so a codec's name must not
            // contain one.
            groups.back().insert(groups.back().rfind(" ("), ", " + std::string(format.extension));
        } else {
            groups.push_back(std::string(format.extension) + " (" + std::string(codec->name) + ")");
        }
        previous = codec;
    }
    return JoinAlternatives(groups);
}

std::string DescribeDefaultQuality() {
    const std::vector<const VideoCodec*> codecs = Codecs();
    const auto takesQuality = [](const VideoCodec& c) { return c.takesPreset || c.takesVp9Speed; };
    std::vector<int> crfs;
    for (const VideoCodec* codec : codecs) {
        if (codec->defaultCrf && !takesQuality(*codec) &&
            std::find(crfs.begin(), crfs.end(), *codec->defaultCrf) == crfs.end()) {
            crfs.push_back(*codec->defaultCrf);
        }
    }
    std::vector<std::string> defaults;
    const std::vector<std::string> withQuality =
        NamesOf(codecs, [&](const VideoCodec& c) { return c.defaultCrf && takesQuality(c); });
    if (!withQuality.empty()) {
        defaults.push_back("the --quality's for " + Join(withQuality, ", ", " and "));
    }
    for (const int crf : crfs) {
        defaults.push_back(std::to_string(crf) + " for " +
                           Join(NamesOf(codecs,
                                        [&](const VideoCodec& c) {
                                            return c.defaultCrf == crf && !takesQuality(c);
                                        }),
                                ", ", " and "));
    }
    std::string text = "default " + Join(defaults, ", ", ", ");
    const std::vector<std::string> without =
        NamesOf(codecs, [](const VideoCodec& c) { return !c.defaultCrf; });
    if (!without.empty()) {
        text += "; " + Join(without, " and ", " and ") +
                (without.size() == 1 ? " ignores it" : " ignore it");
    }
    return text;
}

std::string DescribePipeFormats() {
    std::vector<std::string> opaque;
    std::vector<std::string> transparent;
    for (const Chroma chroma : kChromas) {
        const PipeFormat* planes = PlanesFor(chroma, false);
        opaque.emplace_back(planes != nullptr ? planes->name : kBgraPipe.name);
        const PipeFormat* alpha = PlanesFor(chroma, true);
        transparent.push_back(std::string(alpha != nullptr ? alpha->name : kBgraPipe.name) +
                              " at " + std::string(ChromaName(chroma)));
    }
    return JoinAlternatives(PipeFormatNames()) + " (default: " + JoinAlternatives(opaque) +
           " for opaque video, as --chroma says; for transparent video " +
           Join(transparent, ", ", ", ") + ")";
}

std::string DescribeChromas() {
    std::string text =
        JoinAlternatives(ChromaNames()) + " (default: " + std::string(ChromaName(Chroma::Half));
    for (const QualityPoint& point : kQualityPoints) {
        if (point.chroma) {
            text += ", " + std::string(ChromaName(*point.chroma)) + " at --quality " +
                    std::string(point.name);
        }
    }
    for (const std::string& single : SingleChromaCodecs()) {
        text += "; " + single;
    }
    return text + ")";
}

}  // namespace morvane::host
