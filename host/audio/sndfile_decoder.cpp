#include "host/audio/decoders.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/sample_sink.h"

namespace morvane::host {
namespace {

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

}  // namespace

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
        ThrowTooLong(limits);
    }

    StereoSink sink(info.samplerate, limits, clip);
    if (lengthIsExact && info.frames > 0) {
        sink.Reserve(static_cast<double>(info.frames));
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> interleaved(kDecodeChunkFrames * channels);
    std::vector<float> stereo(kDecodeChunkFrames * 2);
    for (;;) {
        const sf_count_t got = sf_readf_float(sndfile.get(), interleaved.data(),
                                              static_cast<sf_count_t>(kDecodeChunkFrames));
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

}  // namespace morvane::host
