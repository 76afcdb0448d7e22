// analysis.wasm: the host's side of the web page, a WebAssembly
// program of its own so that no host code enters the module's morvane.wasm
// (which, like Morvane.svp, holds the module and nothing else and takes
// nothing from a heap; this one allocates).
//
// A song is never held whole. The page plays it through the browser and
// stores the samples around the position being played in a SampleRing
// (web/audio/sample_ring.h): read from the file itself when it is a WAV
// file this reader decodes exactly as libsndfile does (web/audio/wav_pcm.h),
// or as the browser decodes and plays them otherwise. The module's calls
// are the hosts' own (analysis/module_calls.h): in order by the call clock,
// each analysed from the samples at its position exactly as `morvane`
// analyses them.
//
// Positions and sizes that may pass 2^31 travel as doubles holding whole
// numbers (JavaScript's numbers); addresses as unsigned 32-bit numbers.
//
//   AnalysisBuffer(bytes)          room for `bytes` bytes of a file (0: none)
//   WavOpen(head, fileSize)        the layout of the WAV file whose first
//                                  `head` bytes are in the buffer; a WavStatus
//   WavRate(), WavFrames(), WavDataOffset(), WavBlockAlign()   that layout
//   WavStore(first, bytes)         decodes the buffer's whole frames into the
//                                  ring at position `first`; the frames decoded
//   SamplesStage(frames)           room for `frames` samples of each channel
//                                  (left, then right), for the page to fill
//   SamplesStore(first, frames)    stores them at position `first`
//   SamplesClear()                 forgets every sample held (a new song)
//   SamplesStart(), SamplesEnd()   the positions held
//   AnalysisConfigure(waveform, spectrum, gain)  AnalysisOptions; restarts smoothing
//   AnalysisAt(position)           FrameData of the samples held, at a position
//   CallsStart(num, den)           a new song's calls at num/den a second (1, or 0)
//   CallsSeek(position)            the due call at the position comes next,
//                                  those before it never made
//   CallsDue(elapsed)              the calls to make for the picture due when
//                                  `elapsed` samples have been heard: 0 while
//                                  the picture shown is the due call's
//   CallMake(live)                 the next of them: its FrameData, analysed at
//                                  its own position or at `live` (>= 0) for
//                                  live input; null when none is due
//   CallDrawn()                    whether that call draws (the due one) or is
//                                  made on a buffer of width and height 0
//   CallIndex()                    the index of the call made last (-1: none)
//   DemoWav()                      the demo piece as a float WAV file in the
//                                  buffer; its size
//
// And the settings as the module reads them, for the settings panel:
//
//   SettingsKeyCount(), SettingsKeyName(index)   the five keys, in order
//   SettingsValue(bytes, index)    the key's value in the INI text placed in
//                                  the buffer (its default when missing)
//   SettingsCheck(bytes)           `morvane settings check` of that text
//                                  (host/settings/settings_diagnosis.h): the
//                                  warnings' count; then
//   SettingsWarningLine(i), SettingsWarningText(i)   each warning
//   SettingsCheckedValue(key), SettingsCheckedLine(key)  what the module uses
//   SettingsFile(v0, ..., v4)      the commented file of `morvane settings new`
//                                  with these values (host/settings/
//                                  settings_template.h), NUL-terminated
//
// Growing the memory (AnalysisBuffer, SamplesStage and DemoWav may) detaches
// the page's views of it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "abi/module_abi.h"
#include "abi/module_settings.h"
#include "analysis/audio_clip.h"
#include "analysis/demo_song.h"
#include "analysis/frame_analysis.h"
#include "analysis/frame_timing.h"
#include "analysis/module_calls.h"
#include "host/settings/settings_diagnosis.h"
#include "host/settings/settings_template.h"
#include "ini/ini_reader.h"
#include "web/audio/sample_ring.h"
#include "web/audio/wav_pcm.h"

namespace {

using morvane::AnalysisOptions;
using morvane::AnalysisWindow;
using morvane::FrameAnalyser;
using morvane::FrameParts;

// The samples held: about 24 s at the analysis rate, 8 MiB. The page keeps
// a few seconds on either side of the position in it.
constexpr std::size_t kRingFrames = std::size_t{1} << 20;
// The most samples the page stages at once.
constexpr std::size_t kMostStagedFrames = std::size_t{1} << 18;
// The largest whole number a double holds exactly.
constexpr double kLargestWhole = 9007199254740992.0;  // 2^53

std::vector<std::byte> buffer;
std::vector<float> staged;
morvane::web::SampleRing ring(kRingFrames);
morvane::web::WavLayout wav;
AnalysisOptions options;
std::unique_ptr<FrameAnalyser> analyser;

// The audio of the module's calls: the samples held, at each call's own
// position, or at the newest sample captured for live input.
class HeldAudio final : public morvane::CallAudio {
  public:
    void Window(std::int64_t position, AnalysisWindow& out) override {
        out.position = live >= 0 ? live : position;
        ring.Fill(out);
    }

