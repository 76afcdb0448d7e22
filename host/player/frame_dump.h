// Dumping the frames the player presented, for tests (--test-dump DIR).
//
// Each presented frame, as read back from the renderer, becomes
// DIR/frame-NNNNNN.png (N the frame's index in the run, from 0), and a line
// of DIR/frames.tsv says what it showed:
//
//     frame  position  timestamp  width  height  paused
//
// position is the sample index the frame was analysed at, timestamp the
// FrameData's TimeStamp, paused 1 while playback was paused.
#ifndef MORVANE_HOST_PLAYER_FRAME_DUMP_H
#define MORVANE_HOST_PLAYER_FRAME_DUMP_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "host/player/player_window.h"

namespace morvane::host {

struct DumpedFrame {
    std::int64_t frame = 0;
    std::int64_t position = 0;
    std::uint32_t timeStamp = 0;
    bool paused = false;
};

class FrameDump {
  public:
    // Creates the folder if needed. Throws OutputError.
    explicit FrameDump(std::filesystem::path folder);
    ~FrameDump();
    FrameDump(const FrameDump&) = delete;
    FrameDump& operator=(const FrameDump&) = delete;

    void Write(const DumpedFrame& frame, PixelSize size, const std::vector<std::uint32_t>& pixels);

  private:
    std::filesystem::path folder_;
    std::FILE* table_ = nullptr;
};

}  // namespace morvane::host

#endif  // MORVANE_HOST_PLAYER_FRAME_DUMP_H
