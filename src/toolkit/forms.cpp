/*
 * Builds a window from a JSON description and keeps it in shape afterwards. Build loads the
 * description; ApplyDescription creates the components by class name, ties them to fields and
 * handlers by name, chains the tab order and sizes the window so that the client area gets its
 * design size. Handlers and extra component classes must therefore be registered before Build, as
 * an unknown name throws. From then on each resize of the client area recomputes the anchored
 * controls from their design rectangles, and a filter on the application offers key presses to the
 * form before the focused control gets them.
 */
#include "toolkit/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <algorithm>
#include <stdexcept>

#include "toolkit/application.h"
#include "toolkit/error_trap.h"
#include "toolkit/file_dialogs.h"

namespace zelkon::toolkit {

namespace {

// The map lives inside the function so that it exists, with the five built-in classes in it, at
// the first call, even one made during static initialisation.
std::map<QString, ComponentFactory>& componentClasses() {
    static std::map<QString, ComponentFactory> classes = [] {
        std::map<QString, ComponentFactory> built;
        built[QStringLiteral("TEdit")] = [](QWidget* parent, const QJsonObject&) -> QObject* {
            return new TEdit(parent);
        };
        built[QStringLiteral("TButton")] = [](QWidget* parent, const QJsonObject&) -> QObject* {
            return new TButton(parent);
        };
        built[QStringLiteral("TLabel")] = [](QWidget* parent, const QJsonObject&) -> QObject* {
            return new TLabel(parent);
        };
        built[QStringLiteral("TOpenDialog")] = [](QWidget* parent, const QJsonObject&) -> QObject* {
            return new TOpenDialog(parent);
        };
        built[QStringLiteral("TSaveDialog")] = [](QWidget* parent, const QJsonObject&) -> QObject* {
            return new TSaveDialog(parent);
        };
        return built;
    }();
    return classes;
}

// The text is stored as UTF-8, which is how ShowCurrentException decodes what(), so names outside
// ASCII survive into the dialog.
std::runtime_error descriptionError(const QString& what) {
    return std::runtime_error(what.toStdString());
}

// Without an array the control sticks to the left and top. An empty array gives 0, which placeSpan
// lays out the same way. Unknown side names are ignored.
unsigned anchorsOf(const QJsonValue& value) {
    if (!value.isArray()) return akLeft | akTop;
    unsigned anchors = 0;
    for (const QJsonValue& side : value.toArray()) {
        const QString name = side.toString();
        if (name == QLatin1String("akLeft"))
            anchors |= akLeft;
        else if (name == QLatin1String("akTop"))
            anchors |= akTop;
        else if (name == QLatin1String("akRight"))
            anchors |= akRight;
        else if (name == QLatin1String("akBottom"))
            anchors |= akBottom;
    }
    return anchors;
}

// Places one side pair of a control: kept distance to the near side, the far side, or both.
void placeSpan(bool nearAnchor, bool farAnchor, int designStart, int designLength, int designExtent,
               int extent, int& start, int& length) {
    // Example: start 10, length 80 in a design extent of 100 leaves a far distance of 10. At
    // extent 150, both anchors give length 130 from 10, the far anchor alone gives start 60 with
    // length 80, and the near anchor alone or none keeps 10 and 80.
    const int farDistance = designExtent - (designStart + designLength);
    start = designStart;
    length = designLength;
    if (nearAnchor && farAnchor) {
        // Clamped, as an extent smaller than the two kept distances would give a negative length:
        // 15 - 10 - 10 becomes 0.
        length = std::max(0, extent - farDistance - designStart);
    } else if (farAnchor) {
        start = extent - farDistance - designLength;
    }
}

}  // namespace

// A second registration under the same name replaces the first, built-in classes included;
// components already created are not affected.
void RegisterComponentClass(const QString& className, ComponentFactory factory) {
    componentClasses()[className] = std::move(factory);
}

bool IsComponentClassRegistered(const QString& className) {
    return componentClasses().count(className) != 0;
}

// Throws when the file cannot be opened, is not valid JSON, or holds something other than an
// object at its top level.
QJsonObject ReadFormDescription(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw descriptionError(QStringLiteral("Form resource %1 not found").arg(path));
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        throw descriptionError(
            QStringLiteral("Form resource %1 is broken: %2").arg(path, parseError.errorString()));
    return document.object();
}

// The client area: re-applies the anchors whenever its size changes.
class TForm::Client : public QWidget {
  public:
    explicit Client(TForm* form) : QWidget(form), form_(form) {}

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        form_->applyAnchors();
    }

  private:
    TForm* form_;
};

TForm::TForm() : client_(new Client(this)) {
    setCentralWidget(client_);
}

