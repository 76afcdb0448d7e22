// analysis.wasm: the frame analysis (analysis/) for the web page, a
// WebAssembly program of its own so that no host code enters the module's
// morvane.wasm (which, like Morvane.svp, holds the module and nothing else
// and takes nothing from a heap; this one allocates the clip).
//
// The page either hands in a WAV file, which is read as libsndfile reads it
// (web/audio/wav_pcm.h), or fills the clip itself with samples the browser
// decoded or captured; then it asks for the FrameData at a sample position,
// computed by analysis/frame_analysis.cpp exactly as `morvane` does.
//
//   AnalysisFileBuffer(bytes)      room for a file of `bytes` bytes (0: none)
//   AnalysisReadWav(bytes)         reads that file into the clip; a WavStatus
//   AnalysisReserveClip(frames, rate)  an empty clip for the page to fill (1, or 0)
//   AnalysisLeft(), AnalysisRight(), AnalysisClipFrames(), AnalysisClipRate()
//   AnalysisConfigure(waveform, spectrum, gain)  AnalysisOptions; restarts smoothing
//   AnalysisFrame(position)        FrameData at the position (a whole number)
//   AnalysisFrameData()            the address of that FrameData
//   AnalysisLoadDemo()             the built-in demo piece as the clip
//
// And the settings as the module reads them, for the page's settings panel:
//
//   SettingsKeyCount(), SettingsKeyName(index)   the five keys, in order
//   SettingsValue(bytes, index)    the key's value in the INI text placed in
//                                  the file buffer (its default when missing)
//
// Growing the memory (the first three may) detaches the page's views of it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "abi/module_abi.h"
#include "abi/module_settings.h"
#include "analysis/audio_clip.h"
#include "analysis/demo_song.h"
#include "analysis/frame_analysis.h"
#include "ini/ini_reader.h"
#include "web/audio/wav_pcm.h"

namespace {

using morvane::AnalysisOptions;
using morvane::AudioClip;
using morvane::FrameAnalyser;

std::vector<std::byte> fileBytes;
AudioClip clip;
FrameData frameData;
std::unique_ptr<FrameAnalyser> analyser;

FrameAnalyser& Analyser() {
    if (!analyser) {
        analyser = std::make_unique<FrameAnalyser>();
    }
    return *analyser;
}

}  // namespace

extern "C" {

std::byte* AnalysisFileBuffer(std::uint32_t bytes) {
    std::vector<std::byte>().swap(fileBytes);
    fileBytes.resize(bytes);
    return fileBytes.data();
}

std::int32_t AnalysisReadWav(std::uint32_t bytes) {
    const std::span<const std::byte> file(fileBytes.data(),
                                          std::min<std::size_t>(bytes, fileBytes.size()));
    const morvane::web::WavStatus status = morvane::web::ReadWavPcm(file, clip);
    std::vector<std::byte>().swap(fileBytes);
    return static_cast<std::int32_t>(status);
}

std::int32_t AnalysisReserveClip(std::uint32_t frames, std::int32_t rate) {
    clip.sampleRate = rate;
    clip.left.assign(frames, 0.0F);
    clip.right.assign(frames, 0.0F);
    return 1;
}

float* AnalysisLeft() {
    return clip.left.data();
}

float* AnalysisRight() {
    return clip.right.data();
}

std::uint32_t AnalysisClipFrames() {
    return static_cast<std::uint32_t>(clip.left.size());
}

std::int32_t AnalysisClipRate() {
    return clip.sampleRate;
}

void AnalysisConfigure(std::int32_t waveform, std::int32_t spectrum, double gain) {
    AnalysisOptions options;
    options.waveform =
        waveform == 1 ? morvane::WaveformBytes::Offset : morvane::WaveformBytes::TwosComplement;
    options.spectrum =
        spectrum == 1 ? morvane::SpectrumMapping::Decibels : morvane::SpectrumMapping::Linear;
    options.gain = gain;
    analyser = std::make_unique<FrameAnalyser>(options);
}

void AnalysisFrame(double position) {
    Analyser().Analyse(clip, static_cast<std::int64_t>(position), frameData);
}

const FrameData* AnalysisFrameData() {
    return &frameData;
}

void AnalysisLoadDemo() {
    clip = morvane::SynthesizeDemoSong();
}

std::uint32_t SettingsKeyCount() {
    return static_cast<std::uint32_t>(std::size(morvane::kSettingsKeys));
}

const char* SettingsKeyName(std::uint32_t index) {
    return index < SettingsKeyCount() ? morvane::kSettingsKeys[index].name : nullptr;
}

// Read by the module's own reader (ini/ini_reader.h), as OpenSettings reads
// it in morvane.wasm and in the Linux module.
std::uint32_t SettingsValue(std::uint32_t bytes, std::uint32_t index) {
    if (index >= SettingsKeyCount()) {
        return 0;
    }
    const std::span<const std::byte> text(fileBytes.data(),
                                          std::min<std::size_t>(bytes, fileBytes.size()));
    const morvane::SettingsKey& key = morvane::kSettingsKeys[index];
    return morvane::ReadIniUnsigned(text, MORVANE_SETTINGS_SECTION, key.name, key.defaultValue);
}

}  // extern "C"
