/*
 * Builds small MP4 files out of boxes filled with zero bytes and compares what CheckMp4Boxes says
 * of each. A file that its boxes fill exactly, with a moov among them, must give an empty cause; a
 * damaged one must give a cause containing the expected words. Each case is written to a scratch
 * folder of its own.
 */
#include "host/output/mp4_boxes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

// A box with a 32-bit size header and `payload` zero bytes.
std::string Box(const std::string& type, std::uint32_t payload) {
    // The size counts the header too: 900 bytes of payload give 908, written high byte first as 00
    // 00 03 8C. The type must be four characters long, or the header is not the 8 bytes added
    // here.
    const std::uint32_t size = payload + 8;
    std::string box;
    for (int shift = 24; shift >= 0; shift -= 8) {
        box.push_back(static_cast<char>((size >> shift) & 0xFFu));
    }
    return box + type + std::string(payload, '\0');
}

// The same with size 1 and a 64-bit size.
std::string LargeBox(const std::string& type, std::uint32_t payload) {
    const std::uint64_t size = payload + 16;
    // The explicit length keeps the leading zero bytes, the first of which would otherwise end the
    // string. Size, type and 64-bit size make up the 16 bytes of header.
    std::string box("\0\0\0\1", 4);
    box += type;
    for (int shift = 56; shift >= 0; shift -= 8) {
        box.push_back(static_cast<char>((size >> shift) & 0xFFu));
    }
    return box + std::string(payload, '\0');
}

struct BoxCase {
    std::string name;
    std::string bytes;
    std::string cause;  // part of the cause; empty: the file passes
};

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

class Mp4Boxes : public ::testing::TestWithParam<BoxCase> {};

TEST_P(Mp4Boxes, TileTheFileWithAMoov) {
    morvane::testing::ScratchFolder scratch;
    const std::filesystem::path file = scratch.path() / "a.mp4";
    std::ofstream(file, std::ios::binary) << GetParam().bytes;
    const std::string cause = CheckMp4Boxes(file);
    if (GetParam().cause.empty()) {
        EXPECT_EQ(cause, "");
    } else {
        EXPECT_NE(cause.find(GetParam().cause), std::string::npos) << cause;
    }
}

// The boxes take 32 + 8 + 7008 + 908 = 7956 bytes. The moov comes last, so cutting 100 bytes off
// the end stays inside its payload of 900.
const std::string kFinished =
    Box("ftyp", 24) + Box("free", 0) + Box("mdat", 7000) + Box("moov", 900);

INSTANTIATE_TEST_SUITE_P(
    Files, Mp4Boxes,
    ::testing::Values(
        BoxCase{"Finished", kFinished, ""},
        BoxCase{"MoovFirst", Box("ftyp", 24) + Box("moov", 900) + Box("mdat", 7000), ""},
        BoxCase{"LargeMdat", Box("ftyp", 24) + LargeBox("mdat", 5000) + Box("moov", 90), ""},
        // What ffmpeg leaves when the trailer cannot be written: mdat's size
        // still 0 ("to the end") and no index.
        BoxCase{"MdatToTheEndWithoutMoov",
                Box("ftyp", 24) + Box("free", 0) + std::string("\0\0\0\0mdat", 8) +
                    std::string(3000, '\0'),
                "moov"},
        BoxCase{"CutInsideMoov", kFinished.substr(0, kFinished.size() - 100), "cut short"},
        BoxCase{"CutInsideAHeader", kFinished + std::string("\0\0\0", 3), "box header"},
        BoxCase{"BoxSmallerThanItsHeader", Box("ftyp", 24) + std::string("\0\0\0\4moov", 8),
                "cut short"},
        BoxCase{"Empty", "", "empty"}),
    [](const ::testing::TestParamInfo<BoxCase>& param) { return param.param.name; });

}  // namespace
}  // namespace morvane::host