// Taken off while the form's members still exist, because the filter reads them. qApp is null when
// the application object is already gone.
TForm::~TForm() {
    if (qApp) qApp->removeEventFilter(this);
}

// Events receive a copy of the handler when the description is applied, so registering a name
// again later does not change events already bound.
void TForm::RegisterHandler(const QString& name, TNotifyEvent handler) {
    handlers_[name] = std::move(handler);
}

// Kept apart from the other handlers because the signature differs; the form's OnKeyDown is looked
// up here.
void TForm::RegisterKeyHandler(const QString& name, TKeyEvent handler) {
    keyHandlers_[name] = std::move(handler);
}

QObject* TForm::FindComponent(const QString& name) const {
    const auto it = components_.find(name);
    return it == components_.end() ? nullptr : it->second;
}

// Runs once. The flag is set before the work, so after a failed build a second call returns
// without trying again. Errors in the description reach the caller, while an exception from
// OnCreate is shown in the error dialog and the build goes on.
void TForm::Build() {
    if (built_) return;
    built_ = true;
    const QString resource = DescriptionResource();
    if (!resource.isEmpty()) {
        ApplyDescription(ReadFormDescription(resource));
    } else if (RequireDerivedFormResource) {
        throw descriptionError(
            QStringLiteral("Form resource %1 not found").arg(QString::fromLatin1(metaObject()->className())));
    }
    if (OnCreate) RunTrapped([this] { OnCreate(this); });
    // Density: the layout stays in 96-DPI logical pixels; Qt's high-DPI scaling multiplies positions,
    // sizes and font heights by the screen's density / 96 when it draws, once, for this screen.
    focusFirstControl();
}

// The order matters: components must exist before the menu and the tab order can refer to them,
// and the menu bar must be in place before the window's height is worked out.
void TForm::ApplyDescription(const QJsonObject& description) {
    setWindowTitle(description.value(QLatin1String("Caption")).toString());
    KeyPreview = description.value(QLatin1String("KeyPreview")).toBool(false);
    designClient_ = QSize(description.value(QLatin1String("ClientWidth")).toInt(client_->width()),
                          description.value(QLatin1String("ClientHeight")).toInt(client_->height()));
    client_->resize(designClient_);

    for (const QJsonValue& value : description.value(QLatin1String("Components")).toArray()) {
        const QJsonObject block = value.toObject();
        if (block.value(QLatin1String("Class")).toString() == QLatin1String("TMainMenu")) {
            buildMenu(block);
        } else {
            createComponent(block);
        }
    }
    const QString menuName = description.value(QLatin1String("Menu")).toString();
    if (!menuName.isEmpty()) {
        // The cast gives null both for a missing component and for one that is no menu, so one
        // check covers both.
        auto* menu = dynamic_cast<TMainMenu*>(FindComponent(menuName));
        if (!menu) throw descriptionError(QStringLiteral("Menu %1 not found").arg(menuName));
        setMenuBar(menu->Bar());
    }

    // Stable, so controls with equal TabOrder values keep the order of the description. A, B, C
    // with 2, 0, 1 become B, C, A, linked pairwise as B to C, then C to A.
    std::stable_sort(tabOrder_.begin(), tabOrder_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabOrder_.size(); ++i)
        setTabOrder(tabOrder_[i - 1].second, tabOrder_[i].second);

    // The stored size is the client area's; the window adds the menu bar above it.
    move(description.value(QLatin1String("Left")).toInt(x()),
         description.value(QLatin1String("Top")).toInt(y()));
    int menuHeight = 0;
    // menuWidget() gives null when there is no menu bar, whereas menuBar() would create one.
    if (QWidget* bar = menuWidget()) {
        // A bar may wrap into more rows at a small width, so the height is asked for the design
        // width; a negative answer means that height does not depend on width.
        menuHeight = bar->heightForWidth(designClient_.width());
        if (menuHeight < 0) menuHeight = bar->sizeHint().height();
    }
    resize(designClient_.width(), designClient_.height() + menuHeight);
    // Forces the layout to run now, as the client area's size is otherwise not settled before the
    // window is shown.
    if (layout()) layout()->activate();
    // Correct for any difference between the bar's hint and the height the layout gave it.
    const QSize off = designClient_ - client_->size();
    // Example: for a 400 x 300 client area and a hinted bar of 20 the window is 320 high. If the
    // layout gives the bar 22, the client area gets 298, and the missing 2 make the window 322.
    if (!off.isNull()) resize(size() + off);
    // Called directly because a window not yet shown gets its resize events only later.
    applyAnchors();

    for (const QString& event : {QStringLiteral("OnCreate"), QStringLiteral("OnKeyDown")}) {
        const QString handlerName = description.value(event).toString();
        if (handlerName.isEmpty()) continue;
        if (event == QLatin1String("OnCreate")) {
            // Only stored here; Build calls it once the whole description has been applied.
            OnCreate = notifyHandler(handlerName);
        } else {
            const auto it = keyHandlers_.find(handlerName);
            if (it == keyHandlers_.end())
                throw descriptionError(QStringLiteral("Method %1 not found").arg(handlerName));
            OnKeyDown = it->second;
        }
    }
    // The filter sits on the application because a key press is delivered to the focused control,
    // not to the form. Removing it first keeps a single registration if another description is
    // applied.
    if (qApp) {
        qApp->removeEventFilter(this);
        qApp->installEventFilter(this);
    }
}

