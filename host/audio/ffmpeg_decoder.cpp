#include "host/audio/decoders.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/process/child_process.h"

namespace morvane::host {
namespace {

constexpr std::size_t kFrameBytes = 2 * sizeof(float);

// Longest ffmpeg reason quoted in a message.
constexpr std::size_t kMaxReason = 160;

// ffmpeg decoding input from frame `start` (at kAnalysisRate) on: it seeks
// to the packet before and drops the samples up to the frame.
std::unique_ptr<ChildProcess> StartFfmpeg(const std::string& input, std::int64_t start = 0) {
    const std::string rate = std::to_string(kAnalysisRate);
    std::vector<std::string> arguments{"ffmpeg", "-nostdin", "-v", "error"};
    if (start > 0) {
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%.6f",
                      static_cast<double>(start) / static_cast<double>(kAnalysisRate));
        arguments.insert(arguments.end(), {"-ss", seconds});
    }
    arguments.insert(arguments.end(), {"-i", input, "-f", "f32le", "-ac", "2", "-ar", rate, "-"});
    ChildCommand command{arguments, {ChildPipe{STDOUT_FILENO, PipeDirection::FromChild}}};
    try {
        return std::make_unique<ChildProcess>(command);
    } catch (const ChildProcessError& error) {
        if (error.error() == ENOENT) {
            throw AudioError(
                "not an audio file libsndfile can read, and the fallback decoder ffmpeg is not "
                "installed");
        }
        throw AudioError("cannot start ffmpeg: " + std::generic_category().message(error.error()));
    }
}

// ffmpeg's last error line, without the "file:PATH: " it puts before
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
    explicit FfmpegDecoder(std::string input)
        : input_(std::move(input)), ffmpeg_(StartFfmpeg(input_)) {}

    int sampleRate() const override { return kAnalysisRate; }
    StatedLength stated() const override { return {}; }

    std::size_t Read(float* stereo, std::size_t frames) override {
        if (ended_) {
            return 0;
        }
        const std::span<std::byte> bytes = std::as_writable_bytes(std::span(stereo, 2 * frames));
        try {
            // The last frame may arrive in pieces; a frame cut short by the
            // end of the pipe is dropped.
            std::size_t filled = carried_.size();
            std::copy(carried_.begin(), carried_.end(), bytes.begin());
            carried_.clear();
            while (filled < kFrameBytes) {
                const std::size_t got = ffmpeg_->Read(STDOUT_FILENO, bytes.subspan(filled));
                if (got == 0) {
                    Finish();
                    return 0;
                }
                filled += got;
            }
            const std::size_t whole = filled / kFrameBytes;
            delivered_ += whole;
            carried_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(whole * kFrameBytes),
                            bytes.begin() + static_cast<std::ptrdiff_t>(filled));
            return whole;
        } catch (const ChildProcessError& error) {
            throw AudioError(error.what());
        }
    }

    std::string failure() const override { return failure_; }

    // A new ffmpeg from there; the one before is stopped as it is.
    bool SeekTo(std::int64_t frame) override {
        ffmpeg_ = StartFfmpeg(input_, frame);
        carried_.clear();
        ended_ = false;
        failure_.clear();
        return true;
    }

  private:
    // ffmpeg has closed its output: how it ended says whether the file was
    // read to its end. A failure before any sample means the file is not
    // one ffmpeg reads; after some, its reason ends the audio where it
    // stopped.
    void Finish() {
        ended_ = true;
        const ChildExit exit = ffmpeg_->Wait();
        if (exit.Killed()) {
            throw AudioError(exit.Describe("ffmpeg"));
        }
        const std::string reason = FfmpegReason(*ffmpeg_, input_);
        const std::string quoted = reason.empty() ? std::string() : " (ffmpeg: " + reason + ")";
        if (!exit.Succeeded() && delivered_ == 0) {
            throw AudioError("not an audio file libsndfile or ffmpeg can read" + quoted);
        }
        if (!exit.Succeeded()) {
            failure_ = exit.Describe("ffmpeg") + quoted;
        } else if (!reason.empty()) {
            // It runs with -v error: a line means it skipped what it could
            // not decode.
            failure_ = "ffmpeg: " + reason;
        }
    }

    std::string input_;
    std::unique_ptr<ChildProcess> ffmpeg_;
    std::vector<std::byte> carried_;  // the start of a frame that arrived in part
    std::size_t delivered_ = 0;       // frames
    bool ended_ = false;
    std::string failure_;
};

}  // namespace

std::unique_ptr<Decoder> OpenWithFfmpeg(const std::filesystem::path& file) {
    // "file:" keeps names with a leading dash or a colon from being read
    // as options or protocols.
    return std::make_unique<FfmpegDecoder>("file:" + file.string());
}

}  // namespace morvane::host
