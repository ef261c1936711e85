// The one accessible interface of every drawn control: Qt's widget interface with the role,
// texts, value and actions the control gives.
#include "app/common/accessibility.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

namespace orvex {

namespace {

// Each query goes on to control_, which is the same object as the widget seen through its other
// base, so nothing is cached here and a change in the control shows at the next query.
// QAccessibleWidget supplies the rest, such as geometry, parent and focus. The value side is
// reached through interface_cast only, which keeps controls without a range from passing for
// sliders.
class DrawnControlInterface final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    DrawnControlInterface(QWidget* widget, AccessibleControl& control)
        : QAccessibleWidget(widget, control.AccessibleRole()), control_(control) {}

    QAccessible::Role role() const override { return control_.AccessibleRole(); }

    // The control's own text wins, then the accessibleName or accessibleDescription set on the
    // widget, then Qt's text. Only an empty Value is handed back empty.
    QString text(QAccessible::Text which) const override {
        QString own = control_.AccessibleText(which);
        if (own.isEmpty() && which == QAccessible::Name) {
            own = widget()->accessibleName();
        }
        if (own.isEmpty() && which == QAccessible::Description) {
            own = widget()->accessibleDescription();
        }
        return own.isEmpty() && which != QAccessible::Value ? QAccessibleWidget::text(which) : own;
    }

    // The control can add these five flags but not clear one that Qt has set. Any other flag it
    // returns is dropped until it gets a line here.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const QAccessible::State own = control_.AccessibleState();
        s.checkable = s.checkable || own.checkable;
        s.checked = s.checked || own.checked;
        s.pressed = s.pressed || own.pressed;
        s.selected = s.selected || own.selected;
        s.readOnly = s.readOnly || own.readOnly;
        return s;
    }

