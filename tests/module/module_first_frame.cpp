// Child process for the reload test: loads the module in a fresh process,
// calls OpenSettings with the given INI path, renders one frame of
// MakeFrame(seed) and writes the raw pixels to standard output.
//
// usage: module_first_frame INI_PATH WIDTH HEIGHT SEED
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "tests/module/module_test_support.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: module_first_frame INI_PATH WIDTH HEIGHT SEED\n", stderr);
        return 2;
    }
    std::optional<morvane::testing::ModuleLibrary> module;
    try {
        module.emplace(morvane::testing::ModulePath());
    } catch (const morvane::host::ModuleError& error) {
        std::fprintf(stderr, "module_first_frame: %s\n", error.what());
        return 1;
    }
    const auto width = static_cast<std::int32_t>(std::atoi(argv[2]));
    const auto height = static_cast<std::int32_t>(std::atoi(argv[3]));
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    module->info().OpenSettings(argv[1]);
    const morvane::testing::PlainImage image = morvane::testing::RenderModuleFrame(
        *module, width, height, morvane::testing::MakeFrame(seed), 0);
    const std::size_t bytes = image.pixels.size() * sizeof(std::uint32_t);
    const auto* data = reinterpret_cast<const char*>(image.pixels.data());
    std::size_t written = 0;
    while (written < bytes) {
        const ssize_t n = write(STDOUT_FILENO, data + written, bytes - written);
        if (n <= 0) {
            return 1;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}
