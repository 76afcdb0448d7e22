#include "module/settings.h"

#include <cstdint>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <cstddef>
#include <span>

#include "ini/ini_file.h"
#include "ini/ini_reader.h"
#endif
#if defined(__wasm__)
#include <algorithm>
#endif

namespace morvane {
namespace {

// Each platform gives ReadSettings one SettingsFile: made from the INI
// path, its Read(key, default) yields the key's value in section [Morvane]
// as an unsigned 32-bit integer, or the default when the file, the section
// or the key is missing.
#if defined(_WIN32)

// The platform's own reader; it opens the file on every call.
class SettingsFile {
  public:
    explicit SettingsFile(const char* path) : path_(path) {}

    std::uint32_t Read(const char* key, std::uint32_t defaultValue) const {
        // The default travels as an INT and the result comes back as a
        // UINT: the same 32 bits either way.
        return GetPrivateProfileIntA(kSettingsSection, key, static_cast<INT>(defaultValue), path_);
    }

  private:
    const char* path_;
};

#elif defined(__wasm__)

}  // namespace

// A web page has no settings file. The page writes the INI text into this
// record, which morvane.wasm exports under its own name, and then calls
// OpenSettings: the text is read through the same reader as the native
// module's file, and the path argument names nothing and is not read. The
// page sets `size` last; a size past the buffer reads as the buffer's end,
// as a longer file does natively.
struct MorvaneSettingsTextRecord {
    std::uint32_t size;
    std::byte bytes[kIniFileReadBound];
};
static_assert(offsetof(MorvaneSettingsTextRecord, bytes) == 4, "the page writes the text at 4");
extern "C" {
MorvaneSettingsTextRecord MorvaneSettingsText;
}

namespace {

class SettingsFile {
  public:
    explicit SettingsFile(const char* /*path*/)
        : text_(MorvaneSettingsText.bytes,
                std::min<std::size_t>(MorvaneSettingsText.size, kIniFileReadBound)) {}

    std::uint32_t Read(const char* key, std::uint32_t defaultValue) const {
        return ReadIniUnsigned(text_, kSettingsSection, key, defaultValue);
    }

  private:
    std::span<const std::byte> text_;
};

#else

// The file is loaded once per OpenSettings into this bounded buffer, which
// lives in zero-initialised storage (untouched pages cost nothing) rather
// than on the host's stack. OpenSettings calls never overlap, so one buffer
// serves them all.
std::byte fileBuffer[kIniFileReadBound];

class SettingsFile {
  public:
    explicit SettingsFile(const char* path) : text_(LoadIniFile(path, fileBuffer)) {}

    std::uint32_t Read(const char* key, std::uint32_t defaultValue) const {
        return ReadIniUnsigned(text_, kSettingsSection, key, defaultValue);
    }

  private:
    std::span<const std::byte> text_;
};

#endif

}  // namespace

Settings ReadSettings(const char* iniPath) {
    const SettingsFile file(iniPath);
    Settings settings;
    settings.BallColour = file.Read(MORVANE_KEY_BALL_COLOUR, MORVANE_DEFAULT_BALL_COLOUR);
    settings.LeftColour = file.Read(MORVANE_KEY_LEFT_COLOUR, MORVANE_DEFAULT_LEFT_COLOUR);
    settings.RightColour = file.Read(MORVANE_KEY_RIGHT_COLOUR, MORVANE_DEFAULT_RIGHT_COLOUR);
    settings.DrawScale = DrawScaleOf(file.Read(MORVANE_KEY_DRAW_RATIO, MORVANE_DEFAULT_DRAW_RATIO));
    settings.StrechBall = file.Read(MORVANE_KEY_STRECH_BALL, MORVANE_DEFAULT_STRECH_BALL);
    return settings;
}

void OpenSettingsFrom(const char* iniPath, Settings& settings, PerspectiveCamera& camera,
                      Ellipsoid& ball) {
    settings = ReadSettings(iniPath);
    camera.LookAt(Vec3(0.0, 0.0, 0.0), Vec3(0.0, 130.0, 0.0));
    ball.SetSemiAxes(45.0, 22.0, 20.0);
}

}  // namespace morvane
