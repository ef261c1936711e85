// What a screen reader learns about the controls the program draws itself. Qt describes its own
// widgets on the desktop's accessibility bus; a widget that paints itself inherits
// AccessibleControl and says there what it is (a slider, a lamp, a picture), what it shows and
// what a user can do with it. InstallAccessibleInterfaces() makes Qt ask every such widget.
#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

class QLabel;
class QWidget;

namespace orvex {

class AccessibleControl {
public:
    virtual ~AccessibleControl() = default;

    virtual QAccessible::Role AccessibleRole() const = 0;
    // Name (what it is and, for a lamp, its state), Description (what it shows), Value (a
    // slider's value as words). An empty name falls back to the widget's accessibleName.
    virtual QString AccessibleText(QAccessible::Text which) const = 0;
    virtual QAccessible::State AccessibleState() const { return {}; }
    // Whether its child widgets (a knob, tick lines) are parts of the drawing, not controls.
    virtual bool AccessibleHidesChildren() const { return true; }

    // A value a user can set (sliders): false when there is none.
    virtual bool AccessibleRange(int& /*min*/, int& /*max*/, int& /*step*/) const { return false; }
    virtual int AccessibleValue() const { return 0; }
    virtual void SetAccessibleValue(int /*value*/) {}

    // Qt's action names (QAccessibleActionInterface::pressAction() ...) it answers to.
    virtual QStringList AccessibleActions() const { return {}; }
    virtual void DoAccessibleAction(const QString& /*action*/) {}
};

// Registers the interfaces with Qt; once is enough, again does no harm.
void InstallAccessibleInterfaces();

// Tells a listening screen reader that `widget`'s name, description or state changed.
void AccessibleChanged(QWidget* widget, QAccessible::Event what);
// Tells it that a value control moved to `value`.
void AccessibleValueChanged(QWidget* widget, int value);

// The status line `label` now shows `text`: it is said at once, without the focus moving there.
// The label's name becomes "`title`: `text`", so it reads the same when visited later.
void AnnounceStatus(QLabel* label, const QString& title, const QString& text);

} // namespace orvex
