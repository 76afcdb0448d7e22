#include "host/audio/decode.h"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "host/audio/decoders.h"
#include "host/process/file_descriptor.h"

namespace morvane::host {

AudioClip DecodeAudioFile(const std::filesystem::path& file, const DecodeLimits& limits) {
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

    AudioClip clip;
    if (!DecodeWithSndfile(file, limits, clip)) {
        DecodeWithFfmpeg(file, limits, clip);
    }
    return clip;
}

}  // namespace morvane::host
