// The value controls every editor shares: the scroll bar holding the selected parameter's range
// and value (hscParm), the value list (lstParms, opened by cmdList or a click on lblParm), the
// name and value labels, the number box (lblNum: shows the raw value, takes a typed one on
// Enter), the mouse wheel over them (one step a notch), the SET menu, and the send LED.
#pragma once

#include "app/common/lamp.h"
#include "engine/editing/value_rules.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollBar;

namespace orvex {

class ValueControls : public QObject {
    Q_OBJECT
public:
    // Creates the controls as children of `window` (laid out by the caller). Focus that lands
    // on the scroll bar goes to `focusHome` (the grid in use, set with SetFocusHome).
    explicit ValueControls(QWidget* window);

    QScrollBar* scrollBar() const { return hscParm_; }
    QPushButton* listButton() const { return cmdList_; }
    QListWidget* list() const { return lstParms_; }
    QLabel* nameLabel() const { return lblParmName_; }
    QLabel* valueLabel() const { return lblParm_; }
    QLineEdit* numberBox() const { return lblNum_; }

    void SetFocusHome(QWidget* widget) { focusHome_ = widget; }

    // Selects a parameter: range, value, texts. `entries` builds the value list when it is first
    // opened; `textOf` gives a value's text while the thumb is dragged.
    void Select(const QString& name, int min, int max, int value,
                std::function<QString(int)> textOf, std::function<QStringList()> entries);
    // The same with the engine's UTF-8 texts.
    void Select(const QString& name, int min, int max, int value,
                std::function<std::string(int)> textOf,
                std::function<std::vector<std::string>()> entries);
    // No parameter selected: scroll bar and list button disabled, labels cleared, the name
    // label showing `idleName`, the list hidden.
    void Deselect(const QString& idleName = QStringLiteral("Controller section"));
    bool IsSelected() const { return selected_; }
    int Value() const { return value_; }
    int Min() const { return min_; }
    int Max() const { return max_; }

    // The program moved the value (after an edit, undo, "+"/"-"): the scroll bar follows without
    // firing valueChosen, the labels show it.
    void ShowValue(int value);

    // Opens or closes the value list (cmdList, a click on lblParm).
    void ToggleList();

    // The controls laid out as every editor shows them, for the caller to add: the name label
    // over the value label with its list button, the number label and the scroll bar.
    QGridLayout* MakeLayout() const;

signals:
    // The user chose a value with the scroll bar (arrows, page, thumb released) or the list.
    void valueChosen(int value);
    // The thumb is being dragged: the labels show `value`, nothing is applied yet.
    void valueScrolled(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateLabels(int value);
    void OnScrollValue(int value);
    void PickListRow(int row);
    // A value the user gave (typed, wheeled): kept in range, shown, and chosen when it differs.
    void Choose(int value);
    void OnNumberEntered();
    void BackHome();

    QWidget* window_;
    QScrollBar* hscParm_;
    QPushButton* cmdList_;
    QListWidget* lstParms_;
    QLabel* lblParmName_;
    QLabel* lblParm_;
    QLineEdit* lblNum_;
    QPointer<QWidget> focusHome_;
    std::function<QString(int)> textOf_;
    std::function<QStringList()> entries_;
    bool listBuilt_ = false;
    bool selected_ = false;
    bool inUpdate_ = false;
    int min_ = 0, max_ = 127, value_ = 0;
    int wheelRest_ = 0; // wheel movement short of a whole notch
};

// The SET menu (mnuSET with its items mnusSET0..n) at `globalPos`; `pick` gets the value of the
// item chosen. The menu deletes itself when it closes.
QMenu* PopupSetMenu(QWidget* parent, const std::vector<SetMenuItem>& items, const QPoint& globalPos,
                    std::function<void(int)> pick);
// The same menu, not shown yet (the editors add their own entries under the values).
QMenu* MakeSetMenu(QWidget* parent, const std::vector<SetMenuItem>& items,
                   std::function<void(int)> pick);

// The send LED (shpLed) with its 100 ms timer (Timer1): green while sending, dark green after.
class SendLed : public Lamp {
    Q_OBJECT
public:
    static constexpr unsigned kOn = 0x00FF00, kOff = 0x008000;
    explicit SendLed(QWidget* parent = nullptr);
    // Green now, dark green 100 ms later.
    void Pulse();
    // Green (or dark green) until told otherwise, for the test note.
    void Hold(bool on);
    QTimer* timer() { return &timer_; }

private:
    QTimer timer_;
};

} // namespace orvex
