// The editor widget: set-up, its settings, painting, scrolling and the editor's notifications.
// Key, mouse and clipboard handling live in synedit_input.cpp.
#include "editor/view/synedit.h"

#include "editor/view/clipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>

namespace zelkon::view {

using editor::Match;
using editor::Pos;

std::int64_t TSynEditLines::Count() const {
    return owner_.editor().lineCount();
}
std::string TSynEditLines::Strings(std::int64_t index) const {
    return std::string(owner_.editor().lineText(index + 1));
}
void TSynEditLines::LoadFromFile(const std::string& path) {
    owner_.editor().loadFromFile(path);
}
void TSynEditLines::SaveToFile(const std::string& path) {
    owner_.editor().saveToFile(path);
    // Saving turns change bars green without touching the text. The file is written: short of memory
    // for the repaint request, the bars follow at the next repaint instead.
    try {
        owner_.viewport()->update(QRect(0, 0, owner_.gutter().width(), owner_.viewport()->height()));
    } catch (...) {
    }
}

namespace {

QFont defaultFont() {
    QFont f(QStringLiteral("Courier New"));
    f.setPixelSize(13);
    f.setFixedPitch(true);
    f.setStyleHint(QFont::TypeWriter);
    f.setStyleStrategy(QFont::NoAntialias);
    return f;
}

bool matchLess(const Match& a, const Match& b) {
    return std::tie(a.start, a.end) < std::tie(b.start, b.end);
}

}  // namespace

TSynEdit::TSynEdit(QWidget* parent)
    : QAbstractScrollArea(parent), editor_(std::make_unique<editor::Editor>()) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);

    editor_->setListener(this);
    AccessibleBridge::install();
    geo_.setSource(editor_.get());
    blinkTimer_.callOnTimeout(this, [this] {
        caretOn_ = !caretOn_;
        updateCaret();
    });
    autoScrollTimer_.setInterval(100);
    autoScrollTimer_.callOnTimeout(this, &TSynEdit::autoScrollTick);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TSynEdit::onScrollBar);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TSynEdit::onScrollBar);

    applyFont(defaultFont());
}

TSynEdit::~TSynEdit() {
    editor_->setListener(nullptr);
}

void TSynEdit::applySettings(const SynEditSettings& settings) {
    if (const auto& f = settings.font) {
        QFont font = renderer_.font();
        if (f->name) font.setFamily(*f->name);
        if (f->pixelSize) font.setPixelSize(*f->pixelSize);
        if (f->fixedPitch) {
            font.setFixedPitch(true);
            font.setStyleHint(QFont::TypeWriter);
        }
        if (f->quality == SynEditFontSettings::Quality::NonAntialiased)
            font.setStyleStrategy(QFont::NoAntialias);
        else if (f->quality == SynEditFontSettings::Quality::Antialiased)
            font.setStyleStrategy(QFont::PreferAntialias);
        applyFont(font);
    }
    if (settings.text) SetText(*settings.text);
    keys_.replace(settings.keystrokes);
    if (!settings.options.isEmpty()) {
        options_ = settings.options;
        bracketHighlight_ = options_.contains(QStringLiteral("eoBracketHighlight"));
        refreshBrackets();
    }
    if (settings.rightEdge) rightEdge_ = *settings.rightEdge;
    if (settings.modifiedColour) gutter_.changes().modifiedColour = *settings.modifiedColour;
    if (settings.savedColour) gutter_.changes().savedColour = *settings.savedColour;
    viewport()->update();
}

void TSynEdit::Clear() {
    editor_->clear();
}
std::string TSynEdit::Text() const {
    return editor_->text();
}
void TSynEdit::SetText(std::string text) {
    editor_->takeText(std::move(text));
}

void TSynEdit::SetHighlightSearch(const std::string& text, editor::SearchOptions options) {
    const bool colours = highlightAllColor_ != paintedHighlightColor_;
    if (text == editor_->highlightText() && options == editor_->highlightOptions()) {
        if (colours) viewport()->update();
        paintedHighlightColor_ = highlightAllColor_;
        return;
    }
    editor_->setHighlightSearch(text, options);
    paintedHighlightColor_ = highlightAllColor_;
    refreshHighlight();
    if (colours) viewport()->update();
}

