// The row stages on AVX2's 256-bit vectors; this file is built with AVX2
// enabled, and its stages run only where the processor has it
// (RunnableRowKernels).
#include <immintrin.h>

#include "host/output/yuv_rows_simd.h"

namespace morvane::host {
namespace {

struct Avx2 {
    using Vector = __m256i;
    // Sets the step of the shared loops: luma and chroma take 4 x 8 = 32 samples at a time,
    // columns 8 chroma columns.
    static constexpr std::size_t kWords = 8;

    static Vector Load(const void* p) { return _mm256_loadu_si256(static_cast<const Vector*>(p)); }
    static void Store(void* p, Vector a) { _mm256_storeu_si256(static_cast<Vector*>(p), a); }
    static Vector Words(std::int32_t x) { return _mm256_set1_epi32(x); }
    // The byte shuffle picks only within its own 128-bit lane, so both lanes need the same table.
    static Vector Lanes(const std::uint8_t (&bytes)[16]) {
        return _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
    }
    static Vector Indices(const std::int32_t (&words)[kWords]) { return Load(words); }
    static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static Vector Bytes(Vector a, Vector table) { return _mm256_shuffle_epi8(a, table); }
    static Vector AddHalves(Vector a, Vector b) { return _mm256_add_epi16(a, b); }
    static Vector SubHalves(Vector a, Vector b) { return _mm256_sub_epi16(a, b); }
    static Vector MultiplyAdd(Vector a, Vector b) { return _mm256_madd_epi16(a, b); }
    static Vector AddWords(Vector a, Vector b) { return _mm256_add_epi32(a, b); }
    template <int kBits>
    static Vector ShiftRight(Vector a) {
        return _mm256_srai_epi32(a, kBits);
    }
    // Zeros enter the odd words, so when Columns adds this to its neighbour sums only the even
    // words become complete; BlendOdd then keeps just those.
    static Vector HighToLow(Vector a) { return _mm256_srli_epi64(a, 32); }
    static Vector LowToHigh(Vector a) { return _mm256_slli_epi64(a, 32); }
    // Mask 0xAA has bits 1, 3, 5 and 7 set, which takes the odd words from b.
    static Vector BlendOdd(Vector a, Vector b) { return _mm256_blend_epi32(a, b, 0xAA); }
    // Moves words across lanes, which the packs cannot do. PackOrder's indices here are 0, 4, 1,
    // 5, 2, 6, 3, 7, putting the packed bytes back in pixel order.
    static Vector Permute(Vector a, Vector indices) {
        return _mm256_permutevar8x32_epi32(a, indices);
    }
    static Vector PackWords(Vector a, Vector b) { return _mm256_packs_epi32(a, b); }
    // Unsigned saturation turns negative halves into 0 and those above 255 into 255.
    static Vector PackHalves(Vector a, Vector b) { return _mm256_packus_epi16(a, b); }
};

}  // namespace

const RowKernels kAvx2Rows = SimdRows<Avx2>::Kernels("avx2");

}  // namespace morvane::host
