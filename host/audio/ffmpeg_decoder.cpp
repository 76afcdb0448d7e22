#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/channel_mix.h"
#include "host/audio/decoders.h"
#include "host/audio/ffmpeg_streams.h"
#include "host/process/child_process.h"
#include "host/process/interrupt.h"

namespace morvane::host {
namespace {

// The samples come on standard output as a WAV stream (which says the
// rate and the speakers), the time stamp and length of every decoded packet
// on this descriptor, one framecrc line each: a packet the decoder had to
// skip leaves a jump in the time stamps, which is filled with silence
// (ffmpeg_streams.h).
constexpr int kPacketTimesFd = 3;

// Longest ffmpeg reason quoted in a message.
constexpr std::size_t kMaxReason = 160;

std::vector<std::string> FfmpegArguments(const std::string& input) {
    // -err_detect on the audio decoder only: a packet whose checksum fails
    // (a FLAC frame) or whose bits make no sense is dropped rather than
    // decoded into noise; the demuxer drops Ogg pages that fail theirs
    // anyway. Each output gets the decoded samples as they are: no
    // resampling, no mixing, every channel.
    return {"ffmpeg",
            "-nostdin",
            "-v",
            "error",
            "-err_detect:a",
            "crccheck+explode",
            "-i",
            input,
            "-map",
            "0:a:0",
            "-c:a",
            "pcm_f32le",
            "-f",
            "wav",
            "pipe:1",
            "-map",
            "0:a:0",
            "-c:a",
            "pcm_f32le",
            "-flush_packets",
            "1",
            "-f",
            "framecrc",
            "pipe:" + std::to_string(kPacketTimesFd)};
}

ChildProcess StartFfmpeg(const std::string& input) {
    ChildCommand command{FfmpegArguments(input),
                         {ChildPipe{STDOUT_FILENO, PipeDirection::FromChild},
                          ChildPipe{kPacketTimesFd, PipeDirection::FromChild}}};
    try {
        return ChildProcess(command);
    } catch (const ChildProcessError& error) {
        if (error.error() == ENOENT) {
            throw FfmpegMissing(
                "not an audio file libsndfile can read, and the fallback decoder ffmpeg is not "
                "installed");
        }
        throw AudioError("cannot start ffmpeg: " + std::generic_category().message(error.error()));
    }
}

// ffmpeg's first error line, without the "file:PATH: " it puts before
// messages about the input, shortened to fit in a message.
std::string FfmpegReason(const ChildProcess& ffmpeg, const std::string& input) {
    // ffmpeg names the fault first and its consequences after it ("Error
    // marking filters as finished").
    std::string line = ffmpeg.FirstErrorLine();
    const std::string prefix = input + ": ";
    if (line.starts_with(prefix)) {
        line.erase(0, prefix.size());
    }
    // "[mp3 @ 0x5587...] ": the part of ffmpeg that spoke, and its address.
    if (const std::size_t close = line.find("] ");
        line.starts_with('[') && close != std::string::npos && line.find(" @ 0x") < close) {
        line.erase(0, close + 2);
    }
    if (line.size() > kMaxReason) {
        line.resize(kMaxReason);
        line += "...";
    }
    return line;
}

class FfmpegDecoder final : public Decoder {
  public:
    FfmpegDecoder(std::string input, const DecodeLimits& limits, StatedLength stated)
        : input_(std::move(input)),
          stated_(stated),
          ffmpeg_(StartFfmpeg(input_)),
          output_(limits, stated.exact ? stated.frames : 0) {
        while (!output_.format()) {
            if (!Pull()) {
                Finish();
                throw AudioError("not an audio file libsndfile or ffmpeg can read" + quoted_);
            }
        }
        const WavStreamFormat& format = *output_.format();
        mix_.emplace(SpeakersOfWaveMask(format.channelMask, format.channels));
    }

    int sampleRate() const override { return output_.format()->sampleRate; }
    StatedLength stated() const override { return stated_; }
    DamageTally damage() const override { return output_.damage(); }

    std::size_t Read(float* stereo, std::size_t frames) override {
        std::size_t filled = 0;
        while (filled < frames) {
            const AudioStretch stretch = output_.Next(frames - filled);
            if (stretch.frames > 0) {
                float* const out = stereo + 2 * filled;
                if (stretch.samples == nullptr) {
                    std::fill_n(out, 2 * stretch.frames, 0.0F);
                } else {
                    mix_->Mix(stretch.samples, stretch.frames, out);
                }
                filled += stretch.frames;
                continue;
            }
            if (filled > 0) {
                break;
            }
            if (!output_.stopped().empty()) {
                StopAtTheWildStamp();
                break;
            }
            if (!Pull()) {
                // Both outputs have ended: what is left is less than a
                // frame, or a packet whose samples never came.
                Finish();
                break;
            }
        }
        return filled;
    }