int TSynEdit::SearchReplaceEx(const std::string& search, const std::string& replace,
                              editor::SearchOptions options, editor::Pos start) {
    suspended_ = true;
    int replaced = 0;
    try {
        replaced = editor_->searchReplaceEx(search, replace, options, start);
    } catch (...) {
        resumePainting();
        throw;
    }
    resumePainting();
    return replaced;
}

void TSynEdit::resumePainting() noexcept {
    suspended_ = false;
    keepingTrack([this] { fullRefresh(); });
}

// What the view keeps about the document (line geometry, occurrences, bracket marks, scroll bars) is
// refreshed inside the editor's notifications, which run in the editor's own scopes, and while an error is
// on its way to the trap: a refresh there must not throw. Short of memory, that state is dropped instead
// and rebuilt at the next paint.
template <class Refresh>
void TSynEdit::keepingTrack(Refresh&& refresh) noexcept {
    try {
        refresh();
    } catch (...) {
        dropTrack();
        refreshOwed_ = true;
        try {
            viewport()->update();
        } catch (...) {
        }
    }
}

void TSynEdit::dropTrack() noexcept {
    matches_.clear();
    brackets_.reset();
}

// --- Layout and scrolling ------------------------------------------------------------------------------

GutterContext TSynEdit::gutterContext() const {
    GutterContext ctx;
    ctx.cellWidth = renderer_.metrics().cellWidth;
    ctx.lineHeight = renderer_.metrics().lineHeight;
    ctx.ascent = renderer_.metrics().ascent;
    ctx.lineCount = editor_->lineCount();
    ctx.face = palette().color(QPalette::Button);
    ctx.text = Qt::black;
    ctx.font = renderer_.font();
    return ctx;
}

void TSynEdit::applyFont(const QFont& font) {
    renderer_.setFont(font);
    relayout();
    viewport()->update();
}

QRect TSynEdit::textArea() const {
    const int g = gutter_.width();
    return QRect(g, 0, std::max(0, viewport()->width() - g), viewport()->height());
}

void TSynEdit::relayout() {
    gutter_.relayout(gutterContext());
    seenDigits_ = GutterLineNumbers::digits(editor_->lineCount());
    const QRect area = textArea();
    const FontMetrics& m = renderer_.metrics();
    editor_->setViewSize(std::max(1, area.height() / m.lineHeight), std::max(1, area.width() / m.cellWidth));
    updateScrollBars();
}

void TSynEdit::updateScrollBars() {
    syncingBars_ = true;
    const std::int64_t rows = editor_->visibleRows();
    QScrollBar* v = verticalScrollBar();
    v->setRange(1, static_cast<int>(std::min<std::int64_t>(editor_->maxTopLine(), INT_MAX)));
    v->setPageStep(static_cast<int>(rows));
    v->setSingleStep(1);
    v->setValue(static_cast<int>(std::min<std::int64_t>(editor_->topLine(), INT_MAX)));

    const std::int64_t cells = std::max(1, textArea().width() / renderer_.metrics().cellWidth);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, static_cast<int>(std::min<std::int64_t>(editor_->maxLeftCell(), INT_MAX)));
    h->setPageStep(static_cast<int>(cells));
    h->setSingleStep(1);
    h->setValue(static_cast<int>(std::min<std::int64_t>(editor_->leftCell(), INT_MAX)));
    syncingBars_ = false;
}

void TSynEdit::onScrollBar() {
    if (syncingBars_) return;
    editor_->setTopLine(verticalScrollBar()->value());
    editor_->setLeftCell(horizontalScrollBar()->value());
    viewMoved();
}

void TSynEdit::scrollContentsBy(int, int) {}  // we scroll through the editor's top line and left cell