    // The four child queries must give the same answer: with hidden children the count is 0, and
    // neither an index nor a screen position may lead to a knob or tick line.
    int childCount() const override {
        return control_.AccessibleHidesChildren() ? 0 : QAccessibleWidget::childCount();
    }
    QAccessibleInterface* child(int index) const override {
        return control_.AccessibleHidesChildren() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return control_.AccessibleHidesChildren() ? -1 : QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return control_.AccessibleHidesChildren() ? nullptr : QAccessibleWidget::childAt(x, y);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        int min = 0, max = 0, step = 0;
        // Only the yes or no of AccessibleRange matters here; the three numbers are thrown away.
        if (t == QAccessible::ValueInterface && control_.AccessibleRange(min, max, step)) {
            // The cast has to come before the conversion to void*: the caller casts the pointer
            // straight back to QAccessibleValueInterface*, and with two bases that part does not
            // lie where `this` points.
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleValueInterface
    QVariant currentValue() const override { return control_.AccessibleValue(); }
    void setCurrentValue(const QVariant& value) override {
        int min = 0, max = 0, step = 0;
        if (widget()->isEnabled() && control_.AccessibleRange(min, max, step)) {
            // With a range of 0 to 127 a request for 200 sets 127. A value that is no number reads
            // as 0 and is clamped likewise. std::clamp needs min <= max, so AccessibleRange must
            // report them in that order.
            control_.SetAccessibleValue(std::clamp(value.toInt(), min, max));
        }
    }
    QVariant maximumValue() const override { return Range(1); }
    QVariant minimumValue() const override { return Range(0); }
    QVariant minimumStepSize() const override { return Range(2); }

    // QAccessibleActionInterface
    QStringList actionNames() const override {
        // The control's actions come first and Qt's follow without repeats, so an action both know
        // is listed once and doAction gives it to the control.
        QStringList names = control_.AccessibleActions();
        for (const QString& n : QAccessibleWidget::actionNames()) {
            if (!names.contains(n)) {
                names.append(n);
            }
        }
        return names;
    }
    void doAction(const QString& action) override {
        if (control_.AccessibleActions().contains(action)) {
            // A disabled control swallows its own action; it is not passed on to Qt's handling.
            if (widget()->isEnabled()) {
                control_.DoAccessibleAction(action);
            }
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    // `which` picks 0 minimum, 1 maximum or 2 step. A control that leaves the range untouched, as
    // the default does, yields 0 for each.
    int Range(int which) const {
        int r[3] = {0, 0, 0};
        control_.AccessibleRange(r[0], r[1], r[2]);
        return r[which];
    }

    // Not owned: it refers into the widget itself and is valid only while the widget lives.
    AccessibleControl& control_;
};

// The buttons a line edit shows inside itself (its clear button) have neither text nor name:
// they take their action's text, or "Clear" and the box's name.
class LineEditButtonInterface final : public QAccessibleWidget {
public:
    explicit LineEditButtonInterface(QToolButton* button)
        : QAccessibleWidget(button, QAccessible::PushButton) {}

    QString text(QAccessible::Text which) const override {
        // The cast holds because the constructor accepts nothing but a QToolButton.
        auto* button = static_cast<QToolButton*>(widget());
        QAction* action = button->defaultAction();
        if (which == QAccessible::Name) {
            if (action != nullptr && !action->text().isEmpty()) {
                return action->text();
            }
            // The box's name as a screen reader has it (its own, or its label's).
            QAccessibleInterface* box =
                QAccessible::queryAccessibleInterface(button->parentWidget());
            const QString boxName = box != nullptr ? box->text(QAccessible::Name) : QString();
            // In a box named "Search" the button reads "Clear Search".
            return boxName.isEmpty() ? QObject::tr("Clear") : QObject::tr("Clear %1").arg(boxName);
        }
        if (which == QAccessible::Description) {
            return QObject::tr("Empties the box");
        }
        return QAccessibleWidget::text(which);
    }

    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    void doAction(const QString& action) override {
        if (action == QAccessibleActionInterface::pressAction() && widget()->isEnabled()) {
            static_cast<QToolButton*>(widget())->click();
        }
    }
};

// Returning null leaves the object to Qt's own interfaces. The order of the tests counts: a drawn
// control that is also a window gets the control's interface, not the plain window one.
QAccessibleInterface* DrawnControlFactory(const QString& className, QObject* object) {
    // Asked once for each class of the object, most derived first: answer on the first.
    if (object == nullptr || !object->isWidgetType() ||
        className != QLatin1String(object->metaObject()->className())) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    // This class is private to Qt, so it can be recognised by its name only.
    if (className == QLatin1String("QLineEditIconButton")) {
        if (auto* button = qobject_cast<QToolButton*>(widget)) {
            return new LineEditButtonInterface(button);
        }
    }
    // AccessibleControl is no relative of QWidget, so only a dynamic_cast can find it beside the
    // widget base.
    if (auto* control = dynamic_cast<AccessibleControl*>(widget)) {
        return new DrawnControlInterface(widget, *control);
    }
    // Our windows are plain widgets, which Qt takes for a filler: a screen reader should meet
    // a window with its title.
    if (widget->isWindow() && className.startsWith(QLatin1String("orvex::"))) {
        // The name test needs Q_OBJECT in the window's class; without it the meta-object reports
        // the name of the Qt base.
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces() {
    QAccessible::installFactory(DrawnControlFactory);
}

void AccessibleChanged(QWidget* widget, QAccessible::Event what) {
    if (QAccessible::isActive()) {
        // The event may live on the stack because updateAccessibility is done with it on return.
        QAccessibleEvent event(widget, what);
        QAccessible::updateAccessibility(&event);
    }
}

void AccessibleValueChanged(QWidget* widget, int value) {
    if (QAccessible::isActive()) {
        // A value change has its own event class, which carries the new value along.
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

void AnnounceStatus(QLabel* label, const QString& title, const QString& text) {
    // Set before the early return, so the name is right even if a screen reader starts later.
    // "MIDI" and "Ready" give "MIDI: Ready"; an empty text leaves the title alone and is not
    // announced.
    label->setAccessibleName(text.isEmpty() ? title : title + QStringLiteral(": ") + text);
    if (!QAccessible::isActive() || text.isEmpty()) {
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent announcement(label, text);
    QAccessible::updateAccessibility(&announcement);
#else
    // No announcement event in this Qt: a screen reader that watches the status line hears the
    // change of its name.
    QAccessibleEvent event(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
#endif
}

} // namespace orvex
