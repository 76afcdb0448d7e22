// Decoding audio files: libsndfile first, the ffmpeg program as fallback,
// both streamed through one sink that keeps two channels, enforces the
// duration limit as samples arrive, and resamples to kAnalysisRate.
#include "host/audio/decode.h"

#include <fcntl.h>
#include <poll.h>
#include <samplerate.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "numeric/truncate.h"

extern char** environ;

namespace morvane::host {

namespace {

// Frames read from a decoder per step.
constexpr std::size_t kChunkFrames = 4096;

// libsamplerate's converter. Medium quality: its pass band reaches 90% of
// the lower Nyquist frequency, which covers every bin the module reads, and
// it runs several times faster than the best one (docs/audio-analysis.md).
constexpr int kResamplerQuality = SRC_SINC_MEDIUM_QUALITY;

// strerror without its shared buffer.
std::string ErrnoText(int error) {
    return std::generic_category().message(error);
}

std::string Describe(double seconds) {
    if (seconds >= 3600.0 && std::fmod(seconds, 3600.0) == 0.0) {
        const double hours = seconds / 3600.0;
        return std::to_string(TruncateToInt32(hours)) + (hours == 1.0 ? " hour" : " hours");
    }
    std::string text = std::to_string(seconds);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text + " s";
}

[[noreturn]] void TooLong(const DecodeLimits& limits) {
    throw AudioError("longer than the limit of " + Describe(limits.maxSeconds));
}

void CheckFormat(int channels, int sampleRate, const DecodeLimits& limits) {
    if (channels < 1) {
        throw AudioError("no audio channels");
    }
    if (channels > limits.maxChannels) {
        throw AudioError(std::to_string(channels) + " channels, more than the limit of " +
                         std::to_string(limits.maxChannels));
    }
    if (sampleRate < limits.minSampleRate || sampleRate > limits.maxSampleRate) {
        throw AudioError("sample rate " + std::to_string(sampleRate) + " Hz, outside " +
                         std::to_string(limits.minSampleRate) + " to " +
                         std::to_string(limits.maxSampleRate) + " Hz");
    }
}

// Receives interleaved stereo frames at the source rate and appends them to
// the clip at kAnalysisRate.
class StereoSink {
  public:
    StereoSink(int sourceRate, const DecodeLimits& limits, AudioClip& clip)
        : clip_(clip),
          maxFrames_(limits.maxSeconds * sourceRate),
          ratio_(static_cast<double>(kAnalysisRate) / sourceRate),
          limits_(limits) {
        clip_.sampleRate = kAnalysisRate;
        clip_.left.clear();
        clip_.right.clear();
        if (sourceRate != kAnalysisRate) {
            int error = 0;
            resampler_.reset(src_new(kResamplerQuality, 2, &error));
            if (!resampler_) {
                throw AudioError(std::string("cannot start the resampler: ") + src_strerror(error));
            }
            output_.resize(2 * kChunkFrames);
        }
    }

    // Makes room for a source length already checked against the limit,
    // so that the clip does not grow by doubling.
    void Reserve(double sourceFrames) {
        const auto frames =
            static_cast<std::size_t>(TruncateToInt32(std::ceil(sourceFrames * ratio_))) + 64;
        clip_.left.reserve(frames);
        clip_.right.reserve(frames);
    }

    void Push(const float* stereo, std::size_t frames) {
        framesIn_ += frames;
        if (static_cast<double>(framesIn_) > maxFrames_) {
            TooLong(limits_);
        }
        if (!resampler_) {
            Append(stereo, frames);
            return;
        }
        Convert(stereo, frames, false);
    }

    void Finish() {
        if (resampler_) {
            Convert(nullptr, 0, true);
        }
        if (clip_.left.empty()) {
            throw AudioError("no audio samples in the file");
        }
    }

  private:
    struct ResamplerDeleter {
        void operator()(SRC_STATE* state) const { src_delete(state); }
    };

    void Append(const float* stereo, std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i) {
            clip_.left.push_back(stereo[2 * i]);
            clip_.right.push_back(stereo[2 * i + 1]);
        }
    }

