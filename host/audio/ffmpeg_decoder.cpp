#include "host/audio/decoders.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "host/audio/sample_sink.h"
#include "host/process/child_process.h"

namespace morvane::host {
namespace {

constexpr std::size_t kFrameBytes = 2 * sizeof(float);

// Frames read from the pipe per step: 64 KiB, a default pipe's capacity.
constexpr std::size_t kReadFrames = (std::size_t{1} << 16) / kFrameBytes;

// Longest ffmpeg reason quoted in a message.
constexpr std::size_t kMaxReason = 160;

ChildProcess StartFfmpeg(const std::string& input) {
    const std::string rate = std::to_string(kAnalysisRate);
    ChildCommand command{{"ffmpeg", "-nostdin", "-v", "error", "-i", input, "-f", "f32le", "-ac",
                          "2", "-ar", rate, "-"},
                         {ChildPipe{STDOUT_FILENO, PipeDirection::FromChild}}};
    try {
        return ChildProcess(command);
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
    std::string line = ffmpeg.LastErrorLine();
    const std::string prefix = input + ": ";
    if (line.starts_with(prefix)) {
        line.erase(0, prefix.size());
    }
    if (line.size() > kMaxReason) {
        line.resize(kMaxReason);
        line += "...";
    }
    return line;
}

}  // namespace

void DecodeWithFfmpeg(const std::filesystem::path& file, const DecodeLimits& limits,
                      AudioClip& clip) {
    // "file:" keeps names with a leading dash or a colon from being read
    // as options or protocols.
    const std::string input = "file:" + file.string();
    ChildProcess ffmpeg = StartFfmpeg(input);
    try {
        StereoSink sink(kAnalysisRate, limits, clip);
        std::vector<float> samples(2 * kReadFrames);
        const std::span<std::byte> bytes = std::as_writable_bytes(std::span(samples));
        std::size_t filled = 0;  // bytes in samples; the last frame may be incomplete
        for (std::size_t got; (got = ffmpeg.Read(STDOUT_FILENO, bytes.subspan(filled))) != 0;) {
            filled += got;
            const std::size_t frames = filled / kFrameBytes;
            // Throws past the limit; ~ChildProcess then stops ffmpeg.
            sink.Push(samples.data(), frames);
            filled -= frames * kFrameBytes;
            std::memmove(bytes.data(), bytes.data() + frames * kFrameBytes, filled);
        }
        const ChildExit exit = ffmpeg.Wait();
        if (exit.Killed()) {
            throw AudioError(exit.Describe("ffmpeg"));
        }
        if (!exit.Succeeded()) {
            const std::string reason = FfmpegReason(ffmpeg, input);
            throw AudioError("not an audio file libsndfile or ffmpeg can read" +
                             (reason.empty() ? std::string() : " (ffmpeg: " + reason + ")"));
        }
        sink.Finish();
    } catch (const ChildProcessError& error) {
        throw AudioError(error.what());
    }
}

}  // namespace morvane::host
