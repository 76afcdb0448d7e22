// The completeness check of Matroska and WebM files
// (host/output/matroska_elements.h) on arbitrary files, against a model of
// the element layout written here from the header's description alone: the
// model decodes the bytes in memory, one level at a time, where the check
// reads the file through a stream.
//
// Input: the first byte chooses raw or built. Raw: the rest is the file.
// Built: the rest describes an EBML header (with a DocType that is often
// "matroska" or "webm"), then top-level elements that are often Segments
// whose children are often Clusters, each with a size that is exact,
// "unknown", or off by a little, written in 1 to 8 bytes; the file may then
// be cut short. The check must give the model's verdict: passes, or which of
// its causes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/file_check_target.h"
#include "host/output/matroska_elements.h"

namespace {

using morvane::fuzz::Bytes;

enum class Verdict {
    Complete,
    Empty,
    NoHeader,
    NotMatroska,
    Invalid,
    CutHeader,
    CutElement,
    UnknownSize,
    NoSegment,
    NoCluster,
    Unknown,
};

constexpr std::uint64_t kEbml = 0x1A45DFA3;
constexpr std::uint64_t kDocType = 0x4282;
constexpr std::uint64_t kSegment = 0x18538067;
constexpr std::uint64_t kCluster = 0x1F43B675;

struct Parsed {
    std::uint64_t id = 0;
    std::size_t begin = 0;  // payload
    std::size_t end = 0;
};

// Splits file[from, to) into elements; a verdict other than Complete when
// they do not tile it. The ID keeps its marker bit, the size loses it.
Verdict Split(const Bytes& file, std::size_t from, std::size_t to, std::vector<Parsed>& out) {
    std::size_t at = from;
    while (at < to) {
        // The length of a variable-length integer is the position of the
        // first 1 bit of its first byte, counted from the top, plus one.
        auto lengthOf = [](std::uint8_t first) {
            int length = 1;
            for (std::uint8_t mask = 0x80; mask != 0 && (first & mask) == 0; mask >>= 1) {
                ++length;
            }
            return length;
        };
        const int idLength = lengthOf(file[at]);
        if (idLength > 4) {
            return Verdict::Invalid;
        }
        if (at + static_cast<std::size_t>(idLength) >= to) {
            return Verdict::CutHeader;
        }
        const std::size_t sizeAt = at + static_cast<std::size_t>(idLength);
        const int sizeLength = lengthOf(file[sizeAt]);
        if (sizeLength > 8) {
            return Verdict::Invalid;
        }
        if (sizeAt + static_cast<std::size_t>(sizeLength) > to) {
            return Verdict::CutHeader;
        }
        Parsed element;
        for (int i = 0; i < idLength; ++i) {
            element.id = element.id * 256 + file[at + static_cast<std::size_t>(i)];
        }
        std::uint64_t size = file[sizeAt] & ((1u << (8 - sizeLength)) - 1);
        bool allOnes = size == (1u << (8 - sizeLength)) - 1;
        for (int i = 1; i < sizeLength; ++i) {
            const std::uint8_t byte = file[sizeAt + static_cast<std::size_t>(i)];
            size = size * 256 + byte;
            allOnes = allOnes && byte == 0xFF;
        }
        if (allOnes) {
            return Verdict::UnknownSize;
        }
        element.begin = sizeAt + static_cast<std::size_t>(sizeLength);
        if (size > to - element.begin) {
            return Verdict::CutElement;
        }
        element.end = element.begin + static_cast<std::size_t>(size);
        out.push_back(element);
        at = element.end;
    }
    return Verdict::Complete;
}

bool IsMatroskaName(const Bytes& file, const Parsed& docType) {
    if (docType.end - docType.begin > 64) {
        return false;
    }
    std::string name(file.begin() + static_cast<std::ptrdiff_t>(docType.begin),
                     file.begin() + static_cast<std::ptrdiff_t>(docType.end));
    while (!name.empty() && name.back() == '\0') {
        name.pop_back();
    }
    return name == "matroska" || name == "webm";
}

// The header's description, in its order: the file's first element is the
// EBML header, which must tile and name the document; later top-level
// elements are judged front to back, a Segment by its children as soon as
// it is met; the rest of the top level must tile too.
Verdict Model(const Bytes& file) {
    if (file.empty()) {
        return Verdict::Empty;
    }
    std::vector<Parsed> top;
    const Verdict tiling = Split(file, 0, file.size(), top);
    if (top.empty()) {
        return Verdict::NoHeader;  // not even the first element reads
    }
    if (top[0].id != kEbml) {
        return Verdict::NoHeader;
    }
    std::vector<Parsed> header;
    if (const Verdict inside = Split(file, top[0].begin, top[0].end, header);
        inside != Verdict::Complete) {
        return inside;
    }
    bool named = false;
    for (const Parsed& child : header) {
        named = named || (child.id == kDocType && IsMatroskaName(file, child));
    }
    if (!named) {
        return Verdict::NotMatroska;
    }
    bool segment = false;
    for (std::size_t i = 1; i < top.size(); ++i) {
        if (top[i].id != kSegment) {
            continue;
        }
        std::vector<Parsed> children;
        if (const Verdict inside = Split(file, top[i].begin, top[i].end, children);
            inside != Verdict::Complete) {
            return inside;
        }
        bool cluster = false;
        for (const Parsed& child : children) {
            cluster = cluster || child.id == kCluster;
        }
        if (!cluster) {
            return Verdict::NoCluster;
        }
        segment = true;
    }
    if (tiling != Verdict::Complete) {
        return tiling;
    }
    return segment ? Verdict::Complete : Verdict::NoSegment;
}

Verdict VerdictOf(const std::string& cause) {
    const auto starts = [&cause](const char* text) { return cause.rfind(text, 0) == 0; };
    if (cause.empty()) {
        return Verdict::Complete;
    }
    if (cause == "the written file is empty") {
        return Verdict::Empty;
    }
    if (starts("no EBML header")) {
        return Verdict::NoHeader;
    }
    if (starts("the EBML header names no Matroska")) {
        return Verdict::NotMatroska;
    }
    if (cause == "an element header is not valid EBML") {
        return Verdict::Invalid;
    }
    if (cause == "the file ends inside an element header") {
        return Verdict::CutHeader;
    }
    if (cause == "the file ends inside an element (cut short)") {
        return Verdict::CutElement;
    }
    if (starts("an element of unknown size")) {
        return Verdict::UnknownSize;
    }
    if (starts("no Segment element")) {
        return Verdict::NoSegment;
    }
    if (starts("the Segment holds no Cluster")) {
        return Verdict::NoCluster;
    }
    return Verdict::Unknown;
}

void PutId(Bytes& out, std::uint64_t id) {
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<std::uint8_t>(id >> shift);
        if (byte != 0 || started) {
            out.push_back(byte);
            started = true;
        }
    }
}

