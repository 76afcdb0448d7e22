// The completeness check of MP4-family files (host/output/mp4_boxes.h) on
// arbitrary files, against a model of the box layout written here from
// the header's description alone: the model cuts the bytes in memory into boxes, front to
// back, where the check reads the file through a stream.
//
// Input: the first byte chooses raw or built. Raw: the rest is the file.
// Built: the rest describes boxes one by one (a size form: exact 32-bit,
// exact 64-bit, "to the end", or a wrong size of either form; a type that
// is often 'moov'; a payload length), so that files that tile, or almost
// tile, come up often; the file may then be cut short. The file goes to the
// check through a memory file (memfd) named by its /proc/self/fd path.
// The check must give the model's verdict: passes, or which of its four
// causes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/file_check_target.h"
#include "host/output/mp4_boxes.h"

namespace {

using morvane::fuzz::Bytes;

enum class Verdict { Complete, Empty, CutHeader, CutBox, NoMoov, Unknown };

std::uint64_t BigEndian(const Bytes& bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

// The layout: 32-bit big-endian size and a four-letter type; size 1 means a
// 64-bit size follows the type, size 0 means the box runs to the end. Each
// box lies wholly inside the file and is at least as long as its header;
// together they cover the file exactly; one of them is 'moov'.
Verdict Model(const Bytes& file) {
    if (file.empty()) {
        return Verdict::Empty;
    }
    bool moov = false;
    std::size_t at = 0;
    while (at != file.size()) {
        const std::size_t left = file.size() - at;
        if (left < 8) {
            return Verdict::CutHeader;
        }
        const std::uint64_t declared = BigEndian(file, at, 4);
        const bool large = declared == 1;
        if (large && left < 16) {
            return Verdict::CutHeader;
        }
        const std::uint64_t header = large ? 16 : 8;
        const std::uint64_t length = large           ? BigEndian(file, at + 8, 8)
                                     : declared == 0 ? left
                                                     : declared;
        if (length < header || length > left) {
            return Verdict::CutBox;
        }
        moov = moov || BigEndian(file, at + 4, 4) == 0x6D6F6F76;  // "moov"
        at += static_cast<std::size_t>(length);
    }
    return moov ? Verdict::Complete : Verdict::NoMoov;
}

Verdict VerdictOf(const std::string& cause) {
    if (cause.empty()) {
        return Verdict::Complete;
    }
    if (cause == "the written file is empty") {
        return Verdict::Empty;
    }
    if (cause == "the file ends inside a box header") {
        return Verdict::CutHeader;
    }
    if (cause == "the file ends inside a box (cut short)") {
        return Verdict::CutBox;
    }
    if (cause.rfind("no 'moov' box", 0) == 0) {
        return Verdict::NoMoov;
    }
    return Verdict::Unknown;
}

void PutBigEndian(Bytes& out, std::uint64_t value, int count) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

Bytes Build(FuzzedDataProvider& input) {
    Bytes file;
    const int boxes = input.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < boxes && input.remaining_bytes() > 0; ++i) {
        const int form = input.ConsumeIntegralInRange(0, 4);
        const auto payload = input.ConsumeIntegralInRange<std::uint32_t>(0, 64);
        const std::uint32_t type =
            input.ConsumeBool() ? 0x6D6F6F76u : input.ConsumeIntegral<std::uint32_t>();
        const std::int64_t error = input.ConsumeIntegralInRange<std::int64_t>(-20, 20);
        switch (form) {
            case 0:  // exact 32-bit size
                PutBigEndian(file, payload + 8, 4);
                PutBigEndian(file, type, 4);
                break;
            case 1:  // exact 64-bit size
                PutBigEndian(file, 1, 4);
                PutBigEndian(file, type, 4);
                PutBigEndian(file, payload + 16, 8);
                break;
            case 2:  // to the end of the file
                PutBigEndian(file, 0, 4);
                PutBigEndian(file, type, 4);
                break;
            case 3:  // a 32-bit size that is off
                PutBigEndian(file, static_cast<std::uint32_t>(payload + 8 + error), 4);
                PutBigEndian(file, type, 4);
                break;
            default:  // a 64-bit size that is off, possibly enormous
                PutBigEndian(file, 1, 4);
                PutBigEndian(file, type, 4);
                PutBigEndian(file,
                             input.ConsumeBool() ? static_cast<std::uint64_t>(payload + 16 + error)
                                                 : input.ConsumeIntegral<std::uint64_t>(),
                             8);
                break;
        }
        file.insert(file.end(), payload, input.ConsumeIntegral<std::uint8_t>());
    }
    if (input.ConsumeBool() && !file.empty()) {
        file.resize(input.ConsumeIntegralInRange<std::size_t>(0, file.size()));
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return morvane::fuzz::CheckFileAgainstModel(data, size, Build, morvane::host::CheckMp4Boxes,
                                                Model, VerdictOf);
}
