// The parser of ffmpeg's two audio outputs, fed bytes as ffmpeg writes
// them: WAV headers whose sizes say nothing, time stamps that jump, go
// back, are cut mid-line or lie beyond the limits, and the same bytes in
// any pieces.
#include "host/audio/ffmpeg_streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvane::host {
namespace {

using Bytes = std::vector<std::byte>;

void Put32(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFFu));
    }
}

void Put16(Bytes& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<std::byte>(value & 0xFFu));
    bytes.push_back(static_cast<std::byte>((value >> 8) & 0xFFu));
}

void PutTag(Bytes& bytes, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::byte>(tag[i]));
    }
}

// How a WAV stream's header may look: the sizes a program that streams
// writes, a chunk before the format, another sample format.
struct Header {
    int channels = 2;
    int rate = 44100;
    std::uint32_t riffSize = 0;
    std::uint32_t dataSize = 0;
    std::uint16_t formatTag = 3;  // IEEE float
    std::uint16_t bits = 32;
    std::optional<std::uint32_t> listSize =
        std::nullopt;  // a LIST chunk of this size before "fmt "
};

Bytes WavHeader(const Header& header) {
    Bytes bytes;
    PutTag(bytes, "RIFF");
    Put32(bytes, header.riffSize);
    PutTag(bytes, "WAVE");
    if (header.listSize) {
        PutTag(bytes, "LIST");
        Put32(bytes, *header.listSize);
        bytes.resize(bytes.size() + std::min<std::uint32_t>(*header.listSize, 64));
    }
    PutTag(bytes, "fmt ");
    Put32(bytes, 16);
    Put16(bytes, header.formatTag);
    Put16(bytes, static_cast<std::uint32_t>(header.channels));
    Put32(bytes, static_cast<std::uint32_t>(header.rate));
    Put32(bytes, static_cast<std::uint32_t>(header.rate * header.channels * header.bits / 8));
    Put16(bytes, static_cast<std::uint32_t>(header.channels * header.bits / 8));
    Put16(bytes, header.bits);
    PutTag(bytes, "data");
    Put32(bytes, header.dataSize);
    return bytes;
}

// Frames whose every sample is its frame's number, the channels told
// apart by sign: where each one lands shows.
Bytes Samples(std::int64_t first, std::int64_t frames, int channels) {
    Bytes bytes;
    for (std::int64_t frame = first; frame < first + frames; ++frame) {
        for (int channel = 0; channel < channels; ++channel) {
            const float sample = static_cast<float>(channel % 2 == 0 ? frame : -frame);
            std::uint32_t word = 0;
            std::memcpy(&word, &sample, sizeof(word));
            Put32(bytes, word);
        }
    }
    return bytes;
}

Bytes Text(const std::string& text) {
    Bytes bytes;
    for (const char c : text) {
        bytes.push_back(static_cast<std::byte>(c));
    }
    return bytes;
}

// framecrc's lines for packets of `duration` ticks at these time stamps.
std::string Times(const std::string& base, const std::vector<std::int64_t>& stamps,
                  std::int64_t duration) {
    std::string text = "#software: Lavf59.27.100\n#tb 0: " + base + "\n#media_type 0: audio\n";
    for (const std::int64_t pts : stamps) {
        text += "0, " + std::to_string(pts) + ", " + std::to_string(pts) + ", " +
                std::to_string(duration) + ", 4096, 0x1234abcd\n";
    }
    return text;
}

// What came out, stretch by stretch: silence as its length, samples as
// the frame numbers they carry (the first channel).
struct Drained {
    std::vector<std::int64_t> frames;  // -1 for a frame of silence
    std::int64_t silence = 0;
};

void Drain(FfmpegStreams& streams, std::size_t maxFrames, Drained& out) {
    const int channels = streams.format() ? streams.format()->channels : 1;
    for (AudioStretch stretch = streams.Next(maxFrames); stretch.frames > 0;
         stretch = streams.Next(maxFrames)) {
        ASSERT_LE(stretch.frames, maxFrames);
        ASSERT_LE(out.frames.size() + stretch.frames, std::size_t{1} << 20)
            << "more than any stream of these tests holds";
        for (std::size_t i = 0; i < stretch.frames; ++i) {
            if (stretch.samples == nullptr) {
                out.frames.push_back(-1);
                ++out.silence;
                continue;
            }
            const float* frame = stretch.samples + i * static_cast<std::size_t>(channels);
            for (int channel = 1; channel < channels; ++channel) {
                ASSERT_EQ(frame[channel], channel % 2 == 0 ? frame[0] : -frame[0]);
            }
            out.frames.push_back(static_cast<std::int64_t>(frame[0]));
        }
    }
}

