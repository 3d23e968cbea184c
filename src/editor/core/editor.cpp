// The editor's document-wide operations, caret and selection access, the viewport, undo and redo.
#include "editor/core/editor.h"

#include <algorithm>

#include "editor/core/columns.h"
#include "editor/core/editor_impl.h"
#include "editor/core/selection.h"

namespace zelkon::editor {

Editor::Editor() : d_(std::make_unique<Impl>()) {}
Editor::~Editor() = default;

void Editor::setListener(EditorListener* listener) { d_->listener = listener; }
const LineStore& Editor::lines() const { return d_->lines; }
std::int64_t Editor::lineCount() const { return d_->lines.count(); }
std::string_view Editor::lineText(std::int64_t n) const { return d_->text(n); }
std::string_view Editor::heldBlanks() const { return d_->held; }
std::int64_t Editor::heldBlanksLine() const { return d_->heldLine; }

void Editor::clear() { replaceAllLines(LineStore()); }

std::string Editor::text() const {
    std::string out;
    d_->lines.appendText(out, "\r\n");
    return out;
}

void Editor::setText(std::string_view text) { takeText(std::string(text)); }

void Editor::takeText(std::string&& text) {
    // The store keeps the bytes it is given, so the text is handed over without a copy.
    LineStore fresh;
    if (!text.empty()) fresh.assign(std::move(text), SplitRule::Text);
    replaceAllLines(std::move(fresh));
}

void Editor::replaceAllLines(LineStore&& lines) {
    Impl& d = *d_;
    if (d.editDepth > 0) return;  // not while an edit is being gathered into a step
    d.beginNotify();
    // The histories are emptied also when the document had no lines: their steps refer to lines that
    // are gone and would corrupt the new text if replayed.
    d.undoSteps.clear();
    d.redoSteps.clear();
    d.groupOpen = false;
    d.caret = d.anchor = Pos{1, 1};
    d.selShape = d.selMode;
    d.topLine = 1;
    d.leftCell = 0;
    d.heldLine = 0;
    d.held.clear();
    d.lines = std::move(lines);
    // One pass: unmark every line and count the long ones for maxCaretColumn().
    std::vector<std::int64_t> marked;
    std::vector<std::size_t> longLines;
    d.lines.survey(static_cast<std::size_t>(kMaxLeftChar), marked, longLines);
    d.longLengths.clear();
    for (std::size_t n : longLines) ++d.longLengths[n];
    for (std::int64_t i : marked) d.lines.setState(i, ChangeState::None);
    d.longKnown = true;
    d.resetPending = true;
    d.endNotify();
}

void Editor::markSaved() {
    Impl& d = *d_;
    d.beginNotify();
    std::vector<std::int64_t> changed;
    d.lines.forEach(0, d.lines.count(), [&](std::int64_t i, std::string_view, ChangeState s) {
        if (s == ChangeState::Changed) changed.push_back(i);
    });
    for (std::int64_t i : changed) d.storeState(i, ChangeState::Saved);
    d.groupOpen = false;
    d.endNotify();
}

Pos Editor::caret() const { return d_->caret; }
Pos Editor::anchor() const { return d_->anchor; }
bool Editor::hasSelection() const { return d_->caret != d_->anchor; }
SelMode Editor::selectionShape() const { return d_->selShape; }
SelMode Editor::selectionMode() const { return d_->selMode; }
bool Editor::insertMode() const { return d_->insertMode; }

void Editor::setCaret(Pos p) {
    EditScope scope(*d_, kKindDiscard, false);
    d_->caret = d_->anchor = clampPos(*d_, p);
    d_->selShape = d_->selMode;
}

void Editor::setSelection(Pos anchor, Pos caret, SelMode shape) {
    EditScope scope(*d_, kKindDiscard, false);
    d_->anchor = clampPos(*d_, anchor);
    d_->caret = clampPos(*d_, caret);
    d_->selShape = shape;
}

std::string Editor::selectedText() const { return selectionText(*d_); }
std::int64_t Editor::maxCaretColumn() const { return d_->maxCaretColumn(); }

// --- Viewport ----------------------------------------------------------------------------------------

void Editor::Impl::clampTop() {
    const std::int64_t maxTop = std::max<std::int64_t>(1, lines.count() - rows + 1);
    topLine = std::clamp<std::int64_t>(topLine, 1, maxTop);
    leftCell = std::max<std::int64_t>(0, leftCell);
}

void Editor::Impl::scrollCaretIntoView() {
    if (caret.line < topLine) topLine = caret.line;
    if (caret.line >= topLine + rows) topLine = caret.line - rows + 1;
    clampTop();
    const std::int64_t cell = cellOf(*this, caret);
    if (cell < leftCell) leftCell = cell;
    if (cell >= leftCell + cells) leftCell = cell - cells + 1;
    leftCell = std::max<std::int64_t>(0, leftCell);
}

void Editor::setViewSize(std::int64_t rows, std::int64_t cells) {
    d_->beginNotify();
    d_->rows = std::max<std::int64_t>(1, rows);
    d_->cells = std::max<std::int64_t>(1, cells);
    d_->clampTop();
    d_->endNotify();
}
std::int64_t Editor::visibleRows() const { return d_->rows; }
std::int64_t Editor::topLine() const { return d_->topLine; }
void Editor::setTopLine(std::int64_t line) {
    d_->beginNotify();
    d_->topLine = line;
    d_->clampTop();
    d_->endNotify();
}
std::int64_t Editor::leftCell() const { return d_->leftCell; }
void Editor::setLeftCell(std::int64_t cell) {
    d_->beginNotify();
    d_->leftCell = std::max<std::int64_t>(0, cell);
    d_->endNotify();
}
void Editor::scrollCaretIntoView() {
    d_->beginNotify();
    d_->scrollCaretIntoView();
    d_->endNotify();
}

// --- Undo and redo -----------------------------------------------------------------------------------

bool Editor::canUndo() const { return !d_->undoSteps.empty(); }
bool Editor::canRedo() const { return !d_->redoSteps.empty(); }

void Editor::undo() {
    Impl& d = *d_;
    if (d.undoSteps.empty() || d.editDepth > 0) return;
    d.beginNotify();
    UndoStep step = std::move(d.undoSteps.back());
    d.undoSteps.pop_back();
    d.applyStep(step, false);
    d.restore(step.before);
    d.redoSteps.push_back(std::move(step));
    if (d.redoSteps.size() > kMaxUndo) d.redoSteps.pop_front();
    d.groupOpen = false;
    d.scrollCaretIntoView();
    d.endNotify();
}

void Editor::redo() {
    Impl& d = *d_;
    if (d.redoSteps.empty() || d.editDepth > 0) return;
    d.beginNotify();
    UndoStep step = std::move(d.redoSteps.back());
    d.redoSteps.pop_back();
    d.applyStep(step, true);
    d.restore(step.after);
    d.undoSteps.push_back(std::move(step));
    if (d.undoSteps.size() > kMaxUndo) d.undoSteps.pop_front();
    d.groupOpen = false;
    d.scrollCaretIntoView();
    d.endNotify();
}

// --- Composite edits ---------------------------------------------------------------------------------

void Editor::beginCompound() { d_->beginEdit(kKindCompound, false); }
void Editor::endCompound() {
    if (d_->editDepth > 0) d_->endEdit();
}

void Editor::replaceRange(Pos from, Pos to, std::string_view text) {
    Impl& d = *d_;
    EditScope scope(d, kKindOther, false);
    if (to < from) std::swap(from, to);
    d.ensureLine();
    from = clampPos(d, from);
    to = clampPos(d, to);
    deleteRange(d, from, to);
    Pos end = insertTextAt(d, from, text);
    d.caret = d.anchor = end;
    d.selShape = d.selMode;
}

std::optional<Pos> Editor::bookmark(int n) const {
    if (n < 0 || n > 9) return std::nullopt;
    return d_->bookmarks[static_cast<std::size_t>(n)];
}

}  // namespace zelkon::editor
