// MP4, M4V and MOV videos start at once: their index (moov) comes before
// the media (mdat), in a video made in one piece and in one joined from
// segments, so that a browser or a site's preview can play while the file
// still arrives. The box order is read from the file; ffprobe must read it
// as a whole video.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

// The types of a file's top-level boxes, in order.
std::vector<std::string> TopLevelBoxes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> types;
    const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(file));
    std::uint64_t at = 0;
    // A box starts with four bytes of length and four of type, so fewer than 8 bytes left cannot
    // hold another. The length counts the header too, which is why adding it to the offset lands
    // on the next box.
    while (at + 8 <= size) {
        unsigned char header[16] = {};
        in.seekg(static_cast<std::streamoff>(at));
        // Sixteen bytes cover the long form of the header. Near the end of the file the read may
        // come up short and fail the stream, but then a step of 8 or more leaves less than a
        // header, and the loop ends before the stream is used again.
        in.read(reinterpret_cast<char*>(header), 16);
        // Big-endian: 00 00 00 20 gives 32. The bytes are widened first because a high byte of
        // 0x80 or more would not fit an int once shifted by 24.
        std::uint64_t length = (std::uint64_t{header[0]} << 24) | (std::uint64_t{header[1]} << 16) |
                               (std::uint64_t{header[2]} << 8) | header[3];
        // A length of 1 says that the real one is in the 8 bytes after the type, as a media box
        // over 4 GiB needs.
        if (length == 1) {
            length = 0;
            for (int i = 8; i < 16; ++i) {
                length = (length << 8) | header[i];
            }
        } else if (length == 0) {
            // Zero means that the box runs to the end of the file; the step then lands on size and
            // ends the loop.
            length = size - at;
        }
        // The type has no terminating null, so its count is given.
        types.emplace_back(reinterpret_cast<const char*>(header + 4), 4);
        // A length shorter than the header is malformed, and a 64-bit length of 0 would keep the
        // loop on the same box for ever.
        if (length < 8) {
            break;
        }
        at += length;
    }
    return types;
}

// The name becomes the end of the test's name, so it must be unique and hold only letters, digits
// or underscores.
struct FastStartCase {
    const char* name;
    const char* extension;
    std::vector<std::string> options;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's namespace.
void PrintTo(const FastStartCase& c, std::ostream* out) {
    *out << c.name;
}

class FastStart : public ::testing::TestWithParam<FastStartCase> {};

TEST_P(FastStart, PutsTheIndexBeforeTheMedia) {
    const FastStartCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path audio = folder.path() / "tone.wav";
    ASSERT_TRUE(morvane::testing::MakeSound(audio, "sine=f=440:d=24"));
    const std::filesystem::path video = folder.path() / (std::string("v") + c.extension);
    std::vector<std::string> arguments = {MORVANE_PROGRAM,
                                          "render",
                                          audio.string(),
                                          "-o",
                                          video.string(),
                                          "--module",
                                          morvane::testing::VideoModule(),
                                          "--size",
                                          "64x64",
                                          "--fps",
                                          "10",
                                          "--preset",
                                          "ultrafast",
                                          "-q"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramResult result = RunProgram(arguments);
    // Stops here on failure, since file_size in TopLevelBoxes throws when there is no video.
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    const std::vector<std::string> boxes = TopLevelBoxes(video);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    // Both must be found before they are compared: a missing mdat would be end(), which any moov
    // found comes before.
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << ::testing::PrintToString(boxes);
    EXPECT_EQ(boxes.front(), "ftyp");

    // With -count_frames the frames are decoded and counted, not taken from the index. The file:
    // prefix keeps a colon in the path from being read as a protocol.
    const ProgramResult probe = RunProgram(
        {"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
         "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", "file:" + video.string()});
    EXPECT_EQ(probe.err, "");
    // 24 seconds at 10 frames a second make 240 frames, so a segment lost or doubled in joining
    // would show here.
    EXPECT_EQ(probe.out, "240\n");
}

INSTANTIATE_TEST_SUITE_P(
    Videos, FastStart,
    ::testing::Values(FastStartCase{"Mp4InOnePiece", ".mp4", {"--segments", "1"}},
                      FastStartCase{"Mp4JoinedFromSegments", ".mp4", {"--segments", "2"}},
                      FastStartCase{"M4vInOnePiece", ".m4v", {"--segments", "1"}},
                      FastStartCase{"M4vJoinedFromSegments", ".m4v", {"--segments", "2"}},
                      FastStartCase{"MovInOnePiece", ".mov", {"--segments", "1"}},
                      FastStartCase{"MovJoinedFromSegments", ".mov", {"--segments", "2"}},
                      FastStartCase{"TransparentMov", ".mov", {"--transparent"}}),
    [](const ::testing::TestParamInfo<FastStartCase>& param) { return param.param.name; });

}  // namespace
}  // namespace morvane::host
