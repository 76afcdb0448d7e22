// What the validator observes of the process and the file system around a
// module: its threads, a folder's entries, a file's bytes and times.
#ifndef MORVANE_TOOLS_VALIDATOR_PROBES_H
#define MORVANE_TOOLS_VALIDATOR_PROBES_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvane::validator {

// Threads of this process (entries of /proc/self/task).
int CountThreads();

// Waits up to the limit for the thread count to come back to expected (a
// thread that has been joined may linger in /proc for a moment); returns
// the last count seen.
int WaitForThreadCount(int expected, int limitMilliseconds);

// Names in the folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& path);

struct FileSnapshot {
    std::string bytes;
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileSnapshot&) const = default;
};

// The file's bytes and modification time; nullopt if it is not a regular
// file that can be read.
std::optional<FileSnapshot> SnapshotFile(const std::string& path);

// Writes the bytes to the file (replacing it) and returns its snapshot.
FileSnapshot WriteFile(const std::string& path, const std::string& bytes);

// A new empty folder under $TMPDIR (or /tmp); removed by RemoveTree.
std::string MakeTempFolder(const std::string& prefix);
void RemoveTree(const std::string& path);

}  // namespace morvane::validator

#endif  // MORVANE_TOOLS_VALIDATOR_PROBES_H
