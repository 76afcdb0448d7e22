/*
 * Reads the thread count from /proc and the state of files from the file system, and makes and
 * removes scratch folders. Thread counts and snapshots signal trouble through their result, while
 * WriteFile and MakeTempFolder throw.
 */
#include "tools/validator/probes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace morvane::validator {

int CountThreads() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(tasks);
    return count;
}

// Each round sleeps about 1 ms, so the number of rounds stands in for the milliseconds waited. A
// limit of 0 counts once.
int WaitForThreadCount(int expected, int limitMilliseconds) {
    int count = CountThreads();
    for (int waited = 0; count != expected && waited < limitMilliseconds; ++waited) {
        usleep(1000);
        count = CountThreads();
    }
    return count;
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened sets error and gives an end iterator, so the result is an
    // empty list.
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<FileSnapshot> SnapshotFile(const std::string& path) {
    struct stat info = {};
    // The type is checked before opening, since opening a FIFO for reading could block.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    FileSnapshot snapshot;
    snapshot.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    snapshot.modifiedNanoseconds =
        std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
    // The inode shows a file that was swapped for another, even if bytes and time are equal.
    snapshot.inode = info.st_ino;
    return snapshot;
}

FileSnapshot WriteFile(const std::string& path, const std::string& bytes) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) {
            throw std::runtime_error("cannot write " + path);
        }
    }
    const auto snapshot = SnapshotFile(path);
    if (!snapshot) {
        throw std::runtime_error("cannot read back " + path);
    }
    return *snapshot;
}

std::string MakeTempFolder(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    return pattern;
}

void RemoveTree(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

}  // namespace morvane::validator