TNotifyEvent TForm::notifyHandler(const QString& name) const {
    const auto it = handlers_.find(name);
    if (it == handlers_.end()) throw descriptionError(QStringLiteral("Method %1 not found").arg(name));
    return it->second;
}

QObject* TForm::createComponent(const QJsonObject& block) {
    const QString className = block.value(QLatin1String("Class")).toString();
    const QString name = block.value(QLatin1String("Name")).toString();
    const auto factory = componentClasses().find(className);
    if (factory == componentClasses().end())
        throw descriptionError(QStringLiteral("Class %1 not found").arg(className));
    QObject* component = factory->second(client_, block);
    if (!component) throw descriptionError(QStringLiteral("Class %1 built nothing").arg(className));
    // Gives the component an owner even if its factory ignored the parent it was handed.
    if (!component->parent()) component->setParent(client_);
    component->setObjectName(name);

    if (auto* widget = qobject_cast<QWidget*>(component)) {
        widget->setGeometry(block.value(QLatin1String("Left")).toInt(),
                            block.value(QLatin1String("Top")).toInt(),
                            block.value(QLatin1String("Width")).toInt(widget->width()),
                            block.value(QLatin1String("Height")).toInt(widget->height()));
        const QString caption = block.value(QLatin1String("Caption")).toString();
        if (auto* label = qobject_cast<TLabel*>(widget)) {
            // Must follow setGeometry, since the label keeps the bottom edge stored there: top 10
            // and height 20 with a fitted height of 16 end as top 14, height 16.
            label->SetCaption(caption);
        } else if (auto* button = qobject_cast<TButton*>(widget)) {
            button->setText(PlainMenuText(caption));
        } else if (auto* edit = qobject_cast<TEdit*>(widget)) {
            // Set before the events are bound below, so the initial text does not fire OnChange.
            edit->setText(block.value(QLatin1String("Text")).toString());
        }
        // Read by screen readers only: nothing drawn shows it.
        const QString accessibleName = block.value(QLatin1String("AccessibleName")).toString();
        if (!accessibleName.isEmpty()) widget->setAccessibleName(accessibleName);
        // Recorded after the caption is set, so a label is anchored from its fitted rectangle, not
        // from the described one.
        anchored_.push_back({widget, anchorsOf(block.value(QLatin1String("Anchors"))), widget->geometry()});
        const QJsonValue tab = block.value(QLatin1String("TabOrder"));
        // Controls that Tab cannot reach, such as TLabel with its NoFocus policy, stay out of the
        // order even if they state a TabOrder.
        if (tab.isDouble() && widget->focusPolicy() & Qt::TabFocus)
            tabOrder_.emplace_back(tab.toInt(), widget);
        widget->show();
    }
    bindComponent(name, component);
    // An empty handler name is looked up too and throws unless registered, unlike in menu items
    // and the form's own events, where empty means no handler.
    for (auto it = block.begin(); it != block.end(); ++it) {
        if (it.key().startsWith(QLatin1String("On")) && it.value().isString())
            bindEvent(component, it.key(), it.value().toString());
    }
    return component;
}

void TForm::buildMenu(const QJsonObject& block) {
    auto* menu = new TMainMenu(this);
    const QString name = block.value(QLatin1String("Name")).toString();
    menu->setObjectName(name);
    bindComponent(name, menu);
    addMenuItems(menu, nullptr, block.value(QLatin1String("Items")).toArray());
}

// Goes depth first: an item is created and bound before its children, and its first child turns it
// into a menu. With a null parent the items go on the bar itself.
void TForm::addMenuItems(TMainMenu* menu, TMenuItem* parent, const QJsonArray& items) {
    for (const QJsonValue& value : items) {
        const QJsonObject block = value.toObject();
        const QString name = block.value(QLatin1String("Name")).toString();
        const QString caption = block.value(QLatin1String("Caption")).toString();
        TMenuItem* item = parent ? parent->AddItem(name, caption) : menu->AddItem(name, caption);
        bindComponent(name, item);
        const QString onClick = block.value(QLatin1String("OnClick")).toString();
        if (!onClick.isEmpty()) item->OnClick = notifyHandler(onClick);
        addMenuItems(menu, item, block.value(QLatin1String("Items")).toArray());
    }
}

