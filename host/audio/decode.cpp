#include "host/audio/decode.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "host/audio/decoders.h"
#include "host/process/file_descriptor.h"

namespace morvane::host {

namespace {

// libsndfile's decoder of a PCM file, in whose place ffmpeg reads the file
// from its start when libsndfile gives no sample at all (a WAV written by a
// program that streams, whose sizes are 0) and ffmpeg is there.
class FfmpegWhenEmpty final : public Decoder {
  public:
    FfmpegWhenEmpty(std::unique_ptr<Decoder> first, std::filesystem::path file,
                    const DecodeLimits& limits)
        : first_(std::move(first)), file_(std::move(file)), limits_(limits) {}

    int sampleRate() const override { return first_->sampleRate(); }
    StatedLength stated() const override { return first_->stated(); }
    DamageTally damage() const override { return second_ ? second_->damage() : DamageTally{}; }
    std::string failure() const override {
        return second_ ? second_->failure() : first_->failure();
    }

    std::size_t Read(float* stereo, std::size_t frames) override {
        if (!second_) {
            const std::size_t got = first_->Read(stereo, frames);
            // libsndfile's samples, or its end once ffmpeg was tried.
            const bool stands = firstStands_ || got > 0;
            firstStands_ = true;
            if (stands || !Switch()) {
                return got;
            }
        }
        return second_->Read(stereo, frames);
    }

  private:
    // libsndfile gave nothing: ffmpeg reads the file from its start, when
    // it is there and reads the same rate.
    bool Switch() {
        try {
            std::unique_ptr<Decoder> second = OpenWithFfmpeg(file_, limits_);
            if (second->sampleRate() != first_->sampleRate()) {
                return false;
            }
            second_ = std::move(second);
            return true;
        } catch (const AudioError&) {
            // Missing, or no better: libsndfile's empty end stands.
            return false;
        }
    }

    std::unique_ptr<Decoder> first_;
    std::unique_ptr<Decoder> second_;
    std::filesystem::path file_;
    DecodeLimits limits_;
    bool firstStands_ = false;  // it gave samples, or ffmpeg was tried in its place
};

}  // namespace

AudioStream OpenAudioStream(const std::filesystem::path& file, const DecodeLimits& limits) {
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
    if (!probe.open()) {
        throw AudioError(std::generic_category().message(errno));
    }
    if (std::filesystem::file_size(file, error) == 0 && !error) {
        throw AudioError("empty file");
    }

    // Coded audio goes to ffmpeg, which skips a damaged frame and keeps
    // its time, where libsndfile stops there (FLAC) or closes the gap
    // (Ogg); libsndfile decodes it only when ffmpeg is not installed. PCM
    // has no frames to lose, and libsndfile reads it in this process.
    SndfileOpening sndfile = OpenWithSndfile(file, limits);
    if (sndfile.decoder && !sndfile.coded) {
        return AudioStream(
            std::make_unique<FfmpegWhenEmpty>(std::move(sndfile.decoder), file, limits), limits);
    }
    try {
        return AudioStream(OpenWithFfmpeg(file, limits, sndfile.stated), limits);
    } catch (const FfmpegMissing&) {
        if (!sndfile.decoder) {
            throw;
        }
    }
    return AudioStream(std::move(sndfile.decoder), limits);
}

AudioClip ReadWhole(AudioStream& stream) {
    AudioClip clip;
    clip.sampleRate = kAnalysisRate;
    // An estimated length reserves nothing, and the vectors grow as blocks arrive. The reservation
    // is only a hint: the loop runs until Next gives an empty block, whatever length was stated.
    if (const StatedLength expected = stream.expected(); expected.exact) {
        // A length the limits have passed: room without doubling.
        const auto frames = static_cast<std::size_t>(expected.frames) + kDecodeChunkFrames;
        clip.left.reserve(frames);
        clip.right.reserve(frames);
    }
    for (std::span<const float> block = stream.Next(); !block.empty(); block = stream.Next()) {
        for (std::size_t i = 0; i + 1 < block.size(); i += 2) {
            clip.left.push_back(block[i]);
            clip.right.push_back(block[i + 1]);
        }
    }
    return clip;
}

AudioClip DecodeAudioFile(const std::filesystem::path& file, const DecodeLimits& limits) {
    AudioStream stream = OpenAudioStream(file, limits);
    return ReadWhole(stream);
}

}  // namespace morvane::host