void TSynEdit::viewMoved() {
    if (suspended_) return;
    if (editor_->topLine() == seenTop_ && editor_->leftCell() == seenLeft_) return;
    seenTop_ = editor_->topLine();
    seenLeft_ = editor_->leftCell();
    updateScrollBars();
    refreshHighlight();
    updateSelection();
    updateHeldBlanks();
    viewport()->update();
    updateMicroFocus();
}

void TSynEdit::fullRefresh() {
    relayout();
    seenTop_ = editor_->topLine();
    seenLeft_ = editor_->leftCell();
    refreshBrackets();
    refreshHighlight();
    // The whole view is repainted: what it shows of the selection and held blanks is the current state.
    updateSelection();
    updateHeldBlanks();
    viewport()->update();
}

void TSynEdit::refreshHighlight() {
    if (suspended_) return;
    std::vector<Match> fresh;
    const std::string_view text = editor_->highlightText();
    if (!text.empty() && editor_->lineCount() > 0) {
        const std::int64_t top = editor_->topLine();
        const std::int64_t rows = textArea().height() / renderer_.metrics().lineHeight + 1;
        // An n-line search text can start n - 1 lines above the screen or end n - 1 lines below it.
        const auto breaks =
            static_cast<std::int64_t>(editor::text::countBreaks(text, editor::SplitRule::File));
        const std::int64_t first = std::max<std::int64_t>(1, top - breaks);
        const std::int64_t last = std::min(editor_->lineCount(), top + rows - 1 + breaks);
        if (first <= last) fresh = findHighlights(first, last);
        std::sort(fresh.begin(), fresh.end(), matchLess);
    }
    if (fresh == matches_) return;
    // Repaint the rows whose occurrences differ.
    std::vector<Match> changed;
    std::set_symmetric_difference(matches_.begin(), matches_.end(), fresh.begin(), fresh.end(),
                                  std::back_inserter(changed), matchLess);
    matches_ = std::move(fresh);
    for (const Match& m : changed) updateLines(m.start.line, m.end.line);
}

