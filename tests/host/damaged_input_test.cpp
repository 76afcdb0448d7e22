// A damaged file still gives a video: a FLAC cut at 90% and an MP3 cut in
// the middle of a frame render what decodes, with one warning line, and the
// video's sound is the very audio the host decoded; a file with a damaged
// frame in the middle loses only that frame, kept as silence, so that what
// follows it stays in its place. Without ffmpeg, libsndfile stops at the
// damage, and the line says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host/audio/decode.h"
#include "tests/host/support/program_run.h"
#include "tests/host/support/sound_check.h"
#include "tests/host/support/test_tone.h"

namespace morvane::host {
namespace {

using morvane::testing::CutShort;
using morvane::testing::Lines;
using morvane::testing::ProgramResult;
using morvane::testing::RunProgram;
using morvane::testing::ScratchFolder;

const std::string kRecording = std::string(MORVANE_TEST_MODULE_DIR) + "/recording_module.svp";

// The sound of a video as ffmpeg decodes it, stereo floats at 44.1 kHz.
std::vector<float> SoundOf(const std::filesystem::path& video) {
    const ProgramResult result =
        RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + video.string(),
                    "-map", "0:a:0", "-f", "f32le", "-ac", "2", "-ar", "44100", "-"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    std::vector<float> samples(result.out.size() / sizeof(float));
    std::memcpy(samples.data(), result.out.data(), samples.size() * sizeof(float));
    return samples;
}

// The number of pictures in a video, as ffprobe counts them, and its line's end.
std::string PictureFrames(const std::filesystem::path& video) {
    return RunProgram({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                       "file:" + video.string()})
        .out;
}

// A small, fast render of file into video, ten pictures a second.
ProgramResult RenderAtTenFps(const std::filesystem::path& file,
                             const std::filesystem::path& video) {
    return RunProgram({MORVANE_PROGRAM, "render", file.string(), "-o", video.string(), "--module",
                       kRecording, "--size", "32x32", "--fps", "10", "--preset", "ultrafast",
                       "-q"});
}

struct DamageCase {
    const char* name;
    const char* extension;
    const char* codec;  // ffmpeg's encoder of the undamaged file
    double fraction;    // of its bytes kept
};

void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedInput : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInput, RendersWhatDecodesWithOneWarningAndTheSameSound) {
    const DamageCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path wav = folder.path() / "tone.wav";
    const std::filesystem::path whole = folder.path() / (std::string("whole") + c.extension);
    const std::filesystem::path cut = folder.path() / (std::string("cut") + c.extension);
    morvane::testing::WriteTone(wav, 3.0);
    ASSERT_EQ(RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i",
                          "file:" + wav.string(), "-c:a", c.codec, "file:" + whole.string()})
                  .exitStatus,
              0);
    CutShort(whole, cut, c.fraction);
    const std::filesystem::path video = folder.path() / "cut.mp4";
    const ProgramResult result =
        RunProgram({MORVANE_PROGRAM, "render", cut.string(), "-o", video.string(), "--module",
                    kRecording, "--size", "32x32", "--fps", "30", "--preset", "ultrafast", "-q"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    // What the host decodes of the file, the same way.
    AudioStream stream = OpenAudioStream(cut);
    const AudioClip decoded = ReadWhole(stream);
    ASSERT_FALSE(stream.earlyEnd().empty());
    EXPECT_EQ(Lines(result.err),
              std::vector<std::string>{"morvane: " + cut.string() + ": " + stream.earlyEnd() +
                                       "; using the audio up to there"});
    EXPECT_LT(decoded.seconds(), 3.0 * c.fraction + 0.2);

    // The video's sound is those samples: as long (to within the encoder's
    // last frame of 1024 samples), and the same within AAC's accuracy.
    const std::vector<float> sound = SoundOf(video);
    const auto soundFrames = static_cast<std::int64_t>(sound.size() / 2);
    EXPECT_NEAR(static_cast<double>(soundFrames), static_cast<double>(decoded.frames()), 1024.0);
    double error = 0.0;
    double signal = 0.0;
    const std::size_t compared =
        std::min(static_cast<std::size_t>(soundFrames), decoded.left.size());
    for (std::size_t i = 0; i < compared; ++i) {
        error += std::pow(sound[2 * i] - decoded.left[i], 2) +
                 std::pow(sound[2 * i + 1] - decoded.right[i], 2);
        signal += std::pow(decoded.left[i], 2) + std::pow(decoded.right[i], 2);
    }
    EXPECT_LT(std::sqrt(error / signal), 0.05) << "relative error of the sound";
    // And the picture covers it: 30 frames a second of what decoded.
    EXPECT_EQ(PictureFrames(video), std::to_string(static_cast<std::int64_t>(std::ceil(
                                        static_cast<double>(decoded.frames()) * 30 / 44100))) +
                                        "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedInput,
    ::testing::Values(DamageCase{"FlacCutAtNinetyPercent", ".flac", "flac", 0.9},
                      DamageCase{"Mp3CutInAFrame", ".mp3", "libmp3lame", 0.5013}),
    [](const ::testing::TestParamInfo<DamageCase>& param) { return param.param.name; });

// Damage in the middle of a file: bytes flipped, or a stretch of them
// garbled; an MP3 frame's sync word wiped, or its side information garbled.
enum class Damage { FlipOneByte, FlipSixteenBytes, GarbleBytes, WipeMp3Sync, GarbleMp3Frame };

// How many bytes GarbleBytes and GarbleMp3Frame garble: about half a frame
// of AAC or MP3 at 128 kbit/s.
constexpr std::size_t kGarbledBytes = 196;

// The start of the first MPEG-1 Layer III frame at or after `from`, found
// by walking the frames from the first (after an ID3v2 tag), so that no
// byte inside a frame is taken for a header.
std::size_t Mp3FrameAt(const std::vector<char>& bytes, std::size_t from) {
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t at = 0;
    if (bytes.size() > 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
        at = 10 + ((byte(6) & 0x7FU) << 21 | (byte(7) & 0x7FU) << 14 | (byte(8) & 0x7FU) << 7 |
                   (byte(9) & 0x7FU));
    }
    constexpr int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    constexpr int kRates[] = {44100, 48000, 32000};
    while (at + 4 < bytes.size() && (at < from || byte(at) != 0xFF)) {
        if (byte(at) != 0xFF || (byte(at + 1) & 0xE0) != 0xE0) {
            ++at;
            continue;
        }
        const unsigned bitrate = byte(at + 2) >> 4;
        const unsigned rate = (byte(at + 2) >> 2) & 3U;
        if (bitrate == 0 || bitrate > 14 || rate > 2) {
            ++at;
            continue;
        }
        at += static_cast<std::size_t>(144 * kKbps[bitrate] * 1000 / kRates[rate]) +
              ((byte(at + 2) >> 1) & 1U);
    }
    return at;
}

std::vector<char> BytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Rewrite(const std::filesystem::path& file, const std::vector<char>& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void DamageAt(const std::filesystem::path& file, double fraction, Damage damage) {
    std::vector<char> bytes = BytesOf(file);
    auto at = static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction);
    switch (damage) {
        case Damage::FlipOneByte:
            bytes[at] = static_cast<char>(bytes[at] ^ 0xFF);
            break;
        case Damage::FlipSixteenBytes:
            for (std::size_t i = 0; i < 16; ++i) {
                bytes[at + 7 * i] = static_cast<char>(bytes[at + 7 * i] ^ 0xA5);
            }
            break;
        case Damage::WipeMp3Sync:
            at = Mp3FrameAt(bytes, at);
            bytes[at] = 0;
            bytes[at + 1] = 0;
            break;
        case Damage::GarbleMp3Frame:
            at = Mp3FrameAt(bytes, at) + 4;  // past the frame's header
            [[fallthrough]];
        case Damage::GarbleBytes:
            for (std::size_t i = 0; i < kGarbledBytes; ++i) {
                bytes[at + i] = static_cast<char>(bytes[at + i] ^ 0x5A);
            }
            break;
    }
    Rewrite(file, bytes);
}

struct DamagedFrameCase {
    const char* name;
    const char* extension;
    const char* codec;
    Damage damage;
    double fraction;   // of the file's bytes, where the damage is
    bool skipsFrames;  // false: a format with no frames to lose (PCM)
};

void PrintTo(const DamagedFrameCase& c, std::ostream* out) {
    *out << c.name;
}

// Two sweeps of kSweepSeconds, so that sound out of its place differs
// from what should be there, encoded with `codec` and ffmpeg's `options`
// into `file`.
constexpr double kSweepSeconds = 12.0;
void EncodeSweeps(const ScratchFolder& folder, const std::filesystem::path& file, const char* codec,
                  const std::vector<std::string>& options = {}) {
    const std::filesystem::path source = folder.path() / "sweep.wav";
    ASSERT_TRUE(morvane::testing::MakeSound(
        source, "aevalsrc=0.4*sin(2*PI*(200+300*t)*t)|0.3*sin(2*PI*(500+200*t)*t):d=12:s=44100"));
    std::vector<std::string> arguments = {"-i", "file:" + source.string(), "-c:a", codec};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("file:" + file.string());
    ASSERT_TRUE(morvane::testing::RunFfmpeg(arguments));
}

class DamagedFrame : public ::testing::TestWithParam<DamagedFrameCase> {};

TEST_P(DamagedFrame, CostsOnlyItsOwnTimeAndSaysWhere) {
    const DamagedFrameCase& c = GetParam();
    ScratchFolder folder;
    constexpr double kSeconds = kSweepSeconds;
    const std::filesystem::path file = folder.path() / (std::string("damaged") + c.extension);
    ASSERT_NO_FATAL_FAILURE(EncodeSweeps(folder, file, c.codec));
    const std::vector<float> whole = morvane::testing::DecodedByFfmpeg(file, 44100);
    DamageAt(file, c.fraction, c.damage);

    const std::filesystem::path video = folder.path() / "damaged.mp4";
    const ProgramResult result = RenderAtTenFps(file, video);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.err);
    if (c.skipsFrames) {
        // "morvane: FILE: damaged audio skipped at 5.944 s (0.104 s), kept as silence"
        ASSERT_EQ(lines.size(), 1U) << result.err;
        const std::string prefix = "morvane: " + file.string() + ": damaged audio skipped at ";
        ASSERT_TRUE(lines[0].starts_with(prefix)) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(" s), kept as silence")) << lines[0];
        double at = 0.0;
        double lost = 0.0;
        ASSERT_EQ(std::sscanf(lines[0].c_str() + prefix.size(), "%lf s (%lf s)", &at, &lost), 2)
            << lines[0];
        EXPECT_NEAR(at, kSeconds * c.fraction, 1.5) << lines[0];
        EXPECT_GT(lost, 0.0);
        EXPECT_LT(lost, 1.1);
    } else {
        EXPECT_EQ(lines, std::vector<std::string>{});
    }

    // The picture and the sound last as long as the file.
    EXPECT_NEAR(std::stod(PictureFrames(video)), kSeconds * 10, 1.0);
    const std::vector<float> sound = morvane::testing::DecodedByFfmpeg(video, 44100);
    EXPECT_NEAR(static_cast<double>(sound.size() / 2), static_cast<double>(whole.size() / 2),
                1100.0);
    // And the last three seconds are where they were before the damage.
    double error = 0.0;
    double signal = 0.0;
    const std::size_t end = std::min(sound.size(), whole.size()) / 2 - 4410;
    for (std::size_t i = end - 3 * 44100; i < end; ++i) {
        for (std::size_t side = 0; side < 2; ++side) {
            error += std::pow(sound[2 * i + side] - whole[2 * i + side], 2);
            signal += std::pow(whole[2 * i + side], 2);
        }
    }
    EXPECT_LT(std::sqrt(error / signal), 0.2) << "the sound after the damage moved";
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFrame,
    ::testing::Values(
        DamagedFrameCase{"FlacOneByte", ".flac", "flac", Damage::FlipOneByte, 0.5, true},
        DamagedFrameCase{"FlacSixteenBytesAtAThird", ".flac", "flac", Damage::FlipSixteenBytes,
                         1.0 / 3, true},
        DamagedFrameCase{"Mp3FrameHeader", ".mp3", "libmp3lame", Damage::WipeMp3Sync, 0.5, true},
        DamagedFrameCase{"Mp3FrameBody", ".mp3", "libmp3lame", Damage::GarbleMp3Frame, 0.5, true},
        DamagedFrameCase{"OggVorbisPage", ".ogg", "libvorbis", Damage::FlipOneByte, 0.5, true},
        DamagedFrameCase{"OpusPage", ".opus", "libopus", Damage::FlipOneByte, 0.5, true},
        // A few flipped bits in AAC's coded spectrum can read as other
        // valid data: which ones do depends on the encoder's output (ffmpeg
        // 7.1's passes where 5.1's fails). A garbled stretch breaks the
        // frame for every decoder.
        DamagedFrameCase{"AacInM4a", ".m4a", "aac", Damage::GarbleBytes, 0.5, true},
        DamagedFrameCase{"WavSamples", ".wav", "pcm_s16le", Damage::FlipSixteenBytes, 0.5, false}),
    [](const ::testing::TestParamInfo<DamagedFrameCase>& param) { return param.param.name; });

