// A minimal host that plays a fixed list of scenarios through a Morvane
// module and records every frame, so that two builds of the module can be
// compared bit for bit.
//
//     scenario_host MODULE OUTPUT_DIR
//
// The same source builds as a 32-bit Windows console program (the module is
// loaded with LoadLibraryA, run under Wine by the tests) and as a Linux
// program (dlopen). Both write exactly the same files when the two modules
// compute the same pixels:
//
//   OUTPUT_DIR/frames.txt       one line per Render call: scenario, frame,
//                               buffer geometry, time stamp and a 64-bit
//                               FNV-1a digest of the whole allocation
//                               (rectangle, row padding and guard margins)
//   OUTPUT_DIR/<name>.pixels    full dumps (32-bit little-endian words,
//                               Width per row, rows 0 to Height-1) of a few
//                               frames
//   OUTPUT_DIR/<name>.ini       the settings files that the scenarios open
//
// Everything the program feeds the module is made with integer arithmetic
// only, so the inputs cannot differ between the platforms. Besides
// recording, the host checks what any host may rely on: the descriptor's
// fields, the fixed results of the entry points, and that no word outside
// the Width x Height rectangle changes. Exit codes: 0 all played and
// checked; 1 a check failed; 2 wrong arguments; 3 the module cannot be
// loaded; 4 an output file cannot be written.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "abi/module_abi.h"

namespace {

constexpr int kExitCheckFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitLoad = 3;
constexpr int kExitOutput = 4;

// Words of guard margin before and after the rows of every buffer.
constexpr std::size_t kMarginWords = 67;

[[noreturn]] void Fail(int code, const std::string& what) {
    std::fprintf(stderr, "scenario_host: %s\n", what.c_str());
    std::exit(code);
}

// ---------------------------------------------------------------- loading

class Module {
  public:
    explicit Module(const char* path);
    ~Module();

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    QueryModuleFn query() const { return query_; }

  private:
#if defined(_WIN32)
    HMODULE handle_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    QueryModuleFn query_ = nullptr;
};

Module::Module(const char* path) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(path);
    if (handle_ == nullptr) {
        Fail(kExitLoad,
             std::string(path) + ": LoadLibrary failed, error " + std::to_string(GetLastError()));
    }
    const FARPROC symbol = GetProcAddress(handle_, MORVANE_QUERY_MODULE_SYMBOL);
    if (symbol == nullptr) {
        Fail(kExitLoad, std::string(path) + ": no export " MORVANE_QUERY_MODULE_SYMBOL);
    }
    // Through the generic function type, which converts to any other.
    query_ = reinterpret_cast<QueryModuleFn>(reinterpret_cast<void (*)(void)>(symbol));
#else
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        Fail(kExitLoad, std::string(path) + ": " + dlerror());
    }
    void* symbol = dlsym(handle_, MORVANE_QUERY_MODULE_SYMBOL);
    if (symbol == nullptr) {
        Fail(kExitLoad, std::string(path) + ": no symbol " MORVANE_QUERY_MODULE_SYMBOL);
    }
    static_assert(sizeof(query_) == sizeof(symbol));
    std::memcpy(&query_, &symbol, sizeof(query_));
#endif
}

Module::~Module() {
#if defined(_WIN32)
    FreeLibrary(handle_);
#else
    dlclose(handle_);
#endif
}

// ---------------------------------------------------------------- output

class Output {
  public:
    explicit Output(std::string directory) : directory_(std::move(directory)) {
        frames_ = Open("frames.txt");
    }
    ~Output() {
        if (std::fclose(frames_) != 0) {
            Fail(kExitOutput, PathOf("frames.txt") + ": cannot write");
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::string PathOf(const std::string& name) const {
#if defined(_WIN32)
        return directory_ + "\\" + name;
#else
        return directory_ + "/" + name;
#endif
    }

    // Binary mode everywhere: the files must hold the same bytes on Windows.
    std::FILE* Open(const std::string& name) const {
        std::FILE* file = std::fopen(PathOf(name).c_str(), "wb");
        if (file == nullptr) {
            Fail(kExitOutput, PathOf(name) + ": cannot create");
        }
        return file;
    }

    void WriteFile(const std::string& name, const void* bytes, std::size_t size) const {
        std::FILE* file = Open(name);
        const bool written = size == 0 || std::fwrite(bytes, 1, size, file) == size;
        if (std::fclose(file) != 0 || !written) {
            Fail(kExitOutput, PathOf(name) + ": cannot write");
        }
    }

    void Line(const std::string& text) const {
        if (std::fputs(text.c_str(), frames_) < 0 || std::fputc('\n', frames_) < 0) {
            Fail(kExitOutput, PathOf("frames.txt") + ": cannot write");
        }
    }

  private:
    std::string directory_;
    std::FILE* frames_ = nullptr;
};

// ---------------------------------------------------------------- checks

int failures = 0;

void Check(bool condition, const std::string& what) {
    if (!condition) {
        std::fprintf(stderr, "scenario_host: check failed: %s\n", what.c_str());
        ++failures;
    }
}

// ---------------------------------------------------------------- inputs

// xorshift64*: a fixed, portable stream of pseudo-random numbers.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint32_t Next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
    }

