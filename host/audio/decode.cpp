// Temporary: decoding lands in the next commit.
#include "host/audio/decode.h"

namespace morvane::host {

AudioClip DecodeAudioFile(const std::filesystem::path& /*file*/, const DecodeLimits& /*limits*/) {
    throw AudioError("decoding is not implemented yet");
}

}  // namespace morvane::host
