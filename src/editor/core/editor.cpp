// Skeleton of the editing engine: state and the whole-text operations. Commands arrive with the engine.
#include "editor/core/editor.h"

#include "editor/core/editor_impl.h"

namespace zelkon::editor {

Editor::Editor() : d_(std::make_unique<Impl>()) {}
Editor::~Editor() = default;

void Editor::setListener(EditorListener* listener) { d_->listener = listener; }
const LineStore& Editor::lines() const { return d_->lines; }
std::int64_t Editor::lineCount() const { return d_->lines.count(); }
std::string_view Editor::lineText(std::int64_t n) const { return d_->lines.line(n - 1); }
std::string_view Editor::heldBlanks() const { return {}; }
std::int64_t Editor::heldBlanksLine() const { return 0; }

void Editor::clear() { replaceAllLines(LineStore()); }
std::string Editor::text() const {
    std::string out;
    d_->lines.forEach(0, d_->lines.count(), [&](std::int64_t, std::string_view s, ChangeState) {
        out.append(s);
        out.append("\r\n");
    });
    return out;
}
void Editor::setText(std::string_view text) {
    LineStore fresh;
    fresh.assign(std::string(text), SplitRule::Text);
    replaceAllLines(std::move(fresh));
}
void Editor::replaceAllLines(LineStore&& lines) {
    d_->lines = std::move(lines);
    d_->caret = d_->anchor = Pos{1, 1};
    d_->topLine = 1;
    d_->leftCell = 0;
    if (d_->listener) d_->listener->documentReset();
}
void Editor::markSaved() {
    for (std::int64_t i = 0; i < d_->lines.count(); ++i)
        if (d_->lines.state(i) == ChangeState::Changed) d_->lines.setState(i, ChangeState::Saved);
}

Pos Editor::caret() const { return d_->caret; }
Pos Editor::anchor() const { return d_->anchor; }
bool Editor::hasSelection() const { return d_->caret != d_->anchor; }
SelMode Editor::selectionShape() const { return d_->selShape; }
SelMode Editor::selectionMode() const { return d_->selMode; }
bool Editor::insertMode() const { return d_->insertMode; }
void Editor::setCaret(Pos p) { d_->caret = d_->anchor = p; }
void Editor::setSelection(Pos anchor, Pos caret, SelMode shape) {
    d_->anchor = anchor;
    d_->caret = caret;
    d_->selShape = shape;
}
std::string Editor::selectedText() const { return {}; }
std::int64_t Editor::maxCaretColumn() const { return 1024; }

void Editor::setViewSize(std::int64_t rows, std::int64_t cells) {
    d_->rows = rows;
    d_->cells = cells;
}
std::int64_t Editor::visibleRows() const { return d_->rows; }
std::int64_t Editor::topLine() const { return d_->topLine; }
void Editor::setTopLine(std::int64_t line) { d_->topLine = line; }
std::int64_t Editor::leftCell() const { return d_->leftCell; }
void Editor::setLeftCell(std::int64_t cell) { d_->leftCell = cell; }
void Editor::scrollCaretIntoView() {}

void Editor::execute(Command) {}
void Editor::typeText(std::string_view) {}
std::string Editor::cutSelection() { return {}; }
void Editor::paste(std::string_view, SelMode) {}
void Editor::insertAt(Pos, std::string_view) {}
void Editor::mousePress(Pos p, bool) { setCaret(p); }
void Editor::mouseDrag(Pos p) { d_->caret = p; }
void Editor::selectWordAt(Pos) {}
void Editor::selectLineAt(Pos) {}
void Editor::selectParagraphAt(Pos) {}
bool Editor::canUndo() const { return false; }
bool Editor::canRedo() const { return false; }
void Editor::undo() {}
void Editor::redo() {}
void Editor::beginCompound() {}
void Editor::endCompound() {}
void Editor::replaceRange(Pos, Pos, std::string_view) {}
std::optional<std::pair<Pos, Pos>> Editor::bracketPair() const { return std::nullopt; }
std::optional<Pos> Editor::bookmark(int n) const { return d_->bookmarks.at(n); }

}  // namespace zelkon::editor