// A component without a name is created but cannot be found later. If a name occurs twice, the
// later component takes it. A field's setter returns false when the component does not suit it.
void TForm::bindComponent(const QString& name, QObject* component) {
    if (name.isEmpty()) return;
    components_[name] = component;
    const auto field = fields_.find(name);
    if (field != fields_.end() && !field->second(component))
        throw descriptionError(QStringLiteral("Component %1 does not fit its field").arg(name));
}

// The handler is looked up first, so an unknown method is reported before an unsupported event.
// The casts also accept registered classes derived from TEdit or TButton.
void TForm::bindEvent(QObject* component, const QString& event, const QString& handlerName) {
    TNotifyEvent handler = notifyHandler(handlerName);
    if (auto* edit = qobject_cast<TEdit*>(component); edit && event == QLatin1String("OnChange")) {
        edit->OnChange = std::move(handler);
    } else if (auto* button = qobject_cast<TButton*>(component);
               button && event == QLatin1String("OnClick")) {
        button->OnClick = std::move(handler);
    } else {
        throw descriptionError(
            QStringLiteral("Event %1 of %2 not supported").arg(event, component->objectName()));
    }
}

// Works from the design rectangles, not from the current geometry, so a control squeezed to
// nothing regains its size when the window grows back.
void TForm::applyAnchors() {
    if (designClient_.isEmpty()) return;
    const QSize now = client_->size();
    for (const Anchored& a : anchored_) {
        int left = 0, width = 0, top = 0, height = 0;
        placeSpan(a.anchors & akLeft, a.anchors & akRight, a.designRect.x(), a.designRect.width(),
                  designClient_.width(), now.width(), left, width);
        placeSpan(a.anchors & akTop, a.anchors & akBottom, a.designRect.y(), a.designRect.height(),
                  designClient_.height(), now.height(), top, height);
        a.widget->setGeometry(left, top, width, height);
    }
}

std::vector<QWidget*> TForm::TabOrderList() const {
    std::vector<QWidget*> list;
    for (const auto& entry : tabOrder_) list.push_back(entry.second);
    return list;
}

void TForm::focusFirstControl() {
    for (const auto& entry : tabOrder_) {
        QWidget* widget = entry.second;
        // Checked at the time of the call, as OnCreate may have disabled a control that comes
        // first in the order.
        if (widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void TForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first showing sets the focus; later ones leave it where the user had it.
    if (!shownOnce_) {
        shownOnce_ = true;
        focusFirstControl();
    }
}

void TForm::closeEvent(QCloseEvent* event) {
    // No close query and no close handler: closing is allowed, and closing the main form ends the program.
    event->accept();
    if (Application && Application->MainForm() == this) Application->Terminate();
}

// Sees the events of all objects in the application, so it first narrows them to key events of
// widgets in this window; dialogs are windows of their own and drop out. Returning true keeps the
// event from its receiver.
bool TForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return false;
    if (event->type() == QEvent::KeyRelease) {
        // A new press may reuse the address of the last one; a release between them ends the last one.
        // Only a release in this form counts: while the handler's error dialog is open, the keys go to the
        // dialog, and the press the handler came from still travels on to the form's parents afterwards.
        previewedEvent_ = nullptr;
        return false;
    }
    if (!KeyPreview || !OnKeyDown) return false;
    // An ignored key event travels on to the parents of its receiver; offer it to the form only once.
    if (event == previewedEvent_ && previewedReceiver_) {
        auto* first = qobject_cast<QWidget*>(previewedReceiver_.data());
        // Example: an edit ignores a key, and Qt sends the same event to the client area and then
        // to the form. Both are ancestors of the edit, so neither offers it to OnKeyDown again.
        if (first && first != widget && widget->isAncestorOf(first)) return false;
    }
    // Noted before the handler runs, because a handler that opens a dialog lets other events
    // through here before it returns.
    previewedEvent_ = event;
    previewedReceiver_ = watched;
    const auto* keyEvent = static_cast<QKeyEvent*>(event);
    std::uint16_t key = VirtualKeyOf(*keyEvent);
    const TShiftState shift = ShiftStateOf(keyEvent->modifiers());
    RunTrapped([&] { OnKeyDown(this, key, shift); });
    // A handler swallows the key by setting it to 0. A key whose code was 0 from the start has not
    // been swallowed and must still reach its control, hence the second test.
    return key == 0 && VirtualKeyOf(*keyEvent) != 0;
}

}  // namespace zelkon::toolkit
