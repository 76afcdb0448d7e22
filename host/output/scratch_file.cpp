/*
 * Creates an empty file under a unique name and keeps only its path, which the destructor unlinks.
 */
#include "host/output/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

#include "host/output/output_error.h"

namespace morvane::host {

ScratchFile::ScratchFile(const std::string& suffix) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) {
        folder = "/tmp";
    }
    const std::string name = (folder / ("morvane-XXXXXX" + suffix)).native();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // mkostemps overwrites the six X's in place, hence the writable, NUL-terminated buffer; the
    // suffix length tells it where they end. O_CLOEXEC keeps the descriptor from leaking into a
    // program started meanwhile.
    const int fd = mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        throw OutputError(folder,
                          std::string("cannot make a temporary file: ") + std::strerror(errno));
    }
    close(fd);
    path_ = buffer.data();
}

ScratchFile::~ScratchFile() {
    unlink(path_.c_str());
}

}  // namespace morvane::host
