// What an output path names, and whether the host may put its output there.
//
// An output replaces what its path names only when that is safe to replace:
//
//   - A symbolic link is followed (through any chain of links), and the file
//     or folder it points to is replaced in that file's own folder; the link
//     itself stays a link. A dangling link makes the file it points to.
//   - A device, FIFO or socket is never replaced nor written to: the output
//     is refused. Only a regular file (for a file output) or an empty folder
//     (for a folder output) is replaced.
//   - An output is never the same file as any input of the run (the audio,
//     the settings file, the module). Files are compared by device and
//     inode, so hard links, symbolic links and other spellings ("./a.wav",
//     "x/../a.wav") of an input are all caught.
//   - With overwrite off, anything at the path, even a dangling link, is
//     refused.
//
// Every refusal is an OutputError naming the path as given.
#ifndef MORVANE_HOST_OUTPUT_OUTPUT_TARGET_H
#define MORVANE_HOST_OUTPUT_OUTPUT_TARGET_H

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvane::host {

// A file the run reads, with what it is to the user ("audio file").
struct OutputInput {
    std::string role;
    std::filesystem::path file;
};

struct OutputPolicy {
    bool overwrite = true;
    std::vector<OutputInput> inputs;
    // A file's temporary output is an unnamed file where the file system
    // offers them (atomic_output.h); false: a named one in the host's
    // folder, as on a file system without them.
    bool unnamedFiles = true;
};

enum class OutputKind { File, Folder };

// The owner and permissions of what an output replaces, which the new
// output takes over.
struct ReplacedEntry {
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
};

struct ResolvedTarget {
    std::filesystem::path path;             // where the output is put in place
    std::optional<ReplacedEntry> replaced;  // empty: nothing there yet
};

// Follows links from `given` and checks what is there as described above
// and against the policy. Throws OutputError naming `given`: its folder is
// missing or no folder, the links loop, the entry there is of the wrong
// kind (a folder for a file, a file for a folder, a non-empty folder, a
// device, FIFO or socket), it exists and overwrite is off, or it is an
// input.
ResolvedTarget ResolveOutputTarget(const std::filesystem::path& given, OutputKind kind,
                                   const OutputPolicy& policy);

// The same checks on the entry `name` of the folder open at `folder`, as it
// is now, without following a link: the last look before an output is put
// in place there. A link that has appeared at the name is refused (the
// output would land elsewhere than where it was resolved). Returns what is
// there to replace, nullopt for nothing. Throws OutputError naming `given`.
std::optional<ReplacedEntry> CheckTargetAt(const std::filesystem::path& given, int folder,
                                           const std::string& name, OutputKind kind,
                                           const OutputPolicy& policy);

}  // namespace morvane::host

#endif  // MORVANE_HOST_OUTPUT_OUTPUT_TARGET_H
