// RemoveDiacritics: one pass over the text driven by a table built from Diac and Ascii.
//
// Every Diac entry is a lead byte C3, C4 or C5 followed by a continuation byte 80-BF, and every Ascii
// entry is one ASCII byte. A lead byte never equals a continuation byte, so no two occurrences can
// overlap and no replacement can create a new occurrence: running the rows as replace-alls in order
// gives the same text as one left-to-right pass that rewrites each listed two-byte letter.
#include "app/diacritics.h"
#include "editor/core/editor.h"
#include "editor/core/line_rewrite.h"
#include "editor/core/progress.h"
#include "system/memory.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char kFirstLead = 0xC3;
constexpr unsigned char kLastLead = 0xC5;
constexpr int kLeadCount = kLastLead - kFirstLead + 1;

// kReplacement[lead - C3][continuation] is the ASCII letter for that two-byte letter, or 0 if the pair
// is not listed.
using ReplacementTable = std::array<std::array<char, 256>, kLeadCount>;

consteval ReplacementTable buildReplacementTable() {
    ReplacementTable table{};
    for (std::size_t row = 0; row < Diac.size(); ++row) {
        const std::string_view letter = Diac[row];
        const std::string_view plain = Ascii[row];
        // Any row breaking the shape the one-pass rewrite relies on stops the build: a throw is not
        // allowed in a constant expression.
        if (letter.size() != 2 || plain.size() != 1)
            throw "Diac/Ascii row does not map a two-byte letter to one ASCII byte";
        const auto lead = static_cast<unsigned char>(letter[0]);
        const auto cont = static_cast<unsigned char>(letter[1]);
        const auto ascii = static_cast<unsigned char>(plain[0]);
        if (lead < kFirstLead || lead > kLastLead || cont < 0x80 || cont > 0xBF || ascii == 0 ||
            ascii >= 0x80)
            throw "Diac/Ascii row does not map a two-byte letter to one ASCII byte";
        // The first row naming a letter replaces all of it; a repeated row finds nothing left.
        char& slot = table[lead - kFirstLead][cont];
        if (slot == 0) slot = plain[0];
    }
    return table;
}

constexpr ReplacementTable kReplacement = buildReplacementTable();

// Copies or rewrites the byte at in[i] (known to be >= C3); returns how many input bytes it used.
inline std::size_t rewriteAt(const unsigned char* in, std::size_t i, std::size_t n, char* out,
                             std::size_t& o) {
    const unsigned char b = in[i];
    if (b <= kLastLead && i + 1 < n) {
        const char r = kReplacement[b - kFirstLead][in[i + 1]];
        if (r != 0) {
            out[o++] = r;
            return 2;
        }
    }
    out[o++] = static_cast<char>(b);
    return 1;
}

// Writes the rewritten in[0..n) to out (room for n bytes) and returns the number of bytes written.
std::size_t rewrite(const unsigned char* in, std::size_t n, char* out) {
    std::size_t i = 0;

#if defined(__SSE2__)
    // Blocks of 16 input bytes at fixed offsets. Each block is first copied whole to its place in the
    // output (shifted back by the `shift` letters rewritten so far); then each listed letter in it is
    // rewritten, and the input after it copied again one byte further back. The scan of each block
    // depends only on the input, so the work on consecutive blocks overlaps in the processor.
    // `i` is the first input byte not consumed yet: the block start, or one past it when a letter at
    // the end of the previous block took its continuation byte. Loads reach at most 33 bytes
    // past the block start, hence the bound of the loop.
    const __m128i firstLead = _mm_set1_epi8(static_cast<char>(kFirstLead));
    std::size_t shift = 0;
    for (std::size_t block = 0; block + 33 <= n; block += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + block));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i - shift),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
        i = block + 16;
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, firstLead), v)));
        while (mask != 0) {
            const std::size_t p = block + static_cast<std::size_t>(std::countr_zero(mask));
            mask &= mask - 1;
            if (in[p] > kLastLead) continue;
            const char r = kReplacement[in[p] - kFirstLead][in[p + 1]];
            if (r == 0) continue;
            out[p - shift] = r;
            ++shift;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p + 2 - shift),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + p + 2)));
            if (p + 2 > i) i = p + 2;
        }
    }
    std::size_t o = i - shift;
#else
    std::size_t o = 0;
    // Word at a time: a word without any high bit holds no lead byte.
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, in + i, 8);
        if ((w & 0x8080808080808080ull) == 0) {
            std::memcpy(out + o, in + i, 8);
            i += 8;
            o += 8;
            continue;
        }
        for (const std::size_t end = i + 8; i < end;) {
            if (in[i] < kFirstLead) {
                out[o++] = static_cast<char>(in[i++]);
            } else {
                i += rewriteAt(in, i, n, out, o);
            }
        }
    }
#endif
    while (i < n) {
        if (in[i] < kFirstLead) {
            out[o++] = static_cast<char>(in[i++]);
        } else {
            i += rewriteAt(in, i, n, out, o);
        }
    }
    return o;
}

}  // namespace

std::string RemoveDiacritics(const std::string& S) {
    const std::size_t n = S.size();
    std::string result;
    result.reserve(n);  // the output is never longer than the input
    zelkon::sys::adviseHugePages(result.data(), result.capacity());
    result.resize(n);
    result.resize(rewrite(reinterpret_cast<const unsigned char*>(S.data()), n, result.data()));
    return result;
}

