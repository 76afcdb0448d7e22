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

// The modes a temporary output is made with, which the system narrows by
// the umask (or the folder's default ACL) as for any new file or folder:
// those of a new output. No one else reaches it meanwhile: an unnamed file
// has no path, a named one lies in the host's folder, which is its
// owner's alone (kPartialFolderMode).
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kNewFolderMode = 0777;
constexpr mode_t kPartialFolderMode = 0700;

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

// Gives the finished output the owner and permissions of what it replaces;
// a new output keeps those it was made with, a new file's or folder's
// (kNewFileMode, kNewFolderMode). Changing the owner needs privilege;
// where the process lacks it the group alone is tried, then nothing, as
// when any program rewrites a file it does not own. Set-user-ID and
// set-group-ID bits are not carried over to a file's new contents.
void AdoptOwnerAndMode(int fd, const std::optional<ReplacedEntry>& replaced, OutputKind kind) {
    if (!replaced) {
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

// The host's folder in `folder` as opened; closed where it is missing or
// is not a folder.
FileDescriptor OpenedPartialFolder(int folder) {
    return Held(
        openat(folder, kPartialFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The owner of the host's folder, or -1 where it cannot be read.
uid_t OwnerOf(int partial) {
    struct stat info = {};
    return fstat(partial, &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// The host's folder in `folder`, made where it is missing, and its
// owner's alone (a folder an older run or the user made wider is narrowed
// to kPartialFolderMode); closed, with errno ENOENT, when another run
// removed it meanwhile (it goes the moment it is empty), so that the
// caller makes it again. Throws OutputError naming `target` where it
// belongs to another user (in a folder others may write to, such as /tmp,
// another user can make it first: the temporaries in it would be theirs
// to read or swap, and its leftovers theirs to choose), or for any other
// failure.
FileDescriptor OpenPartialFolder(int folder, const std::filesystem::path& target) {
    if (mkdirat(folder, kPartialFolderName, kPartialFolderMode) != 0 && errno != EEXIST) {
        throw OutputError(target, Cause("cannot write in its folder", errno));
    }
    FileDescriptor partial = OpenedPartialFolder(folder);
    if (!partial.open()) {
        if (errno != ENOENT) {
            throw OutputError(target, Cause("cannot write in its folder", errno));
        }
        return partial;
    }
    struct stat info = {};
    if (fstat(partial.get(), &info) != 0) {
        throw OutputError(target, Cause("cannot write in its folder", errno));
    }
    if (info.st_uid != geteuid()) {
        throw OutputError(target, std::string("cannot write in its folder: its ") +
                                      kPartialFolderName + " belongs to user " +
                                      std::to_string(info.st_uid));
    }
    if ((info.st_mode & 07777) != kPartialFolderMode &&
        fchmod(partial.get(), kPartialFolderMode) != 0) {
        throw OutputError(target, Cause("cannot write in its folder", errno));
    }
    return partial;
}

// An entry of the host's folder that this run made, locked as long as
// `held` is open.
struct LockedEntry {
    FileDescriptor partial;  // the host's folder
    std::string name;        // the entry's name in it
    FileDescriptor held;
};

// Makes a file or a folder of a short random name in the host's folder in
// `folder` and locks it for the whole run: a later run removes only what
// no one holds. Another run may remove the host's folder the moment it is
// empty, and an entry of it between its making and its lock; either way
// the entry is made again.
LockedEntry MakeLockedEntry(int folder, const std::filesystem::path& target, OutputKind kind) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        FileDescriptor partial = OpenPartialFolder(folder, target);
        if (!partial.open()) {
            continue;
        }
        const std::string name = RandomName();
        int fd = -1;
        if (kind == OutputKind::File) {
            fd = openat(partial.get(), name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
        } else if (mkdirat(partial.get(), name.c_str(), kNewFolderMode) == 0) {
            fd = openat(partial.get(), name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            if (errno == EEXIST || errno == ENOENT) {
                continue;
            }
            throw OutputError(target, Cause("cannot write in its folder", errno));
        }
        FileDescriptor held = Held(fd);
        flock(held.get(), LOCK_EX);
        // Still the entry of that name once locked: nothing removed it
        // before the lock.
        struct stat locked = {};
        struct stat named = {};
        if (fstat(held.get(), &locked) == 0 &&
            fstatat(partial.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            locked.st_ino == named.st_ino && locked.st_dev == named.st_dev) {
            return {std::move(partial), name, std::move(held)};
        }
    }
    throw OutputError(target, "cannot write in its folder: no free temporary name");
}

}  // namespace

void RemovePartialLeftovers(int folder) {
    const FileDescriptor partial = OpenedPartialFolder(folder);
    // Only what this user's runs left: another user's entries are theirs.
    if (!partial.open() || OwnerOf(partial.get()) != geteuid()) {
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
        file_ = Held(openat(folder_.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode));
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

void AtomicOutput::MakeNamed() {
    LockedEntry entry = MakeLockedEntry(folder_.get(), target_, kind_);
    partial_ = std::move(entry.partial);
    temporaryName_ = std::move(entry.name);
    file_ = std::move(entry.held);
    temporary_ = FdPath(partial_.get()) + "/" + temporaryName_;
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
    // the target in one step. The host's folder may go while it is empty,
    // until the name is linked into it.
    for (int attempt = 0; attempt < 100 && temporaryName_.empty(); ++attempt) {
        partial_ = OpenPartialFolder(folder_.get(), target_);
        if (!partial_.open()) {
            continue;
        }
        const std::string name = RandomName();
        if (linkat(AT_FDCWD, from.c_str(), partial_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporaryName_ = name;
        } else if (errno != EEXIST && errno != ENOENT) {
            throw OutputError(target_, Cause("cannot put in place", errno));
        }
    }
    if (temporaryName_.empty()) {
        throw OutputError(target_, "cannot put in place: no free temporary name");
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
    LockedEntry entry = MakeLockedEntry(folder_.get(), target_, OutputKind::Folder);
    partial_ = std::move(entry.partial);
    name_ = std::move(entry.name);
    held_ = std::move(entry.held);
    path_ = FdPath(partial_.get()) + "/" + name_;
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