// Where a test moved a packet's time stamp: the time it had and the one
// it has now, in seconds from the start.
struct Leap {
    double from = 0.0;
    double to = 0.0;
};

// The time of Matroska's second cluster (the time of the blocks it holds, in
// milliseconds, in a four-byte element right after the cluster's size)
// moved five hours on: a stretch of packets whose stamps lie far ahead of
// the rest. The file is written so that the element is there (below).
Leap ClusterFiveHoursOn(const std::filesystem::path& file) {
    constexpr std::uint32_t kLaterMs = 5 * 3600 * 1000;
    std::vector<char> bytes = BytesOf(file);
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    constexpr char kClusterId[] = {'\x1F', '\x43', '\xB6', '\x75'};
    std::uint32_t firstMs = 0;
    int seen = 0;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), std::begin(kClusterId),
                                                    std::end(kClusterId))) != bytes.end();
         ++at) {
        auto time = static_cast<std::size_t>(at - bytes.begin()) + 4;
        time += static_cast<std::size_t>(std::countl_zero(byte(time))) + 1;  // the size's bytes
        if (time + 6 > bytes.size() || byte(time) != 0xE7 || byte(time + 1) != 0x84) {
            continue;  // not a cluster with a four-byte time first
        }
        std::uint32_t ms = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            ms = ms << 8 | byte(time + 2 + i);
        }
        if (seen++ == 0) {
            firstMs = ms;
            continue;
        }
        const std::uint32_t moved = ms + kLaterMs;
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[time + 2 + i] = static_cast<char>(moved >> (8 * (3 - i)));
        }
        Rewrite(file, bytes);
        const double from = (ms - firstMs) / 1000.0;
        return {from, from + kLaterMs / 1000.0};
    }
    ADD_FAILURE() << "no second cluster with a four-byte time in " << file;
    return {};
}

