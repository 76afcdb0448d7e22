// Running the element in GStreamer pipelines from a test, in the test's own
// process, with the build's plugin.
//
// GStreamer is set up once per test program: a registry of its own in the
// build folder (never the user's), and the plugin loaded straight from its
// file, so that a sanitized build's plugin never goes through GStreamer's
// plugin scanner, a program built without the sanitizers.
//
// Frames come from an appsink named "frames", BGRx rows packed; every wait
// is bounded (kPipelineWait), so a fault shows as a failure, not a hang.
#ifndef MORVANE_TESTS_GSTREAMER_PIPELINE_RUN_H
#define MORVANE_TESTS_GSTREAMER_PIPELINE_RUN_H

#include <gst/gst.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace morvane::testing {

inline constexpr std::chrono::seconds kPipelineWait{60};

// Sets GStreamer up for the test program; called by everything below.
void InitGStreamer();

struct Frame {
    GstClockTime pts = GST_CLOCK_TIME_NONE;
    GstClockTime duration = GST_CLOCK_TIME_NONE;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgrx;  // rows packed, 4 bytes a pixel

    // 0xRRGGBB of pixel (x, y).
    std::uint32_t rgb(int x, int y) const {
        const std::uint8_t* p = &bgrx[4 * static_cast<std::size_t>(x + y * width)];
        return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 |
               p[0];
    }
};

struct BusMessage {
    GstMessageType type = GST_MESSAGE_UNKNOWN;
    std::string source;  // the element's name
    std::string text;
    GQuark domain = 0;
    int code = 0;
};

// A pipeline from gst-launch syntax, from its start to NULL.
class Pipeline {
  public:
    // Fails the test when the description does not parse.
    explicit Pipeline(const std::string& description);
    // Sets the pipeline to NULL.
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* get() const { return pipeline_; }
    // The element of that name, or null; not a new reference.
    GstElement* element(const std::string& name) const;

    GstStateChangeReturn SetState(GstState state);
    // Waits for the state change in progress to end; its result.
    GstStateChangeReturn AwaitState();

    // Waits for the end of the stream or the first error; true at the end
    // of the stream. Warnings on the way are kept. After a seek that
    // plays the stream again, the next end is waited for.
    bool AwaitEnd();
    // A flushing, accurate seek to `seconds` in the paused pipeline, waited
    // for; true when it is done.
    bool Seek(double seconds);
    // Sets the pipeline to READY, keeps the messages posted meanwhile, and
    // then to NULL; the result of going to NULL.
    GstStateChangeReturn Stop();
    // Waits until the appsink holds at least count frames (false when the
    // stream ends or fails first).
    bool AwaitFrames(std::size_t count);

    // What the appsink "frames" received so far, and the messages seen.
    std::vector<Frame> frames() const;
    const std::vector<BusMessage>& errors() const { return errors_; }
    const std::vector<BusMessage>& warnings() const { return warnings_; }
    // The QoS messages seen: one for each frame dropped as late.
    std::size_t qosMessages() const { return qosMessages_; }

  private:
    // Takes the messages waiting on the bus; waits up to `wait` for the
    // first one.
    void Drain(GstClockTime wait);
    static GstFlowReturn OnSample(GstElement* sink, gpointer self);

    GstElement* pipeline_ = nullptr;
    GstBus* bus_ = nullptr;
    bool ended_ = false;
    std::vector<BusMessage> errors_;
    std::vector<BusMessage> warnings_;
    std::size_t qosMessages_ = 0;
    mutable std::mutex framesMutex_;
    std::vector<Frame> frames_;
};

// Plays description to its end (or first error) and returns what came out.
struct PipelineResult {
    bool ended = false;
    std::vector<Frame> frames;
    std::vector<BusMessage> errors;
    std::vector<BusMessage> warnings;
};
PipelineResult RunPipeline(const std::string& description);

// A value in double quotes, as gst-launch syntax reads any text.
std::string LaunchQuoted(const std::string& text);

}  // namespace morvane::testing

#endif  // MORVANE_TESTS_GSTREAMER_PIPELINE_RUN_H
