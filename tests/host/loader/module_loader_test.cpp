#include "host/loader/module_loader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/support/program_run.h"
#include "tools/validator/fenced_buffer.h"

namespace morvane::host {
namespace {

std::filesystem::path TestModule(const std::string& name) {
    return std::filesystem::path(MORVANE_TEST_MODULE_DIR) / (name + ".svp");
}

struct LoadFailure {
    std::string module;  // file name in the test module folder
    ModuleErrorKind kind;
    std::string cause;  // expected part of what()
};

void PrintTo(const LoadFailure& failure, std::ostream* out) {
    *out << failure.module;
}

class ModuleLoaderRejects : public ::testing::TestWithParam<LoadFailure> {};

TEST_P(ModuleLoaderRejects, FaultyModuleWithItsKindAndCause) {
    const LoadFailure& failure = GetParam();
    try {
        ModuleLibrary library(TestModule(failure.module));
        FAIL() << failure.module << " was accepted";
    } catch (const ModuleError& error) {
        EXPECT_EQ(error.kind(), failure.kind);
        EXPECT_NE(std::string(error.what()).find(failure.cause), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    FaultyModules, ModuleLoaderRejects,
    ::testing::Values(
        LoadFailure{"missing", ModuleErrorKind::NotFound, "no such module file"},
        LoadFailure{"no_query_module", ModuleErrorKind::NoQueryModule, "exports no QueryModule"},
        LoadFailure{"faulty_null_record", ModuleErrorKind::BadDescriptor, "null descriptor"},
        LoadFailure{"faulty_null_name", ModuleErrorKind::BadDescriptor, "name is null"},
        LoadFailure{"faulty_empty_name", ModuleErrorKind::BadDescriptor, "name is empty"},
        LoadFailure{"faulty_long_name", ModuleErrorKind::BadDescriptor, "longer than 255"},
        LoadFailure{"faulty_wild_name", ModuleErrorKind::BadDescriptor,
                    "name points outside any loaded library"},
        LoadFailure{"faulty_null_initialize", ModuleErrorKind::BadDescriptor,
                    "Initialize entry point is null"},
        LoadFailure{"faulty_null_render", ModuleErrorKind::BadDescriptor,
                    "Render entry point is null"},
        LoadFailure{"faulty_null_save_settings", ModuleErrorKind::BadDescriptor,
                    "SaveSettings entry point is null"},
        LoadFailure{"faulty_null_open_settings", ModuleErrorKind::BadDescriptor,
                    "OpenSettings entry point is null"},
        LoadFailure{"faulty_data_render", ModuleErrorKind::BadDescriptor,
                    "Render entry point points into data, not code"},
        LoadFailure{"faulty_foreign_render", ModuleErrorKind::BadDescriptor,
                    "Render entry point points into another library ("}),
    [](const ::testing::TestParamInfo<LoadFailure>& param) { return param.param.module; });

TEST(ModuleLoader, FileThatIsNoLibraryIsNotAModule) {
    morvane::testing::ScratchFolder folder;
    const std::filesystem::path text = folder.path() / "notes.svp";
    std::ofstream(text) << "not a module\n";
    try {
        ModuleLibrary library(text);
        FAIL();
    } catch (const ModuleError& error) {
        EXPECT_EQ(error.kind(), ModuleErrorKind::NotAModule);
        // The cause does not repeat the file name: the caller prints it.
        EXPECT_EQ(std::string(error.what()).find(text.string()), std::string::npos) << error.what();
    }
}

// Opening a FIFO for loading would wait for a writer for ever, and opening
// a device may act on it: neither is opened. Through a symbolic link too.
TEST(ModuleLoader, PathThatIsNoRegularFileIsRefusedUnopened) {
    morvane::testing::ScratchFolder folder;
    const std::filesystem::path fifo = folder.path() / "fifo.svp";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path link = folder.path() / "link.svp";
    std::filesystem::create_symlink(fifo, link);
    const struct {
        std::filesystem::path file;
        std::string cause;
    } cases[] = {{fifo, "is a FIFO, not a module"},
                 {link, "is a FIFO, not a module"},
                 {"/dev/zero", "is a device, not a module"},
                 {folder.path(), "is a folder, not a module"}};
    for (const auto& [file, cause] : cases) {
        try {
            ModuleLibrary library(file);
            ADD_FAILURE() << file << " was accepted";
        } catch (const ModuleError& error) {
            EXPECT_EQ(error.kind(), ModuleErrorKind::NotAModule) << file;
            EXPECT_EQ(std::string(error.what()), cause) << file;
        }
    }
}

TEST(ModuleLoader, NameWithoutSlashIsNotSearchedOnTheLibraryPath) {
    // libm.so.6 is on the library path of every Linux machine; a loader that
    // handed the bare name to dlopen would load it from there.
    morvane::testing::ScratchFolder folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    try {
        ModuleLibrary library("libm.so.6");
        std::filesystem::current_path(previous);
        FAIL() << "loaded a library from the search path";
    } catch (const ModuleError& error) {
        std::filesystem::current_path(previous);
        EXPECT_EQ(error.kind(), ModuleErrorKind::NotFound);
    }
}

TEST(ModuleLoader, ReadsTheDescriptorOfAGoodModule) {
    const ModuleLibrary library(TestModule("recording_module"));
    EXPECT_EQ(library.name(), "recording test module");
    EXPECT_EQ(library.info().Version, 0);
    EXPECT_EQ(library.info().Flags, 7);
}

TEST(ModuleLoader, UnloadUnmapsTheLibrary) {
    const std::filesystem::path file = TestModule("recording_module");
    EXPECT_FALSE(IsLoaded(file));
    ModuleLibrary library(file);
    EXPECT_TRUE(library.loaded());
    EXPECT_TRUE(IsLoaded(file));
    EXPECT_TRUE(library.Unload());
    EXPECT_FALSE(library.loaded());
    EXPECT_FALSE(IsLoaded(file));
    EXPECT_TRUE(library.Unload());  // a second time does nothing
}

#ifdef MORVANE_REAL_MODULE
TEST(ModuleLoader, ReadsTheDescriptorOfMorvane) {
    const ModuleLibrary library(MORVANE_REAL_MODULE);
    EXPECT_EQ(library.name(), "morvane...");
    EXPECT_EQ(library.info().Version, 0);
    EXPECT_EQ(library.info().Flags, 7);
}
#endif

TEST(CheckModuleInfo, UnreadableDescriptorIsReportedNotTouched) {
    const long page = sysconf(_SC_PAGESIZE);
    void* mapping = mmap(nullptr, static_cast<std::size_t>(page), PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    EXPECT_NE(CheckModuleInfo(static_cast<const ModuleInfo*>(mapping)).find("cannot be read"),
              std::string::npos);
    munmap(mapping, static_cast<std::size_t>(page));
}

void MORVANE_CALL NoInitialize() {}
std::int32_t MORVANE_CALL NoRender(std::uint32_t*, std::int32_t, std::int32_t, std::int32_t,
                                   const FrameData*) {
    return 1;
}
std::int32_t MORVANE_CALL NoSave() {
    return 1;
}
std::int32_t MORVANE_CALL NoOpen(const char*) {
    return 1;
}

TEST(CheckModuleInfo, NameMayHaveUpTo255Bytes) {
    // Static arrays: the name must lie in a loaded image (this program's),
    // as a module's string constants do.
    static char longest[kMaxModuleNameLength + 1];
    static char tooLong[kMaxModuleNameLength + 2];
    std::fill_n(longest, kMaxModuleNameLength, 'n');
    std::fill_n(tooLong, kMaxModuleNameLength + 1, 'n');

    ModuleInfo info{0, longest, 7, NoInitialize, NoRender, NoSave, NoOpen};
    EXPECT_EQ(CheckModuleInfo(&info), "");
    info.Name = tooLong;
    EXPECT_NE(CheckModuleInfo(&info).find("longer than"), std::string::npos);
}

class RecordingModule : public ::testing::Test {
  protected:
    void SetUp() override {
        log_ = folder_.path() / "calls.log";
        setenv("MORVANE_TEST_CALL_LOG", log_.c_str(), 1);
    }
    void TearDown() override { unsetenv("MORVANE_TEST_CALL_LOG"); }

    std::vector<std::string> Calls() const {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    morvane::testing::ScratchFolder folder_;
    std::filesystem::path log_;
};

TEST_F(RecordingModule, EntryPointsAreCalledInTheirOrderOnce) {
    const std::filesystem::path settings = folder_.path() / "my settings.ini";
    {
        LoadedModule module(TestModule("recording_module"), settings);
        morvane::testing::FencedBuffer buffer(64, 48, 70);
        FrameData data{};
        for (std::uint32_t time : {0u, 40u}) {
            data.TimeStamp = time;
            morvane::testing::GuardedFrameData guarded(data);
            EXPECT_EQ(module.Render(FrameBuffer{buffer.pixels(), 64, 48, 70}, *guarded.get()), 1);
        }
        EXPECT_EQ(buffer.CountFenceDamage(), 0u);
    }
    const std::vector<std::string> expected = {
        "QueryModule",
        "Initialize",
        "OpenSettings [" + settings.string() + "]",
        "Render 64x48 pitch 70 time 0",
        "Render 64x48 pitch 70 time 40",
        "SaveSettings",
    };
    EXPECT_EQ(Calls(), expected);
}

TEST_F(RecordingModule, WithoutSettingsFileOpenSettingsGetsTheEmptyPath) {
    // Loaded and unloaded within the statement.
    LoadedModule{TestModule("recording_module"), std::nullopt};
    const std::vector<std::string> expected = {"QueryModule", "Initialize", "OpenSettings []",
                                               "SaveSettings"};
    EXPECT_EQ(Calls(), expected);
}

TEST_F(RecordingModule, ReopenSettingsCallsOnlyOpenSettings) {
    const std::filesystem::path first = folder_.path() / "first.ini";
    const std::filesystem::path second = folder_.path() / "second.ini";
    {
        LoadedModule module(TestModule("recording_module"), first);
        module.ReopenSettings(second);
    }
    const std::vector<std::string> expected = {
        "QueryModule", "Initialize", "OpenSettings [" + first.string() + "]",
        "OpenSettings [" + second.string() + "]", "SaveSettings"};
    EXPECT_EQ(Calls(), expected);
}

TEST_F(RecordingModule, MovedModuleSavesSettingsOnce) {
    {
        LoadedModule first(TestModule("recording_module"), std::nullopt);
        LoadedModule second(std::move(first));
    }
    const std::vector<std::string> calls = Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SaveSettings"), 1);
}

TEST_F(RecordingModule, QueryAsksTheModuleAgain) {
    {
        const ModuleLibrary library(TestModule("recording_module"));
        EXPECT_EQ(library.Query(), &library.info());
    }
    const std::vector<std::string> expected = {"QueryModule", "QueryModule"};
    EXPECT_EQ(Calls(), expected);
}

TEST_F(RecordingModule, DescribingAModuleCallsNoEntryPoint) {
    ModuleLibrary{TestModule("recording_module")};
    const std::vector<std::string> expected = {"QueryModule"};
    EXPECT_EQ(Calls(), expected);
}

}  // namespace
}  // namespace morvane::host
