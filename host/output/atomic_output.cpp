#include "host/output/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "host/output/output_error.h"

namespace morvane::host {
namespace {

mode_t CurrentUmask() {
    // umask can only be read by setting it; this runs on the main thread
    // before any other thread exists.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
    std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string Cause(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

void CheckFolder(const std::filesystem::path& target) {
    const std::filesystem::path folder = FolderOf(target);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        throw OutputError(target, errno == ENOENT ? "folder does not exist"
                                                  : Cause("cannot reach folder", errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        throw OutputError(target, "folder is not a folder");
    }
}

// Template for mkstemps/mkdtemp: "<folder>/.<stem>-XXXXXX<extension>".
std::string TemporaryTemplate(const std::filesystem::path& target, bool keepExtension) {
    const std::filesystem::path name = target.filename();
    const std::string stem = keepExtension ? name.stem().native() : name.native();
    const std::string extension = keepExtension ? name.extension().native() : std::string();
    return (FolderOf(target) / ("." + stem + "-XXXXXX" + extension)).native();
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(std::filesystem::path target) : target_(std::move(target)) {
    if (target_.filename().empty()) {
        throw OutputError(target_, "names a folder, not a file");
    }
    CheckFolder(target_);
    std::error_code error;
    if (std::filesystem::is_directory(target_, error)) {
        throw OutputError(target_, "is a folder");
    }
    std::string name = TemporaryTemplate(target_, true);
    const int suffix = static_cast<int>(target_.extension().native().size());
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkostemps(buffer.data(), suffix, O_CLOEXEC);
    if (fd < 0) {
        throw OutputError(target_, Cause("cannot write in its folder", errno));
    }
    fchmod(fd, 0666 & ~CurrentUmask());
    close(fd);
    temporary_ = buffer.data();
}

AtomicOutputFile::~AtomicOutputFile() {
    if (!committed_ && !temporary_.empty()) {
        unlink(temporary_.c_str());
    }
}

void AtomicOutputFile::Commit() {
    const int fd = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw OutputError(target_, Cause("temporary output vanished", errno));
    }
    const bool synced = fsync(fd) == 0;
    const int syncError = errno;
    close(fd);
    if (!synced) {
        throw OutputError(target_, Cause("cannot flush to disk", syncError));
    }
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw OutputError(target_, Cause("cannot put in place", errno));
    }
    committed_ = true;
}

AtomicOutputFolder::AtomicOutputFolder(std::filesystem::path target) : target_(std::move(target)) {
    // "out/frames/" names the folder "out/frames".
    if (target_.filename().empty()) {
        target_ = target_.parent_path();
    }
    CheckFolder(target_);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(target_, error);
    if (std::filesystem::exists(status)) {
        if (!std::filesystem::is_directory(status)) {
            throw OutputError(target_, "exists and is not a folder");
        }
        if (!std::filesystem::is_empty(target_, error)) {
            throw OutputError(target_, "folder exists and is not empty");
        }
    }
    std::string name = TemporaryTemplate(target_, false);
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw OutputError(target_, Cause("cannot write in its folder", errno));
    }
    temporary_ = buffer.data();
    chmod(temporary_.c_str(), 0777 & ~CurrentUmask());
}

AtomicOutputFolder::~AtomicOutputFolder() {
    if (!committed_ && !temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary_, ignored);
    }
}

void AtomicOutputFolder::Commit() {
    // An empty folder at the target is replaced; rename() does that itself
    // for an empty folder on Linux.
    if (rename(temporary_.c_str(), target_.c_str()) != 0) {
        throw OutputError(target_, Cause("cannot put in place", errno));
    }
    committed_ = true;
}

}  // namespace morvane::host
