// A 64-bit digest of a run of 32-bit pixel words (FNV-1a over whole words),
// computed the same way by morvane.wasm for the page and its tests and by
// the native programs they are compared against. Not cryptographic: it
// tells two frames apart, nothing more.
#ifndef MORVANE_WEB_WASM_FRAME_DIGEST_H
#define MORVANE_WEB_WASM_FRAME_DIGEST_H

#include <cstddef>
#include <cstdint>

namespace morvane::web {

inline constexpr std::uint64_t kDigestOffsetBasis = 14695981039346656037ULL;
inline constexpr std::uint64_t kDigestPrime = 1099511628211ULL;

constexpr std::uint64_t DigestWords(const std::uint32_t* words, std::size_t count,
                                    std::uint64_t digest = kDigestOffsetBasis) {
    for (std::size_t i = 0; i < count; ++i) {
        digest = (digest ^ words[i]) * kDigestPrime;
    }
    return digest;
}

}  // namespace morvane::web

#endif  // MORVANE_WEB_WASM_FRAME_DIGEST_H