    void Convert(const float* stereo, std::size_t frames, bool endOfInput) {
        // libsamplerate gives no tail for a null input pointer, even with no
        // input frames: the flush needs a valid pointer.
        static constexpr float kNoInput[2] = {0.0F, 0.0F};
        SRC_DATA data{};
        data.data_in = stereo != nullptr ? stereo : kNoInput;
        data.input_frames = static_cast<long>(frames);
        data.end_of_input = endOfInput ? 1 : 0;
        data.src_ratio = ratio_;
        for (;;) {
            data.data_out = output_.data();
            data.output_frames = static_cast<long>(output_.size() / 2);
            const int error = src_process(resampler_.get(), &data);
            if (error != 0) {
                throw AudioError(std::string("resampling failed: ") + src_strerror(error));
            }
            Append(output_.data(), static_cast<std::size_t>(data.output_frames_gen));
            data.data_in += 2 * data.input_frames_used;
            data.input_frames -= data.input_frames_used;
            const bool drained = endOfInput ? data.output_frames_gen == 0 : data.input_frames == 0;
            if (drained) {
                return;
            }
        }
    }

    AudioClip& clip_;
    double maxFrames_;
    double ratio_;
    const DecodeLimits& limits_;
    std::size_t framesIn_ = 0;
    std::unique_ptr<SRC_STATE, ResamplerDeleter> resampler_;
    std::vector<float> output_;
};

// --- libsndfile -----------------------------------------------------------

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Points standard error (fd 2) at /dev/null while it lives, and back at
// what it was after. libsndfile's MPEG decoder (libmpg123) prints "Note:
// Illegal Audio-MPEG-Header ..." and "Trying to resync..." there on bytes
// that are not MP3, and libsndfile offers no way to quiet it. Which files
// reach that decoder is decided inside sf_open (by name and by content), so
// every libsndfile call is covered, not only files named .mp3; libsndfile
// itself writes nothing there. The host's own messages are safe: decoding
// runs before any other thread starts and reports by exception, and the
// guard is gone before the message is printed. If /dev/null or a copy of
// fd 2 cannot be had, standard error is simply left alone.
class QuietStandardError {
  public:
    QuietStandardError() {
        std::fflush(stderr);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (saved_ < 0) {
            return;
        }
        const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull < 0 || ::dup2(devNull, STDERR_FILENO) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
        if (devNull >= 0) {
            ::close(devNull);
        }
    }
    ~QuietStandardError() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_ = -1;
};

// Decodes with libsndfile; returns false if libsndfile cannot open the file.
bool DecodeWithSndfile(const std::filesystem::path& file, const DecodeLimits& limits,
                       AudioClip& clip) {
    const QuietStandardError quiet;
    SF_INFO info{};
    SndfilePtr sndfile(sf_open(file.c_str(), SFM_READ, &info));
    if (!sndfile) {
        return false;
    }
    CheckFormat(info.channels, info.samplerate, limits);
    // MP3 lengths are estimates; every other format states its length, so
    // an over-long file is refused before anything is read.
    const bool lengthIsExact = (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG;
    if (lengthIsExact && info.frames > 0 &&
        static_cast<double>(info.frames) > limits.maxSeconds * info.samplerate) {
        TooLong(limits);
    }

    StereoSink sink(info.samplerate, limits, clip);
    if (lengthIsExact && info.frames > 0) {
        sink.Reserve(static_cast<double>(info.frames));
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> interleaved(kChunkFrames * channels);
    std::vector<float> stereo(kChunkFrames * 2);
    // Read until libsndfile gives no more, whatever length it reported.
    for (;;) {
        const sf_count_t got = sf_readf_float(sndfile.get(), interleaved.data(),
                                              static_cast<sf_count_t>(kChunkFrames));
        if (got <= 0) {
            break;
        }
        const auto frames = static_cast<std::size_t>(got);
        for (std::size_t i = 0; i < frames; ++i) {
            const float* frame = &interleaved[i * channels];
            stereo[2 * i] = frame[0];
            stereo[2 * i + 1] = channels > 1 ? frame[1] : frame[0];
        }
        sink.Push(stereo.data(), frames);
    }
    if (sf_error(sndfile.get()) != SF_ERR_NO_ERROR) {
        throw AudioError(std::string("decoding failed: ") + sf_strerror(sndfile.get()));
    }
    sink.Finish();
    return true;
}

// --- ffmpeg ---------------------------------------------------------------

class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

std::pair<FileDescriptor, FileDescriptor> MakePipe() {
    std::array<int, 2> fds{-1, -1};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        throw AudioError(std::string("cannot create a pipe: ") + ErrnoText(errno));
    }
    return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// A running ffmpeg; the destructor kills and reaps it if it is still there.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Waits for the child to end and returns its wait status.
    int Wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_;
};

// The last non-empty line ffmpeg wrote to stderr, without the "file:PATH: "
// it puts before messages about the input.
std::string FfmpegReason(const std::string& errors, const std::string& input) {
    std::string text = errors;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    const auto newline = text.find_last_of('\n');
    std::string line = newline == std::string::npos ? text : text.substr(newline + 1);
    const std::string prefix = input + ": ";
    if (line.compare(0, prefix.size(), prefix) == 0) {
        line.erase(0, prefix.size());
    }
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\t'; }, ' ');
    constexpr std::size_t kMaxReason = 160;
    if (line.size() > kMaxReason) {
        line.resize(kMaxReason);
        line += "...";
    }
    return line;
}

void DecodeWithFfmpeg(const std::filesystem::path& file, const DecodeLimits& limits,
                      AudioClip& clip) {
    // "file:" keeps names with a leading dash or a colon from being read
    // as options or protocols.
    const std::string input = "file:" + file.string();
    const std::string rate = std::to_string(kAnalysisRate);
    std::vector<std::string> arguments{"ffmpeg", "-nostdin", "-v", "error", "-i", input, "-f",
                                       "f32le",  "-ac",      "2",  "-ar",   rate, "-"};
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    auto [outRead, outWrite] = MakePipe();
    auto [errRead, errWrite] = MakePipe();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        if (spawned == ENOENT) {
            throw AudioError(
                "not an audio file libsndfile can read, and the fallback decoder ffmpeg is not "
                "installed");
        }
        throw AudioError(std::string("cannot start ffmpeg: ") + ErrnoText(spawned));
    }
    Child child(pid);
    outWrite.Close();
    errWrite.Close();

    StereoSink sink(kAnalysisRate, limits, clip);
    std::string errors;
    std::vector<char> pending;  // bytes of a frame not yet complete
    std::array<char, 1 << 16> buffer{};
    std::vector<float> stereo;
    constexpr std::size_t kFrameBytes = 2 * sizeof(float);
    constexpr std::size_t kMaxErrorBytes = 1 << 16;
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        std::array<pollfd, 2> fds{pollfd{outOpen ? outRead.get() : -1, POLLIN, 0},
                                  pollfd{errOpen ? errRead.get() : -1, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw AudioError(std::string("reading from ffmpeg failed: ") + ErrnoText(errno));
        }
        for (std::size_t which = 0; which < fds.size(); ++which) {
            if (fds[which].revents == 0) {
                continue;
            }
            const ssize_t got = ::read(fds[which].fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                (which == 0 ? outOpen : errOpen) = false;
                continue;
            }
            const auto bytes = static_cast<std::size_t>(got);
            if (which == 1) {
                // Keep the first 64 KiB: enough for any message, bounded.
                errors.append(buffer.data(), std::min(bytes, kMaxErrorBytes - errors.size()));
                continue;
            }
            pending.insert(pending.end(), buffer.data(), buffer.data() + bytes);
            const std::size_t frames = pending.size() / kFrameBytes;
            stereo.resize(frames * 2);
            std::memcpy(stereo.data(), pending.data(), frames * kFrameBytes);
            pending.erase(pending.begin(),
                          pending.begin() + static_cast<std::ptrdiff_t>(frames * kFrameBytes));
            sink.Push(stereo.data(), frames);  // throws past the limit; ~Child kills ffmpeg
        }
    }

    const int status = child.Wait();
    if (WIFSIGNALED(status)) {
        throw AudioError("ffmpeg was killed by signal " + std::to_string(WTERMSIG(status)));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string reason = FfmpegReason(errors, input);
        throw AudioError("not an audio file libsndfile or ffmpeg can read" +
                         (reason.empty() ? std::string() : " (ffmpeg: " + reason + ")"));
    }
    sink.Finish();
}

}  // namespace

AudioClip DecodeAudioFile(const std::filesystem::path& file, const DecodeLimits& limits) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status)) {
        throw AudioError(error && error != std::errc::no_such_file_or_directory ? error.message()
                                                                                : "no such file");
    }
    if (std::filesystem::is_directory(status)) {
        throw AudioError("is a directory, not an audio file");
    }
    if (!std::filesystem::is_regular_file(status)) {
        throw AudioError("not a regular file");
    }
    // Open it once ourselves, so that an unreadable file says why.
    const FileDescriptor probe(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (probe.get() < 0) {
        throw AudioError(ErrnoText(errno));
    }
    if (std::filesystem::file_size(file, error) == 0 && !error) {
        throw AudioError("empty file");
    }

    AudioClip clip;
    if (!DecodeWithSndfile(file, limits, clip)) {
        DecodeWithFfmpeg(file, limits, clip);
    }
    return clip;
}

}  // namespace morvane::host