  private:
    std::uint64_t state_;
};

// A sine-like wave in integers: phase 0..1023 per period, result -127..127,
// from two parabolic half-waves.
int ParabolicWave(std::uint32_t phase) {
    const int p = static_cast<int>(phase & 1023u);
    const int half = p & 511;
    const int arch = half * (512 - half) / 516;  // 0 .. 127
    return p < 512 ? arch : -arch;
}

std::uint8_t ClampByte(int value) {
    return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

enum class Audio { Zero, Silence, FullScale, Random, Music };

const char* NameOf(Audio audio) {
    switch (audio) {
        case Audio::Zero:
            return "zero";
        case Audio::Silence:
            return "silence";
        case Audio::FullScale:
            return "full-scale";
        case Audio::Random:
            return "random";
        case Audio::Music:
            return "music";
    }
    return "?";
}

// The frame data of frame `frame` of one kind of audio.
FrameData MakeFrame(Audio audio, std::uint32_t frame, std::uint32_t timeStamp) {
    FrameData data{};
    data.TimeStamp = timeStamp;
    switch (audio) {
        case Audio::Zero:
            break;
        case Audio::Silence:
            // Unsigned 8-bit audio rests at 128; the spectrum is empty.
            std::memset(data.Waveform, 128, sizeof(data.Waveform));
            break;
        case Audio::FullScale:
            std::memset(data.Waveform, 255, sizeof(data.Waveform));
            std::memset(data.Spectrum, 255, sizeof(data.Spectrum));
            break;
        case Audio::Random: {
            Random random(0x9E3779B97F4A7C15ull ^ (std::uint64_t{frame} * 0x100000001B3ull));
            for (auto& channel : data.Waveform) {
                for (auto& sample : channel) {
                    sample = static_cast<std::uint8_t>(random.Next());
                }
            }
            for (auto& channel : data.Spectrum) {
                for (auto& bin : channel) {
                    bin = static_cast<std::uint8_t>(random.Next());
                }
            }
            break;
        }
        case Audio::Music: {
            // Two voices and a slow beat; the right channel lags the left.
            const std::uint32_t beat = frame % 24u;
            const int envelope = beat < 4u ? 100 : 100 - static_cast<int>(beat) * 3;
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < MORVANE_WAVEFORM_SAMPLES; ++i) {
                    const auto n = static_cast<std::uint32_t>(i + 37 * c) + frame * 512u;
                    const int voice = ParabolicWave(n * 11u) * 3 + ParabolicWave(n * 29u + frame);
                    data.Waveform[c][i] = ClampByte(128 + voice * envelope / 400);
                }
                for (int b = 0; b < MORVANE_SPECTRUM_BINS; ++b) {
                    const int falling = 220 - b * 3 / 4;
                    const int peak = (b % 37 == static_cast<int>(frame % 37u)) ? 60 : 0;
                    const int ripple =
                        ParabolicWave(static_cast<std::uint32_t>(b * 40 + c * 300) + frame * 17u) /
                        4;
                    data.Spectrum[c][b] = ClampByte((falling + peak + ripple) * envelope / 100);
                }
            }
            break;
        }
    }
    return data;
}

// ---------------------------------------------------------------- buffers

