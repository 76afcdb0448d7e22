// An owned POSIX file descriptor, closed when the object goes.
#ifndef MORVANE_HOST_PROCESS_FILE_DESCRIPTOR_H
#define MORVANE_HOST_PROCESS_FILE_DESCRIPTOR_H

#include <unistd.h>

#include <utility>

namespace morvane::host {

// Holds one descriptor number, with -1 as the empty state that a move or Close leaves behind.
// Copying is deleted because two holders would close the same number twice, and the second close
// could hit a descriptor opened since.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    // Takes ownership; a negative value owns nothing.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        // Without this test a self-move would close the descriptor it should keep.
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            // Makes a repeated Close, or the destructor after it, do nothing.
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PROCESS_FILE_DESCRIPTOR_H