std::string RemoveDiacritics(std::string&& S) {
    // The output never runs ahead of the input, so the text is rewritten into its own bytes: piece by
    // piece, each piece copied aside first (a buffer small enough to stay in the cache) and rewritten
    // from there to where the output stands.
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    const std::size_t n = S.size();
    const auto piece = std::make_unique_for_overwrite<unsigned char[]>(std::min(n, kPiece));
    char* const text = S.data();
    std::size_t in = 0;
    std::size_t out = 0;
    zelkon::editor::ProgressMeter progress(static_cast<std::int64_t>(n));
    while (in < n) {
        std::size_t end = std::min(n, in + kPiece);
        // A piece never ends between the two bytes of a listed letter.
        const auto last = static_cast<unsigned char>(text[end - 1]);
        if (end < n && last >= kFirstLead && last <= kLastLead &&
            (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        std::memcpy(piece.get(), text + in, end - in);
        out += rewrite(piece.get(), end - in, text + out);
        in = end;
        progress.at(static_cast<std::int64_t>(in));
    }
    S.resize(out);
    return std::move(S);
}

namespace {

// Calls letter(p) for every listed letter at in[p], in[p + 1] with p + 1 < n, in order.
template <typename Letter>
void forEachLetter(const unsigned char* in, std::size_t n, Letter letter) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i firstLead = _mm_set1_epi8(static_cast<char>(kFirstLead));
    const auto inBlock = [&](std::size_t block, std::uint64_t mask) {
        while (mask != 0) {
            const std::size_t p = block + static_cast<std::size_t>(std::countr_zero(mask));
            mask &= mask - 1;
            if (in[p] <= kLastLead && kReplacement[in[p] - kFirstLead][in[p + 1]] != 0) letter(p);
        }
    };
    const auto leads = [&](std::size_t block) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + block));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, firstLead), v)));
    };
    // Blocks of 64 bytes, then of 16, whose every byte has the one after it inside the text (fewer rounds
    // of the letter loop end in a mispredicted exit), then the last such 16 less what was looked at.
    for (; i + 65 <= n; i += 64)
        inBlock(i, std::uint64_t{leads(i)} | std::uint64_t{leads(i + 16)} << 16 |
                       std::uint64_t{leads(i + 32)} << 32 | std::uint64_t{leads(i + 48)} << 48);
    for (; i + 17 <= n; i += 16) inBlock(i, leads(i));
    if (n >= 17 && i + 1 < n) {
        const std::size_t block = n - 17;
        inBlock(block, leads(block) & (0xFFFFu << (i - block)));
        i = n;
    }
#endif
    // A continuation byte is never a lead byte, so every lead byte may be looked at on its own.
    for (; i + 1 < n; ++i)
        if (in[i] >= kFirstLead && in[i] <= kLastLead && kReplacement[in[i] - kFirstLead][in[i + 1]] != 0)
            letter(i);
}

// RemoveDiacritics as a rewrite of the document's lines, each line on its own (no letter spans two).
class DiacriticsRewrite final : public zelkon::editor::LineRewrite {
  public:
    DiacriticsRewrite() : piece_(std::make_unique_for_overwrite<unsigned char[]>(kPiece)) {}

    void measure(const std::string_view* lines, std::size_t n, std::size_t* lengths) const override {
        if (n == 0) return;
        std::size_t bytes = 0;
        for (std::size_t k = 0; k < n; ++k) {
            lengths[k] = lines[k].size();
            bytes += lines[k].size();
        }
        const auto* from = reinterpret_cast<const unsigned char*>(lines[0].data());
        const auto span =
            static_cast<std::size_t>(lines[n - 1].data() + lines[n - 1].size() - lines[0].data());
        if (span > 2 * bytes + 64 * n) {
            // Far apart: each line on its own.
            for (std::size_t k = 0; k < n; ++k)
                forEachLetter(reinterpret_cast<const unsigned char*>(lines[k].data()), lines[k].size(),
                              [&](std::size_t) { --lengths[k]; });
            return;
        }
        // One pass over the lines and the line breaks between them; a letter counts for the line that
        // holds both its bytes.
        std::size_t k = 0;
        const char* start = lines[0].data();
        forEachLetter(from, span, [&](std::size_t p) {
            const char* at = start + p;
            while (at >= lines[k].data() + lines[k].size()) ++k;
            if (at >= lines[k].data() && at + 1 < lines[k].data() + lines[k].size()) --lengths[k];
        });
    }

    std::size_t rewrite(const char* in, std::size_t n, char* out) const noexcept override {
        const auto* bytes = reinterpret_cast<const unsigned char*>(in);
        if (out + n <= in || in + n <= out) return ::rewrite(bytes, n, out);
        // Over its own bytes (out at or before in): piece by piece, each piece copied aside first, as the
        // output never runs ahead of the input.
        std::size_t at = 0;
        std::size_t written = 0;
        while (at < n) {
            std::size_t end = std::min(n, at + kPiece);
            // A piece never ends between the two bytes of a listed letter.
            if (end < n && bytes[end - 1] >= kFirstLead && bytes[end - 1] <= kLastLead &&
                (bytes[end] & 0xC0) == 0x80)
                --end;
            std::memcpy(piece_.get(), bytes + at, end - at);
            written += ::rewrite(piece_.get(), end - at, out + written);
            at = end;
        }
        return written;
    }

  private:
    static constexpr std::size_t kPiece = std::size_t{1} << 16;
    std::unique_ptr<unsigned char[]> piece_;
};

}  // namespace

void RemoveDiacritics(zelkon::editor::Editor& editor, std::size_t blockBytes) {
    const DiacriticsRewrite rewrite;
    zelkon::editor::RewrittenLines plain(editor.lines(), rewrite, blockBytes);
    editor.replaceAllLines(plain.take(), [&plain](zelkon::editor::LineStore& fresh) { plain.commit(fresh); });
}