// A pixel buffer with guard margins before and after its rows. A negative
// pitch lays the rows out bottom-up (row 0 last in memory).
class Buffer {
  public:
    Buffer(std::int32_t width, std::int32_t height, std::int32_t pitch)
        : width_(width), height_(height), pitch_(pitch) {
        const std::size_t rows = height > 0 ? static_cast<std::size_t>(height) : 0;
        const std::size_t stride = static_cast<std::size_t>(pitch < 0 ? -pitch : pitch);
        rowWords_ = rows * stride;
        words_.assign(rowWords_ + 2 * kMarginWords, 0);
        std::size_t first = kMarginWords;
        if (pitch < 0 && rows > 0) {
            first += (rows - 1) * stride;
        }
        origin_ = first;
    }

    std::uint32_t* pixels() { return words_.data() + origin_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t pitch() const { return pitch_; }

    // What the host leaves in the buffer: a pattern inside the rectangle and
    // a different one everywhere else, so that a stray write shows.
    void Fill(std::uint32_t seed) {
        Random random(seed);
        for (std::size_t i = 0; i < words_.size(); ++i) {
            words_[i] = Outside(i);
        }
        for (std::int32_t y = 0; y < height_; ++y) {
            for (std::int32_t x = 0; x < width_; ++x) {
                At(x, y) = random.Next() & 0x00FFFFFFu;
            }
        }
    }

    // Words outside the rectangle that no longer hold their pattern.
    std::size_t Damage() const {
        std::vector<bool> inside(words_.size(), false);
        for (std::int32_t y = 0; y < height_; ++y) {
            for (std::int32_t x = 0; x < width_; ++x) {
                inside[Index(x, y)] = true;
            }
        }
        std::size_t damaged = 0;
        for (std::size_t i = 0; i < words_.size(); ++i) {
            if (!inside[i] && words_[i] != Outside(i)) {
                ++damaged;
            }
        }
        return damaged;
    }

    // FNV-1a over every word of the allocation, little-endian bytes.
    std::uint64_t Digest() const {
        std::uint64_t hash = 0xCBF29CE484222325ull;
        for (const std::uint32_t word : words_) {
            for (int shift = 0; shift < 32; shift += 8) {
                hash ^= (word >> shift) & 0xFFu;
                hash *= 0x100000001B3ull;
            }
        }
        return hash;
    }

    // The rectangle, row 0 first, as little-endian bytes.
    std::vector<unsigned char> Rectangle() const {
        std::vector<unsigned char> bytes;
        for (std::int32_t y = 0; y < height_; ++y) {
            for (std::int32_t x = 0; x < width_; ++x) {
                const std::uint32_t word = words_[Index(x, y)];
                for (int shift = 0; shift < 32; shift += 8) {
                    bytes.push_back(static_cast<unsigned char>((word >> shift) & 0xFFu));
                }
            }
        }
        return bytes;
    }

  private:
    static std::uint32_t Outside(std::size_t i) {
        return 0xA5000000u | static_cast<std::uint32_t>(i & 0xFFFFFFu);
    }
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        const auto offset = static_cast<std::int64_t>(x) + static_cast<std::int64_t>(y) * pitch_;
        return static_cast<std::size_t>(static_cast<std::int64_t>(origin_) + offset);
    }
    std::uint32_t& At(std::int32_t x, std::int32_t y) { return words_[Index(x, y)]; }

    std::int32_t width_;
    std::int32_t height_;
    std::int32_t pitch_;
    std::size_t rowWords_ = 0;
    std::size_t origin_ = 0;
    std::vector<std::uint32_t> words_;
};

// ---------------------------------------------------------------- playing

struct Player {
    const ModuleInfo& info;
    const Output& output;

    // One Render call, recorded; `dump` also writes the whole rectangle.
    void Frame(const std::string& scenario, std::uint32_t frame, Buffer& buffer, Audio audio,
               std::uint32_t timeStamp, bool dump = false) const {
        const FrameData data = MakeFrame(audio, frame, timeStamp);
        const std::int32_t result =
            info.Render(buffer.pixels(), buffer.width(), buffer.height(), buffer.pitch(), &data);
        const std::string where = scenario + " frame " + std::to_string(frame);
        Check(result == 1, where + ": Render returned " + std::to_string(result));
        const std::size_t damage = buffer.Damage();
        Check(damage == 0,
              where + ": " + std::to_string(damage) + " words outside the rectangle changed");

        char line[256];
        std::snprintf(line, sizeof line,
                      "%s %" PRIu32 " %s %" PRId32 "x%" PRId32 " pitch %" PRId32 " time %" PRIu32
                      " digest %016" PRIx64,
                      scenario.c_str(), frame, NameOf(audio), buffer.width(), buffer.height(),
                      buffer.pitch(), timeStamp, buffer.Digest());
        output.Line(line);
        if (dump) {
            const std::vector<unsigned char> bytes = buffer.Rectangle();
            output.WriteFile(scenario + "-" + std::to_string(frame) + ".pixels", bytes.data(),
                             bytes.size());
        }
    }