    std::string failure() const override { return failure_; }

  private:
    // Reads what either output has ready, waiting for one of them; false
    // once both have ended.
    bool Pull() {
        const int outputs[2] = {STDOUT_FILENO, kPacketTimesFd};
        pollfd fds[3] = {};
        nfds_t count = 0;
        int watched[2] = {};
        for (const int fd : outputs) {
            if (!closed(fd)) {
                fds[count] = {ffmpeg_.hostFd(fd), POLLIN, 0};
                watched[count] = fd;
                ++count;
            }
        }
        if (count == 0) {
            return false;
        }
        const nfds_t outputsWatched = count;
        if (StopNoticeFd() >= 0) {
            fds[count++] = {StopNoticeFd(), POLLIN, 0};
        }
        ThrowIfStopRequested();
        while (::poll(fds, count, -1) < 0) {
            if (errno != EINTR) {
                throw AudioError("cannot wait for ffmpeg: " +
                                 std::generic_category().message(errno));
            }
            ThrowIfStopRequested();
        }
        ThrowIfStopRequested();
        std::byte buffer[1 << 16];
        try {
            for (nfds_t i = 0; i < outputsWatched; ++i) {
                if (fds[i].revents == 0) {
                    continue;
                }
                const std::size_t got = ffmpeg_.Read(watched[i], buffer);
                const std::span<const std::byte> bytes(buffer, got);
                const bool samples = watched[i] == STDOUT_FILENO;
                if (got > 0) {
                    if (samples) {
                        output_.AddSamples(bytes);
                    } else {
                        output_.AddTimes(bytes);
                    }
                    continue;
                }
                ffmpeg_.Close(watched[i]);
                piped_ &= ~Bit(watched[i]);
                if (samples) {
                    output_.EndSamples();
                } else {
                    output_.EndTimes();
                }
            }
        } catch (const ChildProcessError& error) {
            throw AudioError(error.what());
        }
        return true;
    }

    static unsigned Bit(int fd) { return fd == STDOUT_FILENO ? 1U : 2U; }
    bool closed(int fd) const { return (piped_ & Bit(fd)) == 0; }

    // ffmpeg has closed its outputs: how it ended says whether the file was
    // read to its end. A failure before any sample means the file is not
    // one ffmpeg reads; after some, its reason ends the audio where it
    // stopped.
    void Finish() {
        if (finished_) {
            return;
        }
        finished_ = true;
        const ChildExit exit = ffmpeg_.Wait();
        if (exit.Killed()) {
            throw AudioError(exit.Describe("ffmpeg"));
        }
        const std::string reason = FfmpegReason(ffmpeg_, input_);
        quoted_ = reason.empty() ? std::string() : " (ffmpeg: " + reason + ")";
        if (!exit.Succeeded()) {
            failure_ = exit.Describe("ffmpeg") + quoted_;
        } else if (!reason.empty() && output_.damage().empty()) {
            // It runs with -v error: a line means it met something it
            // could not decode, though no packet was lost to it.
            failure_ = "ffmpeg: " + reason;
        }
    }

    // The audio ends before a time stamp no skipped packet explains: what
    // ffmpeg would decode after it has no place, so it is stopped, and the
    // stamp is the reason.
    void StopAtTheWildStamp() {
        if (finished_) {
            return;
        }
        finished_ = true;
        try {
            ffmpeg_.Kill();
        } catch (const ChildProcessError& error) {
            throw AudioError(error.what());
        }
        failure_ = output_.stopped();
    }

    std::string input_;
    StatedLength stated_;
    ChildProcess ffmpeg_;
    FfmpegStreams output_;
    std::optional<ChannelMix> mix_;
    unsigned piped_ = 3;  // bits of the outputs still open
    bool finished_ = false;
    std::string quoted_;
    std::string failure_;
};

}  // namespace

std::unique_ptr<Decoder> OpenWithFfmpeg(const std::filesystem::path& file,
                                        const DecodeLimits& limits, StatedLength stated) {
    // "file:" keeps names with a leading dash or a colon from being read
    // as options or protocols.
    return std::make_unique<FfmpegDecoder>("file:" + file.string(), limits, stated);
}

}  // namespace morvane::host
