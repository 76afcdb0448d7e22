// The row stages on AVX-512's 512-bit vectors (F and BW); this file is
// built with them enabled, and its stages run only where the processor has
// them (RunnableRowKernels).
//
// GCC 12's own intrinsics start some results from _mm512_undefined_epi32(),
// a variable initialised from itself, which its -Wuninitialized and
// -Wmaybe-uninitialized take for a fault of every caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "host/output/yuv_rows_simd.h"

namespace morvane::host {
namespace {

struct Avx512 {
    using Vector = __m512i;
    static constexpr std::size_t kWords = 16;

    static Vector Load(const void* p) { return _mm512_loadu_si512(p); }
    static void Store(void* p, Vector a) { _mm512_storeu_si512(p, a); }
    static Vector Words(std::int32_t x) { return _mm512_set1_epi32(x); }
    static Vector Lanes(const std::uint8_t (&bytes)[16]) {
        return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
    }
    static Vector Indices(const std::int32_t (&words)[kWords]) { return Load(words); }
    static Vector And(Vector a, Vector b) { return _mm512_and_si512(a, b); }
    static Vector Bytes(Vector a, Vector table) { return _mm512_shuffle_epi8(a, table); }
    static Vector AddHalves(Vector a, Vector b) { return _mm512_add_epi16(a, b); }
    static Vector SubHalves(Vector a, Vector b) { return _mm512_sub_epi16(a, b); }
    static Vector MultiplyAdd(Vector a, Vector b) { return _mm512_madd_epi16(a, b); }
    static Vector AddWords(Vector a, Vector b) { return _mm512_add_epi32(a, b); }
    template <int kBits>
    static Vector ShiftRight(Vector a) {
        return _mm512_srai_epi32(a, kBits);
    }
    static Vector HighToLow(Vector a) { return _mm512_srli_epi64(a, 32); }
    static Vector LowToHigh(Vector a) { return _mm512_slli_epi64(a, 32); }
    static Vector BlendOdd(Vector a, Vector b) { return _mm512_mask_blend_epi32(0xAAAA, a, b); }
    static Vector Permute(Vector a, Vector indices) { return _mm512_permutexvar_epi32(indices, a); }
    static Vector PackWords(Vector a, Vector b) { return _mm512_packs_epi32(a, b); }
    static Vector PackHalves(Vector a, Vector b) { return _mm512_packus_epi16(a, b); }
};

}  // namespace

const RowKernels kAvx512Rows = SimdRows<Avx512>::Kernels("avx512");

}  // namespace morvane::host
