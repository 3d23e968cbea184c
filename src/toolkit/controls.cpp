#include "toolkit/controls.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "toolkit/error_trap.h"

namespace zelkon::toolkit {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
    // textChanged, unlike textEdited, also reports assigned text; it stays silent when the text is equal.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) RunTrapped([this] { OnChange(this); });
    });
}

TButton::TButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick) RunTrapped([this] { OnClick(this); });
    });
}

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const QString& caption) {
    setText(caption);
    const QRect stored = geometry();
    const QSize fitted = sizeHint();
    setGeometry(stored.left(), stored.top() + stored.height() - fitted.height(), fitted.width(),
                fitted.height());
}

QString PlainMenuText(const QString& caption) {
    QString text = caption;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    return text;
}

TMainMenu::TMainMenu(QWidget* window) : QObject(window), bar_(new QMenuBar(window)) {
#ifndef Q_OS_MACOS
    // The bar belongs to the window and takes its place above the client area, also on desktops that
    // offer a global menu.
    bar_->setNativeMenuBar(false);
#endif
}

TMenuItem* TMainMenu::AddItem(const QString& name, const QString& caption) {
    auto* item = new TMenuItem(this, caption);
    item->setObjectName(name);
    item->attachTo(bar_);
    items_.push_back(item);
    return item;
}

TMenuItem::TMenuItem(QObject* owner, const QString& caption) : QObject(owner), caption_(caption) {
    action_ = new QAction(this);
    if (IsSeparator()) {
        action_->setSeparator(true);
    } else {
        // Captions never carry a tab, so Qt reads no shortcut out of them; none is set either.
        action_->setText(PlainMenuText(caption_));
        action_->setShortcut(QKeySequence());
    }
    connect(action_, &QAction::triggered, this, [this] { Click(); });
}

void TMenuItem::attachTo(QWidget* container) {
    container_ = container;
    container->addAction(action_);
}

TMenuItem* TMenuItem::AddItem(const QString& name, const QString& caption) {
    if (!menu_) {
        // A menu's own action replaces the plain one, so that the bar or parent menu opens it.
        menu_ = new QMenu(PlainMenuText(caption_), container_);
        QAction* old = action_;
        action_ = menu_->menuAction();
        if (container_) {
            container_->insertAction(old, action_);
            container_->removeAction(old);
        }
        delete old;
    }
    auto* item = new TMenuItem(this, caption);
    item->setObjectName(name);
    item->attachTo(menu_);
    items_.push_back(item);
    return item;
}

void TMenuItem::Click() {
    if (OnClick) RunTrapped([this] { OnClick(this); });
}

}  // namespace zelkon::toolkit
