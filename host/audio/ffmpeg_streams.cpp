#include "host/audio/ffmpeg_streams.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <string_view>

#include "analysis/frame_rounding.h"

namespace morvane::host {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the WAV stream's little-endian floats are copied as they are");

// A jump in the time stamps of no more than this is rounding, not a
// skipped packet: a frame or two in the time base's own rounding, and up to
// a millisecond more where the container keeps its times in milliseconds
// (Matroska, WebM: a Vorbis or Opus stream's times there are off their
// samples by up to 22 frames at 44.1 kHz). No packet of these codecs is as
// short (Opus 2.5 ms, Vorbis 2.9 ms at 44.1 kHz); a shorter one lost would
// move what follows by less than a millisecond.
constexpr std::int64_t kJitterFrames = 2;
std::int64_t JitterFrames(int rate) {
    return kJitterFrames + (std::int64_t{rate} + 999) / 1000;  // a millisecond, rounded up
}

// Samples that have come this far ahead of any packet's time are handed
// out untimed: ffmpeg writes each time with its packet, so only a decoder
// that writes no times gets here, and it must not make the host hold its
// whole output (4 MiB).
constexpr std::size_t kMaxUntimedSamples = std::size_t{1} << 20;

// How far past the length a file states a packet may start and still be
// one of its own. Measured: ffmpeg's last packet of a FLAC, Ogg Vorbis or
// Opus file ends exactly on the stated length; a second is far beyond any
// rounding of a time base, and as long as the longest page a damaged Ogg
// file loses.
constexpr double kStatedLengthSlackSeconds = 1.0;

// framecrc's lines are a few dozen characters; a longer one is not one.
constexpr std::size_t kMaxTimesLine = 4096;

std::int64_t Number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);  // 0 where it cannot
    return value;
}

}  // namespace

