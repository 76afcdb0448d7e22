// Plays a fixed list of cases through the native module and records, for
// every frame, the FrameData it was given and a digest of the whole pixel
// allocation afterwards, so that morvane.wasm can replay the same frames in
// Node and in the browser and be compared frame by frame.
//
//     frame_reference MODULE OUTPUT_FILE
//
// The cases run in order in one loaded module, so the ball's rotation
// carries on from case to case exactly as it does in the replay. Each
// frame: the allocation (guard margin, rows, guard margin) is set to the
// background, the module draws, the digest covers every word, margins
// included.
//
// Output, little-endian: "MVFR", u32 case count; per case: u32 name length,
// name, i32 width, height, pitch, u32 rows, margin words, background,
// u8 open-settings flag, u32 INI length, INI text, u32 frame count; per
// frame: i32 width, height, pitch (odd-size cases change them), 1540 bytes
// of FrameData, u64 digest. Exit codes: 0 written; 2 usage; 3 module; 4
// output.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "abi/module_abi.h"
#include "host/loader/module_loader.h"
#include "web/wasm/frame_digest.h"

namespace {

constexpr std::uint32_t kMarginWords = 67;
constexpr std::uint32_t kBackground = 0xFF102030u;

struct Size {
    std::int32_t width;
    std::int32_t height;
    std::int32_t pitch;
};

struct Case {
    const char* name;
    Size size;          // the largest size of the case: the allocation
    bool openSettings;  // false: frames before any OpenSettings
    const char* ini;
    int frames;
    bool oddSizes;  // cycle through kOddSizes within the allocation
};

// Sizes that reach the edges: one pixel, one row, one column, empty and
// negative sizes (nothing may be written), odd widths with padded rows.
constexpr Size kOddSizes[] = {
    {1, 1, 1},         {3, 2, 5},  {17, 1, 17},       {1, 23, 1}, {333, 77, 340},
    {1001, 999, 1001}, {0, 5, 8},  {5, 0, 5},         {-3, 4, 4}, {6, -2, 6},
    {641, 479, -648},  {2, 2, -2}, {999, 1001, 1003},
};

constexpr Case kCases[] = {
    {"before-settings", {320, 240, 320}, false, "", 40, false},
    {"1080p-defaults", {1920, 1080, 1920}, true, "", 900, false},
    {"1080p-settings",
     {1920, 1080, 1920},
     true,
     "[Morvane]\r\nBallColour=0x00FF00FF\r\nLeftColour=4278190335\r\nRightColour=-1\r\n"
     "DrawRatio=1234\r\nStrechBall=0\r\n",
     500,
     false},
    {"largest-draw-ratio", {800, 600, 800}, true, "[Morvane]\nDrawRatio=4294967295\n", 150, false},
    {"stretch-large-ratio",
     {1280, 720, 1280},
     true,
     "[morvane]\ndrawratio = 0x4000\nStrechBall=7\n",
     150,
     false},
    {"negative-pitch", {641, 479, -648}, true, "[Morvane]\nDrawRatio=700\n", 300, false},
    {"odd-sizes", {1001, 1001, 1003}, true, "", 390, true},
    {"2160p", {3840, 2160, 3840}, true, "[Morvane]\nDrawRatio=450\n", 40, false},
};

// A small deterministic generator (64-bit LCG, high bits out): the same
// bytes on every platform and in every replay.
class Generator {
  public:
    std::uint32_t Next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state_ >> 33);
    }
    std::uint8_t Byte(std::uint32_t limit) { return static_cast<std::uint8_t>(Next() % limit); }

  private:
    std::uint64_t state_ = 0x4D6F7276616E6521ULL;
};

// Frame data of many kinds: quiet, loud, full scale, sparse, with time
// stamps near the ends of the 32-bit range.
void MakeFrame(Generator& random, int frame, FrameData& data) {
    const int kind = frame % 7;
    data.TimeStamp = (frame % 50 == 49) ? 4294967295u - static_cast<std::uint32_t>(frame)
                                        : static_cast<std::uint32_t>(frame) * 17u;
    for (auto& channel : data.Waveform) {
        for (auto& sample : channel) {
            sample = kind == 0 ? 0 : kind == 1 ? 128 : kind == 2 ? 255 : random.Byte(256);
        }
    }
    for (auto& channel : data.Spectrum) {
        for (auto& bin : channel) {
            bin = kind == 2 ? 255 : kind == 3 ? random.Byte(8) : kind == 4 ? 0 : random.Byte(256);
        }
    }
}

