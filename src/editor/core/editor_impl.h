// How Editor is put together: the document, the cursor and the viewport, and the edit scope that turns
// one public call into one undo step and one burst of notifications. Not for use outside the core.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "editor/core/cursor.h"
#include "editor/core/document.h"
#include "editor/core/edit_context.h"
#include "editor/core/editor.h"
#include "editor/core/viewport.h"

namespace zelkon::editor {

struct Editor::Impl {
    Impl() { doc.setWatcher(&cur); }

    Document doc;
    Cursor cur{doc};
    Viewport view;
    EditorListener* listener = nullptr;
    std::string highlightText;
    SearchOptions highlightOptions = 0;

    EditContext context() { return {doc, cur, view}; }

    // Opens a scope that gathers the records of one call into one undo step; scopes nest, the outermost
    // one decides. A scope that ends by an exception (`failed`) makes the outermost one take the whole
    // step back: text, change states, bookmarks, caret, selection, held blanks and viewport return to
    // what they were when the outermost scope opened, and the histories stay as they were.
    void beginEdit(StepKind kind, bool groupable);
    void endEdit(bool failed = false);
    bool editing() const { return editDepth_ > 0; }
    // Collects changes and reports them to the listener when the outermost collection ends; a collection
    // ended by an exception reports nothing, since the state is back to where it began.
    void beginNotify();
    void endNotify(bool failed = false);
    void scrollCaretIntoView();

  private:
    int editDepth_ = 0;
    int notifyDepth_ = 0;
    Pos caretAtStart_;
    Pos anchorAtStart_;
    SelMode shapeAtStart_ = SelMode::Normal;
    std::uint64_t modesAtStart_ = 0;
    std::int64_t topAtStart_ = 1;
    std::int64_t leftAtStart_ = 0;
    CursorState state_;  // buffer for the cursor state handed to the open step
    Viewport viewAtEdit_;
    bool editFailed_ = false;

    void rollBack() noexcept;

  public:
    CursorState restoreTo;   // buffer for the cursor state undo and redo restore
    CursorState beforeUndo;  // the cursor state undo and redo fall back to when they fail
};

// Runs one public call as an edit scope. Left by an exception, it takes the call's changes back; left
// normally, it may throw while filing the step (having taken the changes back first).
class EditScope {
  public:
    EditScope(Editor::Impl& d, StepKind kind, bool groupable) : d_(d) { d_.beginEdit(kind, groupable); }
    EditScope(Editor::Impl& d, StepKind::Source source, bool groupable)
        : EditScope(d, StepKind::of(source), groupable) {}
    ~EditScope() noexcept(false) { d_.endEdit(std::uncaught_exceptions() > exceptions_); }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

  private:
    Editor::Impl& d_;
    int exceptions_ = std::uncaught_exceptions();
};

// Collects the notifications of a call that records no undo step.
class NotifyScope {
  public:
    explicit NotifyScope(Editor::Impl& d) : d_(d) { d_.beginNotify(); }
    ~NotifyScope() { d_.endNotify(std::uncaught_exceptions() > exceptions_); }
    NotifyScope(const NotifyScope&) = delete;
    NotifyScope& operator=(const NotifyScope&) = delete;

  private:
    Editor::Impl& d_;
    int exceptions_ = std::uncaught_exceptions();
};

}  // namespace zelkon::editor
