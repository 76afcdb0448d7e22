// Where morvane looks for its module when --module is not given.
#include "host/run/module_location.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/host/support/program_run.h"

namespace morvane::host {
namespace {

using morvane::testing::ScratchFolder;

// Checks the order in which the module's places are tried: the environment's value, beside the
// program, then the installed folder. Touch makes a place exist, with its parent folders, inside a
// scratch folder; one byte will do, as only existence decides. Each choice test touches a
// different set of places and compares the path chosen.
void Touch(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

TEST(ModuleLocation, InstalledFolderIsRelativeToTheProgram) {
    const std::filesystem::path folder = InstalledModuleFolderFromProgram();
    // A relative folder lets the program and its module be moved together.
    EXPECT_TRUE(folder.is_relative()) << folder;
    const std::vector<std::filesystem::path> places = DefaultModulePlaces("/opt/m/bin");
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], "/opt/m/bin/Morvane.svp");
    // The join is normalised as text alone, so /opt/m/bin need not exist; a folder such as ../lib
    // would give /opt/m/lib/Morvane.svp.
    EXPECT_EQ(places[1],
              (std::filesystem::path("/opt/m/bin") / folder / "Morvane.svp").lexically_normal());
    EXPECT_EQ(places[1].string().find(".."), std::string::npos) << places[1];
}

TEST(ModuleLocation, NoPlacesWithoutAProgramFolder) {
    // With no places to try, the choice falls back to the bare file name, which is relative to the
    // current directory.
    EXPECT_TRUE(DefaultModulePlaces("").empty());
    EXPECT_EQ(ChooseDefaultModule(nullptr, {}), "Morvane.svp");
}

TEST(ModuleLocation, BesideTheProgramComesFirst) {
    ScratchFolder folder;
    const std::vector<std::filesystem::path> places = DefaultModulePlaces(folder.path() / "bin");
    // Both places exist here, so only their order can decide.
    Touch(places[0]);
    Touch(places[1]);
    EXPECT_EQ(ChooseDefaultModule(nullptr, places), places[0]);
}

TEST(ModuleLocation, InstalledFolderWhenNoneIsBesideTheProgram) {
    ScratchFolder folder;
    const std::vector<std::filesystem::path> places = DefaultModulePlaces(folder.path() / "bin");
    Touch(places[1]);
    EXPECT_EQ(ChooseDefaultModule(nullptr, places), places[1]);
}

TEST(ModuleLocation, NowhereNamesTheInstalledPlace) {
    ScratchFolder folder;
    const std::vector<std::filesystem::path> places = DefaultModulePlaces(folder.path() / "bin");
    // Neither file exists, yet a path still comes back: the last place, not an empty path.
    EXPECT_EQ(ChooseDefaultModule(nullptr, places), places[1]);
}

TEST(ModuleLocation, EnvironmentOverridesEveryPlace) {
    ScratchFolder folder;
    const std::vector<std::filesystem::path> places = DefaultModulePlaces(folder.path() / "bin");
    Touch(places[0]);
    // Taken as given, even when it does not exist: the error then names it.
    EXPECT_EQ(ChooseDefaultModule("/elsewhere/Other.svp", places), "/elsewhere/Other.svp");
    // Set but empty counts as unset.
    EXPECT_EQ(ChooseDefaultModule("", places), places[0]);
}

}  // namespace
}  // namespace morvane::host
