// Cutting a byte stream into lines at CR and LF, 64 bytes per step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "editor/core/line_store.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelkon::editor::detail {

// Bit k set where data[k] is CR or LF, for the 64 bytes at data.
inline std::uint64_t breakMask64(const char* data) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k));
        const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
        mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(hit))) << (16 * k);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        if (data[k] == '\r' || data[k] == '\n') mask |= std::uint64_t{1} << k;
    }
    return mask;
#endif
}

// Calls emit(offset, length) for every line of data[0, n) in order. SplitRule::File: CR LF, LF and CR each
// end a line. SplitRule::Text: CR LF and LF CR are one break each, any other CR or LF is a break of its
// own. A break at the very end starts no further line; no input gives no lines.
template <class Emit>
void splitLines(const char* data, std::size_t n, SplitRule rule, Emit&& emit) {
    const bool lfCrPairs = rule == SplitRule::Text;
    std::size_t start = 0;  // first byte of the line being read
    auto atBreak = [&](std::size_t q) {
        emit(start, q - start);
        std::size_t next = q + 1;
        if (next < n) {
            const char c = data[q];
            const char d = data[next];
            if ((c == '\r' && d == '\n') || (lfCrPairs && c == '\n' && d == '\r')) ++next;
        }
        start = next;
    };
    std::size_t pos = 0;
    for (; pos + 64 <= n; pos += 64) {
        std::uint64_t mask = breakMask64(data + pos);
        while (mask != 0) {
            const std::size_t q = pos + static_cast<std::size_t>(__builtin_ctzll(mask));
            mask &= mask - 1;
            if (q >= start) atBreak(q);  // below start: the second byte of a pair already taken
        }
    }
    for (; pos < n; ++pos) {
        if ((data[pos] == '\r' || data[pos] == '\n') && pos >= start) atBreak(pos);
    }
    if (start < n) emit(start, n - start);
}

}  // namespace zelkon::editor::detail
