// Loading a visualisation module and driving it through its entry points,
// in the calling process. The morvane program does this only in the
// module's own process (host/isolation/module_process.h), so that a faulty
// module cannot take the host down; the module's tests, the validator and
// the benchmarks call it directly.
//
// Usage:
//
//     morvane::host::LoadedModule module(path, settingsFile);  // loads, checks,
//                                                                // Initialize, OpenSettings
//     for (each frame) module.Render(buffer, frameData);
//     // the destructor calls SaveSettings, then unloads the library
//
// Only a regular file is loaded: a path naming a folder, a FIFO (whose
// opening would wait for a writer), a device or a socket is refused before
// anything opens it. Loading opens the library by its explicit path (dlopen
// with RTLD_NOW | RTLD_LOCAL: every symbol is bound up front, so a library
// with missing dependencies fails here rather than in the middle of a
// render, and nothing it defines leaks into the process's global
// namespace). A path without a slash is made relative to the current
// folder, never searched for on the library path. The loader then resolves
// "QueryModule", calls it once and checks what it returns before any entry
// point is called:
//
//   - the record is not null;
//   - Name is readable, points into a loaded object, and is NUL-terminated
//     within kMaxModuleNameLength bytes, with at least one character;
//   - the four entry points are not null and point into code (a segment
//     mapped executable) of the module's own library.
//
// Version and Flags are reported but not judged: no value of either is
// defined to mean anything to this host.
//
// Failures throw ModuleError, whose kind says what went wrong and whose
// what() is a one-line cause without the file name.
//
// Threads: a LoadedModule is used from one thread at a time; the module's
// entry points are never called concurrently. Loading the same file twice in
// one process gives the same library instance (the dynamic loader counts
// references), so the module's state, such as the ball's rotation, is shared.
#ifndef MORVANE_HOST_LOADER_MODULE_LOADER_H
#define MORVANE_HOST_LOADER_MODULE_LOADER_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "abi/module_abi.h"

namespace morvane::host {

// Longest display name accepted, not counting the terminating NUL.
inline constexpr std::size_t kMaxModuleNameLength = 255;

enum class ModuleErrorKind {
    NotFound,       // no file at the path, or it cannot be read
    NotAModule,     // no regular file, or the dynamic loader refused it (not a
                    // shared library, wrong architecture, missing dependency)
    NoQueryModule,  // the library exports no "QueryModule"
    BadDescriptor,  // QueryModule returned a record that fails the checks
};

class ModuleError : public std::runtime_error {
  public:
    ModuleError(ModuleErrorKind kind, const std::string& cause)
        : std::runtime_error(cause), kind_(kind) {}
    ModuleErrorKind kind() const { return kind_; }

  private:
    ModuleErrorKind kind_;
};

// Returns an empty string when the record passes every check listed above,
// otherwise the cause of the first failure (e.g. "Render entry point is
// null"). Never dereferences a pointer it has not first found readable.
// library is the dlopen handle of the module that returned the record; the
// entry points must lie in its code. Without it (null), code of any loaded
// object will do.
std::string CheckModuleInfo(const ModuleInfo* info, void* library = nullptr);

// An opened library and its checked descriptor. Calls no entry point; used
// on its own to describe a module without running it (morvane info), and by
// the module's tests and validator, which call the entry points themselves.
class ModuleLibrary {
  public:
    // Throws ModuleError.
    explicit ModuleLibrary(const std::filesystem::path& file);
    // The same, calling loaded once the library is in memory and its
    // start-up code (static constructors) has run, just before QueryModule
    // is called: for a caller that reports where a module failed. loaded
    // must not throw.
    ModuleLibrary(const std::filesystem::path& file, const std::function<void()>& loaded);
    ~ModuleLibrary();
    ModuleLibrary(ModuleLibrary&& other) noexcept;
    ModuleLibrary& operator=(ModuleLibrary&& other) noexcept;
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    const std::filesystem::path& file() const { return file_; }
    // The descriptor that QueryModule returned at load and the checks
    // passed. Only while loaded.
    const ModuleInfo& info() const { return *info_; }
    std::string_view name() const { return info_->Name; }
    bool loaded() const { return handle_ != nullptr; }

    // Calls QueryModule again and returns what it gives, unchecked: for
    // tests of the module, which must give the same record every time.
    // Only while loaded.
    const ModuleInfo* Query() const;

    // Unloads the library now rather than at destruction; info() is gone
    // with it. Returns false when the dynamic loader reports a failure.
    // Does nothing and returns true when not loaded.
    bool Unload();

  private:
    std::filesystem::path file_;
    void* handle_ = nullptr;
    QueryModuleFn query_ = nullptr;
    const ModuleInfo* info_ = nullptr;
};

// True while the library at file is loaded in this process, by this loader
// or any other (dlopen with RTLD_NOLOAD): after the last Unload of a module
// it must be false, or the module keeps state across loads.
bool IsLoaded(const std::filesystem::path& file);

// A module that is set up for rendering, for the lifetime of the object.
//
// The constructor loads and checks the library, calls Initialize once, then
// OpenSettings once: with the settings file's path when one is given, and
// otherwise with the empty path, which names no file, so that every setting
// takes the module's default. OpenSettings is called in both cases because
// it also places the module's camera and shapes its ball; a module that never
// saw it would draw from inside the ball. The settings file is opened by the
// module, not checked here: callers check that it exists.
//
// The destructor calls SaveSettings once, then unloads the library.
class LoadedModule {
  public:
    // Throws ModuleError.
    LoadedModule(const std::filesystem::path& file,
                 const std::optional<std::filesystem::path>& settingsFile);
    ~LoadedModule();
    LoadedModule(LoadedModule&& other) noexcept;
    LoadedModule& operator=(LoadedModule&&) = delete;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    const ModuleLibrary& library() const { return library_; }

    // One frame: passes the buffer's four fields and the frame data to
    // Render. The module draws over whatever the buffer holds. Returns
    // Render's result, which the module defines as always 1; the host does
    // not act on it.
    std::int32_t Render(const FrameBuffer& target, const FrameData& frameData);

    // Calls OpenSettings again with settingsFile, so that the module reads
    // a changed file afresh (the live player does when the file is saved).
    // Initialize is not called again and SaveSettings not first: the module
    // keeps its running state, such as the ball's rotation, and the file the
    // user just wrote is not overwritten with the old settings.
    void ReopenSettings(const std::filesystem::path& settingsFile);

  private:
    ModuleLibrary library_;
    bool active_ = true;  // false once moved from: no SaveSettings then
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_LOADER_MODULE_LOADER_H
