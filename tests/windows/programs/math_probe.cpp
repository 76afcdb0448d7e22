// Prints the bits of morvane::Sine, Cosine, SineCosine and NaturalLog over
// the arguments that the renderer and the shapes actually pass them, and
// over the whole range of doubles (huge angles, whose reduction takes the
// integer path, included), and TruncateWithinInt32 over its domain as the
// renderer converts its points (in WebAssembly two lanes at once), so that
// the Windows build (run under Wine), the WebAssembly build and the Linux
// build can be compared bit for bit.
//
//     math_probe OUTPUT_FILE
//
// One line per evaluation: function, argument bits, result bits (hex).
// Exit codes: 0 done; 2 wrong arguments; 4 the file cannot be written.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include "numeric/portable_math.h"
#include "numeric/truncate.h"

namespace {

std::FILE* out = nullptr;

std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void Emit(const char* name, double (*function)(double) noexcept, double x) {
    std::fprintf(out, "%s %016" PRIx64 " %016" PRIx64 "\n", name, Bits(x), Bits(function(x)));
}

void SineAndCosine(double x) {
    Emit("sin", morvane::Sine, x);
    Emit("cos", morvane::Cosine, x);
    double s = 0.0;
    double c = 0.0;
    morvane::SineCosine(x, &s, &c);
    std::fprintf(out, "sincos %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", Bits(x), Bits(s),
                 Bits(c));
}

// A pair of doubles converted as the renderer converts its points'
// coordinates: in WebAssembly in the two lanes of one vector.
void Truncations(double a, double b) {
#if defined(__wasm_simd128__)
    const v128_t lanes = morvane::TruncateWithinInt32Lanes(wasm_f64x2_make(a, b));
    const std::int32_t ta = wasm_i32x4_extract_lane(lanes, 0);
    const std::int32_t tb = wasm_i32x4_extract_lane(lanes, 1);
#else
    const std::int32_t ta = morvane::TruncateWithinInt32(a);
    const std::int32_t tb = morvane::TruncateWithinInt32(b);
#endif
    std::fprintf(out, "trunc %016" PRIx64 " %016" PRIx64 " %08" PRIx32 " %08" PRIx32 "\n", Bits(a),
                 Bits(b), static_cast<std::uint32_t>(ta), static_cast<std::uint32_t>(tb));
}

double FromBits(std::uint64_t bits) {
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A fixed 64-bit generator (Knuth's MMIX constants), the same on every
// platform.
std::uint64_t NextBits(std::uint64_t& state) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state;
}

// The constants of the shapes and the renderer, as they are written there.
constexpr double kRadiansPerDegree = 0.01745327777778;
constexpr double kHalfTurn = 3.14159265359;
constexpr double kQuarterTurn = 1.570796326795;
constexpr double kRadiansPerSampleUnit = 0.012271846303085938;
constexpr double kThird = 0.3333333333333333;
constexpr double kTimePhasePerUnit = 0.0006666666666666666;

// Rotate: angles accumulated by repeated increments, wrapped above 360.
void RotationAngles(double increment, int steps) {
    double angle = 0.0;
    for (int k = 0; k < steps; ++k) {
        angle = angle + increment;
        if (angle > 360.0) {
            angle = angle - 360.0;
        }
        SineAndCosine(angle * kRadiansPerDegree);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: math_probe OUTPUT_FILE\n");
        return 2;
    }
    out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "math_probe: %s: cannot create\n", argv[1]);
        return 4;
    }

