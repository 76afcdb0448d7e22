// A file in memory (a memfd) named by a path that a check of a finished
// file can open, for the targets that drive a check through its file.
#ifndef MORVANE_FUZZ_MEMORY_FILE_H
#define MORVANE_FUZZ_MEMORY_FILE_H

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace morvane::fuzz {

class MemoryFile {
  public:
    explicit MemoryFile(const std::vector<std::uint8_t>& bytes)
        : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0 || (!bytes.empty() && write(fd_, bytes.data(), bytes.size()) !=
                                              static_cast<ssize_t>(bytes.size()))) {
            __builtin_trap();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    int fd_;
    std::string path_;
};

}  // namespace morvane::fuzz

#endif  // MORVANE_FUZZ_MEMORY_FILE_H
