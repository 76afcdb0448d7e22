/*
 * Writes each frame as a numbered PNG and adds a matching row to a table that stays open for the
 * object's lifetime.
 */
#include "host/player/frame_dump.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <system_error>

#include "host/frame/frame_canvas.h"
#include "host/output/atomic_output.h"
#include "host/output/output_error.h"
#include "host/output/png_writer.h"

namespace morvane::host {

FrameDump::FrameDump(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::error_code error;
    // The error code keeps this call from throwing; a folder that could not be made shows up
    // below, when the table fails to open, as an OutputError.
    std::filesystem::create_directories(folder_, error);
    const std::filesystem::path table = folder_ / "frames.tsv";
    table_ = std::fopen(table.c_str(), "w");
    if (table_ == nullptr) {
        throw OutputError(table, std::strerror(errno));
    }
    std::fputs("frame\tposition\ttimestamp\twidth\theight\tpaused\n", table_);
}

FrameDump::~FrameDump() {
    std::fclose(table_);
}

void FrameDump::Write(const DumpedFrame& frame, PixelSize size,
                      const std::vector<std::uint32_t>& pixels) {
    char name[40];
    // Frame 7 becomes frame-000007.png; the padding keeps names in frame order when sorted, up to
    // 999999.
    std::snprintf(name, sizeof(name), "frame-%06" PRId64 ".png", frame.frame);
    FrameCanvas copy(size.width, size.height, 0xFF000000u, AlphaMode::ForceOpaque);
    FrameBuffer target = copy.target();
    // The length copied comes from pixels, so its word count has to match size.
    std::copy(pixels.begin(), pixels.end(), target.Pixels);
    copy.FinishFrame();
    AtomicOutputFile file(folder_ / name);
    WritePng(copy, file.temporary(), file.target());
    file.Commit();
    // The row follows the commit, so a frame whose picture failed with an exception gets no row.
    std::fprintf(table_, "%" PRId64 "\t%" PRId64 "\t%" PRIu32 "\t%d\t%d\t%d\n", frame.frame,
                 frame.position, frame.timeStamp, size.width, size.height, frame.paused ? 1 : 0);
    // Flushing every row brings a write error out at the frame it belongs to and keeps earlier
    // rows if the run is cut short.
    if (std::fflush(table_) != 0) {
        throw OutputError(folder_ / "frames.tsv", std::strerror(errno));
    }
}

}  // namespace morvane::host
