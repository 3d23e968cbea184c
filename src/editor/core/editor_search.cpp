// Search highlight and replace-all on the editor's document.
//
// The highlight keeps only its text and options; occurrences are found on demand for the lines the view
// asks about (the visible ones), so a new search text costs one search of the screen and no edit ever
// leaves stale occurrences behind.
#include "editor/core/editor.h"
#include "editor/core/editor_impl.h"
#include "editor/core/search.h"

namespace zelkon::editor {

namespace {

CaseFold highlightFold(SearchOptions o) { return (o & ssoMatchCase) ? CaseFold::None : CaseFold::Ascii; }
CaseFold replaceFold(SearchOptions o) { return (o & ssoMatchCase) ? CaseFold::None : CaseFold::Unicode; }

// Where text inserted at `at` ends, breaking lines as the search text does.
Pos endOfInserted(Pos at, const std::vector<std::string>& lines) {
    if (lines.size() == 1) return Pos{at.line, at.col + static_cast<std::int64_t>(lines[0].size())};
    return Pos{at.line + static_cast<std::int64_t>(lines.size()) - 1,
               static_cast<std::int64_t>(lines.back().size()) + 1};
}

}  // namespace

void Editor::setHighlightSearch(std::string_view text, SearchOptions options) {
    if (options != d_->highlightOptions) d_->highlightOptions = options;
    if (text != d_->highlightText) d_->highlightText = std::string(text);
}

std::string_view Editor::highlightText() const { return d_->highlightText; }
SearchOptions Editor::highlightOptions() const { return d_->highlightOptions; }

std::vector<Match> Editor::highlightMatches(std::int64_t first, std::int64_t last) const {
    if (d_->highlightText.empty()) return {};
    const SearchPattern pattern(d_->highlightText, highlightFold(d_->highlightOptions));
    const LineStore& lines = d_->lines;
    return findAllOccurrences(
        pattern, [&lines](std::int64_t n) { return lines.line(n - 1); }, lines.count(), first, last);
}

int Editor::searchReplaceEx(std::string_view search, std::string_view replace, SearchOptions options, Pos start) {
    if (search.empty()) return 0;
    const SearchPattern pattern(search, replaceFold(options));
    const std::string with(replace);  // may alias nothing of the document, but stays fixed while we edit
    const std::vector<std::string> withLines = splitSearchLines(with);
    if (options & ssoEntireScope) start = Pos{1, 1};

    int count = 0;
    Pos lastStart, lastEnd;
    auto close = [&] {
        if (count > 0) setSelection(lastStart, lastEnd, SelMode::Normal);
        endCompound();
    };
    beginCompound();
    try {
        const LineStore& lines = d_->lines;
        auto lineAt = [&lines](std::int64_t n) { return lines.line(n - 1); };
        Pos from = start;
        while (auto m = findOccurrence(pattern, lineAt, lines.count(), from)) {
            replaceRange(m->start, m->end, with);
            ++count;
            lastStart = m->start;
            lastEnd = endOfInserted(m->start, withLines);
            from = lastEnd;
        }
    } catch (...) {
        close();
        throw;
    }
    close();
    return count;
}

}  // namespace zelkon::editor
