// The page's WAV reader against the morvane program's decoding (libsndfile,
// every channel mixed to stereo): for every encoding it reads, the samples
// must be the same floats, bit for bit; everything else must be refused
// with the right status.
#include "web/audio/wav_pcm.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/audio/decode.h"

namespace morvane::web {
namespace {

// One way of writing the test file. The format joins libsndfile's container and sample encoding
// with a bitwise or.
struct Encoded {
    const char* name;
    int format;
    int channels;
};

// The process id keeps test processes that run at the same time apart; the name keeps the cases of
// one process apart.
std::filesystem::path TempFile(const std::string& name) {
    return std::filesystem::temp_directory_path() /
           ("morvane-wav-" + std::to_string(::getpid()) + "-" + name + ".wav");
}

std::vector<std::byte> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses round the first iterator stop the line from being parsed as a function
    // declaration. Stream buffer iterators take every byte as it is, white space included.
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    return bytes;
}

void WriteBytes(const std::filesystem::path& file, const std::vector<std::byte>& bytes) {
    // The stream is closed when it goes out of scope, so the bytes are flushed before the caller
    // opens the file again.
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Values that reach every corner of every encoding: both full scales, just
// inside them, zero, tiny values, and a ramp between.
std::vector<float> TestSamples(int channels, int frames) {
    std::vector<float> samples(static_cast<std::size_t>(channels * frames));
    const float corners[] = {-1.0F, 1.0F, -0.99999994F, 0.99999994F, 0.0F, 1e-7F, -3e-5F, 0.5F};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The corners fill the first eight interleaved values, so with two channels they spread
        // over four frames and with six channels over two. After them comes a sine whose amplitude
        // climbs from 0 to 1 every 97 values, which keeps the magnitude within full scale.
        samples[i] = i < std::size(corners) ? corners[i]
                                            : std::sin(static_cast<float>(i) * 0.0137F) *
                                                  (static_cast<float>(i % 97) / 96.0F);
    }
    return samples;
}

// It returns void because the ASSERT macros leave the function with a plain return.
void WriteWithSndfile(const std::filesystem::path& file, const Encoded& encoded, int frames) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = encoded.channels;
    info.format = encoded.format;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    const std::vector<float> samples = TestSamples(encoded.channels, frames);
    // The count is in frames, not single values: the vector holds channels times frames floats.
    ASSERT_EQ(sf_writef_float(out, samples.data(), frames), frames);
    // Closing completes the file, so it has to come before anything reads it back.
    ASSERT_EQ(sf_close(out), 0);
}

// What the host gets: the morvane program's own decoding of the file
// (libsndfile's floats, every channel mixed to stereo and cleaned).
morvane::AudioClip ReadAsTheHostDoes(const std::filesystem::path& file) {
    return morvane::host::DecodeAudioFile(file);
}

void ExpectSameBits(const std::vector<float>& expected, const std::vector<float>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The bits are compared as integers because == on floats would take -0.0 and 0.0 for
        // equal.
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::memcpy(&a, &expected[i], 4);
        std::memcpy(&b, &actual[i], 4);
        ASSERT_EQ(a, b) << "sample " << i << ": " << expected[i] << " vs " << actual[i];
    }
}

class WavPcmEncoding : public ::testing::TestWithParam<Encoded> {};

// One file goes through both readers: the host's decoder opens it by path, ReadWavPcm gets its
// bytes. With 3001 frames the u8-mono case also has a data chunk of odd length.
TEST_P(WavPcmEncoding, SamplesEqualLibsndfilesBitForBit) {
    const std::filesystem::path file = TempFile(GetParam().name);
    WriteWithSndfile(file, GetParam(), 3001);
    const morvane::AudioClip expected = ReadAsTheHostDoes(file);
    morvane::AudioClip actual;
    ASSERT_EQ(ReadWavPcm(ReadBytes(file), actual), WavStatus::Read);
    std::filesystem::remove(file);
    EXPECT_EQ(actual.sampleRate, 44100);
    ExpectSameBits(expected.left, actual.left);
    ExpectSameBits(expected.right, actual.right);
}

