#include "host/output/atomic_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "host/output/output_error.h"

namespace morvane::host {
namespace {

// The output's descriptors lie at or above this number, clear of the
// numbers a child's pipes take (0, 1, 3).
constexpr int kFirstOutputFd = 10;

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

std::string FdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// fd, moved to kFirstOutputFd or above; closes on exec. -1 stays -1.
FileDescriptor Held(int fd) {
    if (fd < 0 || fd >= kFirstOutputFd) {
        return FileDescriptor(fd);
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstOutputFd);
    const int error = errno;
    close(fd);
    errno = error;
    return FileDescriptor(moved);
}

// A short random name, 12 letters and digits: whatever the target's name,
// a temporary name fits in NAME_MAX.
std::string RandomName() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random(std::random_device{}());
    std::string name(12, 'x');
    for (char& c : name) {
        c = kLetters[random() % (sizeof(kLetters) - 1)];
    }
    return name;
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

// Renames without replacing anything at `to`, atomically where the file
// system offers it, else by a hard link (files) or a check just before.
bool RenameWithoutReplacing(int fromFolder, const std::string& from, int toFolder,
                            const std::string& to, OutputKind kind) {
    if (renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return false;
    }
    if (kind == OutputKind::File) {
        if (linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0) {
            return false;
        }
        unlinkat(fromFolder, from.c_str(), 0);
        return true;
    }
    struct stat info = {};
    if (fstatat(toFolder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0;
}

// Removes the entry `name` of `folder`, a folder with all it holds.
void RemoveEntry(int folder, const std::string& name) {
    if (unlinkat(folder, name.c_str(), 0) == 0 || (errno != EISDIR && errno != EPERM)) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(FdPath(folder) + "/" + name, ignored);
}

// "out/frames/" names the folder "out/frames".
std::filesystem::path WithoutTrailingSlash(std::filesystem::path target, OutputKind kind) {
    if (kind == OutputKind::Folder && target.filename().empty()) {
        return target.parent_path();
    }
    return target;
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

void RemovePartialLeftovers(int folder) {
    const FileDescriptor partial(
        openat(folder, kPartialFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!partial.open()) {
        return;
    }
    DIR* listing = fdopendir(fcntl(partial.get(), F_DUPFD_CLOEXEC, 0));
    if (listing == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // A running output holds its temporary locked; a killed run's lock
        // went with it.
        const FileDescriptor leftover(
            openat(partial.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (leftover.open() && flock(leftover.get(), LOCK_EX | LOCK_NB) == 0) {
            RemoveEntry(partial.get(), name);
        }
    }
    closedir(listing);
    unlinkat(folder, kPartialFolderName, AT_REMOVEDIR);  // fails while others use it
}

AtomicOutput::AtomicOutput(std::filesystem::path target, OutputPolicy policy, OutputKind kind)
    : kind_(kind),
      target_(WithoutTrailingSlash(std::move(target), kind)),
      policy_(std::move(policy)) {
    const ResolvedTarget resolved = ResolveOutputTarget(target_, kind_, policy_);
    folder_ = Held(open(FolderOf(resolved.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.open()) {
        throw OutputError(target_, Cause("cannot open its folder", errno));
    }
    name_ = resolved.path.filename().native();
    RemovePartialLeftovers(folder_.get());
    if (kind_ == OutputKind::File && policy_.unnamedFiles) {
        file_ = Held(openat(folder_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
        if (file_.open()) {
            // Locked like a named one: at Commit it may get a name in the
            // host's folder for a moment.
            flock(file_.get(), LOCK_EX);
            unnamed_ = true;
            temporary_ = FdPath(file_.get());
            return;
        }
        // The file system has no unnamed files (EOPNOTSUPP, EISDIR), or
        // refuses them for a reason that a named file meets too, and then
        // reports in its own words.
    }
    MakeNamed();
}

void AtomicOutput::OpenPartialFolder(bool make) {
    if (make && mkdirat(folder_.get(), kPartialFolderName, 0700) != 0 && errno != EEXIST) {
        throw OutputError(target_, Cause("cannot write in its folder", errno));
    }
    partial_ = Held(
        openat(folder_.get(), kPartialFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!partial_.open()) {
        throw OutputError(target_, Cause("cannot write in its folder", errno));
    }
}

void AtomicOutput::MakeNamed() {
    // Another run may remove the host's folder the moment it is empty, so
    // a folder that vanished is made again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        OpenPartialFolder(true);
        const std::string name =
            RandomName() +
            (kind_ == OutputKind::File ? target_.extension().native() : std::string());
        int fd = -1;
        if (kind_ == OutputKind::File) {
            fd = openat(partial_.get(), name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } else if (mkdirat(partial_.get(), name.c_str(), 0700) == 0) {
            fd = openat(partial_.get(), name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            if (errno == EEXIST || errno == ENOENT) {
                continue;
            }
            throw OutputError(target_, Cause("cannot write in its folder", errno));
        }
        file_ = Held(fd);
        // Held for the whole run: a later run removes only what no one
        // holds.
        flock(file_.get(), LOCK_EX);
        // The folder may have been removed between the open and the lock;
        // the temporary output is then nameless, and made again.
        struct stat held = {};
        struct stat named = {};
        if (fstat(file_.get(), &held) == 0 &&
            fstatat(partial_.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            temporaryName_ = name;
            temporary_ = FdPath(partial_.get()) + "/" + name;
            return;
        }
        file_.Close();
    }
    throw OutputError(target_, "cannot write in its folder: no free temporary name");
}

AtomicOutput::~AtomicOutput() {
    if (!committed_) {
        RemoveTemporary();
    }
}

void AtomicOutput::RemoveTemporary() {
    if (!temporaryName_.empty() && partial_.open()) {
        RemoveEntry(partial_.get(), temporaryName_);
        temporaryName_.clear();
    }
    file_.Close();
    if (partial_.open()) {
        partial_.Close();
        unlinkat(folder_.get(), kPartialFolderName, AT_REMOVEDIR);  // when empty
    }
}

ChildAccess AtomicOutput::access() const {
    const int fd = unnamed_ ? file_.get() : partial_.get();
    return {{ChildDescriptor{fd, fd}}, {ShownPath{temporary_.native(), target_.native()}}};
}

void AtomicOutput::PutUnnamedInPlace(const std::optional<ReplacedEntry>& replaced) {
    const std::string from = FdPath(file_.get());
    // Nothing to replace: the link itself refuses a name that appeared
    // meanwhile, so -n never replaces anything.
    if (!replaced) {
        if (linkat(AT_FDCWD, from.c_str(), folder_.get(), name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return;
        }
        if (errno != EEXIST || !policy_.overwrite) {
            if (errno == EEXIST) {
                throw OutputError(target_, "already exists; --no-overwrite keeps it");
            }
            throw OutputError(target_, Cause("cannot put in place", errno));
        }
    }
    // A file to replace: a link cannot, so the file gets a name in the
    // host's folder (locked: it is this run's), which is then renamed over
    // the target in one step.
    OpenPartialFolder(true);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = RandomName();
        if (linkat(AT_FDCWD, from.c_str(), partial_.get(), name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            throw OutputError(target_, Cause("cannot put in place", errno));
        }
        temporaryName_ = name;
        break;
    }
    if (renameat(partial_.get(), temporaryName_.c_str(), folder_.get(), name_.c_str()) != 0) {
        throw OutputError(target_, Cause("cannot put in place", errno));
    }
    temporaryName_.clear();
}

void AtomicOutput::Commit() {
    // The entry may have changed while the output was written (a long
    // render): it is judged again where the output goes.
    const std::optional<ReplacedEntry> replaced =
        CheckTargetAt(target_, folder_.get(), name_, kind_, policy_);
    AdoptOwnerAndMode(file_.get(), replaced, kind_);
    if (fsync(file_.get()) != 0) {
        throw OutputError(target_, Cause("cannot flush to disk", errno));
    }
    if (unnamed_) {
        PutUnnamedInPlace(replaced);
    } else {
        // An empty folder at the target is replaced: rename() does that
        // itself for an empty folder on Linux.
        const bool placed = policy_.overwrite
                                ? renameat(partial_.get(), temporaryName_.c_str(), folder_.get(),
                                           name_.c_str()) == 0
                                : RenameWithoutReplacing(partial_.get(), temporaryName_,
                                                         folder_.get(), name_, kind_);
        if (!placed) {
            if (errno == EEXIST && !policy_.overwrite) {
                throw OutputError(target_, "already exists; --no-overwrite keeps it");
            }
            throw OutputError(target_, Cause("cannot put in place", errno));
        }
        temporaryName_.clear();
    }
    committed_ = true;
    RemoveTemporary();
}

WorkFolder::WorkFolder(const std::filesystem::path& target) : target_(target) {
    folder_ = Held(open(FolderOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.open()) {
        throw OutputError(target_, Cause("cannot open its folder", errno));
    }
    RemovePartialLeftovers(folder_.get());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        if (mkdirat(folder_.get(), kPartialFolderName, 0700) != 0 && errno != EEXIST) {
            throw OutputError(target_, Cause("cannot write in its folder", errno));
        }
        partial_ = Held(openat(folder_.get(), kPartialFolderName,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const std::string name = RandomName();
        if (!partial_.open() || mkdirat(partial_.get(), name.c_str(), 0700) != 0) {
            if (errno == EEXIST || errno == ENOENT) {
                continue;
            }
            throw OutputError(target_, Cause("cannot write in its folder", errno));
        }
        held_ = Held(
            openat(partial_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (held_.open() && flock(held_.get(), LOCK_EX) == 0) {
            name_ = name;
            path_ = FdPath(partial_.get()) + "/" + name;
        }
    }
    if (path_.empty()) {
        throw OutputError(target_, "cannot write in its folder: no free temporary name");
    }
}

WorkFolder::~WorkFolder() {
    RemoveEntry(partial_.get(), name_);
    held_.Close();
    partial_.Close();
    unlinkat(folder_.get(), kPartialFolderName, AT_REMOVEDIR);  // when empty
}

ChildAccess WorkFolder::access() const {
    return {{ChildDescriptor{partial_.get(), partial_.get()}}, {}};
}

HeldFolder::HeldFolder(const std::filesystem::path& folder)
    : folder_(folder),
      held_(Held(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))),
      path_(FdPath(held_.get())) {
    if (!held_.open()) {
        throw OutputError(folder_, Cause("cannot open", errno));
    }
}

std::filesystem::path HeldFolder::PathOf(const std::filesystem::path& name) const {
    return path_ / name;
}

ChildAccess HeldFolder::access() const {
    // "videos/" is shown as "videos", so that a file in it reads
    // "videos/a.mp4".
    std::string shown = folder_.native();
    while (shown.size() > 1 && shown.back() == '/') {
        shown.pop_back();
    }
    return {{ChildDescriptor{held_.get(), held_.get()}}, {{path_.native(), shown}}};
}

}  // namespace morvane::host
