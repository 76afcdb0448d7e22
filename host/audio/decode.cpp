/*
 * Turns a path into an AudioStream, or drains a stream into one clip. The path is checked first,
 * so that a missing, unreadable or empty file gets its own message rather than a decoder's; then
 * libsndfile is tried, and ffmpeg only when that returns no decoder.
 */
#include "host/audio/decode.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "host/audio/decoders.h"
#include "host/process/file_descriptor.h"

namespace morvane::host {

AudioStream OpenAudioStream(const std::filesystem::path& file, const DecodeLimits& limits) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status)) {
        // A missing file gives the same text whether or not status sets an error; other errors
        // keep the system's words.
        throw AudioError(error && error != std::errc::no_such_file_or_directory ? error.message()
                                                                                : "no such file");
    }
    if (std::filesystem::is_directory(status)) {
        throw AudioError("is a directory, not an audio file");
    }
    // Must come before the open below, which on a named pipe would wait for a writer.
    if (!std::filesystem::is_regular_file(status)) {
        throw AudioError("not a regular file");
    }
    // Open it once ourselves, so that an unreadable file says why.
    const FileDescriptor probe(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!probe.open()) {
        throw AudioError(std::generic_category().message(errno));
    }
    // When the size can't be read, the file is not taken for empty and goes on to the decoders.
    if (std::filesystem::file_size(file, error) == 0 && !error) {
        throw AudioError("empty file");
    }

    std::unique_ptr<Decoder> decoder = OpenWithSndfile(file, limits);
    if (!decoder) {
        decoder = OpenWithFfmpeg(file);
    }
    return AudioStream(std::move(decoder), limits);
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
