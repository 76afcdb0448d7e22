// DecodeAudioFile on files written here: formats, rates, channel counts,
// the ffmpeg fallback, limits and broken inputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "analysis/frame_analysis.h"
#include "host/audio/decode.h"
#include "numeric/truncate.h"

// POSIX leaves this declaration to the program. Run passes it on, so a child gets the test's
// environment as it stands at that moment.
extern char** environ;

namespace morvane::host {
namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;

// A fresh directory per test, with a space and a non-ASCII letter in its
// name, removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "morvane audio é XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's in place, so it needs the string's own
        // buffer, and the pattern holds the real path afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        // The overload with an error code does not throw when a file cannot be removed, which
        // matters in a destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

using Signal = std::function<double(int channel, double seconds)>;

// Left: a tone at 3445 Hz (bin 40 at 44.1 kHz); right: a softer one at
// 6029 Hz (bin 70). Each channel has its own, so a swap shows.
double TwoTones(int channel, double t) {
    // Both frequencies are whole multiples of 44100 / 512 = 86.1328125 Hz, 40 and 70 times it, so
    // each tone sits on the centre of its bin and PeakBin has a clear answer.
    return channel == 0 ? 0.4 * std::sin(2.0 * kPi * 3445.3125 * t)
                        : 0.2 * std::sin(2.0 * kPi * 6029.296875 * t);
}

// Samples the signal at i / rate and writes it through libsndfile in the given format. The ASSERT
// leaves only this helper, so after a failed open the calling test goes on and fails again at the
// decode.
void WriteSound(const fs::path& file, int format, int rate, int channels, double seconds,
                const Signal& signal) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    // Rounded before the cut to an integer, so a product that lands just below a whole number does
    // not lose a frame. 0.5 s at 44100 Hz gives 22050.
    const auto frames = static_cast<std::size_t>(TruncateToInt32(std::round(seconds * rate)));
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Samples are interleaved: in stereo, frame 10 of channel 1 is at index 10 * 2 + 1 =
            // 21.
            samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                static_cast<float>(signal(c, static_cast<double>(i) / rate));
        }
    }
    EXPECT_EQ(sf_writef_float(out, samples.data(), static_cast<sf_count_t>(frames)),
              static_cast<sf_count_t>(frames));
    // Closing completes the file, header sizes included, so it must happen before anything reads
    // it back.
    sf_close(out);
}

void WriteWav(const fs::path& file, int rate, int channels, double seconds, const Signal& signal) {
    // Float samples are stored without quantising, which lets a test compare decoded values for
    // equality.
    WriteSound(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, channels, seconds, signal);
}

void WriteBytes(const fs::path& file, const std::vector<unsigned char>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a program with an argument vector; returns its exit status, or -1
// if it could not be started.
int Run(std::vector<std::string> arguments) {
    // The pointers lead into the strings of arguments, which is taken by value so that they are
    // writable and live until the spawn is done. No shell is involved, so quotes, spaces and
    // dollar signs in a file name reach the program as they are.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    // The argument list must end in a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is dropped; what the program writes to standard error still shows in
    // the test's log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program killed by a signal has no exit status and gives -1 as well.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveFfmpeg() {
    // False both when ffmpeg is not on the PATH and when it fails to run, so the tests that need
    // it are skipped in either case.
    return Run({"ffmpeg", "-version", "-v", "quiet"}) == 0;
}

// Encodes a WAV into another format with ffmpeg.
void Transcode(const fs::path& from, const fs::path& to, const std::string& codec) {
    // The file: prefix makes ffmpeg take the rest as a plain path, whatever colons it holds. With
    // -nostdin it leaves the terminal alone, and -y keeps it from asking before it overwrites.
    ASSERT_EQ(Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", "file:" + from.string(), "-c:a",
                   codec, "file:" + to.string()}),
              0);
}

