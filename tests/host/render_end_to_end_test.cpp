// The morvane program end to end: what ffprobe sees in its videos, and
// snapshots that equal the frames the module draws for the same audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/frame_analysis.h"
#include "host/audio/decode.h"
#include "host/loader/module_loader.h"
#include "host/output/wav_writer.h"
#include "tests/host/support/png_image.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/video_module.h"
#include "tools/validator/fenced_buffer.h"

namespace morvane::host {
namespace {

using morvane::testing::Image;
using morvane::testing::Lines;
using morvane::testing::ProgramOptions;
using morvane::testing::ProgramResult;
using morvane::testing::ReadPng;
using morvane::testing::RecordingModule;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;
using morvane::testing::VideoModule;

// A chord that swells and changes, so that spectrum and waveform move.
void WriteMusic(const std::filesystem::path& file, double seconds) {
    AudioClip clip;
    // The length in samples follows the clip's own default rate, and a fraction of a sample is cut
    // off.
    const auto frames = static_cast<std::size_t>(seconds * clip.sampleRate);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / clip.sampleRate;
        // The swell runs between 0.1 and 0.9, and the weights below add up to 0.9, so no sample
        // goes beyond 0.81 and nothing clips.
        const double swell = 0.5 + 0.4 * std::sin(2 * 3.141592653589793 * 0.7 * t);
        const double low = std::sin(2 * 3.141592653589793 * 110 * t);
        // The phase grows with the square of t, so the pitch heard is 3000 + 1000 t: 3000 Hz at
        // the start and 4000 Hz after one second.
        const double high = std::sin(2 * 3.141592653589793 * (3000 + 500 * t) * t);
        // Left leans towards the low tone and right towards the high one, so the two channels
        // carry different signals.
        clip.left.push_back(static_cast<float>(swell * (0.6 * low + 0.3 * high)));
        clip.right.push_back(static_cast<float>(swell * (0.3 * low + 0.6 * high)));
    }
    WriteWav(clip, file);
}

// ffprobe's key=value lines for the entries asked for, stream by stream.
std::vector<std::map<std::string, std::string>> Probe(const std::filesystem::path& file,
                                                      const std::string& entries) {
    // -count_frames makes ffprobe decode the streams, which is what fills in nb_read_frames. The
    // alpha_mode tag is asked for on every call and comes back under the key TAG:alpha_mode where
    // a stream has it.
    const ProgramResult result =
        RunProgram({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-show_entries",
                    "stream=" + entries + ":stream_tags=alpha_mode", "-of", "default=nw=1",
                    "file:" + file.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::vector<std::map<std::string, std::string>> streams;
    for (const std::string& line : morvane::testing::Lines(result.out)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        std::string key = line.substr(0, equals);
        // The index line is the first that ffprobe prints for a stream, so it opens a new map.
        // Callers must therefore include index in their entries: without it no map is ever opened,
        // each line is dropped and the result is empty.
        if (key == "index") {
            streams.emplace_back();
        }
        if (!streams.empty()) {
            streams.back()[key] = line.substr(equals + 1);
        }
    }
    return streams;
}

// What the module draws for the call on screen at frame `frame` of the clip
// at fps, with every earlier call made first (callRate calls a second, those
// no frame shows on a buffer of size 0), on a black buffer: computed here
// through the loader and the analyser alone.
std::vector<std::uint32_t> ModuleFrame(const std::string& module, const AudioClip& clip, int fps,
                                       std::int64_t frame, std::int32_t width, std::int32_t height,
                                       int callRate = 60) {
    LoadedModule loaded(module, std::nullopt);
    FrameAnalyser analyser;
    morvane::testing::FencedBuffer buffer(width, height, width);
    morvane::testing::FencedBuffer empty(0, 0, 0);
    FrameData data{};
    // Both clocks are turned into sample positions, so frames and calls can be compared whatever
    // their rates. Frame 14 at 20 frames a second lies at 0.7 s, and so does call 42 of 60 a
    // second: the loop makes calls 0 to 42.
    const std::int64_t position = FramePosition(frame, fps, clip.sampleRate);
    for (std::int64_t call = 0; FramePosition(call, callRate, clip.sampleRate) <= position;
         ++call) {
        const std::int64_t at = FramePosition(call, callRate, clip.sampleRate);
        analyser.Analyse(clip, at, data);
        morvane::testing::GuardedFrameData guarded(data);
        // True only for the last call of the loop, the one whose successor would start after the
        // frame. In the example above, call 43 lies past 0.7 s, so call 42 draws into the real
        // buffer and calls 0 to 41 get the empty one.
        const bool shown = FramePosition(call + 1, callRate, clip.sampleRate) > position;
        buffer.Fill(0xFF000000u);
        loaded.Render(shown ? FrameBuffer{buffer.pixels(), width, height, width}
                            : FrameBuffer{empty.pixels(), 0, 0, 0},
                      *guarded.get());
    }
    // Both buffers are checked after all the calls: a module that writes outside the picture, or
    // writes at all when given size 0, fails the calling test here even if its picture is right.
    EXPECT_EQ(buffer.CountFenceDamage(), 0u);
    EXPECT_EQ(empty.CountFenceDamage(), 0u);
    return buffer.Pixels();
}

TEST(RenderEndToEnd, VideoHasTheStreamsSizeRateAndFramesAskedFor) {
    ScratchFolder folder;
    // Names with spaces, quotes, non-ASCII letters and a leading dash.
    const std::string audio = "-in \"tone\" \xC3\xBC.wav";
    // The two hex escapes are the UTF-8 bytes of one accented letter. The full stop after them
    // matters, as a hex escape takes in every hex digit that follows it.
    const std::string video = "-out 'x' \xC3\xA9.mp4";
    WriteMusic(folder.path() / audio, 1.0);
    ProgramOptions options;
    options.workingFolder = folder.path();
    // Both names are relative and start with a dash, so each needs its own protection from being
    // read as an option: the output is joined to --output= and the audio comes after the -- that
    // ends the options. The working folder is what makes them resolve inside the scratch folder.
    const ProgramResult result =
        RunProgram({MORVANE_PROGRAM, "render", "--module", VideoModule(), "--size", "96x64",
                    "--fps", "25", "--preset", "ultrafast", "--output=" + video, "--", audio},
                   options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Not a terminal: no progress line; only the note on 4:2:0's colours.
    const std::vector<std::string> lines = Lines(result.err);
    // The count is asserted before lines[0] is read, since an empty message would leave nothing to
    // index.
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(lines[0].starts_with("morvane: " + video + ": note: 4:2:0 video")) << lines[0];

    const auto streams = Probe(folder.path() / video,
                               "index,codec_type,codec_name,width,height,r_frame_rate,"
                               "nb_read_frames,pix_fmt,channels,sample_rate");
    ASSERT_EQ(streams.size(), 2u);
    const auto& picture = streams[0];
    EXPECT_EQ(picture.at("codec_type"), "video");
    EXPECT_EQ(picture.at("codec_name"), "h264");
    EXPECT_EQ(picture.at("width"), "96");
    EXPECT_EQ(picture.at("height"), "64");
    EXPECT_EQ(picture.at("r_frame_rate"), "25/1");
    // One second of music at 25 frames a second.
    EXPECT_EQ(picture.at("nb_read_frames"), "25");
    EXPECT_EQ(picture.at("pix_fmt"), "yuv420p");
    const auto& sound = streams[1];
    EXPECT_EQ(sound.at("codec_type"), "audio");
    EXPECT_EQ(sound.at("codec_name"), "aac");
    EXPECT_EQ(sound.at("channels"), "2");
    EXPECT_EQ(sound.at("sample_rate"), "44100");
    // Only the input and the finished video may be in the folder, so a temporary file left behind
    // by the render fails the test.
    EXPECT_EQ(ScratchFolder::Entries(folder.path()), (std::vector<std::string>{audio, video}));
}

// What each row of the format table puts in a real file.
struct ContainerCase {
    // With its leading dot, as it is appended to the file name; the test's name drops the dot
    // again.
    std::string extension;
    bool transparent;
    std::string videoCodec;  // as ffprobe names them
    std::string pixelFormat;
    std::string audioCodec;
};

void PrintTo(const ContainerCase& c, std::ostream* out) {
    *out << c.extension << (c.transparent ? " transparent" : "");
}

class EveryContainer : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(EveryContainer, HoldsItsCodecsAndEveryFrame) {
    const ContainerCase& c = GetParam();
    ScratchFolder folder;
    WriteMusic(folder.path() / "in.wav", 0.4);
    const std::filesystem::path video = folder.path() / ("clip" + c.extension);
    std::vector<std::string> arguments = {MORVANE_PROGRAM,
                                          "render",
                                          (folder.path() / "in.wav").string(),
                                          "-o",
                                          video.string(),
                                          "--module",
                                          RecordingModule(),
                                          "--size",
                                          "64x64",
                                          "--fps",
                                          "10",
                                          "--preset",
                                          "ultrafast"};
    // Added only for the transparent rows, so the others also show that an opaque picture is what
    // the program makes when nothing is said.
    if (c.transparent) {
        arguments.emplace_back("--transparent");
    }
    const ProgramResult result = RunProgram(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto streams = Probe(video, "index,codec_name,pix_fmt,nb_read_frames");
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0].at("codec_name"), c.videoCodec);
    EXPECT_EQ(streams[0].at("pix_fmt"), c.pixelFormat);
    // 0.4 s of music at 10 frames a second gives 4 frames, in every format.
    EXPECT_EQ(streams[0].at("nb_read_frames"), "4");
    EXPECT_EQ(streams[1].at("codec_name"), c.audioCodec);
    if (c.transparent && c.extension == ".webm") {
        // VP9 keeps alpha in a side stream that only this tag announces.
        EXPECT_EQ(streams[0].at("TAG:alpha_mode"), "1");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EveryContainer,
    ::testing::Values(ContainerCase{".mp4", false, "h264", "yuv420p", "aac"},
                      ContainerCase{".m4v", false, "h264", "yuv420p", "aac"},
                      ContainerCase{".mkv", false, "h264", "yuv420p", "aac"},
                      ContainerCase{".mov", false, "h264", "yuv420p", "aac"},
                      ContainerCase{".webm", false, "vp9", "yuv420p", "opus"},
                      ContainerCase{".webm", true, "vp9", "yuv420p", "opus"},
                      // ffmpeg's ProRes decoder reads 4444 as 12 bits, whatever was encoded.
                      ContainerCase{".mov", true, "prores", "yuva444p12le", "aac"}),
    [](const ::testing::TestParamInfo<ContainerCase>& param) {
        // Test names may not contain a dot, hence substr(1). The suffix keeps names unique where
        // an extension appears twice: .webm gives webm and webmTransparent, and GoogleTest refuses
        // duplicates.
        return param.param.extension.substr(1) + (param.param.transparent ? "Transparent" : "");
    });

class SnapshotEqualsModuleFrame : public ::testing::TestWithParam<std::string> {};

TEST_P(SnapshotEqualsModuleFrame, AfterEveryEarlierFrame) {
    ScratchFolder folder;
    const std::filesystem::path audio = folder.path() / "music.wav";
    WriteMusic(audio, 1.0);
    const std::filesystem::path png = folder.path() / "snap.png";
    const ProgramResult result =
        RunProgram({MORVANE_PROGRAM, "snapshot", audio.string(), "--at", "0.7", "--fps", "20",
                    "--size", "96x64", "-o", png.string(), "--module", GetParam()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const Image image = ReadPng(png);
    // The loops below use 96 and 64 as fixed bounds, so an image of another size must stop the
    // test here.
    ASSERT_EQ(image.width, 96u);
    ASSERT_EQ(image.height, 64u);
    const AudioClip clip = DecodeAudioFile(audio);
    // 0.7 s at 20 frames a second is frame 14. The clip is decoded from the same file the program
    // read, so both sides start from the same samples.
    const std::vector<std::uint32_t> expected = ModuleFrame(GetParam(), clip, 20, 14, 96, 64);
    std::size_t drawn = 0;
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < 64; ++y) {
        for (std::uint32_t x = 0; x < 96; ++x) {
            // Opaque output: the module's alpha bits become 0xFF.
            const std::uint32_t want = expected[x + y * 96] | 0xFF000000u;
            // Counts the pixels that are not plain black in the expected picture. Requiring more
            // than 20 of them keeps the comparison from passing merely because both pictures are
            // empty.
            drawn += want != 0xFF000000u ? 1u : 0u;
            differing += image.at(x, y) != want ? 1u : 0u;
        }
    }
    EXPECT_GT(drawn, 20u);
    EXPECT_EQ(differing, 0u);
}

std::vector<std::string> SnapshotModules() {
    std::vector<std::string> modules = {RecordingModule()};
#ifdef MORVANE_REAL_MODULE
    // The second module takes part only in builds that define the macro; otherwise the list has
    // just the recording one.
    modules.push_back(MORVANE_REAL_MODULE);
#endif
    return modules;
}

INSTANTIATE_TEST_SUITE_P(Modules, SnapshotEqualsModuleFrame, ::testing::ValuesIn(SnapshotModules()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             // The name comes from the position in the list, so RecordingModule
                             // must stay first. A third module would also be called Morvane, and
                             // GoogleTest would refuse the duplicate name.
                             return param.index == 0 ? std::string("Recording")
                                                     : std::string("Morvane");
                         });

TEST(RenderEndToEnd, FramesAreNumberedAndMatchSnapshots) {
    ScratchFolder folder;
    const std::filesystem::path audio = folder.path() / "music.wav";
    // At 10 frames a second 0.3 s gives three frames, numbered from 0, so the last one is
    // frame-000002.png.
    WriteMusic(audio, 0.3);
    const std::filesystem::path frames = folder.path() / "frames";
    ProgramResult result =
        RunProgram({MORVANE_PROGRAM, "frames", audio.string(), "-o", frames.string(), "--fps", "10",
                    "--size", "32x32", "--module", RecordingModule(), "--transparent"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(
        ScratchFolder::Entries(frames),
        (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png"}));
    const std::filesystem::path png = folder.path() / "snap.png";
    // 0.2 s at 10 frames a second is frame 2, so this picture must equal the last file of the
    // folder byte for byte, alpha included. Both commands get the same size, rate, module and
    // --transparent, or the two could not be compared.
    result = RunProgram({MORVANE_PROGRAM, "snapshot", audio.string(), "--at", "0.2", "-o",
                         png.string(), "--fps", "10", "--size", "32x32", "--module",
                         RecordingModule(), "--transparent"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Image fromFrames = ReadPng(frames / "frame-000002.png");
    EXPECT_EQ(fromFrames.rgba, ReadPng(png).rgba);
    // Transparent: the background is clear and the module's alpha 0x80 kept.
    EXPECT_EQ(fromFrames.at(0, 0) >> 24, 0u);
    EXPECT_NE(std::count(fromFrames.rgba.begin(), fromFrames.rgba.end(), 0x80), 0);
}

// Pixels of an opaque output's image that differ from the module's frame,
// whose alpha bits the output sets to 0xFF.
std::size_t DifferingFromOpaque(const Image& image, const std::vector<std::uint32_t>& frame) {
    // A picture of the wrong size cannot be compared pixel by pixel without reading past the end
    // of the frame. ADD_FAILURE does not leave the function, so the return does, with every pixel
    // counted as differing.
    if (static_cast<std::size_t>(image.width) * image.height != frame.size()) {
        ADD_FAILURE() << "the image is " << image.width << "x" << image.height;
        return frame.size();
    }
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Only the module's side gets its alpha set to 0xFF. The image is taken as it is, so a
            // pixel that is not fully opaque counts as different even when its colour is right.
            differing += image.at(x, y) != (frame[x + y * image.width] | 0xFF000000u) ? 1u : 0u;
        }
    }
    return differing;
}

// One moment, 0.2 s in, as each command shows it at each frame rate: the
// module is called 60 times a second whatever the frame rate, so every one
// of them shows the picture of call 12, the one the module draws after
// calls 0 to 11.
struct MomentCase {
    // Used as the test's name too, so it may hold only letters and digits.
    const char* name;
    std::vector<std::string> arguments;  // the command, then what follows the audio file
    std::string output;                  // what -o names
    std::string picture;                 // the PNG to look at, under the output
};

void PrintTo(const MomentCase& c, std::ostream* out) {
    *out << c.name;
}

class SameMoment : public ::testing::TestWithParam<MomentCase> {};

TEST_P(SameMoment, ShowsTheSamePictureAtAnyFrameRate) {
    ScratchFolder folder;
    const std::filesystem::path audio = folder.path() / "music.wav";
    WriteMusic(audio, 0.5);
    const std::filesystem::path output = folder.path() / GetParam().output;
    // The first word of the row is the command and has to come straight after the program; the
    // rest goes in after the shared options. A row therefore needs at least one word, or front()
    // would have nothing to return.
    std::vector<std::string> arguments = {MORVANE_PROGRAM, GetParam().arguments.front(),
                                          audio.string(),  "-o",
                                          output.string(), "--size",
                                          "48x32",         "--module",
                                          VideoModule()};
    arguments.insert(arguments.end(), GetParam().arguments.begin() + 1, GetParam().arguments.end());
    const ProgramResult result = RunProgram(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // An empty picture means that -o named the PNG itself, as the snapshot rows do; the frames
    // rows name one file inside the folder.
    const std::filesystem::path png =
        GetParam().picture.empty() ? output : output / GetParam().picture;
    // The expected picture is the same for every row: frame 12 of 60 a second, at 0.2 s, with the
    // default 60 calls a second. The row's own frame rate is left out on purpose, since it must
    // not change the picture.
    EXPECT_EQ(DifferingFromOpaque(
                  ReadPng(png), ModuleFrame(VideoModule(), DecodeAudioFile(audio), 60, 12, 48, 32)),
              0u);
}

// The file numbers of the frames rows all lie at 0.2 s: 12/60, 5/25, 6/30 and 24/120. SnapshotNtsc
// asks for 0.2002 s because frame 6 at 30000/1001 lies at 6 x 1001 / 30000 = 0.2002 s, which is
// still within call 12.
INSTANTIATE_TEST_SUITE_P(
    Commands, SameMoment,
    ::testing::Values(
        MomentCase{"Frames60", {"frames", "--fps", "60"}, "out", "frame-000012.png"},
        MomentCase{"Frames25", {"frames", "--fps", "25"}, "out", "frame-000005.png"},
        MomentCase{"Frames30", {"frames", "--fps", "30"}, "out", "frame-000006.png"},
        MomentCase{"Frames120", {"frames", "--fps", "120"}, "out", "frame-000024.png"},
        // Frame 6 at 29.97 frames a second is 0.2002 s in, before call 13.
        MomentCase{"Frames2997", {"frames", "--fps", "29.97"}, "out", "frame-000006.png"},
        MomentCase{"Snapshot10", {"snapshot", "--at", "0.2", "--fps", "10"}, "snap.png", ""},
        MomentCase{"Snapshot120", {"snapshot", "--at", "0.2", "--fps", "120"}, "snap.png", ""},
        MomentCase{
            "SnapshotNtsc", {"snapshot", "--at", "0.2002", "--fps", "30000/1001"}, "snap.png", ""}),
    [](const ::testing::TestParamInfo<MomentCase>& param) { return param.param.name; });

// The call rate is the ball's speed: at 30 calls a second the picture at
// 0.2 s is that of call 6 of 30 a second, not of call 12 of 60.
TEST(RenderEndToEnd, TheCallRateSetsHowFarTheBallHasTurned) {
    ScratchFolder folder;
    const std::filesystem::path audio = folder.path() / "music.wav";
    WriteMusic(audio, 0.5);
    const std::filesystem::path png = folder.path() / "snap.png";
    // Only --rate is given and no --fps, so the call rate is the one thing set apart from the
    // usual shared options.
    const ProgramResult result =
        RunProgram({MORVANE_PROGRAM, "snapshot", audio.string(), "--at", "0.2", "--rate", "30",
                    "--size", "48x32", "-o", png.string(), "--module", VideoModule()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const AudioClip clip = DecodeAudioFile(audio);
    // Frame 12 at 60 a second serves only to name the moment 0.2 s. With the last argument 30 the
    // loop makes calls 0 to 6, and call 6 draws the picture.
    const std::vector<std::uint32_t> at30 = ModuleFrame(VideoModule(), clip, 60, 12, 48, 32, 30);
    // The two call rates must give different pictures for this music. If they did not, the check
    // below would pass even for a program that ignored --rate.
    ASSERT_NE(at30, ModuleFrame(VideoModule(), clip, 60, 12, 48, 32, 60));
    EXPECT_EQ(DifferingFromOpaque(ReadPng(png), at30), 0u);
}

}  // namespace
}  // namespace morvane::host
