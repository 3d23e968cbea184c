// The editor widget's input: keys through the binding table, typed text, the mouse, the clipboard.
#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "editor/view/busy_work.h"
#include "editor/view/clipboard.h"
#include "editor/view/synedit.h"

namespace zelkon::view {

using editor::Command;
using editor::Pos;

// --- Positions ----------------------------------------------------------------------------------------

Pos TSynEdit::positionAt(QPoint pt) {
    const QRect area = textArea();
    const FontMetrics& m = renderer_.metrics();
    const std::int64_t count = editor_->lineCount();
    const int dy = pt.y() - area.top();
    const std::int64_t row = dy >= 0 ? dy / m.lineHeight : -((-dy + m.lineHeight - 1) / m.lineHeight);
    const std::int64_t line =
        std::clamp<std::int64_t>(editor_->topLine() + row, 1, std::max<std::int64_t>(1, count));
    // The nearest boundary between cells, so a click on a character's right half lands after it.
    const int dx = pt.x() - area.left() + m.cellWidth / 2;
    // The farthest cell the caret may reach is the one before maxCaretColumn (a display column).
    const std::int64_t cell =
        std::clamp<std::int64_t>(editor_->leftCell() + (dx >= 0 ? dx / m.cellWidth : -1), 0,
                                 std::max<std::int64_t>(0, editor_->maxCaretColumn() - 1));
    std::int64_t col = cell + 1;
    if (line <= count) col = geo_.byteOfCell(Renderer::displayLine(*editor_, line), cell) + 1;
    return Pos{line, col};
}

QPoint TSynEdit::pointOf(Pos p) {
    const QRect area = textArea();
    const FontMetrics& m = renderer_.metrics();
    std::int64_t cell = p.col - 1;
    if (p.line >= 1 && p.line <= editor_->lineCount())
        cell = geo_.cellOfByte(Renderer::displayLine(*editor_, p.line), p.col - 1);
    return QPoint(area.left() + static_cast<int>((cell - editor_->leftCell()) * m.cellWidth),
                  area.top() + static_cast<int>((p.line - editor_->topLine()) * m.lineHeight));
}

// --- Keys and typed text --------------------------------------------------------------------------------

bool TSynEdit::executeShortcut(editor::Shortcut s) {
    if (s == 0) return false;
    auto c = keys_.find(s);
    if (!c) return false;
    runCommand(*c);
    return true;
}

void TSynEdit::runCommand(Command c) {
    switch (c) {
        case Command::ecCopy:
            copyToClipboard();
            editor_->scrollCaretIntoView();  // the one key here that is no edit: it shows the caret too
            break;
        case Command::ecCut:
            cutToClipboard();
            break;
        case Command::ecPaste: {
            BusyWork busy(window(), QStringLiteral("Vkládám…"), this, BusyWork::Pointer::FirstTick);
            pasteFromClipboard();
            break;
        }
        case Command::ecUndo:
        case Command::ecRedo: {
            BusyWork busy(window(),
                          c == Command::ecUndo ? QStringLiteral("Vracím zpět…") : QStringLiteral("Opakuji…"),
                          this, BusyWork::Pointer::FirstTick);
            editor_->execute(c);
            break;
        }
        default:
            editor_->execute(c);
            break;
    }
    // Every other command shows the caret as its edit scope closes.
    restartBlink();
}

bool TSynEdit::event(QEvent* event) {
    // A key bound here belongs to the editor while it has the focus, even if a menu item claims it too;
    // keys bound to nothing (Ctrl+S) stay free for the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (keys_.find(shortcutOf(*key))) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// Alt pressed and released with only the mouse in between is no tap of Alt: the platform's menu bar
// would otherwise take the keyboard when Alt goes up. A key event of no key, passed through the
// application's filters where the menu bar watches, tells it another input came between.
void TSynEdit::endAltTap() {
    QKeyEvent none(QEvent::KeyPress, Qt::Key_unknown, Qt::AltModifier);
    altTapEnding_ = true;
    QCoreApplication::sendEvent(this, &none);
    altTapEnding_ = false;
}

void TSynEdit::keyPressEvent(QKeyEvent* event) {
    if (altTapEnding_) {
        event->accept();
        return;
    }
    if (executeShortcut(shortcutOf(*event))) {
        event->accept();
        return;
    }
    // An unbound key types its character; combinations with Ctrl or Alt type nothing.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        event->ignore();
        return;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar ch) {
        return ch.unicode() < 0x20 || ch.unicode() == 0x7F;
    });
    if (!printable) {
        event->ignore();
        return;
    }
    typeString(text);
    event->accept();
}

void TSynEdit::typeString(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    editor_->typeText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    restartBlink();
}

void TSynEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) typeString(event->commitString());
    event->accept();
}

QVariant TSynEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    auto* self = const_cast<TSynEdit*>(this);  // the geometry cache fills lazily
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
            return renderer_.caretRect(*editor_, self->geo_, textArea()).translated(viewport()->pos());
        case Qt::ImFont:
            return renderer_.font();
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

bool TSynEdit::focusNextPrevChild(bool) {
    return false;
}  // Tab and Shift+Tab belong to the editor

void TSynEdit::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    updateCaret();
}

void TSynEdit::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blinkTimer_.stop();
    updateCaret();
}

// --- Clipboard ----------------------------------------------------------------------------------------

