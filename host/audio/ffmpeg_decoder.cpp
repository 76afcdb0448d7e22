#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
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

// How far before the frame sought a seek starts ffmpeg, in milliseconds;
// what it decodes of it is dropped. A lossy decoder started afresh
// settles over its first packets: Opus over some 80 ms (its own
// pre-roll), AAC over one packet, MP3 over as many frames as its bit
// reservoir reaches back (511 bytes) and one more: at 8 kbit/s and 8 kHz,
// frames of 72 bytes and 72 ms, some 650 ms; ffmpeg writes silence
// until then.
constexpr std::int64_t kSeekPrerollMs = 1000;

// `startMicroseconds` after the file's start: ffmpeg seeks to the packet
// before, decodes from there and drops the samples before that time, so
// the first sample it writes is the one at that time.
std::vector<std::string> FfmpegArguments(const std::string& input, std::int64_t startMicroseconds) {
    std::vector<std::string> arguments{"ffmpeg", "-nostdin", "-v", "error"};
    if (startMicroseconds > 0) {
        // Whole microseconds, ffmpeg's own unit for it, written without a
        // decimal point that a locale could change.
        arguments.insert(arguments.end(), {"-ss", std::to_string(startMicroseconds) + "us"});
    }
    // -err_detect on the audio decoder only: a packet whose checksum fails
    // (a FLAC frame) or whose bits make no sense is dropped rather than
    // decoded into noise; the demuxer drops Ogg pages that fail theirs
    // anyway. Each output gets the decoded samples as they are: no
    // resampling, no mixing, every channel.
    arguments.insert(arguments.end(), {"-err_detect:a",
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
                                       "pipe:" + std::to_string(kPacketTimesFd)});
    return arguments;
}