    std::int64_t live = -1;
};

HeldAudio heldAudio;
std::optional<morvane::ModuleCalls> calls;
std::int64_t dueCall = 0;
FrameData frameData;
morvane::host::SettingsDiagnosis diagnosis;
std::string settingsFile;

FrameAnalyser& Analyser() {
    if (!analyser) {
        analyser = std::make_unique<FrameAnalyser>(options);
    }
    return *analyser;
}

// A position from the page: a whole number of samples, 0 for NaN and
// anything below 0, at most 2^53.
std::int64_t Whole(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    return static_cast<std::int64_t>(std::floor(std::min(value, kLargestWhole)));
}

const FrameData* Analyse(std::int64_t position, FrameParts parts) {
    AnalysisWindow window;
    window.position = position;
    ring.Fill(window);
    Analyser().Analyse(window, morvane::kAnalysisRate, frameData, parts);
    return &frameData;
}

void Append(std::vector<std::byte>& out, const void* bytes, std::size_t size) {
    const auto* first = static_cast<const std::byte*>(bytes);
    out.insert(out.end(), first, first + size);
}

void AppendWord(std::vector<std::byte>& out, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFFu));
    }
}

}  // namespace

extern "C" {

std::byte* AnalysisBuffer(std::uint32_t bytes) {
    if (bytes > buffer.capacity()) {
        std::vector<std::byte>().swap(buffer);
    }
    buffer.resize(bytes);
    return buffer.data();
}

std::int32_t WavOpen(std::uint32_t head, double fileSize) {
    const std::span<const std::byte> bytes(buffer.data(),
                                           std::min<std::size_t>(head, buffer.size()));
    wav = {};
    return static_cast<std::int32_t>(
        morvane::web::ReadWavLayout(bytes, static_cast<std::uint64_t>(Whole(fileSize)), wav));
}

std::int32_t WavRate() {
    return wav.sampleRate;
}

double WavFrames() {
    return static_cast<double>(wav.frames);
}

double WavDataOffset() {
    return static_cast<double>(wav.dataOffset);
}

std::uint32_t WavBlockAlign() {
    return static_cast<std::uint32_t>(wav.blockAlign);
}

std::uint32_t WavStore(double first, std::uint32_t bytes) {
    if (wav.blockAlign == 0) {
        return 0;
    }
    const std::size_t frames = std::min<std::size_t>(
        std::min<std::size_t>(bytes, buffer.size()) / wav.blockAlign, kMostStagedFrames);
    staged.resize(2 * frames);
    morvane::web::DecodeWavFrames(wav, std::span(buffer.data(), frames * wav.blockAlign),
                                  staged.data(), staged.data() + frames);
    ring.Store(Whole(first), staged.data(), staged.data() + frames, frames);
    return static_cast<std::uint32_t>(frames);
}

float* SamplesStage(std::uint32_t frames) {
    if (frames > kMostStagedFrames) {
        return nullptr;
    }
    staged.resize(2 * std::size_t{frames});
    return staged.data();
}

void SamplesStore(double first, std::uint32_t frames) {
    const std::size_t count = std::min<std::size_t>(frames, staged.size() / 2);
    ring.Store(Whole(first), staged.data(), staged.data() + count, count);
}

void SamplesClear() {
    ring.Clear();
}

double SamplesStart() {
    return static_cast<double>(ring.start());
}

double SamplesEnd() {
    return static_cast<double>(ring.end());
}

void AnalysisConfigure(std::int32_t waveform, std::int32_t spectrum, double gain) {
    options.waveform =
        waveform == 1 ? morvane::WaveformBytes::Offset : morvane::WaveformBytes::TwosComplement;
    options.spectrum =
        spectrum == 1 ? morvane::SpectrumMapping::Decibels : morvane::SpectrumMapping::Linear;
    options.gain = gain;
    analyser.reset();
}

const FrameData* AnalysisAt(double position) {
    return Analyse(Whole(position), FrameParts::Whole);
}

std::int32_t CallsStart(std::int32_t numerator, std::int32_t denominator) {
    const std::optional<morvane::FrameTiming> clock = morvane::FrameTiming::Make(
        {numerator, denominator}, {numerator, denominator}, morvane::kAnalysisRate);
    if (!clock) {
        calls.reset();
        return 0;
    }
    calls.emplace(*clock, options);
    dueCall = 0;
    return 1;
}

void CallsSeek(double position) {
    if (calls) {
        calls->SkipTo(calls->clock().CallAt(Whole(position)));
    }
}

double CallsDue(double elapsed) {
    if (!calls) {
        return 0;
    }
    dueCall = calls->Due(Whole(elapsed));
    return calls->Behind(dueCall) ? static_cast<double>(dueCall - calls->next() + 1) : 0.0;
}

const FrameData* CallMake(double live) {
    if (!calls) {
        return nullptr;
    }
    heldAudio.live = live >= 0.0 ? Whole(live) : -1;
    const morvane::RenderCall* call = calls->Next(heldAudio, dueCall);
    return call != nullptr ? &call->frameData : nullptr;
}

std::int32_t CallDrawn() {
    return calls && calls->last().drawn ? 1 : 0;
}

double CallIndex() {
    return calls ? static_cast<double>(calls->last().index) : -1.0;
}

std::uint32_t DemoWav() {
    const morvane::AudioClip clip = morvane::SynthesizeDemoSong();
    constexpr std::uint32_t kChannels = 2;
    constexpr std::uint32_t kSampleBytes = 4;
    const auto dataBytes = static_cast<std::uint32_t>(clip.left.size()) * kChannels * kSampleBytes;
    std::vector<std::byte> file;
    file.reserve(44 + dataBytes);
    Append(file, "RIFF", 4);
    AppendWord(file, 36 + dataBytes, 4);
    Append(file, "WAVEfmt ", 8);
    AppendWord(file, 16, 4);
    AppendWord(file, 3, 2);  // IEEE float
    AppendWord(file, kChannels, 2);
    AppendWord(file, static_cast<std::uint32_t>(clip.sampleRate), 4);
    AppendWord(file, static_cast<std::uint32_t>(clip.sampleRate) * kChannels * kSampleBytes, 4);
    AppendWord(file, kChannels * kSampleBytes, 2);
    AppendWord(file, 8 * kSampleBytes, 2);
    Append(file, "data", 4);
    AppendWord(file, dataBytes, 4);
    for (std::size_t i = 0; i < clip.left.size(); ++i) {
        Append(file, &clip.left[i], kSampleBytes);
        Append(file, &clip.right[i], kSampleBytes);
    }
    buffer = std::move(file);
    return static_cast<std::uint32_t>(buffer.size());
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
    const std::span<const std::byte> text(buffer.data(),
                                          std::min<std::size_t>(bytes, buffer.size()));
    const morvane::SettingsKey& key = morvane::kSettingsKeys[index];
    return morvane::ReadIniUnsigned(text, MORVANE_SETTINGS_SECTION, key.name, key.defaultValue);
}

std::uint32_t SettingsCheck(std::uint32_t bytes) {
    diagnosis = morvane::host::DiagnoseSettings(
        std::span<const std::byte>(buffer.data(), std::min<std::size_t>(bytes, buffer.size())));
    return static_cast<std::uint32_t>(diagnosis.warnings.size());
}

std::uint32_t SettingsWarningLine(std::uint32_t index) {
    return index < diagnosis.warnings.size()
               ? static_cast<std::uint32_t>(diagnosis.warnings[index].line)
               : 0;
}

const char* SettingsWarningText(std::uint32_t index) {
    return index < diagnosis.warnings.size() ? diagnosis.warnings[index].text.c_str() : nullptr;
}

std::uint32_t SettingsCheckedValue(std::uint32_t key) {
    return key < diagnosis.values.size() ? diagnosis.values[key].value : 0;
}

std::uint32_t SettingsCheckedLine(std::uint32_t key) {
    return key < diagnosis.values.size() ? static_cast<std::uint32_t>(diagnosis.values[key].line)
                                         : 0;
}

const char* SettingsFile(std::uint32_t ballColour, std::uint32_t leftColour,
                         std::uint32_t rightColour, std::uint32_t drawRatio,
                         std::uint32_t strechBall) {
    settingsFile =
        morvane::host::SettingsText({ballColour, leftColour, rightColour, drawRatio, strechBall});
    return settingsFile.c_str();
}

}  // extern "C"
