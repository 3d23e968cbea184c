// Cutting a byte stream into lines at CR and LF, 64 bytes per step.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "editor/core/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelkon::editor::detail {

struct BreakMasks {
    std::uint64_t cr = 0;  // bit k set where data[k] is CR
    std::uint64_t lf = 0;  // bit k set where data[k] is LF
};

// CR and LF positions among the 64 bytes at data.
inline BreakMasks breakMasks64(const char* data) {
    BreakMasks m;
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48));
    auto bits = [](__m128i v, __m128i c) {
        return static_cast<std::uint64_t>(
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c))));
    };
    m.cr = bits(v0, cr) | bits(v1, cr) << 16 | bits(v2, cr) << 32 | bits(v3, cr) << 48;
    m.lf = bits(v0, lf) | bits(v1, lf) << 16 | bits(v2, lf) << 32 | bits(v3, lf) << 48;
#else
    for (int k = 0; k < 64; ++k) {
        if (data[k] == '\r') m.cr |= std::uint64_t{1} << k;
        if (data[k] == '\n') m.lf |= std::uint64_t{1} << k;
    }
#endif
    return m;
}

// Under the file rule a line ends at every LF (one byte earlier when a CR precedes it) and at every CR
// that no LF follows; nextIsLf tells whether the byte after the chunk is an LF.
inline std::uint64_t fileLineEnds(const BreakMasks& m, bool nextIsLf) {
    return m.lf | (m.cr & ~((m.lf >> 1) | (nextIsLf ? std::uint64_t{1} << 63 : 0)));
}

// The file rule without a branch per byte, over bytes that may arrive in pieces: feed() cuts every whole
// 64-byte chunk that the bytes so far hold together with the byte after it (which tells a CR LF from a
// CR), finish() the rest once all have come. Lines come out as emit(offset, length), as of splitLines.
class FileLineCut {
  public:
    // data[0, avail): every byte so far, those fed before included (they may have moved since).
    template <class Emit>
    void feed(const char* data, std::size_t avail, Emit& emit) {
        // In locals: emit's stores could otherwise make the compiler reload the members every line.
        std::size_t pos = pos_;
        std::size_t start = start_;
        std::uint64_t crCarry = crCarry_;
        for (; pos + 64 < avail; pos += 64)
            step(pos, breakMasks64(data + pos), data[pos + 64] == '\n', start, crCarry, emit);
        pos_ = pos;
        start_ = start;
        crCarry_ = crCarry;
    }

    // data[0, n): all the bytes, those fed before included.
    template <class Emit>
    void finish(const char* data, std::size_t n, Emit& emit) {
        feed(data, n, emit);
        if (pos_ < n) {
            char tail[64] = {};
            std::memcpy(tail, data + pos_, n - pos_);
            step(pos_, breakMasks64(tail), false, start_, crCarry_, emit);
            pos_ = n;
        }
        if (start_ < n) emit(start_, n - start_);
        start_ = n;
    }

  private:
    template <class Emit>
    static void step(std::size_t pos, const BreakMasks& m, bool nextIsLf, std::size_t& start,
                     std::uint64_t& crCarry, Emit& emit) {
        const std::uint64_t crlf = m.lf & ((m.cr << 1) | crCarry);
        std::uint64_t ends = fileLineEnds(m, nextIsLf);
        crCarry = m.cr >> 63;
        while (ends != 0) {
            const auto bit = static_cast<unsigned>(std::countr_zero(ends));
            ends &= ends - 1;
            const std::size_t q = pos + bit;
            emit(start, q - start - static_cast<std::size_t>((crlf >> bit) & 1));
            start = q + 1;
        }
    }

    std::size_t pos_ = 0;        // the first byte not cut yet, at a chunk's start
    std::size_t start_ = 0;      // where the line being cut starts
    std::uint64_t crCarry_ = 0;  // 1 when the byte before pos_ is a CR
};

// Calls emit(offset, length) for every line of data[0, n) in order. SplitRule::File: CR LF, LF and CR each
// end a line. SplitRule::Text: CR LF and LF CR are one break each, any other CR or LF is a break of its
// own. A break at the very end starts no further line; no input gives no lines.
template <class Emit>
void splitLines(const char* data, std::size_t n, SplitRule rule, Emit&& emit) {
    if (rule == SplitRule::File) {
        FileLineCut().finish(data, n, emit);
        return;
    }
    // Text: pairs are taken greedily from the left (CR LF CR is a pair and a single CR).
    std::size_t start = 0;  // first byte of the line being read
    auto atBreak = [&](std::size_t q) {
        emit(start, q - start);
        std::size_t next = q + 1;
        if (next < n && data[next] != data[q] && text::isLineBreak(data[next])) ++next;
        start = next;
    };
    std::size_t pos = 0;
    for (; pos + 64 <= n; pos += 64) {
        const BreakMasks m = breakMasks64(data + pos);
        std::uint64_t mask = m.cr | m.lf;
        while (mask != 0) {
            const std::size_t q = pos + static_cast<std::size_t>(std::countr_zero(mask));
            mask &= mask - 1;
            if (q >= start) atBreak(q);  // below start: the second byte of a pair already taken
        }
    }
    for (; pos < n; ++pos) {
        if (text::isLineBreak(data[pos]) && pos >= start) atBreak(pos);
    }
    if (start < n) emit(start, n - start);
}

}  // namespace zelkon::editor::detail
