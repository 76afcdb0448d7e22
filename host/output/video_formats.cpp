#include "host/output/video_formats.h"

#include <algorithm>
#include <vector>

#include "host/output/format_names.h"
#include "host/output/matroska_elements.h"
#include "host/output/mp4_boxes.h"

namespace morvane::host {
namespace {

constexpr std::string_view kVp9Options[] = {"-b:v",      "0", "-deadline", "good",
                                            "-cpu-used", "4", "-row-mt",   "1"};
constexpr std::string_view kProResOptions[] = {"-profile:v", "4444"};

constexpr VideoCodec kH264{.name = "H.264",
                           .encoder = "libx264",
                           .pixelFormat = "yuv420p",
                           .defaultCrf = 18,
                           .takesPreset = true};
constexpr VideoCodec kVp9{.name = "VP9",
                          .encoder = "libvpx-vp9",
                          .pixelFormat = "yuv420p",
                          .defaultCrf = 31,
                          .options = kVp9Options};
constexpr VideoCodec kVp9Alpha{.name = "VP9 with alpha",
                               .encoder = "libvpx-vp9",
                               .pixelFormat = "yuva420p",
                               .alpha = true,
                               .defaultCrf = 31,
                               .options = kVp9Options,
                               .pipe = &kBgraPipe};
constexpr VideoCodec kProRes4444{.name = "ProRes 4444",
                                 .encoder = "prores_ks",
                                 .pixelFormat = "yuva444p10le",
                                 .alpha = true,
                                 .options = kProResOptions,
                                 .pipe = &kBgraPipe};

constexpr AudioCodec kAac{.encoder = "aac", .bitrate = "192k"};
constexpr AudioCodec kOpus{.encoder = "libopus", .bitrate = "160k"};

// Every file is checked after ffmpeg exits: the MP4 family box by box
// (mp4_boxes.h), Matroska and WebM element by element (matroska_elements.h).
constexpr VideoFormat kFormats[] = {
    {.extension = ".mp4", .codec = &kH264, .audio = kAac, .checkComplete = CheckMp4Boxes},
    {.extension = ".m4v", .codec = &kH264, .audio = kAac, .checkComplete = CheckMp4Boxes},
    {.extension = ".mkv", .codec = &kH264, .audio = kAac, .checkComplete = CheckMatroskaElements},
    {.extension = ".mov",
     .codec = &kH264,
     .transparentCodec = &kProRes4444,
     .audio = kAac,
     .checkComplete = CheckMp4Boxes},
    {.extension = ".webm",
     .codec = &kVp9,
     .transparentCodec = &kVp9Alpha,
     .audio = kOpus,
     .checkComplete = CheckMatroskaElements},
};

const VideoCodec* CodecFor(const VideoFormat& format, bool transparent) {
    return transparent ? format.transparentCodec : format.codec;
}

// Every codec of the table once, the opaque ones first.
std::vector<const VideoCodec*> Codecs() {
    std::vector<const VideoCodec*> codecs;
    for (const bool transparent : {false, true}) {
        for (const VideoFormat& format : kFormats) {
            const VideoCodec* codec = CodecFor(format, transparent);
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

}  // namespace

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
    const VideoCodec* codec = CodecFor(*format, transparent);
    if (codec == nullptr) {
        *refusal = "transparent video needs a " + DescribeVideoFormats(true) + " file name";
        return std::nullopt;
    }
    return VideoChoice{&*format, codec};
}

std::string CheckPipeFormat(const PipeFormat& pipe, const VideoCodec& codec) {
    if (!codec.alpha || pipe.alpha) {
        return {};
    }
    std::vector<std::string> withAlpha;
    for (const PipeFormat* other : kPipeFormats) {
        if (other->alpha) {
            withAlpha.emplace_back(other->name);
        }
    }
    return std::string(pipe.name) + " carries no alpha; transparent video needs " +
           JoinAlternatives(withAlpha);
}

std::string DescribeVideoFormats(bool transparent) {
    // Neighbouring rows with the same codec share its name.
    std::vector<std::string> groups;
    const VideoCodec* previous = nullptr;
    for (const VideoFormat& format : kFormats) {
        const VideoCodec* codec = CodecFor(format, transparent);
        if (codec == nullptr) {
            continue;
        }
        if (codec == previous) {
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
    std::vector<int> crfs;
    for (const VideoCodec* codec : codecs) {
        if (codec->defaultCrf &&
            std::find(crfs.begin(), crfs.end(), *codec->defaultCrf) == crfs.end()) {
            crfs.push_back(*codec->defaultCrf);
        }
    }
    std::vector<std::string> defaults;
    for (const int crf : crfs) {
        defaults.push_back(
            std::to_string(crf) + " for " +
            Join(NamesOf(codecs, [crf](const VideoCodec& c) { return c.defaultCrf == crf; }),
                 " and ", " and "));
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
    std::vector<std::string> defaults;
    for (const bool transparent : {false, true}) {
        std::vector<std::string> used;
        for (const VideoCodec* codec : Codecs()) {
            const std::string name(codec->pipe->name);
            if (codec->alpha == transparent &&
                std::find(used.begin(), used.end(), name) == used.end()) {
                used.push_back(name);
            }
        }
        if (!used.empty()) {
            defaults.push_back(JoinAlternatives(used) +
                               (transparent ? " for transparent video" : " for opaque video"));
        }
    }
    return JoinAlternatives(PipeFormatNames()) + " (default: " + Join(defaults, ", ", ", ") + ")";
}

}  // namespace morvane::host