    // Sample bytes to curve displacement.
    for (int b = 0; b < 256; ++b) {
        Emit("sin", morvane::Sine, b * kRadiansPerSampleUnit);
    }
    // Longitudes: the curves' i / 256 and the lattice's running sums.
    for (int i = 0; i < 512; ++i) {
        SineAndCosine(i * 0.00390625 * kHalfTurn);
    }
    double u = 0.0;
    double v = -0.8;
    SineAndCosine(-1.0 * kQuarterTurn);
    for (int m = 0; m < 10; ++m) {
        SineAndCosine(u * kHalfTurn);
        SineAndCosine(v * kQuarterTurn);
        u = u + 0.2;
        v = v + 0.2;
    }
    // Rotation angles for every band sum step of 7 (the increments run from
    // -2.0 and -1.2 degrees up to 283.6 and 284.4), and long quiet runs.
    for (int sum = 0; sum <= 28560; sum += 7) {
        RotationAngles(sum * 0.01 - 2.0, 12);
        RotationAngles(sum * 0.01 - 1.2, 12);
    }
    RotationAngles(-2.0, 20000);
    RotationAngles(-1.2, 20000);
    // Curve latitudes: time drift plus displacement, up to the largest stamp.
    const std::uint32_t stamps[] = {0u,       1u,         17u,         1500u,      33333u,
                                    1000000u, 123456789u, 2147483648u, 4294967295u};
    for (const std::uint32_t stamp : stamps) {
        const double t = stamp * kTimePhasePerUnit;
        for (int b = 0; b < 256; ++b) {
            const double displacement = morvane::Sine(b * kRadiansPerSampleUnit) * kThird;
            SineAndCosine((t + displacement) * kQuarterTurn);
            SineAndCosine((displacement - t) * kQuarterTurn);
        }
    }
    for (std::uint32_t stamp = 0; stamp < 4294000000u; stamp += 1000003u) {
        SineAndCosine(stamp * kTimePhasePerUnit * kQuarterTurn);
    }
    // The swelling: ln((dL + dR) + 6.2) for every total band sum.
    for (int total = 0; total <= 57120; ++total) {
        const double dL = (total / 2) * 0.01 - 2.0;
        const double dR = (total - total / 2) * 0.01 - 1.2;
        Emit("log", morvane::NaturalLog, (dL + dR) + 6.2);
    }
    // Edges: zeros, the ends of the reductions, subnormals, specials.
    const double edges[] = {0.0,
                            -0.0,
                            1e-300,
                            4.9e-324,
                            0.7853981633974483,
                            1.0,
                            2.0,
                            1e6,
                            6291456.0,
                            6291457.0,
                            4.2e8,
                            4.3e8,
                            1e22,
                            1e300,
                            -1e300,
                            1.7976931348623157e308,
                            FromBits(0x7ff0000000000000u),
                            FromBits(0x7ff8000000000000u)};
    for (const double x : edges) {
        SineAndCosine(x);
        Emit("log", morvane::NaturalLog, x);
    }
    // The whole range: random bit patterns (every exponent equally likely),
    // huge angles near multiples of pi/2, and every power of two.
    std::uint64_t state = 20240611u;
    for (int i = 0; i < 40000; ++i) {
        const double x = FromBits(NextBits(state));
        SineAndCosine(x);
        Emit("log", morvane::NaturalLog, x < 0.0 ? -x : x);
    }
    for (int e = 23; e < 1024; ++e) {
        for (const std::uint64_t mantissa :
             {0x1921fb54442d18u, 0x1921fb54442d19u, 0x1b7be8c9b1e7cu}) {
            SineAndCosine(std::ldexp(static_cast<double>(mantissa), e - 52));
        }
    }
    SineAndCosine(std::ldexp(6381956970095103.0, 797));
    for (int e = -1074; e < 1024; ++e) {
        SineAndCosine(std::ldexp(1.0, e));
        Emit("log", morvane::NaturalLog, std::ldexp(1.0, e));
    }
    // TruncateWithinInt32's domain, (-2^31 - 1, 2^31): its ends, the signed
    // zeros, halves and the doubles next to integers, every pair of them;
    // then uniformly over the domain, and with every exponent.
    const double truncationEdges[] = {0.0,
                                      -0.0,
                                      4.9e-324,
                                      -4.9e-324,
                                      0.5,
                                      -0.5,
                                      std::nextafter(1.0, 0.0),
                                      std::nextafter(-1.0, 0.0),
                                      1.0,
                                      -1.0,
                                      1.5,
                                      -2.5,
                                      std::nextafter(1073741824.0, 0.0),
                                      2147483647.0,
                                      std::nextafter(2147483648.0, 0.0),
                                      -2147483648.0,
                                      std::nextafter(-2147483649.0, 0.0)};
    for (const double a : truncationEdges) {
        for (const double b : truncationEdges) {
            Truncations(a, b);
        }
    }
    for (int i = 0; i < 20000; ++i) {
        const double uniform = static_cast<double>(NextBits(state) >> 11) * 0x1p-53;  // [0, 1)
        const double mantissa = static_cast<double>(NextBits(state) >> 11) * 0x1p-52 - 1.0;
        const int exponent = static_cast<int>(NextBits(state) % 1105) - 1074;  // up to 2^30
        Truncations(uniform * 4294967296.0 - 2147483648.0, std::ldexp(mantissa, exponent));
    }
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "math_probe: %s: cannot write\n", argv[1]);
        return 4;
    }
    return 0;
}
