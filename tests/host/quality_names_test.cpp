// Quality names that mean what they say: each --quality gives every codec
// its own speed and quality (draft also half the frames, archive 4:4:4
// H.264), the options given beside it win, and what ffprobe reads in the
// file says so; a draft's picture takes at most half the bytes of the
// default's. How fast each renders is measured, not tested
// (docs/performance.md, bench/host/quality_grid.sh).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/support/program_run.h"
#include "tests/host/support/sound_check.h"
#include "tests/host/support/video_module.h"

namespace morvane::host {
namespace {

using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

// Renders synthetic music with the built program and reads the videos back with ffprobe. Each row
// of the table gives an output name, whose extension picks the format, and extra options; Render
// makes the file in a scratch folder, VideoStream reads its picture stream, and the three fields
// must equal the row's. A second test renders one piece of music as a draft and with the defaults,
// and compares the byte counts from VideoBytes.
struct QualityCase {
    const char* name;
    const char* output;
    std::vector<std::string> options;
    const char* codec;        // ffprobe's codec_name
    const char* frameRate;    // r_frame_rate
    const char* pixelFormat;  // pix_fmt as decoded (ProRes 4444 decodes to 12 bits)
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in failure
// messages, where it would otherwise dump the struct's bytes.
void PrintTo(const QualityCase& c, std::ostream* out) {
    *out << c.name;
}

// Loud pink noise and gliding tones: a picture that changes every frame.
std::filesystem::path LoudMusic(const ScratchFolder& folder) {
    const std::filesystem::path file = folder.path() / "loud.wav";
    // The noise is mono, so aformat makes it stereo before amix adds the two-channel tones;
    // normalize=0 keeps both at full level instead of scaling them down. The check is EXPECT
    // because an ASSERT macro cannot stand in a function that returns a value.
    EXPECT_TRUE(morvane::testing::RunFfmpeg(
        {"-f", "lavfi", "-i", "anoisesrc=d=6:c=pink:a=0.5:r=44100", "-f", "lavfi", "-i",
         "aevalsrc=0.5*sin(2*PI*(110+50*sin(t))*t)|0.5*sin(2*PI*(330+90*sin(0.7*t))*t):d=6:"
         "s=44100",
         "-filter_complex", "[0]aformat=channel_layouts=stereo[n];[n][1]amix=inputs=2:normalize=0",
         "file:" + file.string()}));
    return file;
}

ProgramResult Render(const std::filesystem::path& audio, const std::filesystem::path& video,
                     const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {MORVANE_PROGRAM,
                                          "render",
                                          audio.string(),
                                          "-o",
                                          video.string(),
                                          "--module",
                                          std::string(MORVANE_REAL_MODULE),
                                          "--size",
                                          "320x180",
                                          "-q",
                                          "--segments",
                                          "1"};
    // The caller's options follow the fixed ones. An empty list leaves the quality at the
    // program's default, which the DefaultMp4 row and the size comparison rely on.
    arguments.insert(arguments.end(), options.begin(), options.end());
    return RunProgram(arguments);
}

std::map<std::string, std::string> VideoStream(const std::filesystem::path& video) {
    const ProgramResult probe =
        RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,r_frame_rate,pix_fmt", "-of", "default=nw=1",
                    "file:" + video.string()});
    std::map<std::string, std::string> fields;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);) {
        // With nw=1 ffprobe leaves out the section headers, so a line such as r_frame_rate=30/1
        // splits at its first equals sign into the key r_frame_rate and the value 30/1. Lines
        // without one are skipped.
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            fields[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return fields;
}

// The picture's bytes, without the sound.
std::int64_t VideoBytes(const std::filesystem::path& video) {
    // Asks for one line per packet of the first video stream. p=0 drops the section name from the
    // line, which leaves the bare number that stoll needs; the container's own overhead is not in
    // the sum.
    const ProgramResult probe =
        RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                    "packet=size", "-of", "csv=p=0", "file:" + video.string()});
    std::int64_t bytes = 0;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line);) {
        bytes += std::stoll(line);
    }
    return bytes;
}

class QualityNames : public ::testing::TestWithParam<QualityCase> {};

TEST_P(QualityNames, GiveTheVideoTheirSettings) {
    const QualityCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path video = folder.path() / c.output;
    const ProgramResult result = Render(LoudMusic(folder), video, c.options);
    // Stops here when the render fails, since without a video the map below would lack its keys
    // and at() would throw instead of showing the program's message.
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::map<std::string, std::string> stream = VideoStream(video);
    EXPECT_EQ(stream.at("codec_name"), c.codec);
    EXPECT_EQ(stream.at("r_frame_rate"), c.frameRate);
    EXPECT_EQ(stream.at("pix_fmt"), c.pixelFormat);
}

// The rows work in pairs: draft alone gives 30/1 but 50/1 with --fps 50, and archive gives yuv444p
// but yuv420p with --chroma 420. WebM keeps 4:2:0 even for archive, so there only the codec and
// the rate are told apart from an MP4.
INSTANTIATE_TEST_SUITE_P(
    Videos, QualityNames,
    ::testing::Values(
        QualityCase{"DraftMp4", "v.mp4", {"--quality", "draft"}, "h264", "30/1", "yuv420p"},
        QualityCase{"DraftWithItsOwnRate",
                    "v.mp4",
                    {"--quality", "draft", "--fps", "50"},
                    "h264",
                    "50/1",
                    "yuv420p"},
        QualityCase{"DefaultMp4", "v.mp4", {}, "h264", "60/1", "yuv420p"},
        QualityCase{"ArchiveMp4", "v.mp4", {"--quality", "archive"}, "h264", "60/1", "yuv444p"},
        QualityCase{"ArchiveMkvAt420",
                    "v.mkv",
                    {"--quality", "archive", "--chroma", "420"},
                    "h264",
                    "60/1",
                    "yuv420p"},
        QualityCase{"DraftWebm", "v.webm", {"--quality", "draft"}, "vp9", "30/1", "yuv420p"},
        QualityCase{
            "ArchiveWebmStays420", "v.webm", {"--quality", "archive"}, "vp9", "60/1", "yuv420p"},
        QualityCase{"DraftTransparentMov",
                    "v.mov",
                    {"--quality", "draft", "--transparent"},
                    "prores",
                    "30/1",
                    "yuva444p12le"}),
    [](const ::testing::TestParamInfo<QualityCase>& param) { return param.param.name; });

TEST(QualityNames, ADraftTakesAtMostHalfTheDefaultsBytes) {
    ScratchFolder folder;
    // One recording serves all four renders, so within a format the two files differ only by the
    // quality asked for.
    const std::filesystem::path audio = LoudMusic(folder);
    for (const char* extension : {".mp4", ".webm"}) {
        const std::filesystem::path draft = folder.path() / (std::string("draft") + extension);
        const std::filesystem::path normal = folder.path() / (std::string("default") + extension);
        ASSERT_EQ(Render(audio, draft, {"--quality", "draft"}).exitStatus, 0);
        ASSERT_EQ(Render(audio, normal, {}).exitStatus, 0);
        // Doubling the draft keeps the test in whole numbers: 600 bytes against 1000 would fail,
        // as 1200 is more than 1000.
        EXPECT_LE(2 * VideoBytes(draft), VideoBytes(normal)) << extension;
    }
}

}  // namespace
}  // namespace morvane::host
