// Search highlight and replace-all on the editor's document.
//
// The highlight keeps only its text and options; occurrences are found on demand for the lines the view
// asks about (the visible ones), so a new search text costs one search of the screen and no edit ever
// leaves stale occurrences behind.
#include "editor/core/editor.h"
#include "editor/core/editor_impl.h"
#include "editor/core/search.h"
#include "editor/core/selection.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace zelkon::editor {

namespace {

CaseFold highlightFold(SearchOptions o) {
    return (o & ssoMatchCase) ? CaseFold::None : CaseFold::Ascii;
}
CaseFold replaceFold(SearchOptions o) {
    return (o & ssoMatchCase) ? CaseFold::None : CaseFold::Unicode;
}

}  // namespace

void Editor::setHighlightSearch(std::string_view text, SearchOptions options) {
    if (options != d_->highlightOptions) d_->highlightOptions = options;
    if (text != d_->highlightText) d_->highlightText = std::string(text);
}

std::string_view Editor::highlightText() const {
    return d_->highlightText;
}
SearchOptions Editor::highlightOptions() const {
    return d_->highlightOptions;
}

std::vector<Match> Editor::highlightMatches(std::int64_t first, std::int64_t last) const {
    return highlightMatches(first, last, 1, std::numeric_limits<std::int64_t>::max());
}

std::vector<Match> Editor::highlightMatches(std::int64_t first, std::int64_t last, std::int64_t firstCol,
                                            std::int64_t lastCol) const {
    if (d_->highlightText.empty()) return {};
    const SearchPattern pattern(d_->highlightText, highlightFold(d_->highlightOptions));
    const LineStore& lines = d_->doc.lines();
    return findAllOccurrences(
        pattern, [&lines](std::int64_t n) { return lines.line(n - 1); }, lines.count(), first, last, firstCol,
        lastCol);
}

int Editor::searchReplaceEx(std::string_view search, std::string_view replace, SearchOptions options,
                            Pos start) {
    if (search.empty()) return 0;
    const SearchPattern pattern(search, replaceFold(options));
    const std::string with(replace);  // a copy: the caller's text must not change under our edits
    if ((options & ssoEntireScope) || start.line < 1) start = Pos{1, 1};

    Compound step(*this);
    const ReplaceAllResult r = replaceAll(d_->doc, pattern, with, start);
    if (r.count > 0) setSelection(r.lastStart, r.lastEnd, SelMode::Normal);
    // The undo step stays in the history: give back room reserved beyond what was recorded.
    d_->doc.trimStep();
    return static_cast<int>(std::min<std::int64_t>(r.count, std::numeric_limits<int>::max()));
}

}  // namespace zelkon::editor
