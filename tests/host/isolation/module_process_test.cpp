// The module in a process of its own: the calls it gets, the frames it
// draws against the same module loaded in the test's own process, and how
// each fault of its code comes back as one ModuleFault, with the process
// gone.
#include "host/isolation/module_process.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/process/file_descriptor.h"
#include "tests/host/support/module_faults.h"
#include "tests/host/support/program_run.h"
#include "tools/validator/fenced_buffer.h"

namespace morvane::host {
namespace {

using morvane::testing::ModuleFaultCase;
using morvane::testing::TestModule;

ModuleProcessOptions Options(std::chrono::milliseconds limit = kDefaultCallLimit) {
    ModuleProcessOptions options;
    options.program = MORVANE_PROGRAM;
    options.callLimit = limit;
    return options;
}

// The process ids of this test's children, from /proc: none once every
// module's process has been reaped.
std::vector<std::string> Children() {
    std::vector<std::string> children;
    std::ifstream list("/proc/self/task/" + std::to_string(gettid()) + "/children");
    for (std::string child; list >> child;) {
        children.push_back(child);
    }
    return children;
}

FrameData FrameDataOf(std::uint32_t frame) {
    FrameData data{};
    data.TimeStamp = frame * 17u;
    for (std::uint32_t i = 0; i < MORVANE_WAVEFORM_SAMPLES; ++i) {
        data.Waveform[0][i] = static_cast<std::uint8_t>(i * 7 + frame);
        data.Waveform[1][i] = static_cast<std::uint8_t>(i * 3 - frame);
    }
    for (std::uint32_t i = 0; i < MORVANE_SPECTRUM_BINS; ++i) {
        data.Spectrum[0][i] = static_cast<std::uint8_t>((i + frame) % 50);
        data.Spectrum[1][i] = static_cast<std::uint8_t>((i * frame) % 70);
    }
    return data;
}

TEST(ModuleProcess, CallsReachTheModuleInTheirOrder) {
    morvane::testing::ScratchFolder folder;
    const std::filesystem::path log = folder.path() / "calls.log";
    setenv("MORVANE_TEST_CALL_LOG", log.c_str(), 1);
    {
        ModuleProcess module(TestModule("recording_module"), Options());
        EXPECT_EQ(module.description().name, "recording test module");
        EXPECT_EQ(module.description().version, 0);
        EXPECT_EQ(module.description().flags, 7);
        module.Initialize();
        EXPECT_EQ(module.OpenSettings("my settings.ini"), 1);
        const SharedPixels pixels(64, 48);
        EXPECT_EQ(module.Render(pixels, FrameDataOf(0), 0), 1);
        EXPECT_EQ(module.Render(pixels, FrameDataOf(1), 1), 1);
        EXPECT_EQ(module.SaveSettings(), 1);
        module.Close();
    }
    unsetenv("MORVANE_TEST_CALL_LOG");
    std::vector<std::string> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        calls.push_back(line);
    }
    const std::vector<std::string> expected = {"QueryModule",
                                               "Initialize",
                                               "OpenSettings [my settings.ini]",
                                               "Render 64x48 pitch 64 time 0",
                                               "Render 64x48 pitch 64 time 17",
                                               "SaveSettings"};
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(Children().empty());
}

#ifdef MORVANE_REAL_MODULE
// The module draws in its process exactly what it draws in the host's, frame
// after frame (its ball's rotation carries over), whichever pixels it is
// handed: a new canvas of another size is mapped there when it comes.
TEST(ModuleProcess, FramesEqualThoseOfTheModuleInTheHostsOwnProcess) {
    ModuleProcess isolated(MORVANE_REAL_MODULE, Options());
    isolated.Initialize();
    isolated.OpenSettings("");
    LoadedModule local(MORVANE_REAL_MODULE, std::nullopt);
    for (const auto& [width, height] : {std::pair{96, 54}, std::pair{31, 17}}) {
        const SharedPixels shared(width, height);
        morvane::testing::FencedBuffer fenced(width, height, width);
        for (std::uint32_t frame = 0; frame < 12; ++frame) {
            const FrameData data = FrameDataOf(frame);
            EXPECT_EQ(isolated.Render(shared, data, frame), 1);
            EXPECT_EQ(local.Render(FrameBuffer{fenced.pixels(), width, height, width}, data), 1);
            const std::vector<std::uint32_t> expected = fenced.Pixels();
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), shared.pixels().begin(),
                                   shared.pixels().end()))
                << width << "x" << height << " frame " << frame;
        }
    }
    isolated.SaveSettings();
    isolated.Close();
}
#endif

