// Cutting short texts into pieces with the same scanner that cuts whole documents into lines.
#include "editor/core/text.h"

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

std::size_t countBreaks(std::string_view s, SplitRule rule) { return splitPieces(s, rule).size() - 1; }

}  // namespace zelkon::editor::text
