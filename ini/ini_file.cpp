#include "ini/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace morvane {

std::span<const std::byte> LoadIniFile(const char* path, std::span<std::byte> buffer) {
    if (path == nullptr) {
        return {};
    }
    // O_NONBLOCK: a FIFO without a writer would otherwise block in open.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return {};
    }
    struct stat status {};
    std::size_t filled = 0;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        while (filled < buffer.size()) {
            const ssize_t got = read(fd, buffer.data() + filled, buffer.size() - filled);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                // A read error: the file counts as unreadable.
                filled = 0;
                break;
            }
            if (got == 0) {
                break;
            }
            filled += static_cast<std::size_t>(got);
        }
    }
    close(fd);
    return buffer.first(filled);
}

}  // namespace morvane
