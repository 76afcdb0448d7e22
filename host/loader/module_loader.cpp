#include "host/loader/module_loader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <system_error>
#include <utility>

namespace morvane::host {
namespace {

// A pipe used to find out whether memory is readable: write() reports
// EFAULT for an unreadable source instead of faulting, so the loader can
// look at a pointer that a module hands back without trusting it.
class ReadableProbe {
  public:
    ReadableProbe() {
        if (pipe2(fds_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
            throw std::system_error(errno, std::generic_category(), "pipe");
        }
    }
    ~ReadableProbe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    ReadableProbe(const ReadableProbe&) = delete;
    ReadableProbe& operator=(const ReadableProbe&) = delete;

    // Copies up to out.size() bytes from address into out, stopping at the
    // first byte that cannot be read. Returns the number of bytes copied.
    std::size_t Copy(const void* address, std::span<char> out) {
        const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        auto from = reinterpret_cast<std::uintptr_t>(address);
        std::size_t copied = 0;
        while (copied < out.size()) {
            // Stay within one page per write: a page is readable or not as a whole.
            const std::size_t room = static_cast<std::size_t>(page - from % page);
            const std::size_t chunk = std::min(room, out.size() - copied);
            const ssize_t written = write(fds_[1], reinterpret_cast<const void*>(from), chunk);
            if (written <= 0) {
                break;
            }
            const ssize_t read =
                ::read(fds_[0], out.data() + copied, static_cast<std::size_t>(written));
            if (read != written) {
                break;
            }
            copied += static_cast<std::size_t>(written);
            from += static_cast<std::uintptr_t>(written);
        }
        return copied;
    }

  private:
    std::array<int, 2> fds_{};
};

bool InsideLoadedObject(const void* address) {
    Dl_info where{};
    return dladdr(address, &where) != 0;
}

// The loaded object and segment that an address lies in.
struct CodePlace {
    bool found = false;
    bool executable = false;    // the segment is mapped executable
    ElfW(Addr) objectBase = 0;  // the object's load address, as its link map has it
    std::string objectName;     // as its link map has it ("" for the program)
};

CodePlace PlaceOf(const void* address) {
    struct Search {
        std::uintptr_t address;
        CodePlace place;
    } search{reinterpret_cast<std::uintptr_t>(address), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t, void* data) {
            auto& wanted = *static_cast<Search*>(data);
            for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = object->dlpi_phdr[i];
                const std::uintptr_t start = object->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && wanted.address >= start &&
                    wanted.address - start < segment.p_memsz) {
                    wanted.place = {true, (segment.p_flags & PF_X) != 0, object->dlpi_addr,
                                    object->dlpi_name != nullptr ? object->dlpi_name : ""};
                    return 1;
                }
            }
            return 0;
        },
        &search);
    return search.place;
}

template <typename Function>
const void* AddressOf(Function function) {
    // A function pointer cannot be converted to void* in standard C++; the
    // POSIX loader interface guarantees the two have the same size.
    const void* address = nullptr;
    static_assert(sizeof(function) == sizeof(address));
    std::memcpy(&address, &function, sizeof(address));
    return address;
}

// An entry point must be code, and the module's own when the module's
// library is known: a pointer into its data, or to a function of another
// library (one the host itself may use), is no entry point of the module's.
template <typename Function>
std::string CheckEntryPoint(Function function, const char* what, const link_map* owner) {
    if (function == nullptr) {
        return std::string(what) + " entry point is null";
    }
    const CodePlace place = PlaceOf(AddressOf(function));
    if (!place.found) {
        return std::string(what) + " entry point points outside any loaded library";
    }
    if (!place.executable) {
        return std::string(what) + " entry point points into data, not code";
    }
    if (owner != nullptr && (place.objectBase != owner->l_addr ||
                             place.objectName != (owner->l_name != nullptr ? owner->l_name : ""))) {
        return std::string(what) + " entry point points into another library (" +
               (place.objectName.empty() ? "the program" : place.objectName) + "), not the module";
    }
    return {};
}

// What a module path names when it is no regular file, as the refusal
// says it; null for a regular file. Only a regular file is opened for
// loading: opening a FIFO waits for a writer, a device may act on being
// opened.
const char* NotARegularFile(mode_t mode) {
    if (S_ISREG(mode)) {
        return nullptr;
    }
    if (S_ISDIR(mode)) {
        return "is a folder, not a module";
    }
    if (S_ISFIFO(mode)) {
        return "is a FIFO, not a module";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "is a device, not a module";
    }
    if (S_ISSOCK(mode)) {
        return "is a socket, not a module";
    }
    return "is not a regular file";
}

// dlerror() starts with the file name ("/a/b.so: invalid ELF header"); the
// caller prints the file name itself, so only the cause is kept.
std::string LoaderCause(const std::string& file) {
    const char* message = dlerror();
    std::string cause = message != nullptr ? message : "the dynamic loader refused it";
    const std::string prefix = file + ": ";
    if (cause.starts_with(prefix)) {
        cause.erase(0, prefix.size());
    }
    return "not a loadable module (" + cause + ")";
}

// dlopen searches the library path for a name without a slash; an
// explicit path must name exactly the file given.
std::filesystem::path ExplicitPath(const std::filesystem::path& file) {
    if (file.native().find('/') == std::string::npos) {
        return std::filesystem::path(".") / file;
    }
    return file;
}

}  // namespace

