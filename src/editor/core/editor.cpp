// The editor's document-wide operations, caret and selection access, the viewport, undo and redo.
#include "editor/core/editor.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "editor/core/columns.h"
#include "editor/core/editor_impl.h"
#include "editor/core/selection.h"

namespace zelkon::editor {

// --- Edit scopes and notification --------------------------------------------------------------------

void Editor::Impl::beginNotify() {
    // Inner collections only raise the depth. The caret, modes and viewport are remembered once,
    // at the outermost opening, so a burst compares its end with the state before its first
    // change.
    if (notifyDepth_++ > 0) return;
    doc.startChanges();
    caretAtStart_ = cur.caret();
    anchorAtStart_ = cur.anchor();
    shapeAtStart_ = cur.shape();
    modesAtStart_ = cur.modeChanges();
    topAtStart_ = view.top();
    leftAtStart_ = view.left();
}

// The depth is lowered before the listener and `failed` are looked at, so the count stays balanced
// even when nothing is reported. Only the outermost close reports, and only its own `failed`
// matters here.
void Editor::Impl::endNotify(bool failed) {
    if (--notifyDepth_ > 0 || !listener || failed) return;
    // A listener may call back into the editor (a view sizing itself), which starts a new collection:
    // what to report is settled before the first call.
    const DocumentChanges ch = doc.changes();
    const std::int64_t count = doc.count();
    // Any changed line also counts as a caret move, as does a mode switched and switched back,
    // since modeChanges() is compared instead of the mode itself.
    const bool caretMoved = ch.reset || cur.caret() != caretAtStart_ || cur.anchor() != anchorAtStart_ ||
                            cur.shape() != shapeAtStart_ || cur.modeChanges() != modesAtStart_ ||
                            ch.last >= 1;
    const bool scrolled = view.top() != topAtStart_ || view.left() != leftAtStart_;
    if (ch.reset) {
        listener->documentReset();
    } else {
        // Only the net difference is told. A burst that begins with 10 lines, inserts 3 and
        // deletes 1 ends at 12 and is reported as 2 lines inserted.
        const std::int64_t delta = count - ch.countAtStart;
        if (delta != 0) {
            // The lines where the structure first changed may be gone by now, so the place is
            // capped at one past the present last line.
            const std::int64_t at = std::min(ch.structureFrom, count + 1);
            if (delta > 0)
                listener->linesInserted(at, delta);
            else
                listener->linesDeleted(at, -delta);
        }
        if (ch.last >= 1 && count > 0) {
            // Line numbers were gathered during the burst and may exceed the final count, so both
            // ends are capped. With 12 lines at the end and changes on 4 to 5, the report is 4 to
            // 5 if the count stayed the same, but 4 to 12 if it changed.
            const std::int64_t first = std::min(ch.first, count);
            const std::int64_t last = delta != 0 ? count : std::min(ch.last, count);  // below moved
            listener->linesChanged(first, std::max(first, last));
        }
    }
    if (caretMoved) listener->caretMoved();
    if (scrolled) listener->scrolled();
}

// Each edit scope also holds a notification collection. Only the outermost one opens a step, so
// the kind and groupable of nested scopes have no effect.
void Editor::Impl::beginEdit(StepKind kind, bool groupable) {
    beginNotify();
    if (editDepth_ > 0) {
        ++editDepth_;
        return;
    }
    // A throw here leaves the EditScope constructor, so its destructor will not run. The
    // collection opened above must be closed by hand, or the depth would never return to zero.
    try {
        cur.saveState(state_);
        doc.openStep(kind, groupable, state_);
    } catch (...) {
        endNotify(true);
        throw;
    }
    // Kept for rollBack(), as the viewport is not part of the cursor state handed to the step.
    viewAtEdit_ = view;
    editFailed_ = false;
    editDepth_ = 1;
}

void Editor::Impl::endEdit(bool failed) {
    // A failure sticks. If an inner scope fails and its exception is caught further out, the
    // outermost scope still takes the whole step back.
    editFailed_ = editFailed_ || failed;
    if (--editDepth_ > 0) {
        endNotify(failed);
        return;
    }
    if (editFailed_) {
        rollBack();
        endNotify(true);
        return;
    }
    try {
        // Edits may have shortened the lines under the caret and anchor (replace-all, other lines' edits).
        cur.clampToDocument();
        // state_ held the cursor at the opening and is now reused for the closing state. It is
        // saved after clamping, so the step never records a caret beyond the text it leaves.
        cur.saveState(state_);
        doc.closeStep(state_);
    } catch (...) {
        rollBack();
        endNotify(true);
        throw;
    }
    // Scrolling comes after the step is filed but before the collection ends, so the listener
    // hears of the edit and the scroll in one burst.
    scrollCaretIntoView();
    endNotify();
}

// Runs with the step still open. abandonStep() puts the document back first and hands over the
// cursor state from the opening, which fits only those lines.
void Editor::Impl::rollBack() noexcept {
    cur.restore(std::move(doc.abandonStep()));
    try {
        cur.clampToDocument();  // a no-op unless the way back failed and left other lines
    } catch (...) {
    }
    view = viewAtEdit_;
    editFailed_ = false;
}

void Editor::Impl::scrollCaretIntoView() {
    // The caret's byte column is turned into a display cell, since the viewport scrolls sideways
    // in cells. The farthest column is passed as a callable, leaving it to reveal() to ask for it.
    view.reveal(cur.caret().line, cellOf(doc, cur.caret()), doc.count(),
                [this] { return doc.maxCaretColumn(); });
}

// --- The document ------------------------------------------------------------------------------------

Editor::Editor() : d_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
Editor::~Editor() = default;

void Editor::setListener(EditorListener* listener) {
    // The pointer is not owned, so the listener must stay alive while it is set. Null turns
    // reports off.
    d_->listener = listener;
}
const LineStore& Editor::lines() const {
    return d_->doc.lines();
}
std::int64_t Editor::lineCount() const {
    return d_->doc.count();
}
std::string_view Editor::lineText(std::int64_t n) const {
    return d_->doc.text(n);
}
std::string_view Editor::heldBlanks() const {
    return d_->cur.held();
}
std::int64_t Editor::heldBlanksLine() const {
    return d_->cur.heldLine();
}

void Editor::clear() {
    replaceAllLines(LineStore());
}

std::string Editor::text() const {
    std::string out;
    d_->doc.lines().appendText(out, "\r\n");
    return out;
}

void Editor::setText(std::string_view text) {
    takeText(std::string(text));
}

void Editor::takeText(std::string&& text) {
    // The store keeps the bytes it is given, so the text is handed over without a copy.
    LineStore fresh;
    // Empty text skips assign(), so the document gets an untouched store, just as clear() gives
    // it.
    if (!text.empty()) fresh.assign(std::move(text), SplitRule::Text);
    replaceAllLines(std::move(fresh));
}

void Editor::replaceAllLines(LineStore&& lines, const std::function<void(LineStore&)>& lastStep) {
    // An outer scope that failed later would restore a caret and viewport belonging to the
    // replaced lines, so loading is refused before anything is touched.
    if (d_->editing()) throw std::logic_error("a document cannot be loaded inside a compound edit");
    NotifyScope scope(*d_);
    d_->doc.replaceAll(std::move(lines), lastStep);
    // The cursor and viewport are reset only after replaceAll() has returned, so if it throws they
    // still fit the old lines.
    d_->cur.reset();
    d_->view.reset();
}

void Editor::markSaved() {
    NotifyScope scope(*d_);
    d_->doc.markSaved();
}

// --- Caret and selection -----------------------------------------------------------------------------

Pos Editor::caret() const {
    return d_->cur.caret();
}
Pos Editor::anchor() const {
    return d_->cur.anchor();
}
bool Editor::hasSelection() const {
    return d_->cur.hasSelection();
}
SelMode Editor::selectionShape() const {
    return d_->cur.shape();
}
SelMode Editor::selectionMode() const {
    return d_->cur.mode();
}
bool Editor::insertMode() const {
    return d_->cur.insertMode();
}

void Editor::setCaret(Pos p) {
    // No text is edited, but closing an edit scope also scrolls the caret into view, reports the
    // move and restores the cursor on failure.
    EditScope scope(*d_, StepKind::Source::Discard, false);
    d_->cur.moveTo(clampPos(d_->doc, p));
}

void Editor::setSelection(Pos anchor, Pos caret, SelMode shape) {
    EditScope scope(*d_, StepKind::Source::Discard, false);
    d_->cur.select(clampPos(d_->doc, anchor), clampPos(d_->doc, caret), shape);
}

std::string Editor::selectedText() const {
    return selectionText(d_->doc, d_->cur);
}
std::int64_t Editor::maxCaretColumn() const {
    return d_->doc.maxCaretColumn();
}
std::int64_t Editor::cellOfByte(std::int64_t line, std::int64_t at) const {
    return d_->doc.cellOfByte(line, at);
}
std::int64_t Editor::byteOfCell(std::int64_t line, std::int64_t cell) const {
    return d_->doc.byteOfCell(line, cell);
}
std::int64_t Editor::textCells(std::int64_t line) const {
    return d_->doc.cells(line);
}
std::pair<std::int64_t, std::int64_t> Editor::boundaryBefore(std::int64_t line, std::int64_t cell) const {
    const CellMark m = d_->doc.boundaryBefore(line, cell);
    return {m.byte, m.cell};
}

// --- Viewport ----------------------------------------------------------------------------------------

void Editor::setViewSize(std::int64_t rows, std::int64_t cells) {
    NotifyScope scope(*d_);
    // The viewport holds no link to the document, so calls that depend on its size are handed the
    // current line count or farthest caret column.
    d_->view.resize(rows, cells, d_->doc.count());
}
std::int64_t Editor::visibleRows() const {
    return d_->view.rows();
}
std::int64_t Editor::topLine() const {
    return d_->view.top();
}
std::int64_t Editor::maxTopLine() const {
    return d_->view.maxTop(d_->doc.count());
}
void Editor::setTopLine(std::int64_t line) {
    NotifyScope scope(*d_);
    d_->view.setTop(line, d_->doc.count());
}
std::int64_t Editor::leftCell() const {
    return d_->view.left();
}
std::int64_t Editor::maxLeftCell() const {
    return d_->view.maxLeft(d_->doc.maxCaretColumn());
}
void Editor::setLeftCell(std::int64_t cell) {
    NotifyScope scope(*d_);
    d_->view.setLeft(cell, d_->doc.maxCaretColumn());
}
void Editor::scrollCells(std::int64_t by) {
    NotifyScope scope(*d_);
    d_->view.scrollLeft(by, d_->doc.maxCaretColumn());
}
void Editor::scrollCaretIntoView() {
    NotifyScope scope(*d_);
    d_->scrollCaretIntoView();
}

// --- Undo and redo -----------------------------------------------------------------------------------

bool Editor::canUndo() const {
    return d_->doc.canUndo();
}
bool Editor::canRedo() const {
    return d_->doc.canRedo();
}

namespace {

// Undo (forward false) or redo. The replay may drop held blanks through the line watcher; if it fails, the
// cursor goes back to the state saved before it.
void travel(Editor::Impl& d, bool forward) {
    if (d.editing()) throw std::logic_error("undo and redo cannot run inside a compound edit");
    // Leaves before a scope is opened, so an undo with an empty history neither scrolls nor
    // notifies.
    if (!(forward ? d.doc.canRedo() : d.doc.canUndo())) return;
    // A notification scope, not an edit scope: the replay must not be recorded as a step of its
    // own.
    NotifyScope scope(d);
    d.cur.saveState(d.beforeUndo);
    try {
        if (forward)
            d.doc.redo(d.restoreTo);
        else
            d.doc.undo(d.restoreTo);
    } catch (...) {
        d.cur.restore(std::move(d.beforeUndo));
        throw;
    }
    // The cursor is restored only once the replay has finished, because its positions belong to
    // the lines the replay brings back.
    d.cur.restore(std::move(d.restoreTo));
    // endEdit() does this for ordinary edits; no edit scope closes here, so it is called directly.
    d.scrollCaretIntoView();
}

}  // namespace

void Editor::undo() {
    travel(*d_, false);
}
void Editor::redo() {
    travel(*d_, true);
}

// --- Composite edits ---------------------------------------------------------------------------------

Editor::Compound::Compound(Editor& e) : e_(e), exceptions_(std::uncaught_exceptions()) {
    e_.d_->beginEdit(StepKind::of(StepKind::Source::Compound), false);
}
Editor::Compound::~Compound() noexcept(false) {
    // The counts are compared instead of testing for any exception in flight. A Compound opened
    // during unwinding starts at 1 and, still at 1 when closed, has succeeded; a count of 2 means
    // it was left by a new exception.
    e_.d_->endEdit(std::uncaught_exceptions() > exceptions_);
}

void Editor::replaceRange(Pos from, Pos to, std::string_view text) {
    EditScope scope(*d_, StepKind::Source::Other, false);
    Document& doc = d_->doc;
    if (to < from) std::swap(from, to);
    // An empty document has no line to hold a position, so one is made before the ends are
    // clamped.
    doc.ensureLine();
    from = clampPos(doc, from);
    to = clampPos(doc, to);
    deleteRange(doc, from, to);
    // `from` lies before the deleted bytes and so is still valid for the insertion. The caret ends
    // up behind the new text.
    d_->cur.moveTo(insertTextAt(doc, from, text));
}

std::optional<Pos> Editor::bookmark(int n) const {
    return d_->doc.bookmark(n);
}

}  // namespace zelkon::editor
