/*
 * Makes audio fixtures and reads audio files back with the ffmpeg and ffprobe programs, each run
 * to its end through RunProgram with its output captured. The samples that DecodedByFfmpeg returns
 * are in the interleaved layout that LevelDb measures, so a test can check a file's level without
 * the host's own decoder.
 */
#include "tests/host/support/sound_check.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/host/support/program_run.h"

namespace morvane::testing {

bool RunFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command).exitStatus == 0;
}

bool MakeSound(const std::filesystem::path& file, const std::string& source,
               const std::string& codec) {
    return RunFfmpeg({"-f", "lavfi", "-i", source, "-c:a", codec, "file:" + file.string()});
}

std::vector<float> DecodedByFfmpeg(const std::filesystem::path& file, int rate) {
    const ProgramResult result =
        RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", "file:" + file.string(),
                    "-map", "0:a:0", "-f", "f32le", "-ac", "2", "-ar", std::to_string(rate), "-"});
    // A failed run gives no samples, and an incomplete float at the end is dropped.
    std::vector<float> samples(result.exitStatus == 0 ? result.out.size() / sizeof(float) : 0);
    std::memcpy(samples.data(), result.out.data(), samples.size() * sizeof(float));
    return samples;
}

std::string ProbeAudio(const std::filesystem::path& file, const std::string& field) {
    std::string out =
        RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                    "stream=" + field, "-of", "csv=p=0", "file:" + file.string()})
            .out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

double LevelDb(const std::vector<float>& stereo, int channel, std::size_t from, std::size_t to) {
    double sum = 0.0;
    std::size_t count = 0;
    // Frame i holds samples 2i and 2i + 1; a range reaching past the end is cut to the whole
    // frames present.
    for (std::size_t i = from; i < to && 2 * i + 1 < stereo.size(); ++i) {
        const auto sample = static_cast<double>(stereo[2 * i + static_cast<std::size_t>(channel)]);
        sum += sample * sample;
        ++count;
    }
    if (count == 0 || sum == 0.0) {
        return -std::numeric_limits<double>::infinity();
    }
    // Ten times the logarithm of the mean square equals twenty times that of the RMS: a sine of
    // amplitude 0.5 has mean square 0.125, about -9 dB.
    return 10.0 * std::log10(sum / static_cast<double>(count));
}

}  // namespace morvane::testing
