// The accessible editor control and its bridge. Offsets and units come from editor::TextOffsets; this
// file only turns them into Qt's accessibility interfaces and events.
#include "editor/view/synedit_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <string_view>

#include "editor/core/text.h"
#include "editor/view/synedit.h"

namespace zelkon::view {

using editor::Pos;
using editor::TextOffsets;

namespace {

// Lines held for the diff of an edit at most; an edit reaching beyond them goes out as an update of the
// text on screen.
constexpr std::int64_t kHeldLines = 1000;

// Characters beyond U+FFFF become two QChars here, so the size of the result is no measure for
// offsets; those are counted on the UTF-32 text.
QString toQString(const std::u32string& s) {
    return QString::fromUcs4(s.data(), static_cast<qsizetype>(s.size()));
}

// Text bytes as a reader gets them: an invalid byte is one U+FFFD, as it is one character.
QString decode(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    // A result of 0 or less marks a byte that starts no valid character; stepping over exactly one
    // byte keeps the loop moving. The bytes 41 FF 42 give A, U+FFFD, B: three characters.
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        const int n = editor::text::decodeUtf8(bytes, i, cp);
        out.push_back(n > 0 ? cp : char32_t{0xFFFD});
        i += n > 0 ? static_cast<std::size_t>(n) : 1;
    }
    return toQString(out);
}

// Qt's accessibility calls carry int offsets while the document counts in 64 bits; a larger offset
// is reported as INT_MAX instead of wrapping to a negative one.
int clampInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, INT_MAX));
}

