// What the host says about a file's audio, and only when there is
// something to say: a complete file of any codec renders without a word
// (its encoder's end trimming is no damage), a snapshot past the end of a
// file cut short is the file's fault (exit status 3), not the time's
// (2), and a decoder's reason reads as part of the sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/audio/audio_stream.h"
#include "host/audio/decoders.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/sound_check.h"

namespace morvane::host {
namespace {

using morvane::testing::Lines;
using morvane::testing::ProgramResult;
using morvane::testing::RunFfmpeg;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

const std::string kRecording = std::string(MORVANE_TEST_MODULE_DIR) + "/recording_module.svp";

// A ten-second tone in a file of that codec.
std::filesystem::path ToneFile(const ScratchFolder& folder, const std::string& extension,
                               const std::string& codec) {
    const std::filesystem::path file = folder.path() / ("tone" + extension);
    EXPECT_TRUE(morvane::testing::MakeSound(file, "sine=f=440:d=10", codec));
    return file;
}

ProgramResult Morvane(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), MORVANE_PROGRAM);
    // Quiet: no progress, and no note on the colours; warnings still come.
    for (const char* more :
         {"--module", kRecording.c_str(), "--size", "32x32", "--fps", "10", "-q"}) {
        arguments.emplace_back(more);
    }
    return RunProgram(arguments);
}

struct CodecCase {
    const char* name;
    const char* extension;
    const char* codec;
};

void PrintTo(const CodecCase& c, std::ostream* out) {
    *out << c.name;
}

class CompleteFile : public ::testing::TestWithParam<CodecCase> {};

TEST_P(CompleteFile, RendersWithoutAWord) {
    ScratchFolder folder;
    const std::filesystem::path file = ToneFile(folder, GetParam().extension, GetParam().codec);
    const ProgramResult result =
        Morvane({"render", file.string(), "-o", (folder.path() / "tone.mp4").string(), "--preset",
                 "ultrafast"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, CompleteFile,
    ::testing::Values(CodecCase{"Opus", ".opus", "libopus"},
                      CodecCase{"OggVorbis", ".ogg", "libvorbis"},
                      CodecCase{"Mp3", ".mp3", "libmp3lame"}, CodecCase{"AacInM4a", ".m4a", "aac"},
                      CodecCase{"Flac", ".flac", "flac"}, CodecCase{"Wav", ".wav", "pcm_s16le"},
                      // Their times kept in milliseconds, off the samples
                      // by up to one: no gap.
                      CodecCase{"VorbisInMatroska", ".mka", "libvorbis"},
                      CodecCase{"OpusInWebm", ".webm", "libopus"}),
    [](const ::testing::TestParamInfo<CodecCase>& param) { return param.param.name; });

struct LateSnapshotCase {
    const char* name;
    double kept;  // of the file's bytes
    int status;
    const char* line;  // after "morvane: "; FILE for the file's name
};

void PrintTo(const LateSnapshotCase& c, std::ostream* out) {
    *out << c.name;
}

class LateSnapshot : public ::testing::TestWithParam<LateSnapshotCase> {};

TEST_P(LateSnapshot, BlamesTheFileOnlyWhenItIsCut) {
    const LateSnapshotCase& c = GetParam();
    ScratchFolder folder;
    std::filesystem::path file = ToneFile(folder, ".flac", "flac");
    {
        std::ifstream in(file, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * c.kept));
        file = folder.path() / "song.flac";
        std::ofstream(file, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const ProgramResult result = Morvane(
        {"snapshot", file.string(), "--at", "10.5", "-o", (folder.path() / "late.png").string()});
    EXPECT_EQ(result.exitStatus, c.status);
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1U) << result.err;
    std::string expected = std::string("morvane: ") + c.line;
    if (const std::size_t at = expected.find("FILE"); at != std::string::npos) {
        expected.replace(at, 4, file.string());
    }
    // The decoded length of a cut file depends on where its last frame
    // ends: compared up to it.
    const std::size_t open = expected.find('*');
    if (open == std::string::npos) {
        EXPECT_EQ(lines[0], expected);
    } else {
        EXPECT_TRUE(lines[0].starts_with(expected.substr(0, open))) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(expected.substr(open + 1))) << lines[0];
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "late.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, LateSnapshot,
    ::testing::Values(
        LateSnapshotCase{"CutFile", 0.5, 3,
                         "FILE: decoding stopped at *; --at 10.500 s is past what decodes"},
        LateSnapshotCase{"WholeFile", 1.0, 2,
                         "--at: the audio ends at 10.000 s, before that time"}),
    [](const ::testing::TestParamInfo<LateSnapshotCase>& param) { return param.param.name; });

// A decoder that ends with a reason of its own.
class FailingDecoder final : public Decoder {
  public:
    explicit FailingDecoder(std::string reason) : reason_(std::move(reason)) {}
    int sampleRate() const override { return 44100; }
    StatedLength stated() const override { return {}; }
    std::size_t Read(float* stereo, std::size_t frames) override {
        if (given_) {
            return 0;
        }
        given_ = true;
        std::fill_n(stereo, 2 * frames, 0.0F);
        return frames;
    }
    std::string failure() const override { return reason_; }

  private:
    std::string reason_;
    bool given_ = false;
};

TEST(DecodingNotice, QuotesTheReasonWithoutItsFullStop) {
    for (const char* reason : {"lost sync.", "lost sync", "lost sync. "}) {
        AudioStream stream(std::make_unique<FailingDecoder>(reason));
        while (!stream.Next().empty()) {
        }
        EXPECT_EQ(stream.earlyEnd(), "decoding stopped at 0.093 s: lost sync") << reason;
    }
}

}  // namespace
}  // namespace morvane::host
