// A memory file that a fuzz target hands a library by name, through its
// /proc path: nothing is made on disk, so no run, however it ends (a
// crash, a time-out, a -fork job that is killed), leaves a file behind.
// A reader that stats the path sees a regular file. A failed system call
// aborts the run: the target can no longer test what it means to.
#ifndef MORVANE_FUZZ_MEMORY_FILE_H
#define MORVANE_FUZZ_MEMORY_FILE_H

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace morvane::fuzzing {

class MemoryFile {
  public:
    explicit MemoryFile(const char* name) : fd_(memfd_create(name, MFD_CLOEXEC)) {
        if (fd_ < 0) {
            std::abort();
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& path() const { return path_; }

    // The file's bytes become `bytes`.
    void Write(std::span<const std::uint8_t> bytes) const {
        if (ftruncate(fd_, 0) != 0) {
            std::abort();
        }
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t got = pwrite(fd_, bytes.data() + written, bytes.size() - written,
                                       static_cast<off_t>(written));
            if (got <= 0) {
                std::abort();
            }
            written += static_cast<std::size_t>(got);
        }
    }

    // The file's bytes as they are now.
    std::vector<std::uint8_t> Read() const {
        std::vector<std::uint8_t> bytes;
        std::uint8_t chunk[4096];
        for (;;) {
            const ssize_t got = pread(fd_, chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
            if (got < 0) {
                std::abort();
            }
            if (got == 0) {
                return bytes;
            }
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
    }

  private:
    int fd_;
    std::string path_;
};

}  // namespace morvane::fuzzing

#endif  // MORVANE_FUZZ_MEMORY_FILE_H
