// What the targets that hold a check of a finished file (mp4_boxes,
// matroska_elements) to a model have in common: the file comes from the
// input, raw or built by the target (the input's first byte chooses), and
// reaches the check through a file in memory (a memfd named by its
// /proc/self/fd path); the check's cause, read as a verdict, must be the
// model's, or the target traps.
#ifndef MORVANE_FUZZ_FILE_CHECK_TARGET_H
#define MORVANE_FUZZ_FILE_CHECK_TARGET_H

#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace morvane::fuzz {

using Bytes = std::vector<std::uint8_t>;

class MemoryFile {
  public:
    explicit MemoryFile(const Bytes& bytes) : fd_(memfd_create("fuzz-input", MFD_CLOEXEC)) {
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

template <typename Verdict>
int CheckFileAgainstModel(const std::uint8_t* data, std::size_t size,
                          Bytes (*build)(FuzzedDataProvider&),
                          std::string (*check)(const std::filesystem::path&),
                          Verdict (*model)(const Bytes&),
                          Verdict (*verdictOf)(const std::string&)) {
    FuzzedDataProvider input(data, size);
    const Bytes file =
        input.ConsumeBool() ? build(input) : input.ConsumeRemainingBytes<std::uint8_t>();
    const MemoryFile memory(file);
    const std::string cause = check(memory.path());
    const Verdict expected = model(file);
    if (verdictOf(cause) != expected) {
        std::fprintf(stderr, "check says '%s', model %d, file of %zu bytes\n", cause.c_str(),
                     static_cast<int>(expected), file.size());
        __builtin_trap();
    }
    return 0;
}

}  // namespace morvane::fuzz

#endif  // MORVANE_FUZZ_FILE_CHECK_TARGET_H