// Feeds both outputs in pieces of `piece` bytes, the times a piece ahead
// of the samples, reading between pieces as the decoder does, and ends
// them.
Drained Feed(const Bytes& samples, const Bytes& times, std::size_t piece,
             std::size_t maxFrames = 1000, const DecodeLimits& limits = {}) {
    FfmpegStreams streams(limits);
    Drained out;
    for (std::size_t at = 0; at < samples.size() || at < times.size(); at += piece) {
        if (at < times.size()) {
            streams.AddTimes(std::span(times).subspan(at, std::min(piece, times.size() - at)));
        }
        if (at < samples.size()) {
            streams.AddSamples(
                std::span(samples).subspan(at, std::min(piece, samples.size() - at)));
        }
        Drain(streams, maxFrames, out);
    }
    streams.EndTimes();
    streams.EndSamples();
    Drain(streams, maxFrames, out);
    EXPECT_TRUE(streams.ended());
    EXPECT_EQ(streams.damage().lostFrames(), out.silence);
    return out;
}

Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::int64_t> Count(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> frames;
    for (std::int64_t frame = from; frame < to; ++frame) {
        frames.push_back(frame);
    }
    return frames;
}

// Sizes that cannot be known in advance (0, 0xFFFFFFFF) or are plain
// wrong are not trusted: the samples run to the end of the stream.
TEST(FfmpegStreams, SamplesRunToTheEndWhateverTheHeaderSizesSay) {
    const std::vector<Header> headers = {
        {.riffSize = 0, .dataSize = 0},
        {.riffSize = 0xFFFFFFFF, .dataSize = 0xFFFFFFFF},
        {.riffSize = 36, .dataSize = 8},
        {.channels = 1, .rate = 8000, .riffSize = 0, .dataSize = 0xFFFFFFFF},
        {.channels = 6, .rate = 48000, .listSize = 26},
    };
    for (const Header& header : headers) {
        const Bytes samples = Joined(WavHeader(header), Samples(0, 3000, header.channels));
        FfmpegStreams streams({});
        streams.AddSamples(samples);
        ASSERT_TRUE(streams.format()) << header.dataSize;
        EXPECT_EQ(streams.format()->channels, header.channels);
        EXPECT_EQ(streams.format()->sampleRate, header.rate);
        const Drained out = Feed(samples, {}, samples.size());
        EXPECT_EQ(out.frames, Count(0, 3000)) << header.dataSize;
    }
}