// FLAC's checksums, most significant bit first from 0: of a frame's
// header in 8 bits (polynomial 0x07), of the whole frame in 16 (0x8005).
unsigned FlacCrc(std::span<const char> bytes, int bits, unsigned polynomial) {
    const unsigned top = 1U << (bits - 1);
    const unsigned mask = (top << 1) - 1;
    unsigned crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned>(static_cast<unsigned char>(c)) << (bits - 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = ((crc & top) != 0 ? (crc << 1) ^ polynomial : crc << 1) & mask;
        }
    }
    return crc;
}

// The frame number of the FLAC frame in the middle of a file that ffmpeg
// wrote (4608 frames a block, 44.1 kHz, a frame number of one byte) moved
// to three hours, its header's and frame's checksums made good again: a
// frame whose stamp lies far past the 12 s the file states.
Leap FlacFrameAtThreeHours(const std::filesystem::path& file) {
    constexpr std::uint32_t kBlock = 4608;
    constexpr std::uint32_t kNumber = 3 * 3600 * 44100 / kBlock;  // 103359
    std::vector<char> bytes = BytesOf(file);
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // A header: sync 0xFFF8, the codes of the block size (5: 4608) and the
    // rate, the channels', the frame number (one byte below 128), its
    // checksum.
    const auto header = [&](std::size_t at) {
        return at + 5 < bytes.size() && byte(at) == 0xFF && byte(at + 1) == 0xF8 &&
               (byte(at + 2) >> 4) == 5 && byte(at + 4) < 0x80 &&
               FlacCrc(std::span(bytes).subspan(at, 5), 8, 0x07) == byte(at + 5);
    };
    std::size_t at = bytes.size() / 2;
    while (at < bytes.size() && !header(at)) {
        ++at;
    }
    std::size_t end = at + 6;
    while (end < bytes.size() && !header(end)) {
        ++end;
    }
    if (end >= bytes.size()) {
        ADD_FAILURE() << "no whole frame in the second half of " << file;
        return {};
    }
    const double from = byte(at + 4) * double{kBlock} / 44100;
    // The number in four bytes of UTF-8's scheme: 11110xxx 10xxxxxx x 3.
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at);
    std::vector<char> frame(first, first + 4);
    frame.push_back(static_cast<char>(0xF0U | (kNumber >> 18)));
    for (const int shift : {12, 6, 0}) {
        frame.push_back(static_cast<char>(0x80U | ((kNumber >> shift) & 0x3FU)));
    }
    frame.push_back(static_cast<char>(FlacCrc(frame, 8, 0x07)));
    const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(end);
    frame.insert(frame.end(), first + 6, last - 2);
    const unsigned crc = FlacCrc(frame, 16, 0x8005);
    frame.push_back(static_cast<char>(crc >> 8));
    frame.push_back(static_cast<char>(crc & 0xFFU));
    bytes.insert(bytes.erase(first, last), frame.begin(), frame.end());
    Rewrite(file, bytes);
    return {from, kNumber * double{kBlock} / 44100};
}