// Answers a reader's questions from the live editor and keeps no text of its own. Requests turn
// character offsets into line and column positions through a TextOffsets, and changes go to the
// editor as ordinary calls.
class AccessibleSynEdit : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
  public:
    explicit AccessibleSynEdit(TSynEdit* w) : QAccessibleWidget(w, QAccessible::EditableText) {}
    // The widget's name and description, beside the text interface's range of text.
    using QAccessibleWidget::text;

    // The pointer leaves as void*, so each cast must first select the matching base subobject;
    // returning plain `this` would hand Qt the wrong address under multiple inheritance.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        s.multiLine = true;
        s.editable = true;
        s.selectableText = true;
        return s;
    }

    // --- QAccessibleTextInterface ------------------------------------------------------------------
    void selection(int index, int* start, int* end) const override {
        const auto all = offsets().selections();
        *start = *end = 0;
        // An index outside the list answers with the empty range 0, 0 set above.
        if (index < 0 || index >= static_cast<int>(all.size())) return;
        *start = clampInt(all[static_cast<std::size_t>(index)].first);
        *end = clampInt(all[static_cast<std::size_t>(index)].second);
    }
    int selectionCount() const override { return static_cast<int>(offsets().selections().size()); }
    // Goes to index 0, so the new range takes the place of the current selection instead of
    // joining it.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        // Relies on setCaret() to drop the selection: the caret is set where it already stands, so
        // only the selection goes.
        if (index == 0 && ed().hasSelection()) ed().setCaret(ed().caret());
    }
    void setSelection(int index, int start, int end) override {
        if (index != 0) return;
        const TextOffsets o = offsets();
        ed().setSelection(o.posOf(start), o.posOf(end), editor::SelMode::Normal);
    }
    int cursorPosition() const override { return clampInt(offsets().offsetOf(ed().caret())); }
    void setCursorPosition(int position) override { ed().setCaret(offsets().posOf(position)); }
    QString text(int start, int end) const override {
        const TextOffsets o = offsets();
        if (end < 0) end = INT_MAX;  // to the end
        // The sum is made in 64 bits, since a start near INT_MAX would overflow an int. With start
        // 100 and end -1 the request becomes 100 to 1048676.
        end = static_cast<int>(std::min<std::int64_t>(end, std::int64_t{start} + kMaxAccessibleText));
        return toQString(o.text(start, end));
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                             int* end) const override {
        const TextOffsets o = offsets();
        // unitOf() would turn these two types into single characters, so Qt's default
        // implementation answers them.
        if (type == QAccessible::NoBoundary || type == QAccessible::ParagraphBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, type, start, end);
        // Finds the unit at the offset, then the one holding the character just before it. If the
        // word at offset 8 spans 6 to 11, the answer is the unit at offset 5; a unit starting at 0
        // has none before it.
        const TextOffsets::Range at = o.unitAt(offset, unitOf(type));
        if (at.first == 0) return emptyAt(0, start, end);
        return rangeText(o, o.unitAt(at.first - 1, unitOf(type)), start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                            int* end) const override {
        const TextOffsets o = offsets();
        if (type == QAccessible::NoBoundary || type == QAccessible::ParagraphBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, type, start, end);
        const TextOffsets::Range at = o.unitAt(offset, unitOf(type));
        // An empty unit means there is no text at the offset, so nothing can follow it; it is
        // passed on as it is and ends in the empty answer below.
        const TextOffsets::Range next = at.first == at.second ? at : o.unitAt(at.second, unitOf(type));
        if (next.first == next.second) return emptyAt(next.first, start, end);
        return rangeText(o, next, start, end);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                         int* end) const override {
        const TextOffsets o = offsets();
        if (type == QAccessible::NoBoundary) {
            // The end offset is the count of UTF-32 characters actually returned, so a reader of a
            // longer document can tell where to go on.
            const std::u32string all = o.text(0, kMaxAccessibleText);
            *start = 0;
            *end = static_cast<int>(all.size());
            return toQString(all);
        }
        if (type == QAccessible::ParagraphBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, type, start, end);
        const TextOffsets::Range at = o.unitAt(offset, unitOf(type));
        if (at.first == at.second) return emptyAt(at.first, start, end);
        return rangeText(o, at, start, end);
    }
    int characterCount() const override { return clampInt(offsets().length()); }
    QRect characterRect(int offset) const override {
        const TextOffsets o = offsets();
        const Pos p = o.posOf(offset);
        // The character is as wide as the distance to the next position, which covers characters
        // of several cells. The last position of a line has its successor on another line and gets
        // one cell, as does anything that would come out with no width.
        const Pos next = o.posOf(std::int64_t{offset} + 1);
        const QPoint a = w().pointOf(p);
        const int cell = w().metrics().cellWidth;
        QPoint b = next.line == p.line ? w().pointOf(next) : a + QPoint(cell, 0);
        if (b.x() <= a.x()) b.setX(a.x() + cell);
        const QRect r(a, QSize(b.x() - a.x(), w().metrics().lineHeight));
        // pointOf() answers in viewport coordinates, while accessibility rectangles are in screen
        // coordinates.
        return QRect(w().viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = w().viewport()->mapFromGlobal(point);
        if (!w().viewport()->rect().contains(local)) return -1;
        return clampInt(offsets().offsetOf(w().positionAt(local)));
    }
    void scrollToSubstring(int start, int end) override {
        const TextOffsets o = offsets();
        const Pos a = o.posOf(start);
        const Pos b = o.posOf(std::max(start, end));
        editor::Editor& e = ed();
        const std::int64_t rows = std::max<std::int64_t>(e.visibleRows(), 1);
        if (a.line < e.topLine() || b.line >= e.topLine() + rows)
            e.setTopLine(std::max<std::int64_t>(1, a.line - rows / 2));
        // Columns are 1-based bytes, cells 0-based, hence the -1. Only the start of the range is
        // brought into view sideways: with 80 cells, a start at cell 200 gives left cell 160.
        const std::int64_t cell = e.cellOfByte(a.line, a.col - 1);
        const int cells = std::max(1, w().textArea().width() / std::max(1, w().metrics().cellWidth));
        if (cell < e.leftCell() || cell >= e.leftCell() + cells)
            e.setLeftCell(std::max<std::int64_t>(0, cell - cells / 2));
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }

    // --- QAccessibleEditableTextInterface: the same edits as keys, each one undo step ---------------
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        // Both positions are worked out on the text before the edit. An end before the start
        // counts as the start, which makes the call a plain insertion. The UTF-8 bytes must live
        // until replaceRange() returns, as it gets only a view of them.
        const TextOffsets o = offsets();
        const QByteArray bytes = text.toUtf8();
        ed().replaceRange(o.posOf(start), o.posOf(std::max(start, end)),
                          std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }

  private:
    // The static_cast holds because accessibleFactory() creates this object for a TSynEdit and
    // nothing else.
    TSynEdit& w() const { return *static_cast<TSynEdit*>(widget()); }
    editor::Editor& ed() const { return w().editor(); }
    // Made anew for each request; only the bridge's known line start lives on between requests,
    // and the bridge clears it when an edit may have moved it.
    TextOffsets offsets() const { return TextOffsets(ed(), &w().accessibleBridge().known()); }

    static TextOffsets::Unit unitOf(QAccessible::TextBoundaryType type) {
        switch (type) {
            case QAccessible::WordBoundary:
                return TextOffsets::Unit::Word;
            case QAccessible::SentenceBoundary:
                return TextOffsets::Unit::Sentence;
            case QAccessible::LineBoundary:
                return TextOffsets::Unit::Line;
            // Callers handle NoBoundary and ParagraphBoundary before coming here.
            default:
                return TextOffsets::Unit::Char;
        }
    }
    // A unit longer than kMaxAccessibleText is cut, and the reported end is that of the cut text:
    // a line of 3000000 characters starting at 0 reports end 1048576.
    QString rangeText(const TextOffsets& o, TextOffsets::Range r, int* start, int* end) const {
        *start = clampInt(r.first);
        *end = clampInt(std::min<std::int64_t>(r.second, r.first + kMaxAccessibleText));
        return toQString(o.text(*start, *end));
    }
    static QString emptyAt(std::int64_t at, int* start, int* end) {
        *start = *end = clampInt(at);
        return {};
    }
};

// Not owned: whoever sets a listener keeps it alive until another one or nullptr takes its place.
const AccessibleBridge::Listener* listenerInstead = nullptr;

bool listening() {
    return listenerInstead != nullptr ? listenerInstead->active() : QAccessible::isActive();
}

// The callers' events live on their stacks, so a listener must take what it needs before it
// returns.
void send(QAccessibleEvent* event) {
    if (listenerInstead != nullptr)
        listenerInstead->send(event);
    else
        QAccessible::updateAccessibility(event);
}

QAccessibleInterface* accessibleFactory(const QString&, QObject* object) {
    // Null for other objects lets Qt ask its remaining factories.
    if (auto* edit = qobject_cast<TSynEdit*>(object)) return new AccessibleSynEdit(edit);
    return nullptr;
}

}  // namespace