ChildProcess StartFfmpeg(const std::string& input, std::int64_t startMicroseconds) {
    ChildCommand command{FfmpegArguments(input, startMicroseconds),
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

// What one ffmpeg sends, from the file's start or from a seek point on,
// and how far it has come.
struct FfmpegRun {
    // statedFrames: the length the file states, from the run's start on;
    // 0 for none.
    FfmpegRun(const std::string& input, std::int64_t startMicroseconds, const DecodeLimits& limits,
              std::int64_t statedFrames)
        : ffmpeg(StartFfmpeg(input, startMicroseconds)), output(limits, statedFrames) {}

    ChildProcess ffmpeg;
    FfmpegStreams output;
    unsigned piped = 3;  // bits of the outputs still open
    bool finished = false;
    std::int64_t handedOut = 0;  // frames handed out since its start
    std::int64_t preroll = 0;    // frames still to drop before the frame sought
    // Of the output's damaged stretches, how many and how many frames
    // have been handed out.
    std::int64_t stretchesSeen = 0;
    std::int64_t lostSeen = 0;
};

class FfmpegDecoder final : public Decoder {
  public:
    FfmpegDecoder(std::string input, const DecodeLimits& limits, StatedLength stated)
        : input_(std::move(input)), stated_(stated), limits_(limits) {
        if (!Start(0, 0)) {
            throw AudioError("not an audio file libsndfile or ffmpeg can read" + quoted_);
        }
        const WavStreamFormat& format = *run_->output.format();
        rate_ = format.sampleRate;
        mix_.emplace(SpeakersOfWaveMask(format.channelMask, format.channels));
    }

    int sampleRate() const override { return rate_; }
    StatedLength stated() const override { return stated_; }
    DamageTally damage() const override { return damage_; }

    std::size_t Read(float* stereo, std::size_t frames) override {
        while (run_->preroll > 0) {
            const std::size_t dropped =
                Decode(stereo, static_cast<std::size_t>(
                                   std::min(run_->preroll, static_cast<std::int64_t>(frames))));
            if (dropped == 0) {
                return 0;
            }
            run_->preroll -= static_cast<std::int64_t>(dropped);
        }
        return Decode(stereo, frames);
    }

    std::string failure() const override { return failure_; }

    // A new ffmpeg from a little before the frame's time on (the decoder's
    // pre-roll), the one before stopped as it is. Its packet times start
    // afresh where it starts: the jump from the old place to the new one
    // is no skipped stretch.
    bool SeekTo(std::int64_t frame) override {
        frame = std::max<std::int64_t>(frame, 0);
        const std::int64_t start = std::max<std::int64_t>(frame - rate_ * kSeekPrerollMs / 1000, 0);
        // Rounded to the nearest microsecond, within a tenth of a frame at
        // any rate up to 192 kHz: ffmpeg starts at the frame itself.
        const std::int64_t microseconds = (start * 1000000 + rate_ / 2) / rate_;
        if (Start(start, microseconds)) {
            const WavStreamFormat& format = *run_->output.format();
            if (format.channels != static_cast<int>(mix_->channels()) ||
                format.sampleRate != rate_) {
                throw AudioError("ffmpeg read the file in another format after a seek");
            }
        }
        run_->preroll = frame - start;
        startedAt_ = start;
        soughtFrame_ = frame;
        return true;
    }

  private:
    // Starts ffmpeg `startMicroseconds` (the frame startFrame) into the file
    // and reads on until the WAV header it writes first has come; false
    // when it ended before one (Finish has kept why), and then Read gives
    // nothing.
    bool Start(std::int64_t startFrame, std::int64_t startMicroseconds) {
        const std::int64_t statedAfter =
            stated_.exact ? std::max<std::int64_t>(stated_.frames - startFrame, 0) : 0;
        run_ = std::make_unique<FfmpegRun>(input_, startMicroseconds, limits_, statedAfter);
        quoted_.clear();
        failure_.clear();
        while (!run_->output.format()) {
            if (!Pull()) {
                Finish();
                return false;
            }
        }
        return true;
    }

    // Up to `frames` frames from where ffmpeg is, each skipped stretch
    // handed out as silence.
    std::size_t Decode(float* stereo, std::size_t frames) {
        std::size_t filled = 0;
        while (filled < frames) {
            const AudioStretch stretch = run_->output.Next(frames - filled);
            if (stretch.frames > 0) {
                float* const out = stereo + 2 * filled;
                if (stretch.samples == nullptr) {
                    CountNewDamage();
                    std::fill_n(out, 2 * stretch.frames, 0.0F);
                } else {
                    mix_->Mix(stretch.samples, stretch.frames, out);
                }
                filled += stretch.frames;
                run_->handedOut += static_cast<std::int64_t>(stretch.frames);
                continue;
            }
            if (filled > 0) {
                break;
            }
            if (!run_->output.stopped().empty()) {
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

    // A stretch of silence is being handed out: if it is a damaged stretch
    // the output has just met, it is counted once, and only where it is
    // handed out: one that starts before the furthest frame decoded so far
    // was met before a seek back over it, and one that ends before the
    // frame sought lies in the pre-roll.
    void CountNewDamage() {
        const DamageTally& met = run_->output.damage();
        if (met.count() == run_->stretchesSeen) {
            return;
        }
        const std::int64_t frames = met.lostFrames() - run_->lostSeen;
        run_->stretchesSeen = met.count();
        run_->lostSeen = met.lostFrames();
        const std::int64_t at = startedAt_ + run_->handedOut;
        if (at >= damageSeenTo_ && at + frames > soughtFrame_) {
            damage_.Add(at, frames);
            damageSeenTo_ = at + frames;
        }
    }

    // Reads what either output has ready, waiting for one of them; false
    // once both have ended.
    bool Pull() {
        const int outputs[2] = {STDOUT_FILENO, kPacketTimesFd};
        pollfd fds[3] = {};
        nfds_t count = 0;
        int watched[2] = {};
        for (const int fd : outputs) {
            if (!closed(fd)) {
                fds[count] = {run_->ffmpeg.hostFd(fd), POLLIN, 0};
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
                const std::size_t got = run_->ffmpeg.Read(watched[i], buffer);
                const std::span<const std::byte> bytes(buffer, got);
                const bool samples = watched[i] == STDOUT_FILENO;
                if (got > 0) {
                    if (samples) {
                        run_->output.AddSamples(bytes);
                    } else {
                        run_->output.AddTimes(bytes);
                    }
                    continue;
                }
                run_->ffmpeg.Close(watched[i]);
                run_->piped &= ~Bit(watched[i]);
                if (samples) {
                    run_->output.EndSamples();
                } else {
                    run_->output.EndTimes();
                }
            }
        } catch (const ChildProcessError& error) {
            throw AudioError(error.what());
        }
        return true;
    }

    static unsigned Bit(int fd) { return fd == STDOUT_FILENO ? 1U : 2U; }
    bool closed(int fd) const { return (run_->piped & Bit(fd)) == 0; }

    // ffmpeg has closed its outputs: how it ended says whether the file was
    // read to its end. A failure before any sample means the file is not
    // one ffmpeg reads; after some, its reason ends the audio where it
    // stopped.
    void Finish() {
        if (run_->finished) {
            return;
        }
        run_->finished = true;
        const ChildExit exit = run_->ffmpeg.Wait();
        if (exit.Killed()) {
            throw AudioError(exit.Describe("ffmpeg"));
        }
        const std::string reason = FfmpegReason(run_->ffmpeg, input_);
        quoted_ = reason.empty() ? std::string() : " (ffmpeg: " + reason + ")";
        if (!exit.Succeeded()) {
            failure_ = exit.Describe("ffmpeg") + quoted_;
        } else if (!reason.empty() && run_->output.damage().empty()) {
            // It runs with -v error: a line means it met something it
            // could not decode, though no packet was lost to it.
            failure_ = "ffmpeg: " + reason;
        }
    }

    // The audio ends before a time stamp no skipped packet explains: what
    // ffmpeg would decode after it has no place, so it is stopped, and the
    // stamp is the reason.
    void StopAtTheWildStamp() {
        if (run_->finished) {
            return;
        }
        run_->finished = true;
        try {
            run_->ffmpeg.Kill();
        } catch (const ChildProcessError& error) {
            throw AudioError(error.what());
        }
        failure_ = run_->output.stopped();
    }

    std::string input_;
    StatedLength stated_;
    DecodeLimits limits_;
    int rate_ = 0;
    std::optional<ChannelMix> mix_;
    std::unique_ptr<FfmpegRun> run_;
    std::int64_t startedAt_ = 0;    // the frame the current ffmpeg started at
    std::int64_t soughtFrame_ = 0;  // the frame it was started for, after its pre-roll
    DamageTally damage_;
    std::int64_t damageSeenTo_ = 0;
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