TEST(FfmpegStreams, RefusesHeadersThatAreNotAFloatWavStreamWithinTheLimits) {
    const std::vector<std::pair<Header, std::string>> cases = {
        {{.formatTag = 1, .bits = 16}, "ffmpeg did not write 32-bit float samples"},
        {{.channels = 0}, "no audio channels"},
        {{.channels = 65}, "65 channels, more than the limit of 64"},
        {{.rate = 999}, "sample rate 999 Hz, outside 1000 to 768000 Hz"},
        // A chunk whose size is 0xFFFFFFFF puts the samples 4 GiB away.
        {{.listSize = 0xFFFFFFFF}, "the decoder's WAV stream has no samples where they should be"},
    };
    for (const auto& [header, message] : cases) {
        FfmpegStreams streams({});
        try {
            streams.AddSamples(Joined(WavHeader(header), Samples(0, 10, 2)));
            ADD_FAILURE() << "accepted: " << message;
        } catch (const AudioError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    FfmpegStreams streams({});
    EXPECT_THROW(streams.AddSamples(Text(std::string("RIFX\0\0\0\0WAVEfmt ", 16))), AudioError);
}

// A packet the decoder skipped leaves a jump in the time stamps: that
// much silence comes first, tallied where it was; jitter of a frame or two
// in the time base's rounding is none.
TEST(FfmpegStreams, AJumpInTheTimeStampsBecomesSilenceOfItsLength) {
    const Bytes samples = Joined(WavHeader({}), Samples(0, 4096, 2));
    const std::string times = Times("1/44100", {0, 1024, 3072, 4098}, 1024);
    const Drained out = Feed(samples, Text(times), samples.size());
    std::vector<std::int64_t> want = Count(0, 2048);
    want.insert(want.end(), 1024, -1);
    const std::vector<std::int64_t> rest = Count(2048, 4096);
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(out.frames, want);
    FfmpegStreams streams({});
    streams.AddTimes(Text(times));
    streams.AddSamples(samples);
    Drained ignored;
    Drain(streams, 1 << 20, ignored);
    EXPECT_EQ(streams.damage().count(), 1);
    EXPECT_EQ(streams.damage().Describe(44100),
              "damaged audio skipped at 0.046 s (0.023 s), kept as silence");
}

// Matroska and WebM keep times in milliseconds: a stamp rounded through
// them is off its samples by up to a millisecond (44.1 frames here, plus
// the time base's own rounding), which is no gap. A stamp just further
// ahead is one.
TEST(FfmpegStreams, StampsRoundedToMillisecondsLeaveNoGap) {
    const Bytes samples = Joined(WavHeader({}), Samples(0, 4096, 2));
    // Packets of 1024 frames at 0, 23, 46 and 70 ms: 0, 1014, 2029, 3087.
    const std::vector<std::pair<std::int64_t, std::int64_t>> lastStampAndSilence = {
        {3087, 0}, {3072 + 47, 0}, {3072 + 48, 48}};
    for (const auto& [last, silence] : lastStampAndSilence) {
        SCOPED_TRACE(last);
        const Drained out =
            Feed(samples, Text(Times("1/44100", {0, 1014, 2029, last}, 1024)), samples.size());
        std::vector<std::int64_t> want = Count(0, 3072);
        want.insert(want.end(), static_cast<std::size_t>(silence), -1);
        const std::vector<std::int64_t> rest = Count(3072, 4096);
        want.insert(want.end(), rest.begin(), rest.end());
        EXPECT_EQ(out.frames, want);
    }
}

// Whatever pieces the bytes come in, and however little is read at a
// time, the same frames come out.
TEST(FfmpegStreams, AnyPiecesGiveTheSameFrames) {
    const Bytes samples = Joined(WavHeader({.channels = 3, .rate = 8000}), Samples(0, 640, 3));
    // A time base of milliseconds: 8 frames a tick, known only once the
    // header has come, which here is after the first times.
    const Bytes times = Text(Times("1/1000", {0, 16, 48, 64}, 16));
    const Drained whole = Feed(samples, times, samples.size());
    std::vector<std::int64_t> want = Count(0, 256);
    want.insert(want.end(), 128, -1);
    const std::vector<std::int64_t> rest = Count(256, 640);
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(whole.frames, want);
    constexpr std::size_t kPieces[] = {1, 3, 7, 64, 4095};
    constexpr std::size_t kReads[] = {1, 5, 1000};
    for (const std::size_t piece : kPieces) {
        for (const std::size_t read : kReads) {
            EXPECT_EQ(Feed(samples, times, piece, read).frames, want)
                << piece << " bytes a piece, " << read << " frames a read";
        }
    }
}

// A time stamp behind the samples (packets that overlap) costs nothing:
// no sample is dropped, and a later jump is measured from where the
// samples are.
TEST(FfmpegStreams, AStampGoingBackwardsDropsNothing) {
    const Bytes samples = Joined(WavHeader({}), Samples(0, 4096, 2));
    const Drained out =
        Feed(samples, Text(Times("1/44100", {0, 1024, 512, 3072 + 512}, 1024)), 100);
    std::vector<std::int64_t> want = Count(0, 3072);
    want.insert(want.end(), 512, -1);
    const std::vector<std::int64_t> rest = Count(3072, 4096);
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(out.frames, want);
}

// However far behind a stamp lies, even where its frames would not fit 64
// bits, it costs nothing and the next one is measured from the samples.
TEST(FfmpegStreams, AStampAnywhereBehindDropsNothing) {
    const Bytes samples = Joined(WavHeader({}), Samples(0, 4096, 2));
    for (const std::int64_t behind :
         {-(std::int64_t{1} << 50), std::numeric_limits<std::int64_t>::min()}) {
        SCOPED_TRACE(behind);
        const Drained out =
            Feed(samples, Text(Times("1/44100", {0, behind, 2048, 3072}, 1024)), 100);
        EXPECT_EQ(out.frames, Count(0, 4096));
        EXPECT_EQ(out.silence, 0);
    }
}

// The last line cut mid-way (its duration "2" of "2048") is dropped at
// the end: its numbers may be cut short. The samples past the last whole
// line come out untimed.
TEST(FfmpegStreams, ATimeStampLineCutMidWayIsDropped) {
    const Bytes samples = Joined(WavHeader({}), Samples(0, 4096, 2));
    const std::string cut = Times("1/44100", {0}, 1024) + "0, 1024, 1024, 2";
    EXPECT_EQ(Feed(samples, Text(cut), 10).frames, Count(0, 4096));
    // Cut within the time stamp: "0, 10" of "0, 10240": no jump to 10.
    const std::string stamp = Times("1/44100", {0}, 1024) + "0, 10";
    EXPECT_EQ(Feed(samples, Text(stamp), samples.size()).frames, Count(0, 4096));
}

// Where ffmpeg's packet times fall in frames: rounded to the nearest in any
// time base, and exact or held far away for times a damaged file puts
// anywhere in 64 bits, where ticks times the rate would not fit.
TEST(PacketFrame, RoundsAndNeverOverflows) {
    constexpr std::int64_t kFarthest = std::int64_t{1} << 61;
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t ticks, num, den;
        int rate;
        std::int64_t frame;
    };
    for (const Case& c : {
             Case{4608, 1, 44100, 44100, 4608}, Case{4608, 1, 48000, 44100, 4234},  // 4233.6
             Case{1, 1, 2, 1, 1},  // halves away from 0
             Case{-1, 1, 2, 1, -1},
             Case{std::int64_t{1} << 50, 1, 44100, 44100, std::int64_t{1} << 50},
             Case{-(std::int64_t{1} << 50), 1, 44100, 44100, -(std::int64_t{1} << 50)},
             Case{kMost, 1, 1, 44100, kFarthest}, Case{-kMost, 1, 1, 44100, -kFarthest},
             Case{kMost, 1, 2, 1, kFarthest},      // the rounding's half would not fit
             Case{7, kMost, 1, 2, kFarthest},      // the time base's part times the rate
             Case{kMost, 1, 0, 44100, kFarthest},  // no fraction: as it is, held
             Case{-5, 0, 1, 44100, -5},            // a part of 0: no fraction either
         }) {
        SCOPED_TRACE(testing::Message()
                     << c.ticks << " x " << c.num << "/" << c.den << " at " << c.rate);
        EXPECT_EQ(PacketFrame(c.ticks, c.num, c.den, c.rate), c.frame);
    }
}

// A stamp so far ahead that no skipped packet explains it ends the audio
// before it, as a file cut there does: nothing of that packet or after it
// comes out, no silence is tallied, and stopped() says why. "Beyond" is
// past the duration limit, also where the stamp's frames would not fit 64
// bits (PacketFrame holds it far away), or more than a second past the
// length the file states. Just within either, the gap is kept as silence.
TEST(FfmpegStreams, AStampBeyondTheLimitOrTheStatedLengthEndsTheAudio) {
    const Bytes samples = Joined(WavHeader({}), Samples(0, 4096, 2));
    constexpr std::int64_t kRate = 44100;
    const std::int64_t limit = static_cast<std::int64_t>(DecodeLimits{}.maxSeconds) * kRate;
    const std::int64_t threeMinutes = 180 * kRate;
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* name;
        std::string times;
        std::int64_t statedFrames;
        std::int64_t framesOut;  // of samples: all 4096, or those before the stamp
        std::int64_t silence;
        std::string stopped;
    };
    const std::vector<Case> cases = {
        {"five hours ahead", Times("1/44100", {0, 1024, 5 * 3600 * kRate, 3072}, 1024), 0, 2048, 0,
         "a packet time stamp leaps to 18000.000 s, past the limit of 4 hours"},
        {"first stamp five hours behind the next", Times("1/44100", {-5 * 3600 * kRate, 0}, 1024),
         0, 1024, 0, "a packet time stamp leaps to 18000.000 s, past the limit of 4 hours"},
        {"beyond 64 bits' frames", Times("1/44100", {0, kMost}, 1024), 0, 1024, 0,
         "a packet time stamp leaps to 52286689551330.930 s, past the limit of 4 hours"},
        {"in a time base of seconds", Times("1/1", {0, std::int64_t{1} << 50}, 0), 0, 0, 0,
         "a packet time stamp leaps to 52286689551330.930 s, past the limit of 4 hours"},
        {"three hours into three minutes", Times("1/44100", {0, 1024, 3 * 3600 * kRate}, 1024),
         threeMinutes, 2048, 0, "a packet time stamp leaps to 10800.000 s, past the file's end"},
        {"a second and a frame past three minutes",
         Times("1/44100", {0, threeMinutes + kRate + 1}, 1024), threeMinutes, 1024, 0,
         "a packet time stamp leaps to 181.000 s, past the file's end"},
        {"just within three minutes and a second",
         Times("1/44100", {0, threeMinutes + kRate - 1024}, 1024), threeMinutes, 4096,
         threeMinutes + kRate - 2048, ""},
        {"just within the limit, no length stated", Times("1/44100", {0, limit - 1024}, 1024), 0,
         4096, limit - 2048, ""},
        {"hours ahead in a file that states hours", Times("1/44100", {0, 3 * 3600 * kRate}, 1024),
         limit, 4096, 3 * 3600 * kRate - 1024, ""},
    };
    constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FfmpegStreams streams({}, c.statedFrames);
        streams.AddTimes(Text(c.times));
        streams.AddSamples(samples);
        streams.EndTimes();
        streams.EndSamples();
        // Counted, not expanded: hours of silence come as one stretch.
        std::int64_t framesOut = 0;
        std::int64_t silence = 0;
        for (AudioStretch stretch = streams.Next(kAll); stretch.frames > 0;
             stretch = streams.Next(kAll)) {
            const auto frames = static_cast<std::int64_t>(stretch.frames);
            if (stretch.samples == nullptr) {
                silence += frames;
            } else {
                EXPECT_EQ(stretch.samples[0], static_cast<float>(framesOut));
                framesOut += frames;
            }
        }
        EXPECT_EQ(framesOut, c.framesOut);
        EXPECT_EQ(silence, c.silence);
        EXPECT_EQ(streams.damage().lostFrames(), silence);
        EXPECT_EQ(streams.stopped(), c.stopped);
        EXPECT_TRUE(streams.ended());
    }
}

