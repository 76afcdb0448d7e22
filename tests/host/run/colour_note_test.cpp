// Colours that survive the video: a render whose 4:2:0 video would fade
// the settings' one-pixel colour says so once, at its end, and names what
// keeps the colours; --pixel-scale 2 makes each 4:2:0 colour sample one
// drawn pixel's own, which ffmpeg decodes back as drawn.
#include "host/run/colour_note.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host/support/program_run.h"
#include "tests/host/support/sound_check.h"
#include "tests/host/support/video_module.h"

namespace morvane::host {
namespace {

using morvane::testing::Lines;
using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

// Runs the program named by MORVANE_PROGRAM on a generated tone and judges it by exit status,
// standard error and decoded pixels. Each row of the case table becomes one render command, whose
// standard error must be exactly the one note or nothing. A second test takes the same moment as a
// snapshot and as a doubled video and compares them pixel by pixel through ffmpeg. The last calls
// DrawsColour directly, for the greys and hidden colours that the table covers only through whole
// renders.
struct NoteCase {
    // Also becomes the test's name suffix, so it must be unique in the table and hold only letters
    // and digits.
    const char* name;
    // File name inside the scratch folder; its extension is all that tells the program which kind
    // of video to write.
    const char* output;
    const char* size;
    std::vector<std::string> options;
    const char* settings;  // the settings file's text; null for none
    // True expects exactly one line on standard error, false expects none at all.
    bool noted;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in NoteCase's namespace;
// without it a failure prints the struct as raw bytes.
void PrintTo(const NoteCase& c, std::ostream* out) {
    *out << c.name;
}

class ColourNoteAtTheEnd : public ::testing::TestWithParam<NoteCase> {};

TEST_P(ColourNoteAtTheEnd, ComesOnceWhereColourWouldFade) {
    const NoteCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path audio = folder.path() / "tone.wav";
    ASSERT_TRUE(morvane::testing::MakeSound(audio, "sine=d=0.5"));
    const std::filesystem::path video = folder.path() / c.output;
    std::vector<std::string> arguments = {MORVANE_PROGRAM,
                                          "render",
                                          audio.string(),
                                          "-o",
                                          video.string(),
                                          "--module",
                                          morvane::testing::VideoModule(),
                                          "--size",
                                          c.size,
                                          "--preset",
                                          "ultrafast"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // A null settings text leaves --settings out altogether, so the colours are then the program's
    // defaults.
    if (c.settings != nullptr) {
        const std::filesystem::path ini = folder.path() / "my.ini";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the program reads it.
        std::ofstream(ini) << c.settings;
        arguments.insert(arguments.end(), {"--settings", ini.string()});
    }
    const ProgramResult result = RunProgram(arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.err);
    // Compares the whole of standard error, so an unrelated warning fails these cases too.
    if (!c.noted) {
        EXPECT_EQ(lines, std::vector<std::string>{});
        return;
    }
    // A note repeated per segment would fail here in the InSegments case. The assertion also
    // guards the index below.
    ASSERT_EQ(lines.size(), 1U) << result.err;
    EXPECT_EQ(lines[0], "morvane: " + video.string() +
                            ": note: 4:2:0 video keeps one colour for each 2x2 pixels, so the "
                            "one-pixel curves share theirs with the background and come out pale; "
                            "--pixel-scale 2 (with half the --size) keeps their colours in video "
                            "that plays everywhere, --chroma 444 in video that fewer players "
                            "decode");
}

// An odd scale still fades: at 3, the colour sample over video columns 2 and 3 spans drawn pixels
// 0 and 1. Equal red, green and blue bytes have no colour to lose, whatever their alpha.
// 0x0000C0FF has alpha 00, so a transparent video hides it and needs no note, while 0xFF00C0FF
// shows and does.
INSTANTIATE_TEST_SUITE_P(
    Renders, ColourNoteAtTheEnd,
    ::testing::Values(
        NoteCase{"DefaultColours", "v.mp4", "64x64", {}, nullptr, true},
        NoteCase{"InSegments", "v.mp4", "64x64", {"--segments", "2"}, nullptr, true},
        NoteCase{"Webm", "v.webm", "64x64", {}, nullptr, true},
        NoteCase{"FullChroma", "v.mp4", "64x64", {"--chroma", "444"}, nullptr, false},
        NoteCase{"ArchiveQualityIs444", "v.mp4", "64x64", {"--quality", "archive"}, nullptr, false},
        NoteCase{"ArchiveQualityAt420",
                 "v.mp4",
                 "64x64",
                 {"--quality", "archive", "--chroma", "420"},
                 nullptr,
                 true},
        NoteCase{"PixelScaleTwo", "v.mp4", "64x64", {"--pixel-scale", "2"}, nullptr, false},
        NoteCase{"PixelScaleThree", "v.mp4", "66x66", {"--pixel-scale", "3"}, nullptr, true},
        NoteCase{"Quiet", "v.mp4", "64x64", {"-q"}, nullptr, false},
        NoteCase{
            "GreyColours",
            "v.mp4",
            "64x64",
            {},
            "[Morvane]\nBallColour=0xFF505050\nLeftColour=0xFFFFFFFF\nRightColour=0x80C0C0C0\n",
            false},
        NoteCase{
            "HiddenColourOfTransparentVideo",
            "v.webm",
            "64x64",
            {"--transparent"},
            "[Morvane]\nBallColour=0xFF505050\nLeftColour=0x0000C0FF\nRightColour=0x00FFC000\n",
            false},
        NoteCase{"ShownColourOfTransparentVideo",
                 "v.webm",
                 "64x64",
                 {"--transparent"},
                 "[Morvane]\nBallColour=0xFF505050\nLeftColour=0xFF00C0FF\n",
                 true},
        NoteCase{"TransparentProRes", "v.mov", "64x64", {"--transparent"}, nullptr, false}),
    [](const ::testing::TestParamInfo<NoteCase>& param) { return param.param.name; });

// Each drawn pixel of a --pixel-scale 2 video is a 2x2 block whose decoded
// colour is the drawn one, to within the codec's rounding: a lossless
// encode of a drawing, against its PNG.
TEST(PixelScale, EachDrawnPixelIsTwoByTwoOfItsOwnColour) {
    ScratchFolder folder;
    const std::filesystem::path audio = folder.path() / "tone.wav";
    ASSERT_TRUE(morvane::testing::MakeSound(audio, "sine=f=220:d=1"));
    // Shared by both commands, so that they draw the same picture. At 10 frames a second, frame 5
    // falls exactly on the snapshot's 0.5 s.
    const std::vector<std::string> common = {
        "--module", morvane::testing::VideoModule(), "--size", "96x64", "--fps", "10"};
    std::vector<std::string> snapshot = {MORVANE_PROGRAM,
                                         "snapshot",
                                         audio.string(),
                                         "--at",
                                         "0.5",
                                         "-o",
                                         (folder.path() / "drawn.png").string()};
    snapshot.insert(snapshot.end(), common.begin(), common.end());
    ASSERT_EQ(RunProgram(snapshot).exitStatus, 0);
    // --size stays 96x64 here, as it counts drawn pixels; the scale of 2 makes the video 192x128.
    std::vector<std::string> render = {
        MORVANE_PROGRAM, "render", audio.string(), "-o", (folder.path() / "v.mp4").string(),
        "--pixel-scale", "2",      "--crf",        "0",  "--preset",
        "ultrafast",     "-q"};
    render.insert(render.end(), common.begin(), common.end());
    const ProgramResult rendered = RunProgram(render);
    ASSERT_EQ(rendered.exitStatus, 0) << rendered.err;

    // Decodes a file to bare rgb24: three bytes a pixel, row after row, without header or padding.
    // The picked options go after the input, so they apply to the output. The "file:" prefix keeps
    // ffmpeg from taking a colon in the path for a protocol. The exit status is not looked at
    // here; a failed decode shows in the size checks below.
    const auto rgb = [](const std::filesystem::path& file, const std::vector<std::string>& pick) {
        std::vector<std::string> command = {"/usr/bin/ffmpeg", "-nostdin", "-v",
                                            "error",           "-i",       "file:" + file.string()};
        command.insert(command.end(), pick.begin(), pick.end());
        command.insert(command.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        return RunProgram(command).out;
    };
    const std::string drawn = rgb(folder.path() / "drawn.png", {});
    // Frame 5 is the picture at 0.5 s; ffmpeg converts with nearest-
    // neighbour chroma, as the samples stand.
    const std::string video =
        rgb(folder.path() / "v.mp4",
            {"-vf", "select=eq(n\\,5),scale=flags=neighbor+accurate_rnd+full_chroma_int",
             "-vframes", "1"});
    // Both sizes must hold before the loops index the strings: 96 * 64 * 3 = 18432 bytes drawn,
    // and four times that, 73728, for 192x128.
    ASSERT_EQ(drawn.size(), std::size_t{96 * 64 * 3});
    ASSERT_EQ(video.size(), 4 * drawn.size());
    int worst = 0;
    std::size_t coloured = 0;
    for (std::size_t y = 0; y < 128; ++y) {
        for (std::size_t x = 0; x < 192; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                // Halving both coordinates finds the drawn pixel behind a video pixel: video (5,
                // 3) comes from drawn (2, 1), so byte 3 * (3 * 192 + 5) = 1743 is held against
                // byte 3 * (1 * 96 + 2) = 294. The casts matter where char is signed, as 0xFF
                // would otherwise read as -1.
                const int want = static_cast<unsigned char>(drawn[3 * ((y / 2) * 96 + x / 2) + c]);
                const int got = static_cast<unsigned char>(video[3 * (y * 192 + x) + c]);
                worst = std::max(worst, std::abs(want - got));
            }
            const char* pixel = &drawn[3 * ((y / 2) * 96 + x / 2)];
            // Counts video pixels, so each coloured drawn pixel adds four.
            coloured += pixel[0] != pixel[1] || pixel[1] != pixel[2] ? 1 : 0;
        }
    }
    // An all-grey drawing would match even with its colour samples shared, and prove nothing. More
    // than 100 here means at least 26 coloured drawn pixels.
    EXPECT_GT(coloured, 100U) << "the drawing shows no colour to compare";
    // The limit holds for the single worst channel of the frame, not for an average, so one faded
    // pixel is enough to fail.
    EXPECT_LE(worst, 3);
}

// The flag says whether the video is transparent. Without it alpha is ignored, so 0x0000C0FF
// counts as a colour; with it the same value, at alpha 00, does not.
TEST(DrawsColour, AnyColourThatIsNoGreyAndShows) {
    EXPECT_TRUE(DrawsColour({0xFF505050, 0xFF00C0FF, 0xFFFFFFFF}, false));
    EXPECT_FALSE(DrawsColour({0xFF505050, 0x80FFFFFF, 0x00000000}, false));
    EXPECT_TRUE(DrawsColour({0xFF505050, 0x0000C0FF, 0x00000000}, false));
    EXPECT_FALSE(DrawsColour({0xFF505050, 0x0000C0FF, 0x00FFC000}, true));
}

}  // namespace
}  // namespace morvane::host
