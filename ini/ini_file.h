// Loading the host's INI file for the module's own reader (platforms
// without the Windows profile functions).
//
// Only a regular file is read, and at most kIniFileReadBound bytes of it:
// a longer file is read as if it ended there (a line cut by the bound is
// read as it stands). Anything else gives an empty text, which makes every
// key take its default: a missing path, a null path, a directory, a FIFO, a
// device such as /dev/zero, a socket, a file that cannot be opened or read.
// The path's type is checked with stat before it is opened, so nothing but
// a regular file is ever opened (opening a device or a FIFO can have an
// effect of its own). The file is then opened non-blocking, in case the
// path changed in between, and fstat must find the same regular file
// before a byte is read; nothing can hang or grow without bound. A relative path is taken
// from the process's working folder. The file is never written.
#ifndef MORVANE_INI_INI_FILE_H
#define MORVANE_INI_INI_FILE_H

#include <cstddef>
#include <span>

namespace morvane {

// 1 MiB: far more than any real settings file.
inline constexpr std::size_t kIniFileReadBound = std::size_t{1} << 20;

// Reads the start of the file at `path` into `buffer` (at most
// buffer.size() bytes) and returns the part that was filled; empty for
// anything that is not a readable regular file.
std::span<const std::byte> LoadIniFile(const char* path, std::span<std::byte> buffer);

}  // namespace morvane

#endif  // MORVANE_INI_INI_FILE_H
