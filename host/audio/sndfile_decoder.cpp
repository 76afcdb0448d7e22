#include "analysis/channel_mix.h"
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

// The speaker of one entry of libsndfile's channel map.
Speaker SpeakerOf(int position) {
    switch (position) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
            return Speaker::FrontLeft;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
            return Speaker::FrontRight;
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        case SF_CHANNEL_MAP_SIDE_LEFT:
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            return Speaker::Left;
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            return Speaker::Right;
        case SF_CHANNEL_MAP_LFE:
            return Speaker::LowFrequency;
        default:
            // The centres, mono, ambisonic components and unknown places.
            return Speaker::Centre;
    }
}

// The speakers of the file's channels: its own channel map where it has
// one (WAV with a channel mask, CAF, AIFF), else the usual order of its
// format, which libsndfile hands on as the file stores it (Ogg Vorbis and
// Opus in their own order, FLAC and the rest in WAV's).
std::vector<Speaker> SpeakersOf(SNDFILE* file, const SF_INFO& info) {
    std::vector<int> map(static_cast<std::size_t>(info.channels));
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int))) == SF_TRUE) {
        std::vector<Speaker> speakers;
        for (const int position : map) {
            speakers.push_back(SpeakerOf(position));
        }
        return speakers;
    }
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG) {
        return VorbisOrder(info.channels);
    }
    return WaveOrder(info.channels);
}

class SndfileDecoder final : public Decoder {
  public:
    SndfileDecoder(SndfilePtr file, const SF_INFO& info)
        : file_(std::move(file)),
          rate_(info.samplerate),
          mix_(SpeakersOf(file_.get(), info)),
          stated_(StatedLengthOf(info)) {}

    int sampleRate() const override { return rate_; }
    StatedLength stated() const override { return stated_; }

    std::size_t Read(float* stereo, std::size_t frames) override {
        interleaved_.resize(frames * mix_.channels());
        sf_count_t got = 0;
        {
            const QuietStandardError quiet;
            got = sf_readf_float(file_.get(), interleaved_.data(), static_cast<sf_count_t>(frames));
        }
        if (got <= 0) {
            return 0;
        }
        const auto count = static_cast<std::size_t>(got);
        mix_.Mix(interleaved_.data(), count, stereo);
        return count;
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
    ChannelMix mix_;
    StatedLength stated_;
    std::vector<float> interleaved_;
};

}  // namespace

SndfileOpening OpenWithSndfile(const std::filesystem::path& file, const DecodeLimits& limits) {
    SF_INFO info{};
    SndfilePtr sndfile;
    {
        const QuietStandardError quiet;
        sndfile.reset(sf_open(file.c_str(), SFM_READ, &info));
    }
    if (!sndfile) {
        return {};
    }
    CheckFormat(info.channels, info.samplerate, limits);
    // An over-long file whose length is exact is refused before anything
    // is read; the others are checked as they decode (audio_stream.h).
    const StatedLength stated = SndfileDecoder::StatedLengthOf(info);
    if (stated.exact && static_cast<double>(stated.frames) > limits.maxSeconds * info.samplerate) {
        ThrowTooLong(limits);
    }
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool coded = container == SF_FORMAT_FLAC || container == SF_FORMAT_OGG ||
                       container == SF_FORMAT_MPEG || subtype == SF_FORMAT_MPEG_LAYER_I ||
                       subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III ||
                       (subtype >= SF_FORMAT_ALAC_16 && subtype <= SF_FORMAT_ALAC_32);
    return {std::make_unique<SndfileDecoder>(std::move(sndfile), info), coded, stated};
}

}  // namespace morvane::host
