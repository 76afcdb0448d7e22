// Output that appears at its path only when it is complete, and leaves
// nothing named behind whatever happens before.
//
// The target's folder is opened once, when the object is made, and held by
// a descriptor for the whole run: everything after (the temporary output,
// the final rename, the clean-up) is done relative to it (openat, linkat,
// renameat, unlinkat). A folder that is renamed or whose path is pointed
// elsewhere during a long render therefore still gets the output, and
// never keeps a leftover.
//
// A file is written as an unnamed file of that folder (O_TMPFILE), which no
// one sees and which vanishes with the last descriptor, however the run
// ends (a SIGKILL or the OOM killer included); Commit() gives it its name.
// On a file system without unnamed files, and for a folder (a PNG
// sequence), the temporary output gets a short random name in a folder of
// the host's own beside the target, ".morvane-partial", locked (flock) by
// the run that writes it; each later output made in that folder first
// removes what unlocked leftovers it finds there (of runs that were
// killed), and the folder goes when it is empty. Temporary names never
// depend on the target's name, so a name of any length the file system
// takes (NAME_MAX) works.
//
// What the target path may name is decided by ResolveOutputTarget
// (output_target.h) when the object is made, and at Commit() the entry in
// the held folder is checked again (CheckTargetAt), since a long render
// gives it time to change. The finished output takes over the owner (where
// the process may set it) and the permissions of what it replaces; a new
// output gets the permissions a new file gets under the umask.
//
// Writers reach the temporary output through temporary(), a path through
// this process's descriptors (/proc/self/fd/...), which a child process
// (the encoder) may use as it is when it is handed access(): the
// descriptors at the same numbers, and the path shown in its messages as
// the target. The path has no extension: an encoder is told the container
// (ffmpeg's -f).
#ifndef MORVANE_HOST_OUTPUT_ATOMIC_OUTPUT_H
#define MORVANE_HOST_OUTPUT_ATOMIC_OUTPUT_H

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/output/output_target.h"
#include "host/process/child_process.h"
#include "host/process/file_descriptor.h"

namespace morvane::host {

// The folder of the host's own where named temporary outputs lie.
inline constexpr const char* kPartialFolderName = ".morvane-partial";

// What a file and a folder share: the target, the temporary output, and
// Commit().
class AtomicOutput {
  public:
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    // The path as given, which messages name.
    const std::filesystem::path& target() const { return target_; }
    // Where the output is written until Commit().
    const std::filesystem::path& temporary() const { return temporary_; }
    // What a child process needs to write temporary(): its descriptors, to
    // be inherited at the same numbers, and temporary() shown as target().
    ChildAccess access() const;
    // Whether the temporary output is an unnamed file.
    bool unnamed() const { return unnamed_; }

    // Checks the target again, flushes the temporary output to disk and
    // puts it in place under the target's name (never over an existing one
    // when the policy says not to overwrite). Throws OutputError.
    void Commit();

  protected:
    // Opens the target's folder and makes the empty temporary output.
    // Throws OutputError naming the target when ResolveOutputTarget refuses
    // it or its folder cannot be written.
    AtomicOutput(std::filesystem::path target, OutputPolicy policy, OutputKind kind);
    // Removes the temporary output unless it was committed.
    ~AtomicOutput();

  private:
    void MakeNamed();
    void PutUnnamedInPlace(const std::optional<ReplacedEntry>& replaced);
    void RemoveTemporary();

    OutputKind kind_;
    std::filesystem::path target_;
    OutputPolicy policy_;
    FileDescriptor folder_;      // the target's folder
    std::string name_;           // the target's name in it
    FileDescriptor partial_;     // the host's folder in it, when a named temporary lies there
    std::string temporaryName_;  // in partial_
    FileDescriptor file_;        // the unnamed file, or the named output (locked)
    bool unnamed_ = false;
    std::filesystem::path temporary_;
    bool committed_ = false;
};

class AtomicOutputFile final : public AtomicOutput {
  public:
    explicit AtomicOutputFile(std::filesystem::path target, OutputPolicy policy = {})
        : AtomicOutput(std::move(target), std::move(policy), OutputKind::File) {}
};

// A folder of files (a numbered PNG sequence). The target must not exist
// yet, or be an empty folder, which is replaced ("out/frames/" names the
// folder "out/frames").
class AtomicOutputFolder final : public AtomicOutput {
  public:
    explicit AtomicOutputFolder(std::filesystem::path target, OutputPolicy policy = {})
        : AtomicOutput(std::move(target), std::move(policy), OutputKind::Folder) {}
};

// A working folder of the run's own beside an output (the segments of a
// video rendered in parts): a folder with a short random name in the
// host's folder of the output's folder, held and locked as a temporary
// output is, removed with all it holds when the object goes, and by the
// next output made there when the run was killed.
class WorkFolder {
  public:
    // Throws OutputError naming `target` when its folder cannot be
    // written.
    explicit WorkFolder(const std::filesystem::path& target);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // A path through this process's descriptors, as temporary() is, valid
    // in a child process that is handed access(); names of any length and
    // bytes in the output's folder cannot touch it.
    const std::filesystem::path& path() const { return path_; }
    // The descriptors a child needs to reach path(). The files in the
    // folder are parts of the output: whoever hands them to a child says
    // how its messages show them.
    ChildAccess access() const;

  private:
    std::filesystem::path target_;
    FileDescriptor folder_;
    FileDescriptor partial_;
    FileDescriptor held_;
    std::string name_;
    std::filesystem::path path_;
};

// A folder that child processes write their outputs in (the videos of
// many songs), held by a descriptor for the whole run and named to each
// child by a path through it: a folder that is renamed or re-pointed
// meanwhile still gets every output, and a child started after that finds
// it as the first did.
class HeldFolder {
  public:
    // Throws OutputError naming `folder` when it cannot be opened.
    explicit HeldFolder(const std::filesystem::path& folder);

    // The path of `name` in the folder for a child that is handed access().
    std::filesystem::path PathOf(const std::filesystem::path& name) const;
    // The descriptor, and the path through it shown as the folder.
    ChildAccess access() const;

  private:
    std::filesystem::path folder_;
    FileDescriptor held_;
    std::filesystem::path path_;
};

// Removes the leftovers of runs that were killed from the host's folder in
// `folder` (an open descriptor): every entry no running output holds
// locked; then the host's folder itself when it is empty.
void RemovePartialLeftovers(int folder);

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_ATOMIC_OUTPUT_H
