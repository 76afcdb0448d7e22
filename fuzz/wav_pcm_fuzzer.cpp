// The web page's WAV reader on arbitrary bytes: it must never read outside
// the file nor allocate past the limits, and what it reads must hold
// together: the two channels equally long and not empty, the rate and the
// length within the limits, nothing left in the clip on a refusal. (Its
// samples are checked against libsndfile's, bit for bit, by
// tests/web/wav_pcm_test.cpp.)
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "web/audio/wav_pcm.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    // Small limits, so that a header cannot make the fuzzer allocate much.
    const morvane::web::WavLimits limits{8, 1000, 768000, 1.0};
    morvane::AudioClip clip;
    const morvane::web::WavStatus status = morvane::web::ReadWavPcm(file, clip, limits);
    if (status != morvane::web::WavStatus::Read) {
        if (!clip.left.empty() || !clip.right.empty()) {
            std::abort();
        }
        return 0;
    }
    if (clip.left.empty() || clip.left.size() != clip.right.size() ||
        clip.sampleRate < limits.minSampleRate || clip.sampleRate > limits.maxSampleRate ||
        static_cast<double>(clip.left.size()) > limits.maxSeconds * clip.sampleRate) {
        std::abort();
    }
    return 0;
}
