/*
 * Finds the path an output really lands on, and throws OutputError when what is there must not be
 * replaced. ResolveOutputTarget follows symbolic links one at a time by itself; it ends either at
 * a free name, whose folder CheckFolder tests, or at an entry that CheckEntry and CheckNotAnInput
 * test. CheckTargetAt runs the last two again on a name inside an already open folder. Both return
 * the mode, owner and group of the entry to be replaced, or nothing when the name is free.
 */
#include "host/output/output_target.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/output/output_error.h"

namespace morvane::host {
namespace {

// The kernel's own limit on links followed in one path lookup.
constexpr int kMaxLinkHops = 40;

// A bare name such as "a.mp4" has an empty parent path, which stat cannot look up, so "." stands
// in for it.
std::filesystem::path FolderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string Cause(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

std::string KindOf(mode_t mode) {
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "a special file";
}

// Throws, naming the folder on the way that is missing or is no folder,
// unless `folder` is a folder.
void CheckFolder(const std::filesystem::path& given, const std::filesystem::path& folder) {
    struct stat info = {};
    if (stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            throw OutputError(given, folder.string() + " is not a folder");
        }
        return;
    }
    // Saved at once, since building the messages or the stat calls below may change errno.
    const int error = errno;
    if (error == ENOENT) {
        throw OutputError(given, "folder " + folder.string() + " does not exist");
    }
    // ENOTDIR tells that some part of the path is no folder, but not which. For "a/b/c" the loop
    // tries "a", "a/b" and "a/b/c" and names the first that exists as something else; if none does
    // by now, the general message below is used.
    if (error == ENOTDIR) {
        std::filesystem::path prefix;
        for (const std::filesystem::path& part : folder) {
            prefix /= part;
            if (stat(prefix.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
                throw OutputError(given, prefix.string() + " is not a folder");
            }
        }
    }
    throw OutputError(given, Cause("cannot reach folder " + folder.string(), error));
}

// `path` names the entry for the emptiness check of a folder.
void CheckEntry(const std::filesystem::path& given, const std::filesystem::path& path,
                const struct stat& info, OutputKind kind) {
    if (kind == OutputKind::File) {
        if (S_ISDIR(info.st_mode)) {
            throw OutputError(given, "is a folder");
        }
        if (!S_ISREG(info.st_mode)) {
            throw OutputError(given, "is " + KindOf(info.st_mode) +
                                         ", not a regular file; an output replaces only "
                                         "regular files");
        }
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        throw OutputError(given, "exists and is not a folder");
    }
    std::error_code error;
    // A folder that cannot be read is refused just like one with entries in it.
    if (!std::filesystem::is_empty(path, error) || error) {
        throw OutputError(given, "folder exists and is not empty");
    }
}

void CheckNotAnInput(const std::filesystem::path& given, const struct stat& target,
                     const std::vector<OutputInput>& inputs) {
    for (const OutputInput& input : inputs) {
        struct stat info = {};
        // stat follows links, so an input given through a link is compared by the file it leads
        // to. Inode numbers are unique only within one device, hence both fields; an input that
        // stat cannot find has nothing to compare and is passed over.
        if (stat(input.file.c_str(), &info) == 0 && info.st_dev == target.st_dev &&
            info.st_ino == target.st_ino) {
            throw OutputError(given, "is the same file as the " + input.role + " (" +
                                         input.file.string() + "); choose another output name");
        }
    }
}

}  // namespace

ResolvedTarget ResolveOutputTarget(const std::filesystem::path& given, OutputKind kind,
                                   const OutputPolicy& policy) {
    if (kind == OutputKind::File && given.filename().empty()) {
        throw OutputError(given, "names a folder, not a file");
    }
    std::filesystem::path current = given;
    for (int hops = 0;; ++hops) {
        struct stat info = {};
        // lstat reports a link itself, so a dangling one is found here and followed, not taken for
        // a free name.
        if (lstat(current.c_str(), &info) != 0) {
            const int error = errno;
            if (error != ENOENT && error != ENOTDIR) {
                throw OutputError(given, Cause("cannot reach", error));
            }
            // Nothing there: a new output, in a folder that must exist.
            CheckFolder(given, FolderOf(current));
            return ResolvedTarget{current, std::nullopt};
        }
        // Tested on the given path before any link is followed; later hops are reached only with
        // overwrite on.
        if (hops == 0 && !policy.overwrite) {
            throw OutputError(given, "already exists; --no-overwrite keeps it");
        }
        if (!S_ISLNK(info.st_mode)) {
            CheckEntry(given, current, info, kind);
            CheckNotAnInput(given, info, policy.inputs);
            return ResolvedTarget{current, ReplacedEntry{info.st_mode, info.st_uid, info.st_gid}};
        }
        // Hops count from 0, so 40 links are followed and a 41st is refused, which also ends a
        // loop of links.
        if (hops == kMaxLinkHops) {
            throw OutputError(given, Cause("cannot follow its symbolic links", ELOOP));
        }
        std::error_code error;
        const std::filesystem::path link = std::filesystem::read_symlink(current, error);
        if (error) {
            throw OutputError(given, "cannot read its symbolic link: " + error.message());
        }
        // A relative link counts from the folder that holds it: "out/a.mp4" pointing to
        // "../big/b.mp4" becomes "out/../big/b.mp4".
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
}

std::optional<ReplacedEntry> CheckTargetAt(const std::filesystem::path& given, int folder,
                                           const std::string& name, OutputKind kind,
                                           const OutputPolicy& policy) {
    struct stat info = {};
    if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        if (error == ENOENT) {
            return std::nullopt;
        }
        throw OutputError(given, Cause("cannot reach", error));
    }
    if (S_ISLNK(info.st_mode)) {
        throw OutputError(given, "changed while the output was written; left as it is");
    }
    if (!policy.overwrite) {
        throw OutputError(given, "already exists; --no-overwrite keeps it");
    }
    // The emptiness check takes a path, not a descriptor. Going through /proc/self/fd keeps it on
    // the folder that is open, even if that folder's own path now leads elsewhere.
    CheckEntry(given, "/proc/self/fd/" + std::to_string(folder) + "/" + name, info, kind);
    CheckNotAnInput(given, info, policy.inputs);
    return ReplacedEntry{info.st_mode, info.st_uid, info.st_gid};
}

}  // namespace morvane::host