#ifdef MORVANE_REAL_MODULE
// A host may draw into a few frames in turn (the GStreamer element draws
// into the buffers of a pool): each is drawn as the module in the host's
// own process draws it, whether the module's process still has its memory
// mapped or maps it again, with more frames than it keeps mapped.
TEST(ModuleProcess, FramesDrawnInTurnEqualThoseOfTheModuleInTheHostsOwnProcess) {
    constexpr int kWidth = 48;
    constexpr int kHeight = 27;
    ModuleProcess isolated(MORVANE_REAL_MODULE, Options());
    isolated.Initialize();
    isolated.OpenSettings("");
    LoadedModule local(MORVANE_REAL_MODULE, std::nullopt);
    std::vector<SharedPixels> pool;
    for (int i = 0; i < 6; ++i) {
        pool.emplace_back(kWidth, kHeight);
    }
    morvane::testing::FencedBuffer fenced(kWidth, kHeight, kWidth);
    const std::uint32_t turns[] = {0, 1, 0, 1, 2, 3, 4, 5, 0, 2, 5, 1, 1, 4, 3, 0};
    for (std::uint32_t frame = 0; frame < std::size(turns); ++frame) {
        SharedPixels& shared = pool[turns[frame]];
        std::fill(shared.pixels().begin(), shared.pixels().end(), 0u);
        std::fill(fenced.pixels(), fenced.pixels() + kWidth * kHeight, 0u);
        const FrameData data = FrameDataOf(frame);
        EXPECT_EQ(isolated.Render(shared, data, frame), 1);
        EXPECT_EQ(local.Render(FrameBuffer{fenced.pixels(), kWidth, kHeight, kWidth}, data), 1);
        const std::vector<std::uint32_t> expected = fenced.Pixels();
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), shared.pixels().begin(),
                               shared.pixels().end()))
            << "frame " << frame << " in buffer " << turns[frame];
    }
    isolated.Close();
}
#endif

// A module the loader refuses is refused as in the host's own process.
TEST(ModuleProcess, RefusalsAreTheLoadersOwn) {
    const struct {
        std::string module;
        ModuleErrorKind kind;
        std::string cause;
    } cases[] = {
        {"missing", ModuleErrorKind::NotFound, "no such module file"},
        {"no_query_module", ModuleErrorKind::NoQueryModule, "exports no QueryModule function"},
        {"faulty_null_render", ModuleErrorKind::BadDescriptor, "Render entry point is null"},
        {"faulty_data_render", ModuleErrorKind::BadDescriptor,
         "Render entry point points into data, not code"},
    };
    for (const auto& [module, kind, cause] : cases) {
        try {
            ModuleProcess process(TestModule(module), Options());
            ADD_FAILURE() << module << " was accepted";
        } catch (const ModuleError& error) {
            EXPECT_EQ(error.kind(), kind) << module;
            EXPECT_EQ(std::string(error.what()), cause) << module;
        }
    }
    EXPECT_TRUE(Children().empty());
}

// Runs the module through a render's calls, four frames, until it fails.
void RunUntilItFails(const std::string& module) {
    ModuleProcess process(module, Options(std::chrono::milliseconds(300)));
    process.Initialize();
    process.OpenSettings("");
    const SharedPixels pixels(40, 30);
    for (std::uint32_t frame = 0; frame < 4; ++frame) {
        process.Render(pixels, FrameDataOf(frame), frame);
    }
    process.SaveSettings();
    process.Close();
}

class ModuleProcessFault : public ::testing::TestWithParam<ModuleFaultCase> {};

