// Search highlight and replace-all. First cut; the search module replaces it.
#include "editor/core/editor.h"
#include "editor/core/editor_impl.h"

namespace zelkon::editor {

void Editor::setHighlightSearch(std::string_view text, SearchOptions options) {
    d_->highlightText = std::string(text);
    d_->highlightOptions = options;
}
std::string_view Editor::highlightText() const { return d_->highlightText; }
SearchOptions Editor::highlightOptions() const { return d_->highlightOptions; }
std::vector<Match> Editor::highlightMatches(std::int64_t, std::int64_t) const { return {}; }
int Editor::searchReplaceEx(std::string_view, std::string_view, SearchOptions, Pos) { return 0; }

}  // namespace zelkon::editor