// Sets PATH for the test's lifetime.
class ScopedPath {
  public:
    explicit ScopedPath(const std::string& value) {
        // The value is copied into old_ before setenv, which may make getenv's pointer invalid.
        // hadOld_ tells an unset PATH from an empty one, so the destructor restores exactly what
        // was there.
        const char* old = std::getenv("PATH");
        hadOld_ = old != nullptr;
        old_ = hadOld_ ? old : "";
        ::setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath() {
        if (hadOld_) {
            ::setenv("PATH", old_.c_str(), 1);
        } else {
            ::unsetenv("PATH");
        }
    }
    ScopedPath(const ScopedPath&) = delete;
    ScopedPath& operator=(const ScopedPath&) = delete;

  private:
    bool hadOld_ = false;
    std::string old_;
};

// A stand-in "ffmpeg" script in its own folder, to drive the fallback's
// error handling. Beside it, "header.wav" holds the header ffmpeg writes
// on a pipe for stereo floats at 44.1 kHz, with no sizes.
fs::path FakeFfmpeg(const TempDir& dir, const std::string& body) {
    const fs::path folder = dir / "fake bin";
    fs::create_directories(folder);
    WriteBytes(folder / "header.wav",
               {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'W', 'A',  'V',  'E',  'f',  'm',  't',
                ' ', 16,  0,   0,   0,    3,    0,    2,    0,   0x44, 0xAC, 0,    0,    0x20, 0x62,
                5,   0,   8,   0,   32,   0,    'd',  'a',  't', 'a',  0xFF, 0xFF, 0xFF, 0xFF});
    const fs::path script = folder / "ffmpeg";
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    // A new file is not executable, and the search of the PATH could not run the script without
    // this.
    fs::permissions(script, fs::perms::owner_all);
    return folder;
}

// Turns the outcome into text that a test can compare. Any exception other than AudioError passes
// through and fails the test by itself, and "(no error)" matches none of the expected messages.
std::string ErrorOf(const fs::path& file, const DecodeLimits& limits = {}) {
    try {
        DecodeAudioFile(file, limits);
    } catch (const AudioError& error) {
        return error.what();
    }
    return "(no error)";
}

// The frame at a time, with a gain that keeps TwoTones' left peak near
// byte 100 whatever the Linear scale, so that no bin clamps.
FrameData FrameAt(const AudioClip& clip, double seconds) {
    // A new analyser for each call, so nothing carries over from one frame to the next. The gain
    // divides by the left tone's amplitude, 0.4, and by the scale, which cancels both and leaves
    // 100.
    FrameAnalyser analyser({WaveformBytes::TwosComplement, SpectrumMapping::Linear,
                            100.0 / (0.4 * kLinearSpectrumScale)});
    FrameData data{};
    // The time becomes a frame number at 60 frames a second: 0.35 s is frame 21 and 1.9 s is frame
    // 114. The rounding absorbs products such as 20.999.
    analyser.Analyse(
        clip, FramePosition(TruncateToInt32(std::round(seconds * 60.0)), 60.0, clip.sampleRate),
        data);
    return data;
}

int PeakBin(const std::uint8_t* spectrum) {
    // On a tie the lowest bin wins, so an all-zero spectrum gives 0, which no test expects.
    return static_cast<int>(std::max_element(spectrum, spectrum + 256) - spectrum);
}

TEST(DecodeAudioFile, A44kWavIsTakenSampleForSample) {
    TempDir dir;
    WriteWav(dir / "tone.wav", 44100, 2, 0.5, TwoTones);
    const AudioClip clip = DecodeAudioFile(dir / "tone.wav");
    // Fatal, since the loop below indexes the right channel by the left one's length.
    ASSERT_EQ(clip.frames(), 22050);
    EXPECT_EQ(clip.sampleRate, kAnalysisRate);
    // Every 97th sample is enough to show a shift or a change of scale, and checks 228 of the
    // 22050.
    for (std::size_t i = 0; i < clip.left.size(); i += 97) {
        const double t = static_cast<double>(i) / 44100.0;
        // Equality is fair here: the rate is already the analysis rate, the file holds floats, and
        // the expected value is computed and rounded to float just as WriteSound did it.
        ASSERT_EQ(clip.left[i], static_cast<float>(TwoTones(0, t))) << i;
        ASSERT_EQ(clip.right[i], static_cast<float>(TwoTones(1, t))) << i;
    }
}

// The same tone at another rate must give the module the same bytes: at
// most one step apart where a value sits on a rounding boundary.
class SameBytesAtAnyRate : public ::testing::TestWithParam<int> {};

TEST_P(SameBytesAtAnyRate, AsAt44k) {
    const int rate = GetParam();
    TempDir dir;
    WriteWav(dir / "reference.wav", 44100, 2, 1.0, TwoTones);
    WriteWav(dir / "other.wav", rate, 2, 1.0, TwoTones);
    const AudioClip reference = DecodeAudioFile(dir / "reference.wav");
    const AudioClip other = DecodeAudioFile(dir / "other.wav");
    EXPECT_EQ(other.sampleRate, kAnalysisRate);
    // A second of sound must stay a second, about 44100 frames after conversion; two frames are
    // left for rounding at the ends.
    EXPECT_NEAR(static_cast<double>(other.frames()), 44100.0, 2.0);

    // Counts exact matches across all the times, for the stricter test after the loops.
    int equal = 0;
    int total = 0;
    for (const double seconds : {0.2, 0.35, 0.5, 0.8}) {
        const FrameData a = FrameAt(reference, seconds);
        const FrameData b = FrameAt(other, seconds);
        EXPECT_EQ(a.TimeStamp, b.TimeStamp);
        const auto* x = reinterpret_cast<const std::uint8_t*>(&a);
        const auto* y = reinterpret_cast<const std::uint8_t*>(&b);
        // Starts past the four bytes of the time stamp, already compared. Up to byte 1027 lie the
        // waveforms, after them the spectra.
        for (std::size_t i = 4; i < sizeof(FrameData); ++i) {
            // Waveform bytes are signed values: compare them as such.
            const int dx = i < 1028 ? static_cast<std::int8_t>(x[i]) : x[i];
            // Read as signed, 0xFF and 0x00 are -1 and 0, one step apart; unsigned they would
            // differ by 255. Spectrum bytes are plain magnitudes and stay unsigned.
            const int dy = i < 1028 ? static_cast<std::int8_t>(y[i]) : y[i];
            ASSERT_LE(std::abs(dx - dy), 1) << "byte " << i << " at " << seconds << " s";
            equal += dx == dy ? 1 : 0;
            ++total;
        }
        // Two nearly silent or equally wrong frames could agree byte for byte, so the peaks are
        // checked on their own.
        EXPECT_EQ(PeakBin(b.Spectrum[0]), 40);
        EXPECT_EQ(PeakBin(b.Spectrum[1]), 70);
    }
    // One step of difference is allowed to any byte but not to many: at least 97 in 100 must match
    // exactly, so a small shift over the whole frame fails here even though it passes the check
    // above.
    EXPECT_GE(equal, total * 97 / 100);
}

INSTANTIATE_TEST_SUITE_P(DecodeAudioFile, SameBytesAtAnyRate,
                         ::testing::Values(48000, 96000, 32000, 22050));

TEST(DecodeAudioFile, MonoFeedsBothChannels) {
    TempDir dir;
    WriteWav(dir / "mono.wav", 44100, 1, 0.25, TwoTones);
    const AudioClip clip = DecodeAudioFile(dir / "mono.wav");
    // 0.25 s at 44100 Hz is 11025 frames; a decoder that took the mono samples for stereo pairs
    // would give half of that.
    ASSERT_EQ(clip.frames(), 11025);
    EXPECT_EQ(clip.left, clip.right);
    // With one channel, WriteSound asked the signal for channel 0 alone, so the left tone is
    // expected on both sides.
    EXPECT_EQ(clip.left[1000], static_cast<float>(TwoTones(0, 1000.0 / 44100.0)));
}

// The name serves as the file's name too, so its extension has to suit the format.
struct FormatCase {
    const char* name;
    int format;
    int rate;
};

// GoogleTest finds this overload by the argument's type and uses it in its messages; without it
// the struct would be shown as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

class LibsndfileFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LibsndfileFormats, DecodeToTheEnd) {
    const FormatCase& c = GetParam();
    TempDir dir;
    const fs::path file = dir / c.name;
    WriteSound(file, c.format, c.rate, 2, 2.0, TwoTones);
    const AudioClip clip = DecodeAudioFile(file);
    // Lossy codecs add a little padding; none may lose the end.
    EXPECT_GE(clip.frames(), 2 * 44100 - 50);
    // Lengths are counted at 44.1 kHz whatever the file's rate, so two seconds is 88200 frames,
    // and 88150 to 92200 pass.
    EXPECT_LE(clip.frames(), 2 * 44100 + 4000);
    // Close to the end of the two seconds, so that a tail that is present but silent or garbled
    // fails although the length is right.
    const FrameData frame = FrameAt(clip, 1.9);
    EXPECT_EQ(PeakBin(frame.Spectrum[0]), 40);
    EXPECT_EQ(PeakBin(frame.Spectrum[1]), 70);
}