    // Writes a settings file under its own name and opens it.
    void OpenSettings(const std::string& name, const std::string& text) const {
        output.WriteFile(name, text.data(), text.size());
        OpenSettingsPath(FullPath(name), name);
    }

    void OpenSettingsPath(const std::string& path, const std::string& label) const {
        const std::int32_t result = info.OpenSettings(path.c_str());
        Check(result == 1, "OpenSettings(" + label + ") returned " + std::to_string(result));
        output.Line("open-settings " + label);
    }

    // The absolute path of a file of the output folder, as the platform's
    // INI reader wants it (Windows looks a bare or relative name up in its
    // own folder).
    std::string FullPath(const std::string& name) const {
        const std::string relative = output.PathOf(name);
#if defined(_WIN32)
        char full[MAX_PATH];
        const DWORD length = GetFullPathNameA(relative.c_str(), MAX_PATH, full, nullptr);
        if (length == 0 || length >= MAX_PATH) {
            Fail(kExitOutput, relative + ": no full path");
        }
        return std::string(full, length);
#else
        return relative;
#endif
    }
};

void CheckDescriptor(QueryModuleFn query) {
    const ModuleInfo* info = query();
    Check(info != nullptr, "QueryModule returned null");
    if (info == nullptr) {
        Fail(kExitCheckFailed, "cannot go on without a descriptor");
    }
    Check(query() == info, "QueryModule returned a different address on the second call");
    Check(info->Version == 0, "Version is " + std::to_string(info->Version) + ", not 0");
    Check(info->Flags == 7, "Flags is " + std::to_string(info->Flags) + ", not 7");
    Check(info->Name != nullptr && std::strcmp(info->Name, "morvane...") == 0,
          "Name is not \"morvane...\"");
    Check(info->Initialize != nullptr && info->Render != nullptr && info->SaveSettings != nullptr &&
              info->OpenSettings != nullptr,
          "an entry point is null");
    if (info->Initialize == nullptr || info->Render == nullptr || info->SaveSettings == nullptr ||
        info->OpenSettings == nullptr) {
        Fail(kExitCheckFailed, "cannot go on without the entry points");
    }
}

std::string SettingsText(const std::string& body) {
    return "[Other]\r\nDrawRatio=1\r\n\r\n[Morvane]\r\n" + body;
}

