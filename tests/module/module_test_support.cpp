/*
 * Gives the module's tests their scratch files, rendered frames and child processes. Both frame
 * helpers follow the same path: pixels go into a fenced buffer, the frame data into a guarded
 * copy, the renderer or the loaded module draws, and the fence is checked before a result is
 * handed back. Frame and setup failures surface as std::runtime_error, while RunProcess reports
 * its failures through the result's exit status.
 */
#include "tests/module/module_test_support.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace morvane::testing {

const char* ModulePath() {
    return MORVANE_MODULE_PATH;
}

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string; afterwards it holds the folder's real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "morvane-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports file system errors here instead of throwing them out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, std::string_view contents) const {
    const std::string full = PathOf(name);
    // Truncation makes a second Write to the same name replace the old contents, and binary mode
    // keeps the bytes as given.
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + full);
    }
    return full;
}

std::string TempDir::PathOf(const std::string& name) const {
    return (path_ / name).string();
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

PlainImage::PlainImage(std::int32_t width_, std::int32_t height_, std::uint32_t background)
    : width(width_),
      height(height_),
      pixels(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), background) {}

void CopyInto(const PlainImage& image, const FencedBuffer& buffer) {
    for (std::int32_t y = 0; y < image.height; ++y) {
        for (std::int32_t x = 0; x < image.width; ++x) {
            buffer.at(x, y) =
                image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                             static_cast<std::size_t>(x)];
        }
    }
}

void RenderReference(ReferenceScene& scene, const Settings& settings, PlainImage& image,
                     const FrameData& frame) {
    // The third argument is the pitch; equal to the width, it leaves no gap between rows, as
    // PlainImage expects.
    const FencedBuffer buffer(image.width, image.height, image.width);
    CopyInto(image, buffer);
    const GuardedFrameData data(frame);
    RenderFrame(scene.ball, scene.camera, settings, buffer.pixels(), image.width, image.height,
                image.width, *data.get());
    // Checked before the image is assigned, so that on a throw the caller's image still holds its
    // previous pixels.
    if (buffer.CountFenceDamage() != 0) {
        throw std::runtime_error("the reference frame wrote outside its buffer");
    }
    image.pixels = buffer.Pixels();
}

PlainImage RenderModuleFrame(const ModuleLibrary& module, std::int32_t width, std::int32_t height,
                             const FrameData& frame, std::uint32_t background) {
    const FencedBuffer buffer(width, height, width, background);
    const GuardedFrameData data(frame);
    if (module.info().Render(buffer.pixels(), width, height, width, data.get()) != 1) {
        throw std::runtime_error("Render did not return 1");
    }
    if (buffer.CountFenceDamage() != 0) {
        throw std::runtime_error("Render wrote outside the buffer");
    }
    PlainImage image(width, height, background);
    image.pixels = buffer.Pixels();
    return image;
}

ProcessResult RunProcess(const std::vector<std::string>& argv) {
    ProcessResult result;
    int pipeEnds[2] = {-1, -1};
    if (pipe(pipeEnds) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order: standard output must become the pipe's write end
    // before the original descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);

    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);

    pid_t child = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program. The child
    // inherits this process's environment.
    const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held its own write end open, the read loop below would never see end of
    // file.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return result;
    }
    // The output is drained before waitpid, because a child that fills the pipe blocks until
    // somebody reads and would never exit.
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(pipeEnds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        result.output.append(chunk, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace morvane::testing
