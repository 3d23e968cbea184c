// Replace-all through the editor's real searchReplaceEx on random text, search text and replacement,
// against a slow reference that searches the text as it stands after every replacement: characters
// decoded by the Unicode rules for well-formed UTF-8, every other byte a unit of its own that equals only
// itself, letters compared by their simple lower-case forms (which may differ in length), the parts of a
// search text after its first line break compared with ASCII folding. Undo and redo must give back the
// text before and after.
#include <fuzzer/FuzzedDataProvider.h>
#include <unicode/uchar.h>

#include <optional>
#include <vector>

#include "editor/core/editor.h"
#include "fuzz_support.h"

namespace {

// Length of the well-formed UTF-8 character at s[i] (Unicode's table of well-formed byte sequences),
// 0 when the bytes there form none.
int charLength(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    int n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c == 0xE0)
        n = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEC)
        n = 3;
    else if (c == 0xED)
        n = 3, hi = 0x9F;
    else if (c >= 0xEE && c <= 0xEF)
        n = 3;
    else if (c == 0xF0)
        n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
        n = 4;
    else if (c == 0xF4)
        n = 4, hi = 0x8F;
    else
        return 0;
    if (i + static_cast<std::size_t>(n) > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (int k = 2; k < n; ++k)
        if (b(i + static_cast<std::size_t>(k)) < 0x80 || b(i + static_cast<std::size_t>(k)) > 0xBF) return 0;
    cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (b(i + static_cast<std::size_t>(k)) & 0x3F);
    return n;
}

struct Unit {
    std::size_t offset, length;
    std::uint32_t folded;
};

// The line cut into units from its start; with bytewise comparison every byte is a unit.
std::vector<Unit> unitsOf(std::string_view s, bool bytewise) {
    std::vector<Unit> units;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const int n = bytewise ? 0 : charLength(s, i, cp);
        if (n == 0) {
            units.push_back({i, 1, 0x110000u + static_cast<unsigned char>(s[i])});
            ++i;
        } else {
            units.push_back({i, static_cast<std::size_t>(n),
                             static_cast<std::uint32_t>(u_tolower(static_cast<UChar32>(cp)))});
            i += static_cast<std::size_t>(n);
        }
    }
    return units;
}

std::vector<std::string> pieces(std::string_view t) {  // CR LF, LF, CR each one break
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r' || t[i] == '\n') {
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') ++i;
            out.emplace_back();
        } else {
            out.back() += t[i];
        }
    }
    return out;
}

bool asciiEqual(std::string_view a, std::string_view b, bool bytewise) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto low = [bytewise](char c) {
            return !bytewise && c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        if (low(a[i]) != low(b[i])) return false;
    }
    return true;
}

// The first part of the search text matched from unit k of units; its end offset.
std::optional<std::size_t> matchFrom(const std::vector<Unit>& units, std::size_t k,
                                     const std::vector<Unit>& pattern, std::size_t lineSize) {
    std::size_t end = k < units.size() ? units[k].offset : lineSize;
    for (std::size_t j = 0; j < pattern.size(); ++j, ++k) {
        if (k >= units.size()) return std::nullopt;
        const bool ascii = units[k].folded < 0x80 && pattern[j].folded < 0x80;
        const auto fold = [ascii](std::uint32_t u) { return ascii && u >= 'A' && u <= 'Z' ? u + 32 : u; };
        if (fold(units[k].folded) != fold(pattern[j].folded)) return std::nullopt;
        end = units[k].offset + units[k].length;
    }
    return end;
}

struct Occurrence {
    std::size_t line, col, endLine, endCol;  // 0-based line, byte offsets
};

