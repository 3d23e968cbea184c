// Forms built from a form description: a JSON document naming the window's properties, its controls,
// its menu tree and the handlers its events are bound to.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "toolkit/controls.h"
#include "toolkit/keys.h"

namespace zelkon::toolkit {

// Key-down event: Key is the virtual key code; a handler that sets it to 0 keeps the key from the control.
using TKeyEvent = std::function<void(QObject* Sender, std::uint16_t& Key, TShiftState Shift)>;

// Builds a component of a registered class for a control block of a form description. Widgets get
// `parent` (the form's client area) as their parent; the form sets geometry, anchors and tab order after.
using ComponentFactory = std::function<QObject*(QWidget* parent, const QJsonObject& block)>;
void RegisterComponentClass(const QString& className, ComponentFactory factory);
bool IsComponentClassRegistered(const QString& className);

// Anchor sides of a control: each one keeps the control's distance to that side of the client area.
enum TAnchorKind : unsigned { akLeft = 1u, akTop = 2u, akRight = 4u, akBottom = 8u };

class TForm : public QMainWindow {
    Q_OBJECT
  public:
    TForm();
    ~TForm() override;

    // Where the form's description lies (a Qt resource path); empty for a form without one.
    virtual QString DescriptionResource() const { return {}; }

    // Applies the description, runs OnCreate inside the error trap and scales for the screen. Called once
    // by TApplication::CreateForm right after construction.
    void Build();
    // Applies a description: window properties, controls, menu, field and handler bindings.
    void ApplyDescription(const QJsonObject& description);

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& caption) { setWindowTitle(caption); }
    void SetCaption(const std::string& caption) {
        setWindowTitle(QString::fromUtf8(caption.data(), qsizetype(caption.size())));
    }

    // The part of the window below the menu bar that holds the controls.
    QWidget* ClientArea() const { return client_; }
    QObject* FindComponent(const QString& name) const;
    // Controls that can take the focus, in tab order.
    std::vector<QWidget*> TabOrderList() const;

    bool KeyPreview = false;
    TNotifyEvent OnCreate;
    TKeyEvent OnKeyDown;

  protected:
    // Handlers and fields are found by the names the description uses.
    void RegisterHandler(const QString& name, TNotifyEvent handler);
    void RegisterKeyHandler(const QString& name, TKeyEvent handler);
    template <class C>
    void RegisterField(const QString& name, C*& field) {
        fields_[name] = [&field](QObject* component) {
            field = dynamic_cast<C*>(component);
            return field != nullptr;
        };
    }

    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Anchored {
        QWidget* widget;
        unsigned anchors;
        QRect designRect;  // at the design client size
    };
    class Client;

    QObject* createComponent(const QJsonObject& block);
    void buildMenu(const QJsonObject& block);
    void addMenuItems(TMainMenu* menu, TMenuItem* parent, const QJsonArray& items);
    void bindComponent(const QString& name, QObject* component);
    void bindEvent(QObject* component, const QString& event, const QString& handlerName);
    TNotifyEvent notifyHandler(const QString& name) const;
    void applyAnchors();
    void focusFirstControl();

    QWidget* client_;  // a Client
    QSize designClient_{0, 0};
    std::map<QString, TNotifyEvent> handlers_;
    std::map<QString, TKeyEvent> keyHandlers_;
    std::map<QString, std::function<bool(QObject*)>> fields_;
    std::map<QString, QObject*> components_;
    std::vector<Anchored> anchored_;
    std::vector<std::pair<int, QWidget*>> tabOrder_;
    bool built_ = false;
    bool shownOnce_ = false;
    // Key preview: the event last offered to OnKeyDown and where it was delivered, so that the same event
    // travelling up to parent widgets is not offered twice.
    const QEvent* previewedEvent_ = nullptr;
    QPointer<QObject> previewedReceiver_;

  protected:
    void showEvent(QShowEvent* event) override;
};

// Reads a form description from a resource or file; throws std::runtime_error when it is missing or broken.
QJsonObject ReadFormDescription(const QString& path);

}  // namespace zelkon::toolkit
