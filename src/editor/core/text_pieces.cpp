// Cutting short texts into pieces with the same scanner that cuts whole documents into lines.
#include "editor/core/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "editor/core/line_break_scanner.h"

namespace zelkon::editor::text {

std::vector<std::string_view> splitPieces(std::string_view s, SplitRule rule) {
    std::vector<std::string_view> pieces;
    std::size_t end = 0;  // just past the last line the scanner gave
    detail::splitLines(s.data(), s.size(), rule, [&](std::size_t offset, std::size_t length) {
        pieces.push_back(s.substr(offset, length));
        end = offset + length;
    });
    // The scanner starts no line after a final break, and gives none for an empty text.
    if (pieces.empty() || end < s.size()) pieces.push_back(s.substr(s.size()));
    return pieces;
}

std::size_t countBreaks(std::string_view s, SplitRule rule) {
    return splitPieces(s, rule).size() - 1;
}

std::size_t charCount(std::string_view s) {
    const std::size_t size = s.size();
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < size) {
        // Plain ASCII eight bytes at a time: the common case costs a load and a test.
        if (i + 8 <= size) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                n += 8;
                i += 8;
                continue;
            }
        }
        char32_t cp;
        const int len = decodeUtf8(s, i, cp);
        i += len > 0 ? static_cast<std::size_t>(len) : 1;
        ++n;
    }
    return n;
}

std::size_t byteOfChar(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (; i < s.size() && n > 0; --n) {
        char32_t cp;
        const int len = decodeUtf8(s, i, cp);
        i += len > 0 ? static_cast<std::size_t>(len) : 1;
    }
    return std::min(i, s.size());
}

std::size_t charsBefore(std::string_view s, std::size_t at) {
    at = std::min(at, s.size());
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < at) {
        char32_t cp;
        const int len = decodeUtf8(s, i, cp);
        i += len > 0 ? static_cast<std::size_t>(len) : 1;
        if (i > at) break;  // `at` is inside this character
        ++n;
    }
    return n;
}

}  // namespace zelkon::editor::text