// Samples that have no times wait for them while they may come; once the
// times have ended they come out as they are. A negative length counts as
// none, so the samples after it are not held for ever.
TEST(FfmpegStreams, UntimedSamplesComeOutOnceTheTimesEnd) {
    const Bytes samples = Joined(WavHeader({}), Samples(0, 2048, 2));
    FfmpegStreams streams({});
    streams.AddSamples(samples);
    streams.AddTimes(Text(Times("1/44100", {0}, -5)));
    Drained out;
    Drain(streams, 4096, out);
    EXPECT_TRUE(out.frames.empty());
    streams.EndTimes();
    Drain(streams, 4096, out);
    EXPECT_EQ(out.frames, Count(0, 2048));
    EXPECT_FALSE(streams.ended());
    streams.EndSamples();
    EXPECT_TRUE(streams.ended());
}

// A packet whose samples never come gets no silence: silence is handed out
// only before samples.
TEST(FfmpegStreams, NoSilenceAfterTheLastSamples) {
    const Bytes samples = Joined(WavHeader({}), Samples(0, 1024, 2));
    const Drained out = Feed(samples, Text(Times("1/44100", {0, 8192}, 1024)), samples.size());
    EXPECT_EQ(out.frames, Count(0, 1024));
}

// ffmpeg's lines are short; a "line" without an end beyond any of them is
// not its output, and is not kept growing.
TEST(FfmpegStreams, RefusesATimesLineLongerThanAnyFramecrcLine) {
    FfmpegStreams streams({});
    streams.AddTimes(Text(std::string(4096, '7')));
    EXPECT_THROW(streams.AddTimes(Text("7")), AudioError);
}

}  // namespace
}  // namespace morvane::host
