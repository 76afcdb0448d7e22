#include "host/output/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

std::string Cause(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Template for mkstemps/mkdtemp beside the resolved target:
// "<folder>/.<stem>-XXXXXX<extension of the given name>".
std::string TemporaryTemplate(const std::filesystem::path& given,
                              const std::filesystem::path& resolved, OutputKind kind) {
    const std::filesystem::path name = resolved.filename();
    const bool file = kind == OutputKind::File;
    const std::string stem = file ? name.stem().native() : name.native();
    const std::string extension = file ? given.extension().native() : std::string();
    const std::filesystem::path folder = resolved.parent_path();
    return ((folder.empty() ? std::filesystem::path(".") : folder) /
            ("." + stem + "-XXXXXX" + extension))
        .native();
}

std::vector<char> Writable(const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    return buffer;
}

// Gives the finished output the owner and permissions of what it replaces,
// or those of a new file or folder. Changing the owner needs privilege;
// where the process lacks it the group alone is tried, then nothing, as
// when any program rewrites a file it does not own. Set-user-ID and
// set-group-ID bits are not carried over to a file's new contents.
void AdoptOwnerAndMode(int fd, const std::optional<ReplacedEntry>& replaced, OutputKind kind) {
    const mode_t fresh = kind == OutputKind::File ? 0666 : 0777;
    if (!replaced) {
        (void)fchmod(fd, fresh & ~CurrentUmask());
        return;
    }
    if (replaced->owner != geteuid() || replaced->group != getegid()) {
        if (fchown(fd, replaced->owner, replaced->group) != 0 &&
            fchown(fd, static_cast<uid_t>(-1), replaced->group) != 0) {
            // Neither is permitted: the output keeps this process's owner.
        }
    }
    const mode_t kept = kind == OutputKind::File ? 0777 : 07777;
    (void)fchmod(fd, replaced->mode & kept);
}

void FinishAndFlush(const std::filesystem::path& target, const std::filesystem::path& temporary,
                    const ResolvedTarget& resolved, OutputKind kind) {
    const int flags = O_RDONLY | O_CLOEXEC | (kind == OutputKind::Folder ? O_DIRECTORY : 0);
    const int fd = open(temporary.c_str(), flags);
    if (fd < 0) {
        throw OutputError(target, Cause("temporary output vanished", errno));
    }
    AdoptOwnerAndMode(fd, resolved.replaced, kind);
    const bool synced = fsync(fd) == 0;
    const int syncError = errno;
    close(fd);
    if (!synced) {
        throw OutputError(target, Cause("cannot flush to disk", syncError));
    }
}

// Renames without replacing anything at `to`, atomically where the file
// system offers it, else by a hard link (files) or a check just before.
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                            OutputKind kind) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return false;
    }
    if (kind == OutputKind::File) {
        if (link(from.c_str(), to.c_str()) != 0) {
            return false;
        }
        unlink(from.c_str());
        return true;
    }
    struct stat info = {};
    if (lstat(to.c_str(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
}

void PutInPlace(const std::filesystem::path& target, const std::filesystem::path& temporary,
                const ResolvedTarget& before, const OutputPolicy& policy, OutputKind kind) {
    // The target may have changed while the output was being written (a
    // long render): it is judged again, and a link that now points
    // elsewhere is not chased into another folder.
    const ResolvedTarget now = ResolveOutputTarget(target, kind, policy);
    if (now.path != before.path) {
        throw OutputError(target, "changed while the output was written; left as it is");
    }
    FinishAndFlush(target, temporary, now, kind);
    const bool placed = policy.overwrite ? rename(temporary.c_str(), now.path.c_str()) == 0
                                         : RenameWithoutReplacing(temporary, now.path, kind);
    if (!placed) {
        if (errno == EEXIST && !policy.overwrite) {
            throw OutputError(target, "already exists; --no-overwrite keeps it");
        }
        throw OutputError(target, Cause("cannot put in place", errno));
    }
}

// "out/frames/" names the folder "out/frames".
std::filesystem::path WithoutTrailingSlash(std::filesystem::path target, OutputKind kind) {
    if (kind == OutputKind::Folder && target.filename().empty()) {
        return target.parent_path();
    }
    return target;
}

}  // namespace

AtomicOutput::AtomicOutput(std::filesystem::path target, OutputPolicy policy, OutputKind kind)
    : kind_(kind),
      target_(WithoutTrailingSlash(std::move(target), kind)),
      policy_(std::move(policy)),
      resolved_(ResolveOutputTarget(target_, kind_, policy_)) {
    std::vector<char> name = Writable(TemporaryTemplate(target_, resolved_.path, kind_));
    if (kind_ == OutputKind::File) {
        const int suffix = static_cast<int>(target_.extension().native().size());
        const int fd = mkostemps(name.data(), suffix, O_CLOEXEC);
        if (fd < 0) {
            throw OutputError(target_, Cause("cannot write in its folder", errno));
        }
        close(fd);
    } else if (mkdtemp(name.data()) == nullptr) {
        throw OutputError(target_, Cause("cannot write in its folder", errno));
    }
    temporary_ = name.data();
}

AtomicOutput::~AtomicOutput() {
    if (committed_ || temporary_.empty()) {
        return;
    }
    if (kind_ == OutputKind::File) {
        unlink(temporary_.c_str());
    } else {
        std::error_code ignored;
        std::filesystem::remove_all(temporary_, ignored);
    }
}

void AtomicOutput::Commit() {
    // An empty folder at the target is replaced: rename() does that itself
    // for an empty folder on Linux.
    PutInPlace(target_, temporary_, resolved_, policy_, kind_);
    committed_ = true;
}

}  // namespace morvane::host
