// Writes WAV fixtures and, for each, the FrameData that the morvane host
// makes of it (libsndfile decoding, analysis/frame_analysis.cpp), so that
// the web page's analysis.wasm can be compared with it byte for byte.
//
//     analysis_reference OUTPUT_DIR
//
// OUTPUT_DIR/<case>.wav, and OUTPUT_DIR/analysis.mvan, little-endian:
// "MVAN", u32 case count; per case: u32 name length, name (the WAV is
// <name>.wav), u8 waveform (0 two's complement, 1 offset), u8 spectrum
// (0 linear, 1 decibels), f64 gain, u32 frame count; per frame: i64 sample
// position, 1540 bytes of FrameData. Frames stand at the positions of a
// 60 fps run, as `morvane frames` places them. Exit codes: 0 written; 2
// usage; 3 a fixture cannot be read back; 4 output.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "abi/module_abi.h"
#include "analysis/frame_analysis.h"
#include "host/audio/decode.h"

namespace {

using morvane::AnalysisOptions;
using morvane::SpectrumMapping;
using morvane::WaveformBytes;

struct Case {
    const char* name;
    int format;  // libsndfile's container and encoding
    int channels;
    double seconds;
    AnalysisOptions options;
};

const Case kCases[] = {
    {"stereo-16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 8.0, {}},
    {"mono-24-db",
     SF_FORMAT_WAV | SF_FORMAT_PCM_24,
     1,
     4.0,
     {WaveformBytes::TwosComplement, SpectrumMapping::Decibels, 1.0}},
    {"float-offset-gain",
     SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,
     2,
     3.0,
     {WaveformBytes::Offset, SpectrumMapping::Linear, 4.0}},
    {"u8-quad", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 4, 2.0, {}},
};

constexpr int kRate = morvane::kAnalysisRate;

// A test signal with energy in every band the module counts: a sweep
// through the bands, two steady tones and a little deterministic noise,
// louder in the second half; each channel slightly different.
float Signal(std::int64_t i, int channel) {
    const double t = static_cast<double>(i) / kRate;
    const double sweep = std::sin(2.0 * 3.141592653589793 * (500.0 + 1500.0 * t) * t);
    const double tone = std::sin(2.0 * 3.141592653589793 * (3000.0 + 400.0 * channel) * t);
    const double high = std::sin(2.0 * 3.141592653589793 * 12000.0 * t);
    const auto noise = static_cast<double>((static_cast<std::uint64_t>(i) * 2654435761u +
                                            977u * static_cast<unsigned>(channel)) %
                                           2001u) /
                           1000.0 -
                       1.0;
    const double loudness = t < 1.5 ? 0.2 : 0.7;
    return static_cast<float>(loudness * (0.5 * sweep + 0.3 * tone + 0.15 * high + 0.05 * noise));
}

bool WriteFixture(const Case& item, const std::filesystem::path& file) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = item.channels;
    info.format = item.format;
    SNDFILE* sndfile = sf_open(file.c_str(), SFM_WRITE, &info);
    if (sndfile == nullptr) {
        return false;
    }
    const auto frames = static_cast<std::int64_t>(item.seconds * kRate);
    std::vector<float> interleaved(static_cast<std::size_t>(frames * item.channels));
    for (std::int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < item.channels; ++c) {
            interleaved[static_cast<std::size_t>(i * item.channels + c)] = Signal(i, c);
        }
    }
    const bool written = sf_writef_float(sndfile, interleaved.data(), frames) == frames;
    return sf_close(sndfile) == 0 && written;
}

template <typename T>
void Put(std::FILE* out, T value) {
    std::fwrite(&value, sizeof value, 1, out);  // the test machines are little-endian
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: analysis_reference OUTPUT_DIR\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path listing = folder / "analysis.mvan";
    std::FILE* out = std::fopen(listing.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "analysis_reference: %s: cannot create\n", listing.c_str());
        return 4;
    }
    std::fwrite("MVAN", 1, 4, out);
    Put(out, static_cast<std::uint32_t>(std::size(kCases)));
    for (const Case& item : kCases) {
        const std::filesystem::path wav = folder / (std::string(item.name) + ".wav");
        if (!WriteFixture(item, wav)) {
            std::fprintf(stderr, "analysis_reference: %s: cannot write\n", wav.c_str());
            return 4;
        }
        morvane::AudioClip clip;
        try {
            clip = morvane::host::DecodeAudioFile(wav);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "analysis_reference: %s: %s\n", wav.c_str(), error.what());
            return 3;
        }
        morvane::FrameAnalyser analyser(item.options);
        const auto frames = static_cast<std::uint32_t>(clip.seconds() * 60.0) + 2;
        Put(out, static_cast<std::uint32_t>(std::strlen(item.name)));
        std::fwrite(item.name, 1, std::strlen(item.name), out);
        Put(out, static_cast<std::uint8_t>(item.options.waveform == WaveformBytes::Offset));
        Put(out, static_cast<std::uint8_t>(item.options.spectrum == SpectrumMapping::Decibels));
        Put(out, item.options.gain);
        Put(out, frames);
        FrameData data{};
        for (std::uint32_t n = 0; n < frames; ++n) {
            const std::int64_t position = morvane::FramePosition(n, 60.0, clip.sampleRate);
            analyser.Analyse(clip, position, data);
            Put(out, position);
            std::fwrite(&data, sizeof data, 1, out);
        }
    }
    if (std::ferror(out) != 0 || std::fclose(out) != 0) {
        std::fprintf(stderr, "analysis_reference: %s: cannot write\n", listing.c_str());
        return 4;
    }
    return 0;
}