class Output {
  public:
    explicit Output(const char* path) : file_(std::fopen(path, "wb")) {}
    ~Output() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool open() const { return file_ != nullptr; }
    void Bytes(const void* data, std::size_t size) {
        if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
            failed_ = true;
        }
    }
    template <typename T>
    void Value(T value) {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));  // the test machines are little-endian
        Bytes(bytes, sizeof(T));
    }
    bool Close() {
        const bool ok = !failed_ && std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }

  private:
    std::FILE* file_;
    bool failed_ = false;
};

std::uint32_t Magnitude(std::int32_t value) {
    return value < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(value))
                     : static_cast<std::uint32_t>(value);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: frame_reference MODULE OUTPUT_FILE\n");
        return 2;
    }
    std::optional<morvane::host::ModuleLibrary> library;
    try {
        library.emplace(argv[1]);
    } catch (const morvane::host::ModuleError& error) {
        std::fprintf(stderr, "frame_reference: %s: %s\n", argv[1], error.what());
        return 3;
    }
    const ModuleInfo& info = library->info();
    Output out(argv[2]);
    if (!out.open()) {
        std::fprintf(stderr, "frame_reference: %s: cannot create\n", argv[2]);
        return 4;
    }
    const std::filesystem::path iniPath = std::filesystem::path(argv[2]).concat(".ini");

    info.Initialize();
    Generator random;
    FrameData data{};
    out.Bytes("MVFR", 4);
    out.Value(static_cast<std::uint32_t>(std::size(kCases)));
    for (const Case& item : kCases) {
        const std::uint32_t rows = std::max(Magnitude(item.size.height), 1u);
        const std::uint32_t rowWords = std::max(Magnitude(item.size.pitch), 1u);
        std::vector<std::uint32_t> words(2 * kMarginWords + std::size_t{rows} * rowWords);
        const std::size_t iniLength = std::strlen(item.ini);
        out.Value(static_cast<std::uint32_t>(std::strlen(item.name)));
        out.Bytes(item.name, std::strlen(item.name));
        out.Value(item.size.width);
        out.Value(item.size.height);
        out.Value(item.size.pitch);
        out.Value(rows);
        out.Value(kMarginWords);
        out.Value(kBackground);
        out.Value(static_cast<std::uint8_t>(item.openSettings ? 1 : 0));
        out.Value(static_cast<std::uint32_t>(iniLength));
        out.Bytes(item.ini, iniLength);
        out.Value(static_cast<std::uint32_t>(item.frames));
        if (item.openSettings) {
            std::FILE* ini = std::fopen(iniPath.c_str(), "wb");
            if (ini == nullptr || std::fwrite(item.ini, 1, iniLength, ini) != iniLength ||
                std::fclose(ini) != 0) {
                std::fprintf(stderr, "frame_reference: %s: cannot write\n", iniPath.c_str());
                return 4;
            }
            info.OpenSettings(iniPath.c_str());
        }
        for (int frame = 0; frame < item.frames; ++frame) {
            const Size size =
                item.oddSizes ? kOddSizes[static_cast<std::size_t>(frame) % std::size(kOddSizes)]
                              : item.size;
            MakeFrame(random, frame, data);
            std::fill(words.begin(), words.end(), kBackground);
            // Row 0 is the last row of the allocation when the pitch is negative.
            const std::size_t firstRow =
                size.pitch < 0 ? std::size_t{Magnitude(size.height) - 1} * Magnitude(size.pitch)
                               : 0;
            info.Render(words.data() + kMarginWords + firstRow, size.width, size.height, size.pitch,
                        &data);
            out.Value(size.width);
            out.Value(size.height);
            out.Value(size.pitch);
            out.Bytes(&data, sizeof data);
            out.Value(morvane::web::DigestWords(words.data(), words.size()));
        }
    }
    info.SaveSettings();
    std::filesystem::remove(iniPath);
    if (!out.Close()) {
        std::fprintf(stderr, "frame_reference: %s: cannot write\n", argv[2]);
        return 4;
    }
    return 0;
}
