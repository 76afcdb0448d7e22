// Helpers for the module's tests: Morvane.svp's path, scratch folders for
// INI files, frames of the renderer driven directly (with the scene and
// frame data of tests/support/reference_scene.h), and running a child
// process.
#ifndef MORVANE_TESTS_MODULE_MODULE_TEST_SUPPORT_H
#define MORVANE_TESTS_MODULE_MODULE_TEST_SUPPORT_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "abi/module_abi.h"
#include "geometry/camera.h"
#include "geometry/shape.h"
#include "host/loader/module_loader.h"
#include "render/frame_renderer.h"
#include "tests/support/reference_scene.h"
#include "tools/validator/fenced_buffer.h"

namespace morvane::testing {

// The built module file (set by the build).
const char* ModulePath();

// The module loaded as the host loads it (host/loader: dlopen with RTLD_NOW
// | RTLD_LOCAL, QueryModule, the descriptor's checks); it throws
// host::ModuleError when that fails. Since the module can be unloaded, each
// one made after the previous one is destroyed is freshly loaded.
using host::ModuleLibrary;

// A fresh folder under the system's temporary folder, removed with all it
// holds at destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes the bytes to the named file and returns its full path.
    std::string Write(const std::string& name, std::string_view contents) const;
    std::string PathOf(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

// Reads a whole file (for checking that nothing changed it).
std::string ReadFileBytes(const std::string& path);

// A frame buffer of width * height pixels with pitch == width.
struct PlainImage {
    PlainImage(std::int32_t width, std::int32_t height, std::uint32_t background);
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint32_t> pixels;
};

// Draws one frame of the reference scene over the image's pixels (through
// a fenced buffer and guarded frame data; throws if anything strays).
void RenderReference(ReferenceScene& scene, const Settings& settings, PlainImage& image,
                     const FrameData& frame);

// Copies the image's pixels into the buffer's rectangle (same size).
void CopyInto(const PlainImage& image, const FencedBuffer& buffer);

// One frame of the loaded module into a fenced buffer filled with
// `background`, from guarded frame data; throws when Render does not return
// 1 or writes outside the rectangle.
PlainImage RenderModuleFrame(const ModuleLibrary& module, std::int32_t width, std::int32_t height,
                             const FrameData& frame, std::uint32_t background);

struct ProcessResult {
    int exitStatus = -1;  // the exit code, or -1 when the child did not exit normally
    std::string output;   // everything the child wrote to its standard output
};

// Runs the program with the argument vector (no shell) and collects its
// standard output.
ProcessResult RunProcess(const std::vector<std::string>& argv);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_MODULE_MODULE_TEST_SUPPORT_H
