// Output that appears at its path only when it is complete.
//
// Each output is first written to a temporary name in the target's own
// folder (so the final rename stays on one file system and is atomic), and
// renamed over the target by Commit(). Until then the target is untouched;
// if the object is destroyed without Commit() (an error, an interrupt, a
// dead encoder), the temporary output is removed and nothing partial is
// left behind.
//
// What the target path may name is decided by ResolveOutputTarget
// (output_target.h), once when the object is made and again at Commit(),
// since a long render gives the path time to change: a symbolic link is
// followed and the file it points to replaced in its own folder; devices,
// FIFOs and sockets are refused; an input of the run is never replaced.
// The finished output takes over the owner (where the process may set it)
// and the permissions of what it replaces; a new output gets the
// permissions a new file gets under the umask.
//
// Temporary names start with a dot and keep the extension of the name the
// user gave (".demo-k3J9x2.mp4" for "demo.mp4"), because the encoder picks
// its container from the extension.
#ifndef MORVANE_HOST_OUTPUT_ATOMIC_OUTPUT_H
#define MORVANE_HOST_OUTPUT_ATOMIC_OUTPUT_H

#include <filesystem>
#include <utility>

#include "host/output/output_target.h"

namespace morvane::host {

// What a file and a folder share: the target, the temporary name beside
// it, and Commit().
class AtomicOutput {
  public:
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // The path as given, which messages name.
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temporary_; }

    // Checks the target again, flushes the temporary output to disk and
    // renames it over the target (never over an existing one when the
    // policy says not to overwrite). Throws OutputError.
    void Commit();

  protected:
    // Creates the empty temporary file or folder. Throws OutputError naming
    // the target when ResolveOutputTarget refuses it or its folder cannot
    // be written.
    AtomicOutput(std::filesystem::path target, OutputPolicy policy, OutputKind kind);
    // Removes the temporary output unless it was committed.
    ~AtomicOutput();

  private:
    OutputKind kind_;
    std::filesystem::path target_;
    OutputPolicy policy_;
    ResolvedTarget resolved_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

class AtomicOutputFile final : public AtomicOutput {
  public:
    explicit AtomicOutputFile(std::filesystem::path target, OutputPolicy policy = {})
        : AtomicOutput(std::move(target), std::move(policy), OutputKind::File) {}
};

// A folder of files (a numbered PNG sequence). The target must not exist
// yet, or be an empty folder, which is replaced ("out/frames/" names the
// folder "out/frames").
class AtomicOutputFolder final : public AtomicOutput {
  public:
    explicit AtomicOutputFolder(std::filesystem::path target, OutputPolicy policy = {})
        : AtomicOutput(std::move(target), std::move(policy), OutputKind::Folder) {}
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_ATOMIC_OUTPUT_H
