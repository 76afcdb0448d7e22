/*
 * Writes a clip's two channels through libsndfile as 16-bit stereo, interleaving them block by
 * block, and throws OutputError when opening, writing or closing fails.
 */
#include "host/output/wav_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/output/output_error.h"

namespace morvane::host {

void WriteWav(const AudioClip& clip, const std::filesystem::path& file) {
    SF_INFO format{};
    format.samplerate = clip.sampleRate;
    format.channels = 2;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &format);
    if (sound == nullptr) {
        // No handle exists after a failed open, so the library's message is asked for with null.
        throw OutputError(file, std::string("cannot write WAV: ") + sf_strerror(nullptr));
    }
    // Samples beyond [-1, 1] would wrap around in 16 bits; clip them.
    sf_command(sound, SFC_SET_CLIPPING, nullptr, SF_TRUE);

    constexpr std::size_t kBlock = 4096;
    std::vector<float> interleaved(2 * kBlock);
    // The left channel sets the length; the right one must hold at least as many samples.
    const std::size_t frames = clip.left.size();
    bool ok = true;
    for (std::size_t start = 0; start < frames && ok; start += kBlock) {
        // The last block may be short: 5000 frames go out as 4096 and 904.
        const std::size_t count = std::min(kBlock, frames - start);
        for (std::size_t i = 0; i < count; ++i) {
            interleaved[2 * i] = clip.left[start + i];
            interleaved[2 * i + 1] = clip.right[start + i];
        }
        const auto wanted = static_cast<sf_count_t>(count);
        ok = sf_writef_float(sound, interleaved.data(), wanted) == wanted;
    }
    // Read before sf_close, which frees the handle. The close comes first in the condition below
    // so that it also runs after a failed write.
    const std::string cause = ok ? std::string() : sf_strerror(sound);
    if (sf_close(sound) != 0 || !ok) {
        throw OutputError(
            file, "cannot write WAV: " + (cause.empty() ? std::string("close failed") : cause));
    }
}

}  // namespace morvane::host
