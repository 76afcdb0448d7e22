/*
 * Checks CheckMatroskaElements in two ways. One suite builds tiny files byte by byte from nested
 * elements, some whole and some damaged, and looks for the expected words in the cause that comes
 * back. The other has ffmpeg make a real clip, which must pass whole and fail at each cut tried.
 * In both, an empty cause means that the file passes.
 */
#include "host/output/matroska_elements.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

namespace fs = std::filesystem;

// The ID's bytes as they stand in the file (its length marker included).
std::string Id(std::uint32_t id) {
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Leading zero bytes are skipped and later ones kept, so an ID takes as many bytes as its
        // number needs: 0x4286 gives 42 86, and 0xEC the single byte EC.
        if (const auto byte = static_cast<char>((id >> shift) & 0xFFu);
            byte != 0 || !bytes.empty()) {
            bytes.push_back(byte);
        }
    }
    return bytes;
}

// A size of `length` bytes (1 to 8) holding value.
std::string Size(std::uint64_t value, int length) {
    std::string bytes;
    for (int i = length - 1; i >= 0; --i) {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
    // The marker is the top bit for a size of one byte and moves one place down for each further
    // byte: 40 in two bytes is 00 28, then 40 28. The value must fit in the 7 bits a byte that
    // remain, or it would run into the marker.
    bytes[0] = static_cast<char>(bytes[0] | (0x80 >> (length - 1)));
    return bytes;
}

// An element with a size of `sizeLength` bytes around payload.
std::string Element(std::uint32_t id, const std::string& payload, int sizeLength = 8) {
    return Id(id) + Size(payload.size(), sizeLength) + payload;
}

// The same with the size "unknown": every value bit set.
std::string UnknownSized(std::uint32_t id, const std::string& payload) {
    // The 01 marks a size of eight bytes, as long as Element's default, and the 56 bits after it
    // are all ones. No byte of the literal is zero, which would end it early when appended.
    return Id(id) + "\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF" + payload;
}

constexpr std::uint32_t kEbml = 0x1A45DFA3;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kCues = 0x1C53BB6B;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kVoid = 0xEC;

std::string Header(const std::string& docType) {
    return Element(kEbml, Element(0x4286, "\x01", 1) + Element(0x4282, docType, 1), 1);
}

// The three elements take 46 + 908 + 26 = 980 bytes, headers included. This must stay above
// kFinished, which is built from it at start-up in order of definition.
const std::string kSegmentBody = Element(kInfo, std::string(40, 'i'), 2) +
                                 Element(kCluster, std::string(900, 'c'), 4) +
                                 Element(kCues, std::string(20, 'q'), 2);
const std::string kFinished = Header("webm") + Element(kSegment, kSegmentBody);

struct ElementCase {
    std::string name;
    std::string bytes;
    std::string cause;  // part of the cause; empty: the file passes
};

void PrintTo(const ElementCase& c, std::ostream* out) {
    *out << c.name;
}

std::string Check(const std::string& bytes) {
    morvane::testing::ScratchFolder scratch;
    const fs::path file = scratch.path() / "a.mkv";
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before the check opens it.
    std::ofstream(file, std::ios::binary) << bytes;
    return CheckMatroskaElements(file);
}

class MatroskaElements : public ::testing::TestWithParam<ElementCase> {};

TEST_P(MatroskaElements, SegmentOfKnownSizeTilesTheFileWithACluster) {
    const std::string cause = Check(GetParam().bytes);
    // An empty string is found in any cause, so a case that should pass needs an exact comparison
    // of its own.
    if (GetParam().cause.empty()) {
        EXPECT_EQ(cause, "");
    } else {
        EXPECT_NE(cause.find(GetParam().cause), std::string::npos) << cause;
    }
}

// In ChildRunsPastItsSegment, EC 85 claims five bytes that the file does hold, but only after the
// Segment's end: a child must fit its parent, not just the file.
INSTANTIATE_TEST_SUITE_P(
    Files, MatroskaElements,
    ::testing::Values(
        ElementCase{"FinishedWebm", kFinished, ""},
        ElementCase{"FinishedMatroska", Header("matroska") + Element(kSegment, kSegmentBody), ""},
        ElementCase{"DocTypePaddedWithNuls",
                    Header(std::string("webm\0\0\0", 7)) + Element(kSegment, kSegmentBody), ""},
        ElementCase{"VoidAfterTheSegment", kFinished + Element(kVoid, std::string(10, '\0'), 1),
                    ""},
        // What a muxer killed mid-way leaves: the Segment's size never
        // written, its last Cluster cut.
        ElementCase{"SegmentOfUnknownSize", Header("webm") + UnknownSized(kSegment, kSegmentBody),
                    "unknown size"},
        ElementCase{"ClusterOfUnknownSize",
                    Header("webm") +
                        Element(kSegment, Element(kInfo, "i", 1) + UnknownSized(kCluster, "cc")),
                    "unknown size"},
        ElementCase{"CutInsideTheCues", kFinished.substr(0, kFinished.size() - 5), "cut short"},
        ElementCase{"CutInsideAHeader", kFinished + "\x1A\x45", "element header"},
        ElementCase{"ChildRunsPastItsSegment",
                    Header("webm") + Element(kSegment, Element(kCluster, "cc", 1) + "\xEC\x85") +
                        std::string(5, '\0'),
                    "cut short"},
        ElementCase{"NoCluster", Header("webm") + Element(kSegment, Element(kInfo, "i", 1)),
                    "no Cluster"},
        ElementCase{"NoSegment", Header("webm") + Element(kVoid, "v", 1), "no Segment"},
        ElementCase{"OtherDocType", Header("mp4") + Element(kSegment, kSegmentBody),
                    "names no Matroska"},
        ElementCase{"NoDocType",
                    Element(kEbml, Element(0x4286, "\x01", 1), 1) + Element(kSegment, kSegmentBody),
                    "names no Matroska"},
        ElementCase{"InvalidIdByte", Header("webm") + std::string(1, '\0') + kSegmentBody,
                    "not valid EBML"},
        ElementCase{"Junk", "junk", "no EBML header"}, ElementCase{"Empty", "", "empty"}),
    [](const ::testing::TestParamInfo<ElementCase>& param) { return param.param.name; });

// What ffmpeg writes passes whole, and fails cut at any point: the files
// the check exists for.
class MatroskaFromFfmpeg : public ::testing::TestWithParam<std::string> {};

TEST_P(MatroskaFromFfmpeg, PassesWholeAndFailsCutShort) {
    morvane::testing::ScratchFolder scratch;
    const fs::path file = scratch.path() / ("clip" + GetParam());
    const std::string codec = GetParam() == ".webm" ? "libvpx-vp9" : "libx264";
    const morvane::testing::ProgramResult made = morvane::testing::RunProgram(
        {"/usr/bin/ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=32x24:rate=10",
         "-f", "lavfi", "-i", "sine=duration=1", "-t", "1", "-c:v", codec, "-shortest",
         file.string()});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    EXPECT_EQ(CheckMatroskaElements(file), "");

    std::ostringstream whole;
    whole << std::ifstream(file, std::ios::binary).rdbuf();
    const std::string bytes = whole.str();
    // The step grows with the offset, so cuts lie close together in the first headers and further
    // apart later: 0, 1, 2 and so on to 7, then 9, 11, 13, 15, 18. The full length is left out
    // because it passes.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + cut / 7) {
        EXPECT_NE(Check(bytes.substr(0, cut)), "") << "cut at " << cut << " of " << bytes.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, MatroskaFromFfmpeg, ::testing::Values(".mkv", ".webm"),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             // A gtest name cannot hold a dot, so ".mkv" becomes "mkv".
                             return param.param.substr(1);
                         });

}  // namespace
}  // namespace morvane::host
