// TSynEdit: the multi-line editor control. A Qt widget over the headless editor::Editor: it turns key,
// mouse and input-method events into editor calls and paints the editor's state, repainting only what
// the editor reports as changed.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/core/editor.h"
#include "editor/view/click_counter.h"
#include "editor/view/gutter.h"
#include "editor/view/key_mapping.h"
#include "editor/view/line_geometry.h"
#include "editor/view/renderer.h"
#include "editor/view/synedit_accessible.h"
#include "editor/view/synedit_settings.h"

namespace zelkon::view {

// Colours and priorities of one marking (selection, search highlight, bracket match...).
struct TSynSelectedColor {
    editor::Colour Background = editor::kNoColour;
    editor::Colour Foreground = editor::kNoColour;
    editor::Colour FrameColor = editor::kNoColour;
    bool Bold = false;
    int BackPriority = 0;
    int ForePriority = 0;
    friend bool operator==(const TSynSelectedColor&, const TSynSelectedColor&) = default;
};

class TSynEdit;

// The line list of the control, as the program reaches it (`SynEdit1.Lines`).
class TSynEditLines {
  public:
    explicit TSynEditLines(TSynEdit& owner) : owner_(owner) {}
    std::int64_t Count() const;
    std::string Strings(std::int64_t index) const;  // 0-based
    void LoadFromFile(const std::string& path);     // throws editor::FileError
    void SaveToFile(const std::string& path);       // throws editor::FileError

  private:
    TSynEdit& owner_;
};

class TSynEdit : public QAbstractScrollArea, private editor::EditorListener {
    Q_OBJECT
  public:
    explicit TSynEdit(QWidget* parent = nullptr);
    ~TSynEdit() override;

    // Applies settings read from a form description (font, text, gutter, key bindings, options).
    // Settings left empty keep the control's own values.
    void applySettings(const SynEditSettings& settings);

    void Clear();
    TSynEditLines& Lines() { return lines_; }
    std::string Text() const;
    void SetText(std::string text);

    TSynSelectedColor& HighlightAllColor() { return highlightAllColor_; }
    void SetHighlightSearch(const std::string& text, editor::SearchOptions options);
    int SearchReplaceEx(const std::string& search, const std::string& replace, editor::SearchOptions options,
                        editor::Pos start);

    editor::Editor& editor() { return *editor_; }
    const editor::Editor& editor() const { return *editor_; }

    // --- Inspection and direct driving (tests, the window) -------------------------------------------
    const KeyBindings& keyBindings() const { return keys_; }
    const Gutter& gutter() const { return gutter_; }
    const FontMetrics& metrics() const { return renderer_.metrics(); }
    QRect textArea() const;  // viewport coordinates
    // The text position under a viewport point (beyond a line's end: a virtual column).
    editor::Pos positionAt(QPoint viewportPoint);
    // Top-left viewport point of a text position's cell.
    QPoint pointOf(editor::Pos p);
    // Runs the command bound to a shortcut; false when none is bound.
    bool executeShortcut(editor::Shortcut s);
    void runCommand(editor::Command c);
    void copyToClipboard();
    void cutToClipboard();
    void pasteFromClipboard();
    // Occurrences of the search highlight on the lines on screen, as last refreshed.
    const std::vector<editor::Match>& visibleMatches() const { return matches_; }
    bool bracketHighlight() const { return bracketHighlight_; }
    const QStringList& options() const { return options_; }
    AccessibleBridge& accessibleBridge() { return accessible_; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    // EditorListener
    void linesChanged(std::int64_t first, std::int64_t last) override;
    void linesInserted(std::int64_t at, std::int64_t count) override;
    void linesDeleted(std::int64_t at, std::int64_t count) override;
    void documentReset() override;
    void caretMoved() override;
    void endAltTap();
    void scrolled() override;
    void followCaret();
    template <class Refresh>
    void keepingTrack(Refresh&& refresh) noexcept;
    void dropTrack() noexcept;
    void resumePainting() noexcept;  // after a replace-all

    GutterContext gutterContext() const;
    void applyFont(const QFont& font);
    void relayout();  // gutter widths, view size, scroll bars
    void updateScrollBars();
    void onScrollBar();
    void viewMoved();
    void fullRefresh();
    void refreshHighlight();                                            // every line on screen
    void refreshHighlightLines(std::int64_t first, std::int64_t last);  // only these (1-based)
    // Occurrences of the highlighted text on lines [first, last] that touch the cells on screen.
    std::vector<editor::Match> findHighlights(std::int64_t first, std::int64_t last);
    void refreshBrackets();
    void updateLines(std::int64_t first, std::int64_t last);  // 1-based, inclusive
    void updateFrom(std::int64_t line);                       // this line's row and every row below
    void lineCountChanged(std::int64_t at);
    void updateCaret();      // the caret's cell, and the cells where it was last painted
    void updateSelection();  // the rows whose selection differs from the last one seen
    void updateHeldBlanks();
    void paintGutter(QPainter& p, const QRect& clip);
    void restartBlink();
    void autoScrollTick();
    void typeString(const QString& s);
    bool inGutter(QPoint p) const { return p.x() < gutter_.width(); }

    std::unique_ptr<editor::Editor> editor_;
    TSynEditLines lines_{*this};
    TSynSelectedColor highlightAllColor_;
    TSynSelectedColor paintedHighlightColor_;

    Renderer renderer_;
    Gutter gutter_;
    LineGeometry geo_;
    KeyBindings keys_ = KeyBindings::defaults();
    ClickCounter clicks_;
    QStringList options_;
    bool bracketHighlight_ = true;
    int rightEdge_ = 80;

    std::vector<editor::Match> matches_;
    std::optional<std::pair<editor::Pos, editor::Pos>> brackets_;

    bool caretOn_ = true;
    QTimer blinkTimer_;
    QTimer autoScrollTimer_;
    QPoint dragPoint_;
    bool dragging_ = false;
    int wheelY_ = 0, wheelX_ = 0;
    bool offeringPrimary_ = false;  // the selection is offered as the primary selection
    bool altTapEnding_ = false;     // the key event of endAltTap() is on its way

    AccessibleBridge accessible_{*this};
    bool suspended_ = false;    // painting suspended during a replace-all
    bool refreshOwed_ = false;  // the view's state was dropped short of memory; the next paint rebuilds it
    bool syncingBars_ = false;
    std::int64_t seenTop_ = 1, seenLeft_ = 0;

    // What the last repaint requests showed, so that a change repaints only the cells that differ.
    struct SeenSelection {
        bool any = false;
        editor::SelMode shape = editor::SelMode::Normal;
        editor::Pos anchor, caret;
    };
    SeenSelection seenSelection_;
    std::int64_t seenHeldLine_ = 0;
    std::size_t seenHeldSize_ = 0;
    int seenDigits_ = 0;  // digits of the line numbers the gutter is sized for
    QRect caretPainted_;  // where paints drew the caret and no paint has covered it since
};

}  // namespace zelkon::view