INSTANTIATE_TEST_SUITE_P(
    DecodeAudioFile, LibsndfileFormats,
    ::testing::Values(FormatCase{"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100},
                      FormatCase{"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000},
                      FormatCase{"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
                      FormatCase{"tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
                      FormatCase{"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100}),
    [](const auto& param) {
        // GoogleTest allows only letters, digits and underscores in a test's name, so tone.flac
        // becomes tone_flac.
        std::string name = param.param.name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// Names that a shell or an option parser would trip over, for both
// decoders: libsndfile (WAV) and the ffmpeg fallback (M4A).
class AwkwardNames : public ::testing::TestWithParam<const char*> {};

TEST_P(AwkwardNames, Decode) {
    TempDir dir;
    const std::string stem = GetParam();
    WriteWav(dir / (stem + ".wav"), 48000, 2, 0.5, TwoTones);
    // 24000 frames at 48 kHz become 22050. This half comes first so that the libsndfile path is
    // checked on machines without ffmpeg too.
    EXPECT_NEAR(static_cast<double>(DecodeAudioFile(dir / (stem + ".wav")).frames()), 22050.0, 2.0);
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    Transcode(dir / (stem + ".wav"), dir / (stem + ".m4a"), "aac");
    // Looser than for the WAV, because AAC works in blocks and may add or lose a little at the
    // ends.
    EXPECT_GT(DecodeAudioFile(dir / (stem + ".m4a")).frames(), 20000);
}

INSTANTIATE_TEST_SUITE_P(DecodeAudioFile, AwkwardNames,
                         ::testing::Values("-leading dash", "with spaces", "quotes ' and \"",
                                           "ünïcødé 音", "a:colon;semi|pipe$dollar"));

// A relative name that starts with a dash reaches ffmpeg as it is, where
// an unprotected one would be read as an option.
TEST(DecodeAudioFile, RelativeNameWithALeadingDash) {
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    TempDir dir;
    WriteWav(dir / "tone.wav", 48000, 2, 0.5, TwoTones);
    Transcode(dir / "tone.wav", dir / "-y.m4a", "aac");
    // The working directory belongs to the whole process. It is restored before the last check,
    // and EXPECT_NO_THROW catches a failing decode, so later tests do not start in a folder that
    // is already gone.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    // Declared outside the macro, whose statement has a scope of its own, so that the count
    // survives until the directory is restored.
    std::int64_t frames = 0;
    EXPECT_NO_THROW(frames = DecodeAudioFile("-y.m4a").frames());
    // A missing file named like an option gets the same message as any other missing file.
    EXPECT_EQ(ErrorOf("-i"), "no such file");
    fs::current_path(previous);
    EXPECT_GT(frames, 20000);
}

TEST(DecodeAudioFile, FallsBackToFfmpegForM4a) {
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    TempDir dir;
    WriteWav(dir / "tone.wav", 48000, 2, 1.0, TwoTones);
    Transcode(dir / "tone.wav", dir / "tone.m4a", "aac");
    const AudioClip clip = DecodeAudioFile(dir / "tone.m4a");
    EXPECT_EQ(clip.sampleRate, kAnalysisRate);
    // The tolerance of 2500 frames, about 57 ms, leaves room for the padding of AAC's blocks.
    EXPECT_NEAR(static_cast<double>(clip.frames()), 44100.0, 2500.0);
    const FrameData frame = FrameAt(clip, 0.5);
    EXPECT_EQ(PeakBin(frame.Spectrum[0]), 40);
    EXPECT_EQ(PeakBin(frame.Spectrum[1]), 70);
}

TEST(DecodeAudioFile, SaysWhenFfmpegIsMissing) {
    TempDir dir;
    // The content need not be playable: it has to fail in libsndfile, and no ffmpeg will be found
    // to read the rest.
    WriteBytes(dir / "clip.m4a", {0, 0, 0, 0x20, 'f', 't', 'y', 'p', 'M', '4', 'A', ' '});
    fs::create_directories(dir / "empty bin");
    // The folder exists but holds nothing, so the search fails even on a machine with ffmpeg
    // installed. Declared after the TempDir, the PATH is restored before the folder is removed.
    const ScopedPath path((dir / "empty bin").string());
    EXPECT_EQ(ErrorOf(dir / "clip.m4a"),
              "not an audio file libsndfile can read, and the fallback decoder ffmpeg is not "
              "installed");
}

TEST(DecodeAudioFile, ReportsFfmpegsFailure) {
    TempDir dir;
    // Bytes with no known header make libsndfile give up, which brings the fallback into play.
    WriteBytes(dir / "clip.m4a", std::vector<unsigned char>(64, 0x42));
    // The input is the argument after -i.
    const ScopedPath path(
        FakeFfmpeg(dir,
                   "while [ \"$1\" != -i ]; do shift; done; echo \"$2: Something broke\" >&2; "
                   "exit 3")
            .string());
    // The script prints the input's path before its message, and the expected text lacks it, so
    // the decoder has to strip that prefix. The exit status 3 does not appear either.
    EXPECT_EQ(ErrorOf(dir / "clip.m4a"),
              "not an audio file libsndfile or ffmpeg can read (ffmpeg: Something broke)");
}

TEST(DecodeAudioFile, ReportsAKilledFfmpeg) {
    TempDir dir;
    WriteBytes(dir / "clip.m4a", std::vector<unsigned char>(64, 0x42));
    // $$ is the shell's own process id, so the script ends by a signal and has no exit status to
    // report.
    const ScopedPath path(FakeFfmpeg(dir, "kill -9 $$").string());
    EXPECT_EQ(ErrorOf(dir / "clip.m4a"), "ffmpeg was killed by signal 9 (Killed)");
}

TEST(DecodeAudioFile, StopsAnFfmpegThatNeverEnds) {
    TempDir dir;
    WriteBytes(dir / "clip.m4a", std::vector<unsigned char>(64, 0x42));
    // Endless zeros: silence at 44.1 kHz stereo, forever, with no packet
    // times.
    const ScopedPath path(
        FakeFfmpeg(dir, "exec /bin/cat \"${0%/*}/header.wav\" /dev/zero").string());
    DecodeLimits limits;
    // Nothing else ends this run: cat never reaches the end of /dev/zero, so the limit has to be
    // applied while reading, and the child stopped, for the test to finish.
    limits.maxSeconds = 2.0;
    EXPECT_EQ(ErrorOf(dir / "clip.m4a", limits), "longer than the limit of 2 s");
}

TEST(DecodeAudioFile, FfmpegThatGivesNoSamples) {
    TempDir dir;
    WriteBytes(dir / "clip.m4a", std::vector<unsigned char>(64, 0x42));
    // A clean exit with a valid header but no data must not count as a silent clip; it gives the
    // same message as a WAV that is only a header.
    const ScopedPath path(FakeFfmpeg(dir, "/bin/cat \"${0%/*}/header.wav\"; exit 0").string());
    EXPECT_EQ(ErrorOf(dir / "clip.m4a"), "no audio samples in the file");
}

// A WAV header whose fields say anything, followed by a few data bytes.
std::vector<unsigned char> WavHeader(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                     std::uint32_t dataBytes) {
    std::vector<unsigned char> bytes;
    const auto put32 = [&bytes](std::uint32_t v) {
        // WAV numbers are little-endian, lowest byte first: 44100, or 0xAC44, is written as 44 AC
        // 00 00.
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
        }
    };
    const auto put16 = [&bytes](std::uint16_t v) {
        bytes.push_back(static_cast<unsigned char>(v));
        bytes.push_back(static_cast<unsigned char>(v >> 8));
    };
    const auto tag = [&bytes](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    // Bytes in one frame over all channels: 2 channels of 16 bits make 4.
    const auto blockAlign = static_cast<std::uint16_t>(channels * (bits / 8));
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field: of the 44 header bytes, 36 are counted,
    // then the data.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(1);  // PCM
    put16(channels);
    put32(rate);
    // Unsigned arithmetic wraps for the extreme rates: 2000000000 * 4 is stored as 3705032704. The
    // field is then inconsistent, but writing it is well defined.
    put32(rate * blockAlign);
    put16(blockAlign);
    put16(bits);
    tag("data");
    put32(dataBytes);
    // The same 4096 zero bytes follow whatever dataBytes claims, so a header can promise nearly 4
    // GiB in a file of 4140 bytes.
    bytes.resize(bytes.size() + 4096, 0);
    return bytes;
}

// The field widths match those in the WAV header, so the values go into the file unchanged.
struct LimitCase {
    const char* name;
    std::uint16_t channels;
    std::uint32_t rate;
    std::uint32_t dataBytes;
    const char* error;
};

void PrintTo(const LimitCase& c, std::ostream* out) {
    *out << c.name;
}

class LimitsBeforeAllocating : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimitsBeforeAllocating, RefuseTheHeader) {
    const LimitCase& c = GetParam();
    TempDir dir;
    // The default limits apply here, and the expected messages name them: 64 channels, and 1000 to
    // 768000 Hz.
    WriteBytes(dir / "crafted.wav", WavHeader(c.channels, c.rate, 16, c.dataBytes));
    EXPECT_EQ(ErrorOf(dir / "crafted.wav"), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    DecodeAudioFile, LimitsBeforeAllocating,
    ::testing::Values(
        LimitCase{"Channels", 1000, 44100, 0xFFFFFF00U, "1000 channels, more than the limit of 64"},
        LimitCase{"HugeRate", 2, 2000000000U, 0xFFFFFF00U,
                  "sample rate 2000000000 Hz, outside 1000 to 768000 Hz"},
        LimitCase{"TinyRate", 2, 10, 4096, "sample rate 10 Hz, outside 1000 to 768000 Hz"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DecodeAudioFile, RefusesAFileLongerThanTheLimit) {
    TempDir dir;
    WriteWav(dir / "long.wav", 48000, 2, 3.0, TwoTones);
    DecodeLimits limits;
    // The file lasts 3 s, so 2.5 must refuse it and 3.5 must accept the same file, which shows
    // that the limit alone makes the difference.
    limits.maxSeconds = 2.5;
    EXPECT_EQ(ErrorOf(dir / "long.wav", limits), "longer than the limit of 2.5 s");
    limits.maxSeconds = 3.5;
    EXPECT_NO_THROW(DecodeAudioFile(dir / "long.wav", limits));
}

TEST(DecodeAudioFile, RefusesAnMp3LongerThanTheLimitWhileReading) {
    TempDir dir;
    WriteSound(dir / "long.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, 3.0,
               TwoTones);
    DecodeLimits limits;
    // A third of the sound fits in the limit, yet the call must throw rather than return that part
    // as a clip.
    limits.maxSeconds = 1.0;
    EXPECT_EQ(ErrorOf(dir / "long.mp3", limits), "longer than the limit of 1 s");
}

// A download cut off in the middle of the samples: what is there is kept,
// as players do.
TEST(DecodeAudioFile, KeepsTheSamplesOfAWavCutShort) {
    TempDir dir;
    WriteSound(dir / "full.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1.0, TwoTones);
    std::vector<unsigned char> bytes = ReadBytes(dir / "full.wav");
    // With a 44-byte header and 4 bytes a frame, the file has 176444 bytes. Half is 88222, which
    // leaves 88178 bytes of samples, or 22044 whole frames, within the 20 allowed below. The
    // header still states the full length.
    bytes.resize(bytes.size() / 2);
    WriteBytes(dir / "cut.wav", bytes);
    const AudioClip clip = DecodeAudioFile(dir / "cut.wav");
    EXPECT_NEAR(static_cast<double>(clip.frames()), 22050.0, 20.0);
}

// The first `fraction` of a file's bytes, as a download cut off or a copy
// that failed leaves it.
void WriteCutShort(const fs::path& from, const fs::path& to, double fraction) {
    std::vector<unsigned char> bytes = ReadBytes(from);
    // The cast drops the fraction of a byte, so the cut is never longer than asked.
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction));
    WriteBytes(to, bytes);
}

// The extension names both the full and the cut file, and the fraction also sets the bounds on how
// much sound must survive.
struct EarlyEndCase {
    const char* name;
    const char* extension;
    int format;
    double fraction;  // of the bytes kept
};

void PrintTo(const EarlyEndCase& c, std::ostream* out) {
    *out << c.name;
}

class EarlyEnds : public ::testing::TestWithParam<EarlyEndCase> {};

// A damaged tail gives what decodes before it, and says where decoding
// stopped against the length the file states.
TEST_P(EarlyEnds, KeepWhatDecodesAndSayWhereItStopped) {
    const EarlyEndCase& c = GetParam();
    TempDir dir;
    const fs::path full = dir / (std::string("full") + c.extension);
    const fs::path cut = dir / (std::string("cut") + c.extension);
    WriteSound(full, c.format, 44100, 2, 4.0, TwoTones);
    WriteCutShort(full, cut, c.fraction);
    // The stream is opened and read in two steps because the note about an early end stays with
    // the stream; the clip does not carry it in what is checked here.
    AudioStream stream = OpenAudioStream(cut);
    const AudioClip clip = ReadWhole(stream);
    // The share of sound kept follows the share of bytes only roughly. For the FLAC, 0.9 of 176400
    // frames is 158760, and anything between 127008 and 166698 passes.
    EXPECT_GT(clip.frames(), 44100 * 4 * c.fraction * 0.8);
    EXPECT_LT(clip.frames(), 44100 * 4 * c.fraction * 1.05);
    char stopped[64];
    // Built from the frames actually returned, so the message must agree with the clip: 158760
    // frames would read 3.600 s.
    std::snprintf(stopped, sizeof(stopped), "decoding stopped at %.3f s of the 4.000 s",
                  static_cast<double>(clip.frames()) / 44100.0);
    // rfind from position 0 can match only at the start, so this tests a prefix and leaves room
    // for a reason after it.
    EXPECT_EQ(stream.earlyEnd().rfind(stopped, 0), 0U) << stream.earlyEnd();
    // The whole file ends where it says.
    AudioStream whole = OpenAudioStream(full);
    // Read to the end first, since only then could an early end have been noticed.
    ReadWhole(whole);
    EXPECT_EQ(whole.earlyEnd(), "");
}

INSTANTIATE_TEST_SUITE_P(
    DecodeAudioFile, EarlyEnds,
    ::testing::Values(EarlyEndCase{"FlacAtNinetyPercent", ".flac",
                                   SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.9},
                      // Half the bytes and a few more: the cut falls inside a frame.
                      EarlyEndCase{"Mp3InTheMiddleOfAFrame", ".mp3",
                                   SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0.5013}),
    [](const ::testing::TestParamInfo<EarlyEndCase>& param) { return param.param.name; });

// libsndfile gives 2^63 - 1 frames for a length the file does not state: a
// FLAC written to a pipe, an Ogg whose end is missing. That is no length at
// all, so the file decodes to its end, the limit counting what decodes.
TEST(DecodeAudioFile, AnUnstatedLengthDecodesToTheEnd) {
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    TempDir dir;
    WriteWav(dir / "tone.wav", 44100, 2, 3.0, TwoTones);
    // Not seekable: the writer cannot go back to put the length in.
    ASSERT_EQ(host::Run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
                         "file:" + (dir / "tone.wav").string(), "-seekable", "0", "-f", "flac",
                         "file:" + (dir / "streamed.flac").string()}),
              0);
    Transcode(dir / "tone.wav", dir / "whole.opus", "libopus");
    WriteCutShort(dir / "whole.opus", dir / "half.opus", 0.5);
    SF_INFO info{};
    // Opened just to let libsndfile fill in info, which stays valid after the file is closed.
    SNDFILE* stated = sf_open((dir / "streamed.flac").c_str(), SFM_READ, &info);
    ASSERT_NE(stated, nullptr);
    sf_close(stated);
    // Guards the fixture: if this file stated its length, the checks below would pass without
    // touching the case they are meant for.
    ASSERT_EQ(info.frames, SF_COUNT_MAX) << "the fixture states no length";

    const AudioClip streamed = DecodeAudioFile(dir / "streamed.flac");
    // Exact, because FLAC is lossless and the rate needs no conversion: 3 * 44100 = 132300 frames.
    EXPECT_EQ(streamed.frames(), 3 * 44100);
    const AudioClip half = DecodeAudioFile(dir / "half.opus");
    // Ogg pages hold more of the sound towards the end: half the bytes is
    // about a second of it.
    EXPECT_GT(half.frames(), 44100 / 2);
    EXPECT_LT(half.frames(), 2 * 44100);
    // The limit still holds for what decodes.
    DecodeLimits limits;
    // Shorter than the 3 s in the file. The decode above passed under the default limits, so the
    // huge placeholder length is not itself taken for a file that is too long.
    limits.maxSeconds = 2.0;
    EXPECT_EQ(ErrorOf(dir / "streamed.flac", limits), "longer than the limit of 2 s");
}

// The make function builds the input in the test's folder and returns its path, which need not
// exist. A null error marks the cases whose message depends on whether ffmpeg is there.
struct BrokenCase {
    const char* name;
    std::function<fs::path(const TempDir&)> make;
    const char* error;
};

void PrintTo(const BrokenCase& c, std::ostream* out) {
    *out << c.name;
}

class BrokenInputs : public ::testing::TestWithParam<BrokenCase> {};

// Cases without a fixed message go through both decoders; ffmpeg's reason
// follows in parentheses.
TEST_P(BrokenInputs, GiveAClearError) {
    TempDir dir;
    const fs::path file = GetParam().make(dir);
    const std::string error = ErrorOf(file);
    if (GetParam().error != nullptr) {
        EXPECT_EQ(error, GetParam().error);
    } else if (HaveFfmpeg()) {
        // Only the beginning is fixed, as the reason in parentheses is ffmpeg's own wording and
        // may vary between versions.
        EXPECT_EQ(error.rfind("not an audio file libsndfile or ffmpeg can read (ffmpeg: ", 0), 0U)
            << error;
        // Whatever ffmpeg printed, the error has to stay on one line and must not repeat the
        // file's path.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(error.find(file.string()), std::string::npos) << error;
    } else {
        EXPECT_NE(error.find("ffmpeg is not installed"), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DecodeAudioFile, BrokenInputs,
    ::testing::Values(BrokenCase{"Missing", [](const TempDir& d) { return d / "nothing here.wav"; },
                                 "no such file"},
                      BrokenCase{"Directory",
                                 [](const TempDir& d) {
                                     // The .wav ending makes the name look like a sound file, so
                                     // the error has to come from what is on the disk.
                                     fs::create_directories(d / "folder.wav");
                                     return d / "folder.wav";
                                 },
                                 "is a directory, not an audio file"},
                      BrokenCase{"Empty",
                                 [](const TempDir& d) {
                                     WriteBytes(d / "empty.wav", {});
                                     return d / "empty.wav";
                                 },
                                 "empty file"},
                      BrokenCase{"NoSamples",
                                 [](const TempDir& d) {
                                     std::vector<unsigned char> header = WavHeader(2, 44100, 16, 0);
                                     // WavHeader adds 4096 bytes after the header; cutting at 44
                                     // leaves a complete header that states no data.
                                     header.resize(44);
                                     WriteBytes(d / "header only.wav", header);
                                     return d / "header only.wav";
                                 },
                                 "no audio samples in the file"},
                      BrokenCase{"TruncatedHeader",
                                 [](const TempDir& d) {
                                     std::vector<unsigned char> header =
                                         WavHeader(2, 44100, 16, 4096);
                                     // 30 bytes end inside the format chunk: 12 for RIFF and WAVE,
                                     // 8 for the chunk's head, and 10 of its 16 bytes.
                                     header.resize(30);
                                     WriteBytes(d / "truncated.wav", header);
                                     return d / "truncated.wav";
                                 },
                                 nullptr},
                      BrokenCase{"RandomBytes",
                                 [](const TempDir& d) {
                                     // A fixed seed gives the same bytes on each run, so a failure
                                     // can be repeated.
                                     std::mt19937 random(12345);
                                     std::vector<unsigned char> bytes(65536);
                                     for (unsigned char& b : bytes) {
                                         b = static_cast<unsigned char>(random());
                                     }
                                     WriteBytes(d / "random.wav", bytes);
                                     return d / "random.wav";
                                 },
                                 nullptr}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace morvane::host