void PlayAll(const ModuleInfo& info, const Output& output) {
    const Player play{info, output};

    // Before any OpenSettings: the settings and the scene as loaded, with
    // the eye inside the ball. Small buffers; what matters is that both
    // builds agree and nothing is written outside.
    info.Initialize();
    Check(info.SaveSettings() == 1, "SaveSettings did not return 1");
    {
        Buffer buffer(64, 48, 64);
        buffer.Fill(1);
        play.Frame("unopened", 0, buffer, Audio::Silence, 0, true);
        play.Frame("unopened", 1, buffer, Audio::Music, 40);
    }

    // A path to no file: every key takes its default.
    play.OpenSettingsPath(play.FullPath("no-such-settings.ini"), "no-such-settings.ini");
    const Audio kinds[] = {Audio::Zero, Audio::Silence, Audio::FullScale, Audio::Random,
                           Audio::Music};
    {
        Buffer buffer(640, 480, 640);
        std::uint32_t frame = 0;
        for (const Audio audio : kinds) {
            buffer.Fill(100 + frame);
            play.Frame("defaults-640x480", frame, buffer, audio, 1000u * frame, frame < 2);
            ++frame;
        }
    }

    // Odd sizes and pitches, with the defaults.
    struct Geometry {
        const char* name;
        std::int32_t width;
        std::int32_t height;
        std::int32_t pitch;
    };
    const Geometry geometries[] = {
        {"odd-641x479", 641, 479, 641},
        {"padded-641x479", 641, 479, 700},
        {"bottom-up-640x480", 640, 480, -640},
        {"bottom-up-padded", 320, 241, -333},
        {"one-pixel", 1, 1, 1},
        {"empty", 0, 0, 0},
        {"no-rows", 640, 0, 640},
        {"no-columns", 0, 480, 16},
        {"negative-size", -5, -7, 8},
        {"uhd-3840x2160", 3840, 2160, 3840},
    };
    std::uint32_t seed = 200;
    for (const Geometry& g : geometries) {
        Buffer buffer(g.width, g.height, g.pitch);
        std::uint32_t frame = 0;
        for (const Audio audio : {Audio::Music, Audio::Random, Audio::FullScale}) {
            buffer.Fill(seed++);
            play.Frame(g.name, frame, buffer, audio, 7777u * frame + 5u,
                       frame == 0 && g.width < 1000);
            ++frame;
        }
    }

    // Settings files, each under its own name.
    struct SettingsCase {
        const char* name;
        const char* body;
    };
    const SettingsCase settings[] = {
        {"colours.ini",
         "BallColour=4278255360\r\nLeftColour=16711935\r\nRightColour=2863311530\r\n"},
        {"stretch-off.ini", "StrechBall=0\r\nDrawRatio=450\r\n"},
        {"stretch-two.ini", "StrechBall=2\r\nDrawRatio=700\r\n"},
        {"unit-scale.ini", "DrawRatio=100000\r\n"},
        {"zero-scale.ini", "DrawRatio=0\r\n"},
        {"large-scale.ini", "DrawRatio=300000\r\nStrechBall=0\r\n"},
        // The largest scale: most lines run far outside the buffer.
        {"huge-scale.ini", "DrawRatio=4294967295\r\n"},
        {"all-keys.ini",
         "BallColour=1\r\nLeftColour=2\r\nRightColour=3\r\nDrawRatio=333\r\nStrechBall=1\r\n"},
    };
    for (const SettingsCase& s : settings) {
        play.OpenSettings(s.name, SettingsText(s.body));
        Buffer buffer(641, 479, 672);
        std::uint32_t frame = 0;
        for (const Audio audio : {Audio::Silence, Audio::Music, Audio::FullScale}) {
            buffer.Fill(seed++);
            play.Frame(std::string("settings-") + s.name, frame, buffer, audio, 250u * frame,
                       frame == 1);
            ++frame;
        }
    }

    // A long run: the rotation accumulates over hundreds of frames drawn
    // over one another, then the time stamp runs to its largest values.
    play.OpenSettings("long-run.ini", SettingsText("DrawRatio=520\r\n"));
    {
        Buffer buffer(320, 240, 320);
        buffer.Fill(seed++);
        for (std::uint32_t frame = 0; frame < 600; ++frame) {
            const Audio audio = frame % 50u == 49u ? Audio::Random : Audio::Music;
            play.Frame("long-run", frame, buffer, audio, frame * 17u, frame == 599);
        }
        const std::uint32_t lateStamps[] = {1500u,       3000u,       2147483647u,
                                            2147483648u, 4294967294u, 4294967295u};
        std::uint32_t frame = 600;
        for (const std::uint32_t stamp : lateStamps) {
            buffer.Fill(seed++);
            play.Frame("late-time", frame, buffer, Audio::Music, stamp, stamp == 4294967295u);
            ++frame;
        }
    }

    // Reopening changes the settings but keeps the ball's rotation.
    play.OpenSettings("reopened.ini", SettingsText("StrechBall=0\r\nDrawRatio=600\r\n"));
    {
        Buffer buffer(640, 480, 640);
        buffer.Fill(seed++);
        play.Frame("reopened", 0, buffer, Audio::Music, 123456u, true);
    }
    info.Initialize();
    Check(info.SaveSettings() == 1, "SaveSettings did not return 1");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: scenario_host MODULE OUTPUT_DIR\n");
        return kExitUsage;
    }
    const Module module(argv[1]);
    CheckDescriptor(module.query());
    {
        const Output output(argv[2]);
        PlayAll(*module.query()(), output);
    }
    if (failures != 0) {
        std::fprintf(stderr, "scenario_host: %d checks failed\n", failures);
        return kExitCheckFailed;
    }
    return 0;
}
