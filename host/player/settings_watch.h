// Noticing that the settings file changed on disk.
//
// Polled once a frame with stat(): cheap (one system call), and it sees
// every way an editor saves: writing in place (size, modification or change
// time move) and writing a new file renamed over the old (the inode
// changes). While the file is missing, as between an editor's delete and
// rename, nothing is reported and the module keeps the settings it has; the
// file's return counts as a change.
#ifndef MORVANE_HOST_PLAYER_SETTINGS_WATCH_H
#define MORVANE_HOST_PLAYER_SETTINGS_WATCH_H

#include <sys/stat.h>

#include <filesystem>

namespace morvane::host {

class SettingsWatch {
  public:
    // Takes the file's present state as the one already read.
    explicit SettingsWatch(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }

    // True once for each change seen since the last call (or construction),
    // when the file exists.
    bool Changed();

  private:
    struct FileState {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileState& other) const;
    };
    static FileState Read(const std::filesystem::path& file);

    std::filesystem::path file_;
    FileState last_;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_SETTINGS_WATCH_H