std::int64_t PacketFrame(std::int64_t ticks, std::int64_t num, std::int64_t den, int rate) {
    // About 95,000 years at 768 kHz: no difference of two such times, nor
    // a position after the samples of any stream, can overflow.
    constexpr std::int64_t kFarthest = std::int64_t{1} << 61;
    if (num <= 0 || den <= 0 || rate <= 0) {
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

FfmpegStreams::FfmpegStreams(const DecodeLimits& limits, std::int64_t statedFrames)
    : limits_(limits), statedFrames_(statedFrames) {}

void FfmpegStreams::AddSamples(std::span<const std::byte> bytes) {
    if (format_) {
        AddSampleBytes(bytes);
        return;
    }
    header_.insert(header_.end(), bytes.begin(), bytes.end());
    const std::optional<WavStreamFormat> format = ParseWavHeader(header_);
    if (!format) {
        return;
    }
    if (!format->float32) {
        throw AudioError("ffmpeg did not write 32-bit float samples");
    }
    CheckFormat(format->channels, format->sampleRate, limits_);
    format_ = format;
    const std::vector<std::byte> start = std::move(header_);
    header_ = {};
    AddSampleBytes(std::span(start).subspan(format_->headerBytes));
}

void FfmpegStreams::AddSampleBytes(std::span<const std::byte> bytes) {
    // What has been handed out goes once it is half the buffer, so each
    // sample moves about once.
    if (next_ > 0 && 2 * next_ >= samples_.size()) {
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(next_));
        next_ = 0;
    }
    while (partialBytes_ > 0 && !bytes.empty()) {
        partial_[partialBytes_++] = bytes.front();
        bytes = bytes.subspan(1);
        if (partialBytes_ == partial_.size()) {
            float sample = 0;
            std::memcpy(&sample, partial_.data(), sizeof(sample));
            samples_.push_back(sample);
            partialBytes_ = 0;
        }
    }
    const std::size_t whole = bytes.size() / sizeof(float);
    if (whole > 0) {
        const std::size_t old = samples_.size();
        samples_.resize(old + whole);
        std::memcpy(samples_.data() + old, bytes.data(), whole * sizeof(float));
    }
    for (const std::byte rest : bytes.subspan(whole * sizeof(float))) {
        partial_[partialBytes_++] = rest;
    }
}

void FfmpegStreams::AddTimes(std::span<const std::byte> bytes) {
    timesText_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::size_t start = 0;
    for (std::size_t end = timesText_.find('\n'); end != std::string::npos;
         end = timesText_.find('\n', start)) {
        TimesLine(std::string_view(timesText_).substr(start, end - start));
        start = end + 1;
    }
    timesText_.erase(0, start);
    if (timesText_.size() > kMaxTimesLine) {
        throw AudioError("ffmpeg's packet times are not framecrc lines");
    }
}

void FfmpegStreams::EndSamples() {
    samplesEnded_ = true;
    partialBytes_ = 0;
}

void FfmpegStreams::EndTimes() {
    timesEnded_ = true;
    timesText_.clear();
}

void FfmpegStreams::TimesLine(std::string_view line) {
    if (line.starts_with("#tb 0:")) {
        const std::string_view base = line.substr(6);
        if (const std::size_t slash = base.find('/'); slash != std::string_view::npos) {
            tickNum_ = Number(base.substr(0, slash));
            tickDen_ = Number(base.substr(slash + 1));
        }
        return;
    }
    if (line.empty() || line.front() == '#') {
        return;
    }
    // Stream, dts, pts, duration: each before a comma.
    std::int64_t fields[4] = {};
    std::size_t at = 0;
    for (std::int64_t& field : fields) {
        const std::size_t comma = line.find(',', at);
        if (comma == std::string_view::npos) {
            return;
        }
        field = Number(line.substr(at, comma - at));
        at = comma + 1;
    }
    packets_.push_back({fields[2], fields[3]});
}

std::int64_t FfmpegStreams::InFrames(std::int64_t ticks) const {
    return PacketFrame(ticks, tickNum_, tickDen_, format_->sampleRate);
}

void FfmpegStreams::StartPacket(PacketTicks packet) {
    const std::int64_t pts = InFrames(packet.pts);
    if (!started_) {
        // The first packet's time is the start, whatever it is.
        started_ = true;
        firstPts_ = pts;
        position_ = pts;
    }
    if (pts > position_ + JitterFrames(format_->sampleRate)) {
        const std::int64_t gap = pts - position_;
        const std::int64_t at = position_ - firstPts_;
        // Where the gap would take the audio. PacketFrame keeps both times
        // within 2^61 frames, so their difference fits.
        const auto to = static_cast<double>(pts - firstPts_);
        const double rate = format_->sampleRate;
        std::string past;
        if (statedFrames_ > 0 &&
            to > static_cast<double>(statedFrames_) + kStatedLengthSlackSeconds * rate) {
            past = "the file's end";
        } else if (to > limits_.maxSeconds * rate) {
            past = "the limit of " + DescribeDuration(limits_.maxSeconds);
        }
        if (!past.empty()) {
            stopped_ = "a packet time stamp leaps to " +
                       SecondsText(pts - firstPts_, format_->sampleRate) + ", past " + past;
            return;
        }
        silence_ = gap;
        damage_.Add(at, gap);
        position_ = pts;
    }
    packetLeft_ = std::max<std::int64_t>(0, InFrames(packet.duration));
}

std::size_t FfmpegStreams::WholeFrames() const {
    return format_ ? (samples_.size() - next_) / static_cast<std::size_t>(format_->channels) : 0;
}

AudioStretch FfmpegStreams::Next(std::size_t maxFrames) {
    while (maxFrames > 0 && stopped_.empty()) {
        // Silence waits for the samples it comes before: nothing is handed
        // out for a packet whose samples never come.
        const std::size_t whole = WholeFrames();
        if (whole == 0) {
            break;
        }
        if (silence_ > 0) {
            const std::size_t count =
                std::min<std::uint64_t>(static_cast<std::uint64_t>(silence_), maxFrames);
            silence_ -= static_cast<std::int64_t>(count);
            return {count, nullptr};
        }
        if (packetLeft_ == 0 && !packets_.empty()) {
            const PacketTicks packet = packets_.front();
            packets_.pop_front();
            StartPacket(packet);
            continue;
        }
        const bool untimed =
            packets_.empty() && (timesEnded_ || samples_.size() - next_ >= kMaxUntimedSamples);
        if (packetLeft_ == 0 && !untimed) {
            break;  // the samples wait for their packet's time
        }
        std::size_t count = std::min(maxFrames, whole);
        if (packetLeft_ > 0) {
            count = std::min(count, static_cast<std::size_t>(packetLeft_));
            packetLeft_ -= static_cast<std::int64_t>(count);
        }
        const float* samples = samples_.data() + next_;
        next_ += count * static_cast<std::size_t>(format_->channels);
        position_ += static_cast<std::int64_t>(count);
        return {count, samples};
    }
    return {};
}

bool FfmpegStreams::ended() const {
    return !stopped_.empty() || (samplesEnded_ && WholeFrames() == 0);
}

}  // namespace morvane::host
