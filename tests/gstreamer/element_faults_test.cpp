// A faulty module never takes the application down: whatever the module
// does in its own process, the element posts one error on the bus naming
// the module, the call and the frame, the stream stops, the pipeline goes
// to NULL cleanly, and no process of the module is left.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "tests/gstreamer/pipeline_run.h"
#include "tests/host/support/module_faults.h"
#include "tests/host/support/program_run.h"

namespace morvane::testing {
namespace {

constexpr const char* kLimit = "0.3";

std::string FaultPipeline(const std::string& module, const std::string& settings = "") {
    // 60 frames a second at the default 60 calls: frame n is call n, so
    // the fixtures' fourth call is frame 3, as in the host's runs.
    return "audiotestsrc num-buffers=40 ! audioconvert ! audioresample ! morvane name=morvane "
           "module-time-limit=" +
           std::string(kLimit) + " module=" + LaunchQuoted(module) + settings +
           " ! video/x-raw,width=32,height=24,framerate=60/1 ! fakesink";
}

class ElementFaults : public ::testing::TestWithParam<ModuleFaultCase> {};

TEST_P(ElementFaults, BecomeOneErrorOnTheBusAndACleanStop) {
    const ModuleFaultCase& c = GetParam();
    {
        Pipeline pipeline(FaultPipeline(c.module));
        pipeline.SetState(GST_STATE_PLAYING);
        pipeline.AwaitEnd();
        // SaveSettings is called as the element stops.
        EXPECT_EQ(pipeline.Stop(), GST_STATE_CHANGE_SUCCESS);
        ASSERT_FALSE(pipeline.errors().empty());
        // The first error is the element's; upstream may add its own
        // "streaming stopped" after it.
        const BusMessage& error = pipeline.errors()[0];
        EXPECT_EQ(error.source, "morvane");
        EXPECT_EQ(error.text.rfind(c.module + ": " + c.cause, 0), 0u) << error.text;
        EXPECT_EQ(error.domain, GST_LIBRARY_ERROR);
    }
    EXPECT_TRUE(ChildrenOf(getpid()).empty());
}

INSTANTIATE_TEST_SUITE_P(RunningCode, ElementFaults,
                         ::testing::ValuesIn(RunningCodeFaults(std::string(kLimit) + " s",
                                                               "the module-time-limit property")),
                         [](const ::testing::TestParamInfo<ModuleFaultCase>& tested) {
                             return tested.param.name;
                         });

// A stop while a call hangs does not wait for the call's limit: the call
// is abandoned, its process killed, and the pipeline stops without an
// error (the limit here is an hour).
TEST(ElementStop, DuringAHungCallDoesNotWaitForTheLimit) {
    const auto start = std::chrono::steady_clock::now();
    {
        Pipeline pipeline(
            "audiotestsrc ! audioconvert ! audioresample ! morvane name=morvane "
            "module-time-limit=3600 module=" +
            LaunchQuoted(TestModule("faulty_render_hang")) +
            " ! video/x-raw,width=32,height=24,framerate=60/1 ! appsink name=frames");
        ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        // Frames 0 to 2; the call of frame 3 hangs.
        ASSERT_TRUE(pipeline.AwaitFrames(3));
        EXPECT_EQ(pipeline.Stop(), GST_STATE_CHANGE_SUCCESS);
        EXPECT_EQ(pipeline.frames().size(), 3u);
        EXPECT_TRUE(pipeline.errors().empty()) << pipeline.errors()[0].text;
    }
    EXPECT_TRUE(ChildrenOf(getpid()).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(10));
}

// The lines logged in the element's debug category at the level ERROR
// while the object lives.
class ErrorLog {
  public:
    ErrorLog() {
        InitGStreamer();
        gst_debug_set_threshold_for_name("morvane", GST_LEVEL_ERROR);
        // The function, not the macro of that name, which compares its
        // argument with a void pointer.
        (gst_debug_add_log_function)(&ErrorLog::Log, this, nullptr);
    }
    ~ErrorLog() {
        gst_debug_remove_log_function_by_data(this);
        gst_debug_unset_threshold_for_name("morvane");
    }
    std::vector<std::string> lines() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

  private:
    static void Log(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*,
                    gint, GObject*, GstDebugMessage* message, gpointer self) {
        if (level != GST_LEVEL_ERROR ||
            std::string(gst_debug_category_get_name(category)) != "morvane") {
            return;
        }
        auto* log = static_cast<ErrorLog*>(self);
        const std::lock_guard<std::mutex> lock(log->mutex_);
        log->lines_.emplace_back(gst_debug_message_get(message));
    }

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// An application may set the pipeline straight to NULL, and the pipeline
// then flushes its bus with the error of a SaveSettings that failed on the
// way: the error is in GStreamer's log all the same.
TEST(ElementStop, AFaultOfSaveSettingsOnTheWayToNullIsLogged) {
    const ErrorLog log;
    const std::string module = TestModule("faulty_save_crash");
    {
        Pipeline pipeline(FaultPipeline(module));
        ASSERT_NE(pipeline.SetState(GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        ASSERT_TRUE(pipeline.AwaitEnd());
        EXPECT_EQ(pipeline.SetState(GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS);
    }
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              module + ": SaveSettings crashed: killed by signal 11 (Segmentation fault)");
    EXPECT_TRUE(ChildrenOf(getpid()).empty());
}

// What is wrong before the first frame fails the start, naming the file.
struct StartCase {
    std::string name;
    std::string module;
    std::string settings;  // " settings=..." or empty
    GQuark domain;
    std::string text;  // how the error starts
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class ElementStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(ElementStart, FailsWithAnErrorNamingTheFile) {
    const StartCase& c = GetParam();
    {
        Pipeline pipeline(FaultPipeline(c.module, c.settings));
        EXPECT_EQ(pipeline.SetState(GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
        pipeline.AwaitEnd();
        ASSERT_FALSE(pipeline.errors().empty());
        EXPECT_EQ(pipeline.errors()[0].source, "morvane");
        EXPECT_EQ(pipeline.errors()[0].domain, c.domain);
        EXPECT_EQ(pipeline.errors()[0].text.rfind(c.text, 0), 0u) << pipeline.errors()[0].text;
    }
    EXPECT_TRUE(ChildrenOf(getpid()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ElementStart,
    ::testing::Values(
        StartCase{"MissingModule", "/nonexistent/Morvane.svp", "", GST_RESOURCE_ERROR,
                  "/nonexistent/Morvane.svp: "},
        StartCase{"NotAModule", MORVANE_PROGRAM, "", GST_LIBRARY_ERROR,
                  std::string(MORVANE_PROGRAM) + ": "},
        StartCase{"BadDescriptor", TestModule("faulty_null_render"), "", GST_LIBRARY_ERROR,
                  TestModule("faulty_null_render") + ": "},
        // The module would read a mistyped name as all defaults.
        StartCase{"MissingSettingsFile", MORVANE_REAL_MODULE, " settings=/nonexistent/my.ini",
                  GST_RESOURCE_ERROR, "/nonexistent/my.ini: "},
        StartCase{"SettingsFolder", MORVANE_REAL_MODULE, " settings=/", GST_RESOURCE_ERROR, "/: "}),
    [](const ::testing::TestParamInfo<StartCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace morvane::testing
