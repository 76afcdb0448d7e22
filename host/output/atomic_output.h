// Output that appears at its path only when it is complete.
//
// Each output is first written to a temporary name in the target's own
// folder (so the final rename stays on one file system and is atomic), and
// renamed over the target by Commit(). Until then the target is untouched;
// if the object is destroyed without Commit() (an error, an interrupt, a
// dead encoder), the temporary output is removed and nothing partial is
// left behind.
//
// Temporary names start with a dot and keep the target's extension
// (".demo-k3J9x2.mp4" for "demo.mp4"), because the encoder picks its
// container from the extension.
#ifndef MORVANE_HOST_OUTPUT_ATOMIC_OUTPUT_H
#define MORVANE_HOST_OUTPUT_ATOMIC_OUTPUT_H

#include <filesystem>

namespace morvane::host {

class AtomicOutputFile {
  public:
    // Creates the empty temporary file, with the permissions a new file
    // would get. Throws OutputError naming the target when its folder is
    // missing or cannot be written, or when the target is a folder.
    explicit AtomicOutputFile(std::filesystem::path target);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temporary_; }

    // Flushes the temporary file to disk and renames it over the target.
    // Throws OutputError.
    void Commit();

  private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

// The same for a folder of files (a numbered PNG sequence). The target must
// not exist yet, or be an empty folder, which is replaced.
class AtomicOutputFolder {
  public:
    // Throws OutputError.
    explicit AtomicOutputFolder(std::filesystem::path target);
    ~AtomicOutputFolder();
    AtomicOutputFolder(const AtomicOutputFolder&) = delete;
    AtomicOutputFolder& operator=(const AtomicOutputFolder&) = delete;

    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temporary_; }

    void Commit();

  private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_ATOMIC_OUTPUT_H
