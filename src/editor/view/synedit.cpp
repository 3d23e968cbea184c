// First cut of the editor widget; painting and input arrive with the view.
#include "editor/view/synedit.h"

#include <QPainter>

namespace zelkon::view {

std::int64_t TSynEditLines::Count() const { return owner_.editor().lineCount(); }
std::string TSynEditLines::Strings(std::int64_t index) const {
    return std::string(owner_.editor().lineText(index + 1));
}
void TSynEditLines::LoadFromFile(const std::string& path) { owner_.editor().loadFromFile(path); }
void TSynEditLines::SaveToFile(const std::string& path) { owner_.editor().saveToFile(path); }

TSynEdit::TSynEdit(QWidget* parent) : QAbstractScrollArea(parent), editor_(std::make_unique<editor::Editor>()) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
}
TSynEdit::~TSynEdit() = default;

void TSynEdit::applyDescription(const QJsonObject&) {}
void TSynEdit::Clear() {
    editor_->clear();
    viewport()->update();
}
std::string TSynEdit::Text() const { return editor_->text(); }
void TSynEdit::SetText(const std::string& text) {
    editor_->setText(text);
    viewport()->update();
}
void TSynEdit::SetHighlightSearch(const std::string& text, editor::SearchOptions options) {
    editor_->setHighlightSearch(text, options);
    viewport()->update();
}
int TSynEdit::SearchReplaceEx(const std::string& search, const std::string& replace,
                              editor::SearchOptions options, editor::Pos start) {
    int n = editor_->searchReplaceEx(search, replace, options, start);
    viewport()->update();
    return n;
}
void TSynEdit::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::white);
}

}  // namespace zelkon::view