TEST_P(ModuleProcessFault, IsOneLineNamingTheCallAndTheProcessIsGone) {
    try {
        RunUntilItFails(GetParam().module);
        ADD_FAILURE() << "no fault";
    } catch (const ModuleFault& fault) {
        EXPECT_EQ(fault.file(), GetParam().module);
        EXPECT_EQ(std::string(fault.what()).substr(0, GetParam().cause.size()), GetParam().cause);
        EXPECT_EQ(std::string(fault.what()).find('\n'), std::string::npos);
    }
    EXPECT_TRUE(Children().empty());
}

INSTANTIATE_TEST_SUITE_P(Faults, ModuleProcessFault,
                         ::testing::ValuesIn(morvane::testing::RunningCodeFaults("0.3 s")),
                         [](const ::testing::TestParamInfo<ModuleFaultCase>& param) {
                             return param.param.name;
                         });

// A call on a buffer of width and height 0 may write nothing at all: its
// pointer lies between margins and guard regions like a frame's, so a
// write before it, or far past it, is caught the same way.
TEST(ModuleProcess, WritesThroughTheEmptyBufferAreCaught) {
    for (const auto& [module, cause] :
         {std::pair{"faulty_render_before",
                    "Render at frame 3 wrote outside the frame buffer, 1 byte before its start"},
          std::pair{
              "faulty_render_far",
              "Render at frame 3 wrote outside the frame buffer, 16385 bytes past its end"}}) {
        SCOPED_TRACE(module);
        ModuleProcess process(TestModule(module), Options());
        process.Initialize();
        process.OpenSettings("");
        try {
            for (std::uint32_t frame = 0; frame < 4; ++frame) {
                process.RenderEmpty(FrameDataOf(frame), frame);
            }
            // Sent ahead of their replies: the next call hears of the fault.
            process.SaveSettings();
            ADD_FAILURE() << "no fault";
        } catch (const ModuleFault& fault) {
            EXPECT_EQ(std::string(fault.what()), cause);
        }
    }
    EXPECT_TRUE(Children().empty());
}

// Destroyed without Close (an error or a stop in the host), the object
// ends the process at once, without a call into the module.
TEST(ModuleProcess, DestroyedWithoutCloseTheProcessIsKilled) {
    const auto start = std::chrono::steady_clock::now();
    {
        ModuleProcess process(TestModule("faulty_render_hang"), Options());
        const SharedPixels pixels(8, 8);
        for (std::uint32_t frame = 0; frame < 3; ++frame) {
            process.Render(pixels, FrameDataOf(frame), frame);
        }
    }
    EXPECT_TRUE(Children().empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Another thread may abandon the call in hand, as a GStreamer element does
// when it is stopped: the wait ends at once, long before the call's limit,
// and the process is gone.
TEST(ModuleProcess, AnAbandonedCallEndsAtOnce) {
    const FileDescriptor abandon(eventfd(0, EFD_CLOEXEC));
    ASSERT_TRUE(abandon.open());
    ModuleProcessOptions options = Options(std::chrono::hours(1));
    options.abandonFd = abandon.get();
    const auto start = std::chrono::steady_clock::now();
    {
        ModuleProcess process(TestModule("faulty_render_hang"), options);
        const SharedPixels pixels(8, 8);
        for (std::uint32_t frame = 0; frame < 3; ++frame) {
            process.Render(pixels, FrameDataOf(frame), frame);
        }
        // The fourth call hangs.
        std::thread stopper([&] {
            const std::uint64_t one = 1;
            EXPECT_EQ(write(abandon.get(), &one, sizeof(one)), static_cast<ssize_t>(sizeof(one)));
        });
        try {
            process.Render(pixels, FrameDataOf(3), 3);
            ADD_FAILURE() << "the hung call returned";
        } catch (const CallAbandoned& abandoned) {
            EXPECT_EQ(std::string(abandoned.what()), "Render at frame 3 was abandoned");
        }
        stopper.join();
        EXPECT_TRUE(Children().empty());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
}

}  // namespace
}  // namespace morvane::host
