#include "host/audio/decoders.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
// itself writes nothing there. The host's own messages are safe: each
// libsndfile call has a guard of its own, the host starts no thread that
// prints while one is held, and errors leave by exception after the guard
// is gone. If /dev/null or a copy of fd 2 cannot be had, standard error is
// simply left alone.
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

class SndfileDecoder final : public Decoder {
  public:
    SndfileDecoder(SndfilePtr file, const SF_INFO& info)
        : file_(std::move(file)),
          rate_(info.samplerate),
          channels_(static_cast<std::size_t>(info.channels)),
          stated_(StatedLengthOf(info)) {}

    int sampleRate() const override { return rate_; }
    StatedLength stated() const override { return stated_; }

    std::size_t Read(float* stereo, std::size_t frames) override {
        interleaved_.resize(frames * channels_);
        sf_count_t got = 0;
        {
            const QuietStandardError quiet;
            got = sf_readf_float(file_.get(), interleaved_.data(), static_cast<sf_count_t>(frames));
        }
        if (got <= 0) {
            return 0;
        }
        const auto count = static_cast<std::size_t>(got);
        for (std::size_t i = 0; i < count; ++i) {
            const float* frame = &interleaved_[i * channels_];
            stereo[2 * i] = frame[0];
            stereo[2 * i + 1] = channels_ > 1 ? frame[1] : frame[0];
        }
        return count;
    }

    bool SeekTo(std::int64_t frame) override {
        const QuietStandardError quiet;
        return sf_seek(file_.get(), static_cast<sf_count_t>(frame), SEEK_SET) >= 0;
    }

    std::string failure() const override {
        if (sf_error(file_.get()) == SF_ERR_NO_ERROR) {
            return {};
        }
        return sf_strerror(file_.get());
    }

    // libsndfile states SF_COUNT_MAX frames for a length the file does not
    // give (a FLAC written to a pipe, an Ogg cut short); MP3 lengths are
    // estimates. Every other length is the file's own.
    static StatedLength StatedLengthOf(const SF_INFO& info) {
        if (info.frames <= 0 || info.frames == SF_COUNT_MAX) {
            return {};
        }
        return {info.frames, (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG};
    }

  private:
    SndfilePtr file_;
    int rate_;
    std::size_t channels_;
    StatedLength stated_;
    std::vector<float> interleaved_;
};

}  // namespace

std::unique_ptr<Decoder> OpenWithSndfile(const std::filesystem::path& file,
                                         const DecodeLimits& limits) {
    SF_INFO info{};
    SndfilePtr sndfile;
    {
        const QuietStandardError quiet;
        sndfile.reset(sf_open(file.c_str(), SFM_READ, &info));
    }
    if (!sndfile) {
        return nullptr;
    }
    CheckFormat(info.channels, info.samplerate, limits);
    // An over-long file whose length is exact is refused before anything
    // is read; the others are checked as they decode (audio_stream.h).
    const StatedLength stated = SndfileDecoder::StatedLengthOf(info);
    if (stated.exact && static_cast<double>(stated.frames) > limits.maxSeconds * info.samplerate) {
        ThrowTooLong(limits);
    }
    return std::make_unique<SndfileDecoder>(std::move(sndfile), info);
}

}  // namespace morvane::host
