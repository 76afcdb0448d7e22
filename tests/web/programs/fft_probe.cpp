// Prints the bits of the frame analysis's FFT (analysis/portable_fft.h)
// over fixed inputs, so that the WebAssembly build (run under Node's WASI)
// and the Linux build can be compared bit for bit. Spectrum bytes are
// rounded and hide most last-bit differences; this shows every one.
//
//     fft_probe OUTPUT_FILE
//
// One line per output bin: input number, bin, real and imaginary bits
// (hex). Exit codes: 0 done; 2 wrong arguments; 4 the file cannot be
// written.
#include <cinttypes>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "analysis/portable_fft.h"

namespace {

std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fft_probe OUTPUT_FILE\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "fft_probe: %s: cannot create\n", argv[1]);
        return 4;
    }
    constexpr std::size_t kSize = 512;
    const morvane::PortableFft fft(kSize, false);
    std::vector<std::complex<double>> input(kSize);
    std::vector<std::complex<double>> output(kSize);
    std::uint64_t state = 12345;
    for (int vector = 0; vector < 300; ++vector) {
        for (std::size_t i = 0; i < kSize; ++i) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            // Integers scaled by a power of two: exact on every platform.
            const auto sample =
                static_cast<double>(static_cast<std::int32_t>(state >> 40) - 8388608);
            input[i] = {vector % 3 == 0 ? sample * 0x1p-23 : sample * 0x1p-30, 0.0};
        }
        fft.transform(input.data(), output.data());
        for (std::size_t k = 0; k < kSize; ++k) {
            std::fprintf(out, "%d %zu %016" PRIx64 " %016" PRIx64 "\n", vector, k,
                         Bits(output[k].real()), Bits(output[k].imag()));
        }
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "fft_probe: %s: cannot write\n", argv[1]);
        return 4;
    }
    return 0;
}