std::optional<Occurrence> findFrom(const std::vector<std::string>& doc, const std::vector<std::string>& parts,
                                   bool bytewise, std::size_t line, std::size_t col) {
    const std::vector<Unit> first = unitsOf(parts[0], bytewise);
    const std::size_t n = parts.size();
    for (std::size_t l = line; l + n - 1 < doc.size(); ++l) {
        const std::string& s = doc[l];
        const std::size_t from = l == line ? col : 0;
        if (from > s.size()) continue;
        if (n > 1 && parts[0].empty()) {  // the first part is the line's end itself
            bool ok = true;
            for (std::size_t i = 1; ok && i + 1 < n; ++i) ok = asciiEqual(doc[l + i], parts[i], bytewise);
            const std::string& last = parts[n - 1];
            ok = ok && doc[l + n - 1].size() >= last.size() &&
                 asciiEqual(std::string_view(doc[l + n - 1]).substr(0, last.size()), last, bytewise);
            if (ok) return Occurrence{l, s.size(), l + n - 1, last.size()};
            continue;
        }
        const std::vector<Unit> units = unitsOf(s, bytewise);
        for (std::size_t k = 0; k <= units.size(); ++k) {
            const std::size_t at = k < units.size() ? units[k].offset : s.size();
            if (at < from) continue;
            if (n == 1) {
                if (k == units.size()) break;  // a non-empty pattern needs a unit to start at
                if (auto end = matchFrom(units, k, first, s.size())) return Occurrence{l, at, l, *end};
                continue;
            }
            if (k == units.size()) break;
            const auto end = matchFrom(units, k, first, s.size());
            if (!end || *end != s.size()) continue;
            bool ok = true;
            for (std::size_t i = 1; ok && i + 1 < n; ++i) ok = asciiEqual(doc[l + i], parts[i], bytewise);
            const std::string& last = parts[n - 1];
            ok = ok && doc[l + n - 1].size() >= last.size() &&
                 asciiEqual(std::string_view(doc[l + n - 1]).substr(0, last.size()), last, bytewise);
            if (ok) return Occurrence{l, at, l + n - 1, last.size()};
            break;  // the leftmost start ending the line is the only candidate on this line
        }
    }
    return std::nullopt;
}

int referenceReplaceAll(std::vector<std::string>& doc, std::string_view search, std::string_view with,
                        bool bytewise) {
    const std::vector<std::string> parts = pieces(search), insert = pieces(with);
    std::size_t line = 0, col = 0;
    int count = 0;
    while (auto o = findFrom(doc, parts, bytewise, line, col)) {
        const std::string head = doc[o->line].substr(0, o->col), tail = doc[o->endLine].substr(o->endCol);
        doc.erase(doc.begin() + static_cast<std::ptrdiff_t>(o->line),
                  doc.begin() + static_cast<std::ptrdiff_t>(o->endLine) + 1);
        std::vector<std::string> fresh = insert;
        fresh.front() = head + fresh.front();
        line = o->line + fresh.size() - 1;
        col = fresh.back().size();
        fresh.back() += tail;
        doc.insert(doc.begin() + static_cast<std::ptrdiff_t>(o->line), fresh.begin(), fresh.end());
        ++count;
    }
    return count;
}

std::vector<std::string> linesOf(const zelkon::editor::Editor& e) {
    std::vector<std::string> out;
    for (std::int64_t l = 1; l <= e.lineCount(); ++l) out.emplace_back(e.lineText(l));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelkon;
    FuzzedDataProvider in(data, size);
    const bool matchCase = in.ConsumeBool();
    const std::string search = in.ConsumeRandomLengthString(24);
    const std::string with = in.ConsumeRandomLengthString(24);
    const std::string docText = in.ConsumeRemainingBytesAsString();
    if (search.empty() || docText.size() > 4096) return 0;

    // The document's lines, without line breaks; an empty last line is kept by the whole-text write only
    // when something follows it, so the text is given with CR LF after every line.
    std::vector<std::string> doc = pieces(docText);
    if (doc.back().empty()) doc.pop_back();
    editor::Editor e;
    e.setText(fuzz::crlfJoined(doc));
    fuzz::check(linesOf(e) == doc, "document set up");

    std::vector<std::string> expected = doc;
    const int expectedCount = referenceReplaceAll(expected, search, with, matchCase);
    const editor::SearchOptions options = editor::ssoReplaceAll | (matchCase ? editor::ssoMatchCase : 0);
    const int count = e.searchReplaceEx(search, with, options, editor::Pos{1, 1});
    fuzz::check(count == expectedCount, "number of replacements");
    fuzz::check(linesOf(e) == expected, "text after replace-all");
    if (count > 0) {
        e.undo();
        fuzz::check(linesOf(e) == doc, "undo gives back the text before");
        e.redo();
        fuzz::check(linesOf(e) == expected, "redo gives back the text after");
    }
    return 0;
}
