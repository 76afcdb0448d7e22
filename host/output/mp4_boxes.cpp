/*
 * Walks the top-level boxes of a written file by their headers alone, hopping from one to the next
 * by size without reading payloads. The result is empty only when the hops land exactly on the
 * file's end and a moov box was met on the way.
 */
#include "host/output/mp4_boxes.h"

#include <array>
#include <cstdint>
#include <fstream>

#include "host/output/written_file.h"

namespace morvane::host {

std::string CheckMp4Boxes(const std::filesystem::path& file) {
    const WrittenFileSize written = SizeOfWrittenFile(file);
    if (!written.problem.empty()) {
        return written.problem;
    }
    const std::uintmax_t size = written.bytes;
    std::ifstream in(file, std::ios::binary);
    bool sawMoov = false;
    std::uintmax_t offset = 0;
    while (offset < size) {
        if (size - offset < 8) {
            return "the file ends inside a box header";
        }
        std::array<unsigned char, 16> header{};
        in.seekg(static_cast<std::streamoff>(offset));
        // Reads 16 bytes where they exist, in case a 64-bit size follows, but 8 near the end, so a
        // small last box does not fail the read.
        const std::size_t headerBytes = size - offset >= 16 ? 16 : 8;
        if (!in.read(reinterpret_cast<char*>(header.data()),
                     static_cast<std::streamsize>(headerBytes))) {
            return "cannot read the written file";
        }
        std::uintmax_t boxSize = 0;
        for (int i = 0; i < 4; ++i) {
            // Big-endian: 00 00 01 00 gives 256.
            boxSize = (boxSize << 8) | header[static_cast<std::size_t>(i)];
        }
        std::uintmax_t headerSize = 8;
        if (boxSize == 1) {
            if (headerBytes < 16) {
                return "the file ends inside a box header";
            }
            boxSize = 0;
            for (std::size_t i = 8; i < 16; ++i) {
                boxSize = (boxSize << 8) | header[i];
            }
            headerSize = 16;
        } else if (boxSize == 0) {
            boxSize = size - offset;  // to the end of the file
        }
        // The lower bound keeps offset moving forward; comparing with the remainder rather than
        // adding to offset avoids overflow from a huge 64-bit size.
        if (boxSize < headerSize || boxSize > size - offset) {
            return "the file ends inside a box (cut short)";
        }
        sawMoov = sawMoov ||
                  (header[4] == 'm' && header[5] == 'o' && header[6] == 'o' && header[7] == 'v');
        offset += boxSize;
    }
    return sawMoov ? std::string() : "no 'moov' box: the muxer did not finish the file";
}

}  // namespace morvane::host
