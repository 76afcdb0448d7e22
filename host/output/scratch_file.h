// A temporary file of the host's own, for data that only a child program
// reads (the demo's audio track, which exists only in memory). It is made
// under a fresh random name in the system's temporary folder ($TMPDIR, or
// /tmp), created exclusively, so nothing already there (a file, a link, a
// FIFO another user left) is ever opened or followed; the destructor
// removes it.
#ifndef MORVANE_HOST_OUTPUT_SCRATCH_FILE_H
#define MORVANE_HOST_OUTPUT_SCRATCH_FILE_H

#include <filesystem>
#include <string>

namespace morvane::host {

class ScratchFile {
  public:
    // "morvane-<random><suffix>"; throws OutputError naming the folder.
    explicit ScratchFile(const std::string& suffix);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_SCRATCH_FILE_H
