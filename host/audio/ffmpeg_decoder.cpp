#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/channel_mix.h"
#include "analysis/frame_rounding.h"
#include "host/audio/decoders.h"
#include "host/audio/wav_header.h"
#include "host/process/child_process.h"
#include "host/process/interrupt.h"

namespace morvane::host {
namespace {

// The samples come on standard output as a WAV stream (which says the
// rate and the speakers), the time stamp and length of every decoded packet
// on this descriptor, one framecrc line each: a packet the decoder had to
// skip leaves a jump in the time stamps, which is filled with silence.
constexpr int kPacketTimesFd = 3;

// Longest ffmpeg reason quoted in a message.
constexpr std::size_t kMaxReason = 160;

// A jump in the time stamps shorter than this many frames is rounding in
// the container's time base, not a skipped packet.
constexpr std::int64_t kJitterFrames = 2;

// Samples that have come this far ahead of any packet's time are handed
// out untimed: ffmpeg writes each time with its packet, so only a decoder
// that writes no times gets here, and it must not make the host hold its
// whole output.
constexpr std::size_t kMaxUntimedBytes = std::size_t{4} << 20;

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

// One decoded packet: where it starts and how long it is, in frames.
struct PacketTime {
    std::int64_t pts = 0;
    std::int64_t frames = 0;
};

// The framecrc lines: "#tb 0: 1/44100" gives the time base, then one line
// per packet, "0, dts, pts, duration, size, checksum".
class PacketTimes {
  public:
    void Add(std::span<const std::byte> bytes) {
        text_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        std::size_t start = 0;
        for (std::size_t end = text_.find('\n'); end != std::string::npos;
             end = text_.find('\n', start)) {
            Line(std::string_view(text_).substr(start, end - start));
            start = end + 1;
        }
        text_.erase(0, start);
    }

    bool empty() const { return packets_.empty(); }
    PacketTime Take() {
        const PacketTime packet = packets_.front();
        packets_.pop_front();
        return packet;
    }
    void SetRate(int rate) { rate_ = rate; }

  private:
    void Line(std::string_view line) {
        if (line.starts_with("#tb 0:")) {
            const std::string_view base = line.substr(6);
            const std::size_t slash = base.find('/');
            if (slash != std::string_view::npos) {
                num_ = Number(base.substr(0, slash));
                den_ = Number(base.substr(slash + 1));
            }
            return;
        }
        if (line.empty() || line.front() == '#') {
            return;
        }
        std::int64_t fields[4] = {};
        std::size_t at = 0;
        for (std::int64_t& field : fields) {
            const std::size_t comma = line.find(',', at);
            field = Number(line.substr(at, comma - at));
            if (comma == std::string_view::npos) {
                return;
            }
            at = comma + 1;
        }
        packets_.push_back(
            {PacketFrame(fields[2], num_, den_, rate_), PacketFrame(fields[3], num_, den_, rate_)});
    }

    static std::int64_t Number(std::string_view text) {
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
        std::int64_t value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }

    std::string text_;
    std::deque<PacketTime> packets_;
    std::int64_t num_ = 1;
    std::int64_t den_ = 0;
    int rate_ = 0;
};

class FfmpegDecoder final : public Decoder {
  public:
    FfmpegDecoder(std::string input, const DecodeLimits& limits, StatedLength stated)
        : input_(std::move(input)), stated_(stated), ffmpeg_(StartFfmpeg(input_)) {
        std::optional<WavStreamFormat> format;
        while (!(format = ParseWavHeader(samples_))) {
            if (!Pull()) {
                Finish();
                throw AudioError("not an audio file libsndfile or ffmpeg can read" + quoted_);
            }
        }
        if (!format->float32) {
            throw AudioError("ffmpeg did not write 32-bit float samples");
        }
        CheckFormat(format->channels, format->sampleRate, limits);
        rate_ = format->sampleRate;
        times_.SetRate(rate_);
        mix_.emplace(SpeakersOfWaveMask(format->channelMask, format->channels));
        samples_.erase(samples_.begin(),
                       samples_.begin() + static_cast<std::ptrdiff_t>(format->headerBytes));
    }

    int sampleRate() const override { return rate_; }
    StatedLength stated() const override { return stated_; }
    DamageTally damage() const override { return damage_; }