// A size in `length` bytes: the value's low bits under the length marker.
void PutSize(Bytes& out, std::uint64_t value, int length) {
    for (int i = length - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    out[out.size() - static_cast<std::size_t>(length)] |=
        static_cast<std::uint8_t>(0x80 >> (length - 1));
}

// One element around payload, its size exact, unknown or a little off.
void PutElement(FuzzedDataProvider& input, Bytes& out, std::uint64_t id, const Bytes& payload) {
    PutId(out, id);
    const int length = input.ConsumeIntegralInRange(1, 8);
    const std::uint64_t fits = (std::uint64_t{1} << (7 * length)) - 1;  // the unknown value
    std::uint64_t size = payload.size();
    switch (input.ConsumeIntegralInRange(0, 5)) {
        case 0:
            size = fits;
            break;
        case 1:
            size = payload.size() + input.ConsumeIntegralInRange<std::uint64_t>(0, 8) - 4;
            break;
        default:
            break;
    }
    PutSize(out, size & fits, length);
    out.insert(out.end(), payload.begin(), payload.end());
}

std::uint64_t ChooseId(FuzzedDataProvider& input, std::uint64_t likely) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return input.ConsumeIntegral<std::uint32_t>();
        case 1:
            return 0xEC;  // Void
        default:
            return likely;
    }
}

Bytes Build(FuzzedDataProvider& input) {
    Bytes file;
    Bytes header;
    const int headerChildren = input.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < headerChildren; ++i) {
        Bytes docType;
        switch (input.ConsumeIntegralInRange(0, 3)) {
            case 0:
                docType = {'w', 'e', 'b', 'm'};
                break;
            case 1:
                docType = {'m', 'a', 't', 'r', 'o', 's', 'k', 'a'};
                break;
            default: {
                const std::string text = input.ConsumeRandomLengthString(12);
                docType.assign(text.begin(), text.end());
            }
        }
        docType.insert(docType.end(), input.ConsumeIntegralInRange<std::size_t>(0, 3), 0);
        PutElement(input, header, ChooseId(input, kDocType), docType);
    }
    PutElement(input, file, input.ConsumeBool() ? kEbml : ChooseId(input, kEbml), header);
    const int elements = input.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < elements && input.remaining_bytes() > 0; ++i) {
        Bytes payload;
        const int children = input.ConsumeIntegralInRange(0, 4);
        for (int j = 0; j < children; ++j) {
            const Bytes data(input.ConsumeIntegralInRange<std::size_t>(0, 40),
                             input.ConsumeIntegral<std::uint8_t>());
            PutElement(input, payload, ChooseId(input, kCluster), data);
        }
        PutElement(input, file, ChooseId(input, kSegment), payload);
    }
    if (input.ConsumeBool() && !file.empty()) {
        file.resize(input.ConsumeIntegralInRange<std::size_t>(0, file.size()));
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return morvane::fuzz::CheckFileAgainstModel(
        data, size, Build, morvane::host::CheckMatroskaElements, Model, VerdictOf);
}
