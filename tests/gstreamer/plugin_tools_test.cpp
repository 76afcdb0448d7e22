// The plugin from the build folder as GStreamer's own tools find it, by
// GST_PLUGIN_PATH: gst-inspect-1.0 shows the element with its pads and
// properties, and gst-launch-1.0 runs it with the module found beside the
// plugin.
#include <gtest/gtest.h>

#include <string>

#include "tests/host/support/program_run.h"

namespace morvane::testing {
namespace {

// The build's plugin folder, and a registry of the run's own.
ProgramOptions BuildFolderPlugin(const ScratchFolder& scratch) {
    ProgramOptions options;
    options.environment["GST_PLUGIN_PATH"] = MORVANE_GST_PLUGIN_DIR;
    options.environment["GST_REGISTRY"] = (scratch.path() / "registry.bin").string();
    options.environment["MORVANE_MODULE"] = "";
    return options;
}

TEST(PluginTools, GstInspectShowsTheElementWithItsPadsAndProperties) {
    ScratchFolder scratch;
    const ProgramResult run =
        RunProgram({MORVANE_GST_INSPECT, "morvane"}, BuildFolderPlugin(scratch));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    for (const std::string shown : {
             "Klass                    Visualization",
             "+----GstAudioVisualizer\n                         +----GstMorvane",
             "SINK template: 'sink'",
             "audio/x-raw\n                 format: F32LE\n                 layout: interleaved\n"
             "                   rate: 44100\n               channels: 2",
             "SRC template: 'src'",
             "video/x-raw\n                 format: BGRx\n                  width: [ 1, 8192 ]\n"
             "                 height: [ 1, 8192 ]\n              framerate: [ 1/1, 240/1 ]",
             "License                  MIT/X11",
             "  module              : ",
             "  settings            : ",
             "  rate                : ",
             "Fraction. Range: 1/1 - 240/1 Default: 60/1",
             "  waveform-bytes      : ",
             "  spectrum            : ",
             "  gain                : ",
             "  background          : ",
             "  module-time-limit   : ",
         }) {
        EXPECT_NE(run.out.find(shown), std::string::npos) << "no \"" << shown << "\" in\n"
                                                          << run.out;
    }
    // The default module is the one beside the plugin in a build folder.
    EXPECT_NE(run.out.find(std::string("Default: \"") + MORVANE_GST_PLUGIN_DIR + "/Morvane.svp\""),
              std::string::npos)
        << run.out;
}

TEST(PluginTools, GstLaunchRunsItFromTheBuildFolder) {
    ScratchFolder scratch;
    const ProgramResult run =
        RunProgram({MORVANE_GST_LAUNCH, "-q", "audiotestsrc", "num-buffers=20", "!", "audioconvert",
                    "!", "audioresample", "!", "morvane", "!", "videoconvert", "!", "fakesink"},
                   BuildFolderPlugin(scratch));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace morvane::testing
