#include "host/output/matroska_elements.h"

#include <array>
#include <bit>
#include <cstdint>
#include <fstream>
#include <optional>

#include "host/output/written_file.h"

namespace morvane::host {
namespace {

constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr std::uint32_t kDocType = 0x4282;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kCluster = 0x1F43B675;

// Longer than any DocType the check accepts, padding included.
constexpr std::uint64_t kMaxDocTypeBytes = 64;

// Where one element lies: its ID, and its payload from `begin` to `end`.
struct Element {
    std::uint32_t id = 0;
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

class FileBytes {
  public:
    explicit FileBytes(const std::filesystem::path& file) : in_(file, std::ios::binary) {}

    // Reads count bytes at offset into out; false when they cannot be read.
    bool Read(std::uint64_t offset, std::uint64_t count, unsigned char* out) {
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(offset));
        return static_cast<bool>(
            in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count)));
    }

  private:
    std::ifstream in_;
};

// The length in bytes of the variable-length integer that starts with
// `first`: one more than its leading zero bits; 9 for a zero byte, which
// starts no integer of 8 bytes or fewer.
int VintLength(unsigned char first) {
    return std::countl_zero(first) + 1;
}

// The children of the range [begin, end), front to back. Each must lie
// wholly inside the range and have a known size; together they fill it.
class Children {
  public:
    Children(FileBytes& bytes, std::uint64_t begin, std::uint64_t end)
        : bytes_(bytes), at_(begin), end_(end) {}

    // The next child; nullopt at the end of the range, or with cause() set
    // when the range is not tiled.
    std::optional<Element> Next() {
        if (at_ == end_ || !cause_.empty()) {
            return std::nullopt;
        }
        std::array<unsigned char, 12> header{};  // an ID of 4 bytes at most, a size of 8
        const std::uint64_t room = end_ - at_;
        const std::uint64_t available = room < header.size() ? room : header.size();
        if (!bytes_.Read(at_, available, header.data())) {
            return Fail("cannot read the written file");
        }
        const int idLength = VintLength(header[0]);
        if (idLength > 4) {
            return Fail("an element header is not valid EBML");
        }
        if (static_cast<std::uint64_t>(idLength) >= available) {
            return Fail("the file ends inside an element header");
        }
        const int sizeLength = VintLength(header[static_cast<std::size_t>(idLength)]);
        if (sizeLength > 8) {
            return Fail("an element header is not valid EBML");
        }
        const auto headerLength = static_cast<std::uint64_t>(idLength + sizeLength);
        if (headerLength > available) {
            return Fail("the file ends inside an element header");
        }
        std::uint32_t id = 0;
        for (int i = 0; i < idLength; ++i) {
            id = id << 8 | header[static_cast<std::size_t>(i)];
        }
        // The size without its length marker; all value bits set: unknown.
        const std::uint64_t valueBits = 7 * static_cast<std::uint64_t>(sizeLength);
        std::uint64_t size = header[static_cast<std::size_t>(idLength)] &
                             (0xFFu >> static_cast<unsigned>(sizeLength));
        for (int i = 1; i < sizeLength; ++i) {
            size = size << 8 | header[static_cast<std::size_t>(idLength + i)];
        }
        if (size == (std::uint64_t{1} << valueBits) - 1) {
            return Fail("an element of unknown size: the muxer did not finish the file");
        }
        if (size > room - headerLength) {
            return Fail("the file ends inside an element (cut short)");
        }
        const Element element{id, at_ + headerLength, at_ + headerLength + size};
        at_ = element.end;
        return element;
    }

    const std::string& cause() const { return cause_; }

  private:
    std::nullopt_t Fail(const char* cause) {
        cause_ = cause;
        return std::nullopt;
    }

    FileBytes& bytes_;
    std::uint64_t at_;
    std::uint64_t end_;
    std::string cause_;
};

// Whether an EBML header holds a DocType element of at most
// kMaxDocTypeBytes that reads "matroska" or "webm" (a string element may be
// padded with NULs); the cause of a damaged header in *cause.
bool NamesMatroska(FileBytes& bytes, const Element& header, std::string* cause) {
    Children children(bytes, header.begin, header.end);
    bool named = false;
    while (const std::optional<Element> child = children.Next()) {
        if (child->id != kDocType || child->end - child->begin > kMaxDocTypeBytes) {
            continue;
        }
        std::string docType(static_cast<std::size_t>(child->end - child->begin), '\0');
        if (!bytes.Read(child->begin, docType.size(),
                        reinterpret_cast<unsigned char*>(docType.data()))) {
            *cause = "cannot read the written file";
            return false;
        }
        docType.erase(docType.find_last_not_of('\0') + 1);
        named = named || docType == "matroska" || docType == "webm";
    }
    *cause = children.cause();
    return named;
}

// Empty when the Segment's children tile it and one is a Cluster.
std::string CheckSegment(FileBytes& bytes, const Element& segment) {
    Children children(bytes, segment.begin, segment.end);
    bool cluster = false;
    while (const std::optional<Element> child = children.Next()) {
        cluster = cluster || child->id == kCluster;
    }
    if (!children.cause().empty()) {
        return children.cause();
    }
    return cluster ? std::string() : "the Segment holds no Cluster: no frames were written";
}

}  // namespace

std::string CheckMatroskaElements(const std::filesystem::path& file) {
    const WrittenFileSize written = SizeOfWrittenFile(file);
    if (!written.problem.empty()) {
        return written.problem;
    }
    const std::uintmax_t size = written.bytes;
    FileBytes bytes(file);
    Children top(bytes, 0, size);
    bool first = true;
    bool segment = false;
    while (const std::optional<Element> element = top.Next()) {
        if (first) {
            first = false;
            if (element->id != kEbmlHeader) {
                return "no EBML header: not a Matroska or WebM file";
            }
            std::string cause;
            const bool named = NamesMatroska(bytes, *element, &cause);
            if (!cause.empty()) {
                return cause;
            }
            if (!named) {
                return "the EBML header names no Matroska or WebM document";
            }
        } else if (element->id == kSegment) {
            if (std::string cause = CheckSegment(bytes, *element); !cause.empty()) {
                return cause;
            }
            segment = true;
        }
    }
    if (!top.cause().empty()) {
        // A file whose very first bytes are no element header is no
        // Matroska file at all, whatever else is wrong with it.
        return first ? "no EBML header: not a Matroska or WebM file" : top.cause();
    }
    return segment ? std::string() : "no Segment element: the muxer did not finish the file";
}

}  // namespace morvane::host
