/*
 * Detects changes to one file by comparing a fresh stat() result with the stored one, which the
 * constructor fills first so that the state at start is not reported.
 */
#include "host/player/settings_watch.h"

namespace morvane::host {
namespace {

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool SettingsWatch::FileState::operator==(const FileState& other) const {
    return exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && SameTime(modified, other.modified) &&
           SameTime(changed, other.changed);
}

SettingsWatch::FileState SettingsWatch::Read(const std::filesystem::path& file) {
    struct stat status = {};
    FileState state;
    // Any stat() failure counts as missing, not only an absent file; the other fields then keep
    // their zero defaults.
    if (stat(file.c_str(), &status) != 0) {
        return state;
    }
    state.exists = true;
    state.device = status.st_dev;
    state.inode = status.st_ino;
    state.size = status.st_size;
    state.modified = status.st_mtim;
    state.changed = status.st_ctim;
    return state;
}

SettingsWatch::SettingsWatch(std::filesystem::path file)
    : file_(std::move(file)), last_(Read(file_)) {}

bool SettingsWatch::Changed() {
    const FileState now = Read(file_);
    if (!now.exists) {
        // Remembered as missing, so that the file's return is a change.
        last_.exists = false;
        return false;
    }
    if (now == last_) {
        return false;
    }
    // Stored before reporting, so a change is reported once, and several saves between two calls
    // count as one.
    last_ = now;
    return true;
}

}  // namespace morvane::host
