// The thin controls a form description can name: TEdit, TButton, TLabel, TMainMenu and TMenuItem.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;

namespace zelkon::toolkit {

// An event without arguments beyond its sender. Handlers run inside the error trap.
using TNotifyEvent = std::function<void(QObject* Sender)>;

// Single-line text box. OnChange fires after every change of its text, typed or assigned.
class TEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TEdit(QWidget* parent = nullptr);
    std::string Text() const { return text().toUtf8().toStdString(); }
    void SetText(const std::string& value) {
        setText(QString::fromUtf8(value.data(), qsizetype(value.size())));
    }

    TNotifyEvent OnChange;
};

// Push button; never the window's default or cancel button.
class TButton : public QPushButton {
    Q_OBJECT
  public:
    explicit TButton(QWidget* parent = nullptr);

    TNotifyEvent OnClick;
};

// Static caption that sizes itself to its text, keeping its left and bottom edges.
class TLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TLabel(QWidget* parent = nullptr);
    // Sets the caption and fits the label's size to it around the stored left and bottom edges.
    void SetCaption(const QString& caption);
};

class TMenuItem;

// The window's menu bar. Its items are the top-level menus.
class TMainMenu : public QObject {
    Q_OBJECT
  public:
    explicit TMainMenu(QWidget* window);
    QMenuBar* Bar() const { return bar_; }
    TMenuItem* AddItem(const QString& name, const QString& caption);
    const std::vector<TMenuItem*>& Items() const { return items_; }

  private:
    QMenuBar* bar_;
    std::vector<TMenuItem*> items_;
};

// One menu entry: a command, a separator (caption "-"), or a menu holding further items.
class TMenuItem : public QObject {
    Q_OBJECT
  public:
    TMenuItem(QObject* owner, const QString& caption);

    QString Caption() const { return caption_; }
    QAction* Action() const { return action_; }
    // Turns the item into a menu (on first use) and appends a child item to it.
    TMenuItem* AddItem(const QString& name, const QString& caption);
    const std::vector<TMenuItem*>& Items() const { return items_; }
    QMenu* Menu() const { return menu_; }
    bool IsSeparator() const { return caption_ == QLatin1String("-"); }
    // Runs OnClick as a click of the item does.
    void Click();

    TNotifyEvent OnClick;

  private:
    friend class TMainMenu;
    void attachTo(QWidget* container);

    QString caption_;
    QAction* action_ = nullptr;
    QMenu* menu_ = nullptr;
    QWidget* container_ = nullptr;  // the menu bar or menu that shows this item
    std::vector<TMenuItem*> items_;
};

// A caption as it stands: '&' would otherwise mark an access character.
QString PlainMenuText(const QString& caption);

}  // namespace zelkon::toolkit