std::vector<Match> TSynEdit::findHighlights(std::int64_t first, std::int64_t last) {
    // A search text spanning lines matches across line ends, so its occurrences are few per line.
    if (editor::text::hasLineBreak(editor_->highlightText())) return editor_->highlightMatches(first, last);
    // Otherwise ask, line by line, only for occurrences touching the bytes on screen: a line of 100 MB
    // full of occurrences then yields one screenful, not millions.
    const std::int64_t left = editor_->leftCell();
    const std::int64_t cells = textArea().width() / renderer_.metrics().cellWidth + 2;
    std::vector<Match> out;
    for (std::int64_t n = first; n <= last; ++n) {
        const DisplayLine l = Renderer::displayLine(*editor_, n);
        const std::int64_t firstCol = geo_.byteOfCell(l, left) + 1;
        const std::int64_t lastCol = geo_.byteOfCell(l, left + cells) + 1;
        std::vector<Match> found = editor_->highlightMatches(n, n, firstCol, lastCol);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

void TSynEdit::refreshBrackets() {
    auto fresh = bracketHighlight_ && !suspended_ ? editor_->bracketPair() : std::nullopt;
    if (fresh == brackets_) return;
    // The two brackets' rows only: a pair can stand a screen apart.
    auto updatePair = [this] {
        if (!brackets_) return;
        updateLines(brackets_->first.line, brackets_->first.line);
        updateLines(brackets_->second.line, brackets_->second.line);
    };
    updatePair();
    brackets_ = fresh;
    updatePair();
}

void TSynEdit::updateLines(std::int64_t first, std::int64_t last) {
    if (first > last) std::swap(first, last);
    const int lh = renderer_.metrics().lineHeight;
    const std::int64_t top = editor_->topLine();
    const std::int64_t rows = viewport()->height() / lh + 1;
    const std::int64_t from = std::max<std::int64_t>(first - top, 0);
    const std::int64_t to = std::min<std::int64_t>(last - top, rows);
    if (to < from) return;
    viewport()->update(
        QRect(0, static_cast<int>(from) * lh, viewport()->width(), static_cast<int>(to - from + 1) * lh));
}

void TSynEdit::updateFrom(std::int64_t line) {
    const int lh = renderer_.metrics().lineHeight;
    const std::int64_t row = std::max<std::int64_t>(line - editor_->topLine(), 0);
    if (row * lh >= viewport()->height()) return;
    const int y = static_cast<int>(row) * lh;
    viewport()->update(QRect(0, y, viewport()->width(), viewport()->height() - y));
}

void TSynEdit::updateCaret() {
    if (!caretPainted_.isEmpty()) viewport()->update(caretPainted_.adjusted(-1, 0, 1, 0));
    const QRect r = renderer_.caretRect(*editor_, geo_, textArea());
    if (!r.isEmpty()) viewport()->update(r.adjusted(-1, 0, 1, 0));
}

void TSynEdit::updateSelection() {
    SeenSelection now;
    now.any = editor_->hasSelection();
    now.shape = editor_->selectionShape();
    now.anchor = editor_->anchor();
    now.caret = editor_->caret();
    const SeenSelection was = std::exchange(seenSelection_, now);
    if (!was.any && !now.any) return;
    // A selection grown or shrunk from the same anchor differs on the rows between its two ends; a column
    // selection's cells change on every row when one end moves.
    if (was.any && now.any && was.anchor == now.anchor && was.shape == now.shape &&
        now.shape != editor::SelMode::Column) {
        updateLines(was.caret.line, now.caret.line);
        return;
    }
    if (was.any) updateLines(was.anchor.line, was.caret.line);
    if (now.any) updateLines(now.anchor.line, now.caret.line);
}

void TSynEdit::updateHeldBlanks() {
    const std::int64_t line = editor_->heldBlanksLine();
    const std::size_t size = line > 0 ? editor_->heldBlanks().size() : 0;
    if (line == seenHeldLine_ && size == seenHeldSize_) return;
    if (seenHeldLine_ > 0) updateLines(seenHeldLine_, seenHeldLine_);
    if (line > 0) updateLines(line, line);
    seenHeldLine_ = line;
    seenHeldSize_ = size;
}

void TSynEdit::restartBlink() {
    caretOn_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        blinkTimer_.start(flash / 2);
    else
        blinkTimer_.stop();
}

// --- The editor's notifications -----------------------------------------------------------------------

void TSynEdit::linesChanged(std::int64_t first, std::int64_t last) {
    accessible_.linesChanged(first, last);
    keepingTrack([&] {
        if (suspended_) return;
        updateLines(first, last);
        refreshBrackets();
        refreshHighlightLines(first, last);
    });
}

void TSynEdit::refreshHighlightLines(std::int64_t first, std::int64_t last) {
    const std::string_view text = editor_->highlightText();
    // A search text spanning lines can start on unchanged lines above; search the whole screen then.
    if (text.empty() || editor::text::hasLineBreak(text)) {
        refreshHighlight();
        return;
    }
    const std::int64_t top = editor_->topLine();
    const std::int64_t bottom =
        std::min(editor_->lineCount(), top + textArea().height() / renderer_.metrics().lineHeight);
    first = std::max(first, top);
    last = std::min(last, bottom);
    if (first > last) return;
    std::vector<Match> fresh = findHighlights(first, last);
    std::sort(fresh.begin(), fresh.end(), matchLess);
    auto inRange = [&](const Match& m) { return m.start.line >= first && m.start.line <= last; };
    std::vector<Match> merged;
    merged.reserve(matches_.size() + fresh.size());
    std::copy_if(matches_.begin(), matches_.end(), std::back_inserter(merged),
                 [&](const Match& m) { return !inRange(m); });
    merged.insert(merged.end(), fresh.begin(), fresh.end());
    std::sort(merged.begin(), merged.end(), matchLess);
    matches_ = std::move(merged);
    updateLines(first, last);
}

void TSynEdit::linesInserted(std::int64_t at, std::int64_t) {
    accessible_.linesStructure(at);
    keepingTrack([&] {
        if (suspended_) return;
        lineCountChanged(at);
    });
}

void TSynEdit::linesDeleted(std::int64_t at, std::int64_t) {
    keepingTrack([&] {
        if (suspended_) return;
        lineCountChanged(at);
    });
}

// The rows from the first line inserted or removed down show other lines now. The lines' own changes, the
// highlight on them and the brackets follow in linesChanged, which the editor sends after this.
void TSynEdit::lineCountChanged(std::int64_t at) {
    // The gutter changes width only when the line count gains or loses a digit; the text area moves then.
    if (GutterLineNumbers::digits(editor_->lineCount()) != seenDigits_) {
        relayout();
        refreshBrackets();
        refreshHighlight();
        viewport()->update();
        return;
    }
    updateScrollBars();
    updateFrom(at);
}

void TSynEdit::documentReset() {
    accessible_.documentReset();
    if (suspended_) return;
    keepingTrack([this] { fullRefresh(); });
}

void TSynEdit::caretMoved() {
    accessible_.caretMoved(suspended_);
    keepingTrack([this] { followCaret(); });
}

void TSynEdit::followCaret() {
    if (suspended_) return;
    // While there is a selection it is offered to other programs' middle button.
    const bool selected = editor_->hasSelection();
    if (selected && (!offeringPrimary_ || !QGuiApplication::clipboard()->ownsSelection()))
        offerPrimarySelection(this, [this] { return editor_->selectedText(); });
    else if (!selected && offeringPrimary_)
        withdrawPrimarySelection();
    offeringPrimary_ = selected;
    restartBlink();
    refreshBrackets();
    updateSelection();
    updateHeldBlanks();
    updateCaret();
    updateMicroFocus();
}

void TSynEdit::scrolled() {
    accessible_.scrolled();
    keepingTrack([this] { viewMoved(); });
}

// --- Painting -----------------------------------------------------------------------------------------

void TSynEdit::paintGutter(QPainter& p, const QRect& clip) {
    const int h = viewport()->height();
    const int lh = renderer_.metrics().lineHeight;
    p.save();
    p.setClipRect(clip.intersected(QRect(0, 0, gutter_.width(), h)));
    const editor::LineStore& store = editor_->lines();
    gutter_.paint(p, h, editor_->topLine(), clip.top() / lh, clip.bottom() / lh, gutterContext(),
                  [&](std::int64_t line) { return store.state(line - 1); });
    p.restore();
}

void TSynEdit::paintEvent(QPaintEvent* event) {
    if (refreshOwed_) {
        // Dropped short of memory: rebuilt now, or at the next paint if memory is still short.
        try {
            fullRefresh();
            refreshOwed_ = false;
        } catch (...) {
            dropTrack();
        }
    }
    QPainter p(viewport());
    RenderInput in;
    in.textArea = textArea();
    in.selectionBackground = palette().color(QPalette::Active, QPalette::Highlight);
    in.selectionForeground = palette().color(QPalette::Active, QPalette::HighlightedText);
    in.highlightBackground = highlightAllColor_.Background;
    in.highlightForeground = highlightAllColor_.Foreground;
    in.matches = &matches_;
    in.brackets = brackets_;
    in.caretShown = hasFocus() && caretOn_;
    in.rightEdgeColumn = rightEdge_;
    // Each rectangle of the region on its own: two rows far apart repaint two rows, not all between.
    const QRegion& region = event->region();
    for (const QRect& clip : region) {
        if (clip.left() < gutter_.width()) paintGutter(p, clip);
        renderer_.paint(p, clip, *editor_, geo_, in);
    }
    // Where a caret now stands on screen, so that the next change repaints it away.
    if ((QRegion(caretPainted_) - region).isEmpty()) caretPainted_ = QRect();
    const QRect caret = renderer_.caretRect(*editor_, geo_, in.textArea);
    if (in.caretShown && region.intersects(caret)) caretPainted_ = caretPainted_.united(caret);
}

void TSynEdit::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    relayout();
    refreshHighlight();
}

void TSynEdit::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) viewport()->update();
}

}  // namespace zelkon::view