    std::size_t Read(float* stereo, std::size_t frames) override {
        const std::size_t frameBytes = mix_->channels() * sizeof(float);
        std::size_t filled = 0;
        while (filled < frames) {
            if (silence_ > 0) {
                const auto count = static_cast<std::size_t>(
                    std::min<std::int64_t>(silence_, static_cast<std::int64_t>(frames - filled)));
                std::fill_n(stereo + 2 * filled, 2 * count, 0.0F);
                filled += count;
                silence_ -= static_cast<std::int64_t>(count);
                continue;
            }
            if (packetLeft_ == 0 && !times_.empty()) {
                StartPacket(times_.Take());
                continue;
            }
            // The current packet's samples as far as they have come; once
            // the times have ended, whatever samples are left.
            const std::size_t whole = samples_.size() / frameBytes;
            const bool untimed =
                times_.empty() && (closed(kPacketTimesFd) || samples_.size() >= kMaxUntimedBytes);
            if (whole > 0 && (packetLeft_ > 0 || untimed)) {
                std::size_t count = std::min(frames - filled, whole);
                if (packetLeft_ > 0) {
                    count = std::min(count, static_cast<std::size_t>(packetLeft_));
                    packetLeft_ -= static_cast<std::int64_t>(count);
                }
                mix_->Mix(reinterpret_cast<const float*>(samples_.data()), count,
                          stereo + 2 * filled);
                samples_.erase(samples_.begin(),
                               samples_.begin() + static_cast<std::ptrdiff_t>(count * frameBytes));
                filled += count;
                position_ += static_cast<std::int64_t>(count);
                continue;
            }
            if (filled > 0) {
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
    void StartPacket(PacketTime packet) {
        if (!started_) {
            // The first packet's time is the start, whatever it is.
            started_ = true;
            firstPts_ = packet.pts;
            position_ = packet.pts;
        }
        if (packet.pts > position_ + kJitterFrames) {
            silence_ = packet.pts - position_;
            damage_.Add(position_ - firstPts_, silence_);
            position_ = packet.pts;
        }
        packetLeft_ = packet.frames;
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
                if (got == 0) {
                    ffmpeg_.Close(watched[i]);
                    piped_ &= ~Bit(watched[i]);
                } else if (watched[i] == STDOUT_FILENO) {
                    samples_.insert(samples_.end(), buffer, buffer + got);
                } else {
                    times_.Add(std::span(buffer, got));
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
        } else if (!reason.empty() && damage_.empty()) {
            // It runs with -v error: a line means it met something it
            // could not decode, though no packet was lost to it.
            failure_ = "ffmpeg: " + reason;
        }
    }

    std::string input_;
    StatedLength stated_;
    ChildProcess ffmpeg_;
    int rate_ = 0;
    std::optional<ChannelMix> mix_;
    std::vector<std::byte> samples_;  // from standard output, not yet handed out
    PacketTimes times_;
    unsigned piped_ = 3;  // bits of the outputs still open
    bool started_ = false;
    std::int64_t firstPts_ = 0;
    std::int64_t position_ = 0;    // the next frame's time, in frames
    std::int64_t packetLeft_ = 0;  // frames of the current packet still to come
    std::int64_t silence_ = 0;     // frames of silence for a skipped stretch
    DamageTally damage_;
    bool finished_ = false;
    std::string quoted_;
    std::string failure_;
};

}  // namespace

std::int64_t PacketFrame(std::int64_t ticks, std::int64_t num, std::int64_t den, int rate) {
    constexpr std::int64_t kFarthest = std::int64_t{1} << 61;
    if (den <= 0 || rate <= 0) {
        return std::clamp(ticks, -kFarthest, kFarthest);
    }
    // In whole numbers wherever they fit, which they do for any song the
    // limits allow; a damaged file's time stamps may go anywhere in 64 bits.
    std::int64_t perTick = 0;
    std::int64_t scaled = 0;
    std::int64_t rounded = 0;
    std::int64_t frame = 0;
    if (!__builtin_mul_overflow(num, std::int64_t{rate}, &perTick) &&
        !__builtin_mul_overflow(ticks, perTick, &scaled) &&
        !__builtin_add_overflow(scaled, scaled >= 0 ? den / 2 : -(den / 2), &rounded)) {
        frame = rounded / den;
    } else {
        frame = RoundToInt64(static_cast<long double>(ticks) * num * rate / den);
    }
    return std::clamp(frame, -kFarthest, kFarthest);
}

std::unique_ptr<Decoder> OpenWithFfmpeg(const std::filesystem::path& file,
                                        const DecodeLimits& limits, StatedLength stated) {
    // "file:" keeps names with a leading dash or a colon from being read
    // as options or protocols.
    return std::make_unique<FfmpegDecoder>("file:" + file.string(), limits, stated);
}

}  // namespace morvane::host