std::string CheckModuleInfo(const ModuleInfo* info, void* library) {
    if (info == nullptr) {
        return "QueryModule returned a null descriptor";
    }
    ReadableProbe probe;
    ModuleInfo copy{};
    std::array<char, sizeof(ModuleInfo)> raw{};
    if (probe.Copy(info, raw) != raw.size()) {
        return "QueryModule returned a descriptor that cannot be read";
    }
    std::memcpy(&copy, raw.data(), sizeof(copy));

    if (copy.Name == nullptr) {
        return "module name is null";
    }
    if (!InsideLoadedObject(copy.Name)) {
        return "module name points outside any loaded library";
    }
    // One byte at a time up to the NUL: reading further could run past the
    // end of the string into memory the module does not own.
    std::size_t length = 0;
    for (; length <= kMaxModuleNameLength; ++length) {
        std::array<char, 1> byte{};
        if (probe.Copy(copy.Name + length, byte) != 1) {
            return "module name runs into unreadable memory";
        }
        if (byte[0] == '\0') {
            break;
        }
    }
    if (length > kMaxModuleNameLength) {
        return "module name is longer than " + std::to_string(kMaxModuleNameLength) +
               " bytes or not NUL-terminated";
    }
    if (length == 0) {
        return "module name is empty";
    }

    link_map* owner = nullptr;
    if (library != nullptr && dlinfo(library, RTLD_DI_LINKMAP, &owner) != 0) {
        owner = nullptr;
    }
    for (const std::string& problem : {
             CheckEntryPoint(copy.Initialize, "Initialize", owner),
             CheckEntryPoint(copy.Render, "Render", owner),
             CheckEntryPoint(copy.SaveSettings, "SaveSettings", owner),
             CheckEntryPoint(copy.OpenSettings, "OpenSettings", owner),
         }) {
        if (!problem.empty()) {
            return problem;
        }
    }
    return {};
}

ModuleLibrary::ModuleLibrary(const std::filesystem::path& file) : ModuleLibrary(file, [] {}) {}

ModuleLibrary::ModuleLibrary(const std::filesystem::path& file, const std::function<void()>& loaded)
    : file_(file) {
    const std::filesystem::path explicitPath = ExplicitPath(file);
    const std::string native = explicitPath.native();

    struct stat status = {};
    if (stat(native.c_str(), &status) != 0 || access(native.c_str(), R_OK) != 0) {
        throw ModuleError(ModuleErrorKind::NotFound,
                          errno == ENOENT ? "no such module file" : std::strerror(errno));
    }
    if (const char* refusal = NotARegularFile(status.st_mode); refusal != nullptr) {
        throw ModuleError(ModuleErrorKind::NotAModule, refusal);
    }

    dlerror();
    handle_ = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        throw ModuleError(ModuleErrorKind::NotAModule, LoaderCause(native));
    }

    dlerror();
    void* symbol = dlsym(handle_, MORVANE_QUERY_MODULE_SYMBOL);
    if (symbol == nullptr) {
        Unload();
        throw ModuleError(ModuleErrorKind::NoQueryModule,
                          "exports no " MORVANE_QUERY_MODULE_SYMBOL " function");
    }
    static_assert(sizeof(query_) == sizeof(symbol));
    std::memcpy(&query_, &symbol, sizeof(query_));

    loaded();

    const ModuleInfo* info = query_();
    std::string problem = CheckModuleInfo(info, handle_);
    if (!problem.empty()) {
        Unload();
        throw ModuleError(ModuleErrorKind::BadDescriptor, problem);
    }
    info_ = info;
}

ModuleLibrary::~ModuleLibrary() {
    Unload();
}

ModuleLibrary::ModuleLibrary(ModuleLibrary&& other) noexcept
    : file_(std::move(other.file_)),
      handle_(std::exchange(other.handle_, nullptr)),
      query_(std::exchange(other.query_, nullptr)),
      info_(std::exchange(other.info_, nullptr)) {}

ModuleLibrary& ModuleLibrary::operator=(ModuleLibrary&& other) noexcept {
    if (this != &other) {
        Unload();
        file_ = std::move(other.file_);
        handle_ = std::exchange(other.handle_, nullptr);
        query_ = std::exchange(other.query_, nullptr);
        info_ = std::exchange(other.info_, nullptr);
    }
    return *this;
}

const ModuleInfo* ModuleLibrary::Query() const {
    return query_();
}

bool ModuleLibrary::Unload() {
    info_ = nullptr;
    query_ = nullptr;
    if (handle_ == nullptr) {
        return true;
    }
    return dlclose(std::exchange(handle_, nullptr)) == 0;
}

bool IsLoaded(const std::filesystem::path& file) {
    void* handle = dlopen(ExplicitPath(file).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

LoadedModule::LoadedModule(const std::filesystem::path& file,
                           const std::optional<std::filesystem::path>& settingsFile)
    : library_(file) {
    const ModuleInfo& info = library_.info();
    info.Initialize();
    const std::string settings = settingsFile ? settingsFile->native() : std::string();
    info.OpenSettings(settings.c_str());
}

LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : library_(std::move(other.library_)), active_(std::exchange(other.active_, false)) {}

LoadedModule::~LoadedModule() {
    if (active_) {
        library_.info().SaveSettings();
    }
}

std::int32_t LoadedModule::Render(const FrameBuffer& target, const FrameData& frameData) {
    return library_.info().Render(target.Pixels, target.Width, target.Height, target.Pitch,
                                  &frameData);
}

void LoadedModule::ReopenSettings(const std::filesystem::path& settingsFile) {
    library_.info().OpenSettings(settingsFile.c_str());
}

}  // namespace morvane::host
