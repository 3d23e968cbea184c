// Replace-all on a document: every occurrence of a search pattern from a position on replaced by a text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/core/document.h"
#include "editor/core/history.h"
#include "editor/core/progress.h"
#include "editor/core/search.h"
#include "editor/core/selection.h"

namespace zelkon::editor {

ReplaceAllResult replaceAll(Document& doc, const SearchPattern& pattern, const std::string& with, Pos start) {
    ReplaceAllResult r;
    if (pattern.partCount() == 1 && with.find_first_of("\r\n") == std::string::npos) {
        // Occurrences and replacements within single lines: each line is searched once and rewritten
        // once. The rest of a line after an occurrence is the same bytes before and after its
        // replacement; only where a character starts in them can change, when the replacement ends in
        // an unfinished character that a stray byte after it now completes. The search of the rest
        // is therefore told the last bytes in front of it as they stand after the replacement.
        std::vector<LineSpan> spans;
        const std::int64_t firstLine0 = std::max<std::int64_t>(start.line, 1) - 1;
        ProgressMeter progress(doc.lines().byteCount() + 2 * doc.count());
        // The rewritten lines go into packed chunks, and the loaded bytes they no longer read go back to
        // the system each time a third of a large document's lines changed, and at the end.
        doc.setPacking(true);
        struct Unpack {
            Document& d;
            ~Unpack() { d.setPacking(false); }
        } unpack{doc};
        const std::int64_t third =
            std::max<std::int64_t>(doc.count() / 3, static_cast<std::int64_t>(kManyLines));
        std::int64_t changed = 0;
        std::int64_t changedAtSweep = 0;
        for (std::int64_t l0 = firstLine0; l0 < doc.count(); ++l0) {
            if (changed - changedAtSweep >= third) {
                doc.giveBackPages();
                changedAtSweep = changed;
            }
            const std::string_view line = doc.lines().line(l0);
            progress.advance(static_cast<std::int64_t>(line.size()) + 2);
            const std::int64_t col = l0 == start.line - 1 ? std::max<std::int64_t>(start.col, 1) : 1;
            if (static_cast<std::uint64_t>(col - 1) > line.size()) continue;
            spans.clear();
            auto pos = static_cast<std::size_t>(col - 1);
            // The last bytes in front of line[pos] as they stand once the spans so far are replaced.
            std::string before(
                line.substr(pos - std::min<std::size_t>(pos, 3), std::min<std::size_t>(pos, 3)));
            for (auto h = pattern.findInLine(line, pos); h; h = pattern.findInLineAfter(line, pos, before)) {
                spans.push_back(*h);
                const std::size_t kept = std::min<std::size_t>(3, h->offset - pos);
                before.append(line.substr(h->offset - kept, kept));
                before.append(with.size() < 3 ? std::string_view(with)
                                              : std::string_view(with).substr(with.size() - 3));
                if (before.size() > 3) before.erase(0, before.size() - 3);
                pos = h->offset + h->length;
            }
            if (spans.empty()) continue;
            std::int64_t delta = 0;
            for (std::size_t k = 0; k + 1 < spans.size(); ++k)
                delta += static_cast<std::int64_t>(with.size()) - static_cast<std::int64_t>(spans[k].length);
            const double scale =
                static_cast<double>(doc.count() - firstLine0) / static_cast<double>(l0 + 1 - firstLine0);
            doc.replaceSpans(l0 + 1, spans, with, scale);
            ++changed;
            r.count += static_cast<std::int64_t>(spans.size());
            r.lastStart = Pos{l0 + 1, static_cast<std::int64_t>(spans.back().offset) + delta + 1};
            r.lastEnd = Pos{l0 + 1, r.lastStart.col + static_cast<std::int64_t>(with.size())};
        }
        if (changed >= static_cast<std::int64_t>(kManyLines)) doc.giveBackPages();
    } else {
        const LineStore& lines = doc.lines();
        auto lineAt = [&lines](std::int64_t n) { return lines.line(n - 1); };
        Pos from = start;
        // Counted in lines here: the search does not say how many bytes it passed over.
        ProgressMeter progress(lines.count(), kProgressBlock / 64);
        while (auto m = findOccurrence(pattern, lineAt, lines.count(), from)) {
            progress.at(m->start.line, lines.count());
            // Exactly the bytes matched go, even where an end falls inside a character (a search text
            // ending in half a character): no snapping to character starts as for the caret.
            deleteRange(doc, m->start, m->end);
            // The end of the inserted text, broken into lines by the engine's own rule; the search
            // goes on from there.
            r.lastEnd = insertTextAt(doc, m->start, with);
            ++r.count;
            r.lastStart = m->start;
            from = r.lastEnd;
        }
    }
    return r;
}

}  // namespace zelkon::editor
