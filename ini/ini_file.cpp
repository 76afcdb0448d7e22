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
    // The type is checked before the path is opened: opening a device or
    // a FIFO can act on it (a tape rewinds, a modem line is raised, a FIFO's
    // waiting writer is let go), even when nothing is read.
    struct stat named = {};
    if (stat(path, &named) != 0 || !S_ISREG(named.st_mode)) {
        return {};
    }
    // O_NONBLOCK: should the path have become a FIFO since, open must not
    // block waiting for a writer. fstat then makes sure that what was
    // opened is the regular file that stat saw.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return {};
    }
    struct stat opened = {};
    std::size_t filled = 0;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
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