struct LeapCase {
    const char* name;
    const char* extension;
    const char* codec;
    std::vector<std::string> options;  // ffmpeg's, for the file before its stamp moves
    Leap (*move)(const std::filesystem::path&);
    const char* past;  // what the line says the stamp is past
};

void PrintTo(const LeapCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedTime : public ::testing::TestWithParam<LeapCase> {};

// A packet time stamp that leaps far ahead, past the duration limit or the
// length the file states, is no skipped packet: the audio ends before it,
// as in a file cut there, with the one line that says where and why; the
// render succeeds, and its sound is the audio before the leap.
TEST_P(DamagedTime, AStampFarAheadEndsTheAudioThereWithOneLine) {
    const LeapCase& c = GetParam();
    ScratchFolder folder;
    const std::filesystem::path file = folder.path() / (std::string("leap") + c.extension);
    ASSERT_NO_FATAL_FAILURE(EncodeSweeps(folder, file, c.codec, c.options));
    const std::vector<float> whole = morvane::testing::DecodedByFfmpeg(file, 44100);
    const Leap leap = c.move(file);
    ASSERT_GT(leap.from, 1.0);
    ASSERT_LT(leap.from, kSweepSeconds - 1.0);

    const std::filesystem::path video = folder.path() / "leap.mp4";
    const ProgramResult result = RenderAtTenFps(file, video);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // "morvane: FILE: decoding stopped at 4.982 s: a packet time stamp
    // leaps to 18004.982 s, past the limit of 4 hours; using the audio up
    // to there"; with "of the 12.000 s the file states" after the first
    // time where the file states it.
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1U) << result.err;
    const std::string prefix = "morvane: " + file.string() + ": decoding stopped at ";
    ASSERT_TRUE(lines[0].starts_with(prefix)) << lines[0];
    EXPECT_TRUE(
        lines[0].ends_with(std::string(", past ") + c.past + "; using the audio up to there"))
        << lines[0];
    const std::string leapText = "a packet time stamp leaps to ";
    const std::size_t leapAt = lines[0].find(leapText);
    ASSERT_NE(leapAt, std::string::npos) << lines[0];
    const double stopped = std::stod(lines[0].substr(prefix.size()));
    const double leapTo = std::stod(lines[0].substr(leapAt + leapText.size()));
    EXPECT_NEAR(stopped, leap.from, 0.05) << lines[0];
    EXPECT_NEAR(leapTo, leap.to, 0.05) << lines[0];

    // The picture and the sound end there, and the sound is the audio
    // before the leap.
    EXPECT_NEAR(std::stod(PictureFrames(video)), stopped * 10, 1.0);
    const std::vector<float> sound = morvane::testing::DecodedByFfmpeg(video, 44100);
    EXPECT_NEAR(static_cast<double>(sound.size() / 2), stopped * 44100, 1100.0);
    double error = 0.0;
    double signal = 0.0;
    const auto end = static_cast<std::size_t>((stopped - 0.1) * 44100);
    ASSERT_LE(2 * end, std::min(sound.size(), whole.size()));
    for (std::size_t i = 0; i < 2 * end; ++i) {
        error += std::pow(sound[i] - whole[i], 2);
        signal += std::pow(whole[i], 2);
    }
    EXPECT_LT(std::sqrt(error / signal), 0.2) << "the sound before the leap differs";
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedTime,
                         ::testing::Values(
                             // Clusters' times 20,000 s on, so that each takes four bytes and one
                             // five hours later fits in place; ffmpeg starts the audio at 0 all
                             // the same. No checksum elements, which would come before the time.
                             LeapCase{"MatroskaClusterPastTheLimit",
                                      ".mka",
                                      "libvorbis",
                                      {"-output_ts_offset", "20000", "-write_crc32", "0"},
                                      ClusterFiveHoursOn,
                                      "the limit of 4 hours"},
                             LeapCase{"FlacFramePastItsLength",
                                      ".flac",
                                      "flac",
                                      {},
                                      FlacFrameAtThreeHours,
                                      "the file's end"}),
                         [](const ::testing::TestParamInfo<LeapCase>& param) {
                             return param.param.name;
                         });

