// Removal of Czech and Slovak diacritics: the letter tables and RemoveDiacritics.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zelkon::editor {
class Editor;
}

// Row i replaces every Diac[i] (one two-byte UTF-8 letter) by Ascii[i] (one ASCII letter). Rows 0-14
// are the Czech letters, rows 15-26 add the Slovak ones and ń and repeat six Czech letters Slovak shares,
// rows 27-53 are the upper-case forms of rows 0-26 in the same order.
// clang-format off
inline constexpr std::array<std::string_view, 54> Diac = {
    "á", "č", "ď", "é", "ě", "í", "ň", "ó", "ř", "š", "ť", "ú", "ů", "ý", "ž",
    "ä", "ĺ", "ľ", "ń", "ó", "ô", "ŕ", "š", "ť", "ú", "ý", "ž",
    "Á", "Č", "Ď", "É", "Ě", "Í", "Ň", "Ó", "Ř", "Š", "Ť", "Ú", "Ů", "Ý", "Ž",
    "Ä", "Ĺ", "Ľ", "Ń", "Ó", "Ô", "Ŕ", "Š", "Ť", "Ú", "Ý", "Ž",
};
inline constexpr std::array<std::string_view, 54> Ascii = {
    "a", "c", "d", "e", "e", "i", "n", "o", "r", "s", "t", "u", "u", "y", "z",
    "a", "l", "l", "n", "o", "o", "r", "s", "t", "u", "y", "z",
    "A", "C", "D", "E", "E", "I", "N", "O", "R", "S", "T", "U", "U", "Y", "Z",
    "A", "L", "L", "N", "O", "O", "R", "S", "T", "U", "Y", "Z",
};
// clang-format on

// Returns S with every letter of Diac replaced by its row's Ascii letter; every other byte (other
// letters, combining marks, bytes that are not UTF-8) is copied unchanged. The result equals running
// the 54 rows in order as case-sensitive byte-wise replace-alls, computed here in one pass.
std::string RemoveDiacritics(const std::string& S);
// The same, rewriting S's own bytes instead of allocating a second text of its size.
std::string RemoveDiacritics(std::string&& S);
// The command on an editor's document: every line without its listed letters, put in place as the
// whole-text write puts lines (every line unmarked, histories emptied, caret at the start). The new text is
// planned block by block beside the old lines and, where those are the loaded bytes, written over them once
// nothing can fail any more, so the document is never held twice. Ticks the current progress; a cancel or
// a lack of memory throws and leaves the editor as it was. `blockBytes`: text per block, 0 to choose it from
// the document's size (tests pass small ones to reach many blocks).
void RemoveDiacritics(zelkon::editor::Editor& editor, std::size_t blockBytes = 0);