void TSynEdit::copyToClipboard() {
    if (!editor_->hasSelection()) return;
    putOnClipboard(editor_->selectedText(), editor_->selectionShape());
}

void TSynEdit::cutToClipboard() {
    if (!editor_->hasSelection()) return;
    const editor::SelMode shape = editor_->selectionShape();
    const std::string text = editor_->cutSelection();
    putOnClipboard(text, shape);
}

void TSynEdit::pasteFromClipboard() {
    const ClipboardContent c = readClipboard();
    if (c.text.empty()) return;
    editor_->paste(c.text, c.shape);
}

// --- Mouse --------------------------------------------------------------------------------------------

void TSynEdit::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const QPoint pt = event->position().toPoint();
    if (inGutter(pt)) return;  // no button does anything in the gutter
    if (event->button() == Qt::MiddleButton) {
        // The editor's own selection is the text the middle button offers.
        if (!editor_->hasSelection()) return;
        const Pos at = positionAt(pt);
        const std::string text = editor_->selectedText();
        editor_->insertAt(at, text);
        return;
    }
    if (event->modifiers() & Qt::AltModifier) endAltTap();
    if (event->button() != Qt::LeftButton) return;
    if (event->modifiers() & Qt::AltModifier) return;
    const Pos at = positionAt(pt);
    if (event->modifiers() & Qt::ShiftModifier) {
        clicks_.reset();
        editor_->mousePress(at, true);
        dragging_ = true;
        return;
    }
    const QStyleHints* hints = QGuiApplication::styleHints();
    const int count = clicks_.press(event->timestamp(), pt, hints->mouseDoubleClickInterval(),
                                    std::max(4, hints->startDragDistance()));
    dragging_ = false;
    switch (count) {
        case 1:
            editor_->mousePress(at, false);
            dragging_ = true;
            break;
        case 2:
            editor_->selectWordAt(at);
            break;
        case 3:
            editor_->selectLineAt(at);
            break;
        default:
            editor_->selectParagraphAt(at);
            break;
    }
}

// Qt sends the second press of a double click as its own event; our counter decides what it means.
void TSynEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
}

void TSynEdit::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pt = event->position().toPoint();
    const Qt::CursorShape shape = inGutter(pt) && !dragging_ ? Qt::ArrowCursor : Qt::IBeamCursor;
    if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    dragPoint_ = pt;
    const QRect area = textArea();
    const QRect inner(
        area.left(), area.top(), area.width(),
        std::max(1, area.height() / renderer_.metrics().lineHeight) * renderer_.metrics().lineHeight);
    if (inner.contains(pt)) {
        autoScrollTimer_.stop();
        editor_->mouseDrag(positionAt(pt));
    } else {
        const QPoint clamped(std::clamp(pt.x(), area.left(), area.right()),
                             std::clamp(pt.y(), inner.top(), inner.bottom()));
        editor_->mouseDrag(positionAt(clamped));
        if (!autoScrollTimer_.isActive()) autoScrollTimer_.start();
    }
}

void TSynEdit::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = false;
        autoScrollTimer_.stop();
    }
    event->accept();
}

void TSynEdit::autoScrollTick() {
    if (!dragging_) {
        autoScrollTimer_.stop();
        return;
    }
    const QRect area = textArea();
    const int lh = renderer_.metrics().lineHeight;
    const int innerBottom = area.top() + std::max(1, area.height() / lh) * lh - 1;
    if (dragPoint_.y() < area.top()) editor_->setTopLine(editor_->topLine() - 1);
    if (dragPoint_.y() > innerBottom) editor_->setTopLine(editor_->topLine() + 1);
    if (dragPoint_.x() < area.left()) editor_->scrollCells(-1);
    if (dragPoint_.x() > area.right()) editor_->scrollCells(1);
    viewMoved();
    const QPoint clamped(std::clamp(dragPoint_.x(), area.left(), area.right()),
                         std::clamp(dragPoint_.y(), area.top(), innerBottom));
    editor_->mouseDrag(positionAt(clamped));
}

void TSynEdit::wheelEvent(QWheelEvent* event) {
    event->accept();
    QPoint delta = event->angleDelta();
    // The X11 platform turns Alt+wheel sideways; modifiers must make no difference, so turn it back.
    if (event->modifiers() & Qt::AltModifier) endAltTap();
    if ((event->modifiers() & Qt::AltModifier) && QGuiApplication::platformName() == QLatin1String("xcb"))
        delta = delta.transposed();
    const std::int64_t page = std::max<std::int64_t>(1, editor_->visibleRows());
    wheelY_ += delta.y();
    wheelX_ += delta.x();
    const int notchesY = wheelY_ / 120, notchesX = wheelX_ / 120;
    wheelY_ %= 120;
    wheelX_ %= 120;
    const std::int64_t perNotch = std::max(1, QApplication::wheelScrollLines());
    if (notchesY != 0) {
        const std::int64_t lines = std::clamp<std::int64_t>(notchesY * perNotch, -page, page);
        editor_->setTopLine(editor_->topLine() - lines);
    }
    if (notchesX != 0) {
        const std::int64_t cells = std::max(1, textArea().width() / renderer_.metrics().cellWidth);
        editor_->scrollCells(-std::clamp<std::int64_t>(notchesX * perNotch, -cells, cells));
    }
    viewMoved();
}

void TSynEdit::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}  // no menu

}  // namespace zelkon::view