struct NoFfmpegCase {
    const char* name;
    const char* extension;
    const char* codec;
    bool stopsAtTheDamage;  // false: libsndfile drops what it cannot read and goes on
};

void PrintTo(const NoFfmpegCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedWithoutFfmpeg : public ::testing::TestWithParam<NoFfmpegCase> {};

// libsndfile, which decodes coded files where ffmpeg is not installed,
// skips nothing: FLAC ends at the damaged frame, Ogg drops the page and
// ends short of the length the file states. The one line says decoding
// stopped, where, and that the audio up to there is used, never that
// anything was skipped; the frames cover what decoded.
TEST_P(DamagedWithoutFfmpeg, DecodingStopsEarlyAndTheLineSaysSo) {
    const NoFfmpegCase& c = GetParam();
    ScratchFolder folder;
    constexpr double kSeconds = kSweepSeconds;
    const std::filesystem::path file = folder.path() / (std::string("damaged") + c.extension);
    ASSERT_NO_FATAL_FAILURE(EncodeSweeps(folder, file, c.codec));
    DamageAt(file, 0.5, Damage::FlipOneByte);

    // No ffmpeg on the PATH: frames, which writes PNGs, needs none.
    const std::filesystem::path empty = folder.path() / "no-programs";
    std::filesystem::create_directory(empty);
    const std::filesystem::path frames = folder.path() / "frames";
    morvane::testing::ProgramOptions noFfmpeg;
    noFfmpeg.environment["PATH"] = empty.string();
    const ProgramResult result =
        RunProgram({MORVANE_PROGRAM, "frames", file.string(), "-o", frames.string(), "--module",
                    kRecording, "--size", "32x32", "--fps", "10", "-q"},
                   noFfmpeg);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::vector<std::string> lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1U) << result.err;
    // "morvane: FILE: decoding stopped at 5.956 s of the 12.000 s the file
    // states; using the audio up to there"
    const std::string prefix = "morvane: " + file.string() + ": decoding stopped at ";
    ASSERT_TRUE(lines[0].starts_with(prefix)) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" of the 12.000 s the file states; using the audio up to there"))
        << lines[0];
    EXPECT_EQ(lines[0].find("skipped"), std::string::npos) << lines[0];
    double stopped = 0.0;
    ASSERT_EQ(std::sscanf(lines[0].c_str() + prefix.size(), "%lf s", &stopped), 1) << lines[0];
    if (c.stopsAtTheDamage) {
        EXPECT_NEAR(stopped, kSeconds / 2, 1.5) << lines[0];
    } else {
        EXPECT_GT(stopped, kSeconds / 2) << lines[0];
    }
    EXPECT_LT(stopped, kSeconds - 0.5) << lines[0];
    const auto written =
        static_cast<double>(std::distance(std::filesystem::directory_iterator(frames), {}));
    EXPECT_NEAR(written, stopped * 10, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedWithoutFfmpeg,
                         ::testing::Values(NoFfmpegCase{"Flac", ".flac", "flac", true},
                                           NoFfmpegCase{"OggVorbis", ".ogg", "libvorbis", false}),
                         [](const ::testing::TestParamInfo<NoFfmpegCase>& param) {
                             return param.param.name;
                         });

}  // namespace
}  // namespace morvane::host