void AccessibleBridge::install() {
    // The static's initializer runs once however often install() is called, so the factory is not
    // registered twice.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

void AccessibleBridge::listenInstead(const Listener* listener) {
    listenerInstead = listener;
}

void AccessibleBridge::linesChanged(std::int64_t first, std::int64_t last) noexcept {
    if (first < known_.line) known_ = {};
    if (!listening()) return;
    changedFirst_ = changedFirst_ == 0 ? first : std::min(changedFirst_, first);
    changedLast_ = std::max(changedLast_, last);
}

void AccessibleBridge::linesStructure(std::int64_t at) noexcept {
    // Unlike a change within a line, an insertion or deletion at the known line moves that line
    // too, hence <= here.
    if (at <= known_.line) known_ = {};
    if (!listening()) return;
    // No last line is recorded: sendTextChange() derives the extent from the difference in line
    // counts.
    structure_ = true;
    changedFirst_ = changedFirst_ == 0 ? at : std::min(changedFirst_, at);
}

void AccessibleBridge::documentReset() noexcept {
    known_ = {};
    if (!listening()) return;
    reset_ = true;
}

void AccessibleBridge::caretMoved(bool bulk) noexcept {
    if (!listening()) {
        if (held_.valid) held_ = Held();  // listening again starts from the text as it is then
        return;
    }
    try {
        tell(bulk);
    } catch (...) {
        // An exception must not leave a noexcept function. The snapshot and the pending marks go
        // together, so the next notification finds nothing held, sends no text change and takes a
        // new snapshot.
        held_ = Held();
        changedFirst_ = changedLast_ = 0;
        structure_ = reset_ = false;
    }
}

void AccessibleBridge::tell(bool bulk) {
    const bool changed = changedFirst_ != 0 || reset_;
    // Must come first: it compares the editor's text with the held lines, which hold() replaces at
    // the end.
    if (held_.valid && changed) sendTextChange(bulk || reset_);
    const TextOffsets o(edit_.editor(), &known_);
    const std::int64_t caret = o.offsetOf(edit_.editor().caret());
    const std::vector<Range> selections = o.selections();
    // After a text change the caret is told even if its offset is the same, as the text around it
    // is not.
    if (!held_.valid || changed || caret != held_.caret) {
        QAccessibleTextCursorEvent ev(&edit_, clampInt(caret));
        send(&ev);
    }
    if (!held_.valid || selections != held_.selections) {
        // No selection is told as an empty range at the caret; of several ranges only the first is
        // sent.
        const Range r = selections.empty() ? Range{caret, caret} : selections.front();
        QAccessibleTextSelectionEvent ev(&edit_, clampInt(r.first), clampInt(r.second));
        send(&ev);
    }
    changedFirst_ = changedLast_ = 0;
    structure_ = reset_ = false;
    hold();
}

void AccessibleBridge::scrolled() noexcept {
    // Holding in the middle of a burst would store the new text as the old, and the difference
    // would be lost.
    if (!listening() || changedFirst_ != 0 || reset_) return;  // the burst's caretMoved holds
    try {
        hold();
    } catch (...) {
        held_ = Held();
    }
}

void AccessibleBridge::hold() {
    const editor::Editor& e = edit_.editor();
    const std::int64_t count = e.lineCount();
    const std::int64_t top = e.topLine();
    const std::int64_t bottom = top + e.visibleRows();
    const std::int64_t caretLine = e.caret().line;
    const std::int64_t anchorLine = e.anchor().line;
    std::int64_t first = std::min({top, caretLine, anchorLine});
    std::int64_t last = std::max({bottom, caretLine, anchorLine});
    if (last - first > kHeldLines) {
        first = std::min(caretLine, top);
        last = std::min(first + kHeldLines, std::max(caretLine, bottom));
    }
    first = std::max<std::int64_t>(first, 1);
    last = std::min(last, count);
    held_.valid = true;
    held_.first = first;
    held_.count = count;
    held_.lines.clear();
    // Copies, because the next edit changes the editor's own lines.
    for (std::int64_t n = first; n <= last; ++n) held_.lines.emplace_back(e.lineText(n));
    const TextOffsets o(e, &known_);
    held_.caret = o.offsetOf(e.caret());
    held_.selections = o.selections();
}

void AccessibleBridge::sendTextChange(bool bulk) {
    const editor::Editor& e = edit_.editor();
    const std::int64_t count = e.lineCount();
    const std::int64_t delta = count - held_.count;
    const auto heldLast = held_.first + static_cast<std::int64_t>(held_.lines.size()) - 1;
    // The old lines [from, heldLast] became [from, heldLast + delta]; an edit known to lie inside the held
    // lines is told exactly, anything else as one update of the held (on-screen) lines.
    std::int64_t from = changedFirst_;
    const bool inside = !bulk && from >= held_.first && from <= heldLast && heldLast + delta >= from - 1 &&
                        (structure_ || changedLast_ <= heldLast);
    if (!inside) from = held_.first;
    const std::int64_t newLast = inside ? heldLast + delta : std::min(count, heldLast);
    std::string before;
    for (std::int64_t n = from; n <= heldLast; ++n) {
        if (n > from) before += '\n';
        before += held_.lines[static_cast<std::size_t>(n - held_.first)];
    }
    std::string after;
    for (std::int64_t n = from; n <= newLast; ++n) {
        if (n > from) after += '\n';
        after.append(e.lineText(n));
    }
    // Only what differs: the common head and tail, cut at character starts.
    std::size_t head = 0;
    // Stopping inside a character would split it: é (C3 A9) against è (C3 A8) share one byte, so
    // the head steps back to 0. When the old text is wholly a prefix, before[head] reads the
    // string's terminating zero, which is no continuation byte.
    const std::size_t shorter = std::min(before.size(), after.size());
    while (head < shorter && before[head] == after[head]) ++head;
    while (head > 0 && editor::text::isContinuation(static_cast<unsigned char>(before[head]))) --head;
    std::size_t tail = 0;
    // The limit keeps the tail from overlapping the head: from "aa" to "aaa" the head takes 2, the
    // tail 0, and one "a" is inserted.
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    while (tail > 0 && editor::text::isContinuation(static_cast<unsigned char>(before[before.size() - tail])))
        --tail;
    const std::string_view removed(before.data() + head, before.size() - head - tail);
    const std::string_view inserted(after.data() + head, after.size() - head - tail);
    // Nothing differs in the compared lines, so no text event goes out; tell() still reports the
    // caret.
    if (removed.empty() && inserted.empty()) return;
    const TextOffsets o(e, &known_);
    // Offsets count characters, not bytes: a line starting at 100 with the common head "né", 3
    // bytes but 2 characters, gives 102.
    const int at = clampInt(o.lineStart(from) + static_cast<std::int64_t>(editor::text::charCount(
                                                    std::string_view(before).substr(0, head))));
    // From "cat" to "cart" the head is 2 and the tail 1, so nothing was removed and "r" is told as
    // inserted at 2.
    if (removed.empty()) {
        QAccessibleTextInsertEvent ev(&edit_, at, decode(inserted));
        send(&ev);
    } else if (inserted.empty()) {
        QAccessibleTextRemoveEvent ev(&edit_, at, decode(removed));
        send(&ev);
    } else {
        QAccessibleTextUpdateEvent ev(&edit_, at, decode(removed), decode(inserted));
        send(&ev);
    }
}

}  // namespace zelkon::view