TEST_P(WavPcmEncoding, ACutFileReadsTheWholeFramesLibsndfileReads) {
    const std::filesystem::path file = TempFile(std::string(GetParam().name) + "-cut");
    WriteWithSndfile(file, GetParam(), 1000);
    std::vector<std::byte> bytes = ReadBytes(file);
    // The size fields in the header stay as they were, so they promise more data than is there.
    // With four-byte frames, 37 bytes are nine frames and one byte, and the frame left incomplete
    // must be dropped.
    bytes.resize(bytes.size() - 37);  // mid-frame for every encoding
    // The shortened bytes go back to disk so that the host decodes the same cut file.
    WriteBytes(file, bytes);
    const morvane::AudioClip expected = ReadAsTheHostDoes(file);
    morvane::AudioClip actual;
    ASSERT_EQ(ReadWavPcm(bytes, actual), WavStatus::Read);
    std::filesystem::remove(file);
    ExpectSameBits(expected.left, actual.left);
    ExpectSameBits(expected.right, actual.right);
}

// The cases with three and six channels bring in the mix down to stereo; the mono ones must still
// fill both sides.
INSTANTIATE_TEST_SUITE_P(
    Encodings, WavPcmEncoding,
    ::testing::Values(Encoded{"u8-mono", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1},
                      Encoded{"s16-stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
                      Encoded{"s24-stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
                      Encoded{"s32-stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2},
                      Encoded{"float-mono", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
                      Encoded{"double-stereo", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2},
                      Encoded{"ext-s16-six", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6},
                      Encoded{"ext-s24-stereo", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2},
                      Encoded{"ext-float-three", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 3}),
    [](const auto& param) {
        std::string name = param.param.name;
        // GoogleTest does not take dashes in a parameter name, so "ext-s16-six" becomes
        // "exts16six". The names must stay unique without them.
        std::erase(name, '-');
        return name;
    });

// A hand-made file: RIFF header, the chunks given, nothing else.
std::vector<std::byte> Riff(
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& chunks) {
    std::vector<std::uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const auto& [tag, content] : chunks) {
        body.insert(body.end(), tag.begin(), tag.end());
        for (int i = 0; i < 4; ++i) {
            // Sizes are written lowest byte first. The chunk size counts the content alone,
            // without the tag, the size field or the padding byte.
            body.push_back(static_cast<std::uint8_t>(content.size() >> (8 * i)));
        }
        body.insert(body.end(), content.begin(), content.end());
        // RIFF chunks start at even offsets: three bytes of content get a size of 3 and one zero
        // byte after them.
        if (content.size() % 2 == 1) {
            body.push_back(0);
        }
    }
    std::vector<std::uint8_t> file = {'R', 'I', 'F', 'F'};
    for (int i = 0; i < 4; ++i) {
        // The outer size leaves out the eight bytes of "RIFF" and itself. A file with just a
        // 16-byte format chunk gives 4 + 8 + 16 = 28.
        file.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
    }
    file.insert(file.end(), body.begin(), body.end());
    std::vector<std::byte> bytes(file.size());
    std::memcpy(bytes.data(), file.data(), file.size());
    return bytes;
}

std::vector<std::uint8_t> Fmt(std::uint16_t code, std::uint16_t channels, std::uint32_t rate,
                              std::uint16_t bits) {
    // Two channels of 16 bits make a frame of 4 bytes, and at 48000 Hz 192000 bytes a second. The
    // division rounds down, so 12 bits count as one byte, and no channels give a frame size of 0.
    const std::uint32_t align = channels * (bits / 8u);
    const std::uint32_t perSecond = rate * align;
    // The 16 bytes of a plain format chunk, each field lowest byte first. The casts are needed
    // because a braced list does not allow narrowing.
    return {static_cast<std::uint8_t>(code),
            static_cast<std::uint8_t>(code >> 8),
            static_cast<std::uint8_t>(channels),
            static_cast<std::uint8_t>(channels >> 8),
            static_cast<std::uint8_t>(rate),
            static_cast<std::uint8_t>(rate >> 8),
            static_cast<std::uint8_t>(rate >> 16),
            static_cast<std::uint8_t>(rate >> 24),
            static_cast<std::uint8_t>(perSecond),
            static_cast<std::uint8_t>(perSecond >> 8),
            static_cast<std::uint8_t>(perSecond >> 16),
            static_cast<std::uint8_t>(perSecond >> 24),
            static_cast<std::uint8_t>(align),
            static_cast<std::uint8_t>(align >> 8),
            static_cast<std::uint8_t>(bits),
            static_cast<std::uint8_t>(bits >> 8)};
}

TEST(WavPcm, ChunksInAnyOrderWithOddPaddingAreRead) {
    // An odd-sized LIST chunk first (padded), the data before the format.
    const auto file = Riff({{"LIST", {'a', 'b', 'c'}},
                            {"data", {0x00, 0x80, 0xFF, 0x7F, 0x00, 0x40, 0x00, 0xC0}},
                            {"fmt ", Fmt(1, 2, 48000, 16)}});
    morvane::AudioClip clip;
    ASSERT_EQ(ReadWavPcm(file, clip), WavStatus::Read);
    EXPECT_EQ(clip.sampleRate, 48000);
    // The data is two frames of little-endian 16-bit pairs, divided by 32768: 0x8000 is -32768 and
    // gives -1.0, 0x7FFF gives 32767/32768, 0x4000 gives 0.5 and 0xC000 gives -0.5.
    EXPECT_EQ(clip.left, (std::vector<float>{-1.0F, 0.5F}));
    EXPECT_EQ(clip.right, (std::vector<float>{32767.0F / 32768.0F, -0.5F}));
}

struct Refused {
    const char* name;
    std::vector<std::byte> file;
    WavStatus status;
};

class WavPcmRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(WavPcmRefused, GivesItsStatusAndAnEmptyClip) {
    morvane::AudioClip clip;
    // The clip starts with an old sample, so the test also shows that a refused file clears what
    // the caller had.
    clip.left = {1.0F};
    EXPECT_EQ(ReadWavPcm(GetParam().file, clip), GetParam().status);
    EXPECT_TRUE(clip.left.empty());
    EXPECT_TRUE(clip.right.empty());
}

std::vector<std::byte> Text(const char* text) {
    std::vector<std::byte> bytes(std::strlen(text));
    std::memcpy(bytes.data(), text, bytes.size());
    return bytes;
}

// Some cases fix the order of the checks. The file with 65 channels holds two bytes, less than one
// frame, yet must report BeyondLimits and not NoSamples. LessThanAFrame has three bytes where a
// frame takes four, with a valid format, so nothing is left to read.
INSTANTIATE_TEST_SUITE_P(
    Files, WavPcmRefused,
    ::testing::Values(
        Refused{"Empty", {}, WavStatus::NotWav},
        Refused{"NotRiff", Text("OggS and some more bytes here"), WavStatus::NotWav},
        Refused{"RiffButNotWave", Text("RIFF\x04\0\0\0AVI "), WavStatus::NotWav},
        Refused{"ALaw", Riff({{"fmt ", Fmt(6, 1, 8000, 8)}, {"data", {1, 2}}}),
                WavStatus::Unsupported},
        Refused{"TwelveBitPcm", Riff({{"fmt ", Fmt(1, 1, 8000, 12)}, {"data", {1, 2}}}),
                WavStatus::Unsupported},
        Refused{"NoFormat", Riff({{"data", {1, 2}}}), WavStatus::Malformed},
        Refused{"NoData", Riff({{"fmt ", Fmt(1, 1, 8000, 16)}}), WavStatus::Malformed},
        Refused{"ShortFormat", Riff({{"fmt ", {1, 0, 1, 0}}, {"data", {1, 2}}}),
                WavStatus::Malformed},
        Refused{"NoChannels", Riff({{"fmt ", Fmt(1, 0, 8000, 16)}, {"data", {1, 2}}}),
                WavStatus::Malformed},
        Refused{"LessThanAFrame", Riff({{"fmt ", Fmt(1, 2, 8000, 16)}, {"data", {1, 2, 3}}}),
                WavStatus::NoSamples},
        Refused{"TooManyChannels", Riff({{"fmt ", Fmt(1, 65, 8000, 8)}, {"data", {1, 2}}}),
                WavStatus::BeyondLimits},
        Refused{"RateTooLow", Riff({{"fmt ", Fmt(1, 1, 999, 8)}, {"data", {1, 2}}}),
                WavStatus::BeyondLimits}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(WavPcm, ALongerFileThanTheLimitIsRefusedBeforeItsSamplesAreRead) {
    // At one byte a frame and 1000 frames a second, 2001 bytes last 2.001 seconds. The odd length
    // also adds a padding byte, which must not count as a sample: 2002 frames would exceed the
    // second limit below.
    const auto file =
        Riff({{"fmt ", Fmt(1, 1, 1000, 8)}, {"data", std::vector<std::uint8_t>(2001)}});
    morvane::AudioClip clip;
    EXPECT_EQ(ReadWavPcm(file, clip, WavLimits{64, 1000, 768000, 2.0}), WavStatus::BeyondLimits);
    // A length equal to the limit is still accepted.
    EXPECT_EQ(ReadWavPcm(file, clip, WavLimits{64, 1000, 768000, 2.001}), WavStatus::Read);
}

}  // namespace
}  // namespace morvane::web
