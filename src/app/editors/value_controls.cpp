// The shared value controls, the SET menu and the send LED.
#include "app/editors/value_controls.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QValidator>
#include <QWheelEvent>

namespace orvex {

namespace {

// What the number box takes: an optional minus and up to five digits. Checked by hand: a regular
// expression would load and compile its engine for every first editor of a process.
class NumberValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Invalid makes the line edit refuse the keystroke. The sign is not counted, so "-12345"
    // passes and "123456" does not. The digit limit also keeps the number well inside an int.
    State validate(QString& input, int& /*pos*/) const override {
        const qsizetype sign = input.startsWith(QLatin1Char('-')) ? 1 : 0;
        if (input.size() - sign > 5) {
            return Invalid;
        }
        for (qsizetype i = sign; i < input.size(); ++i) {
            if (input[i] < QLatin1Char('0') || input[i] > QLatin1Char('9')) {
                return Invalid;
            }
        }
        // An empty box and a lone minus count as Acceptable too. Enter then still reaches
        // OnNumberEntered, where toInt fails and the old value is put back. The parameter's own
        // range is not checked here but clamped in Choose.
        return Acceptable;
    }
};

} // namespace

// The widgets are children of the window, which owns them, and so is this object. The list is a
// child as well, so it can float over its siblings at a place ToggleList works out.
ValueControls::ValueControls(QWidget* window)
    : QObject(window), window_(window), hscParm_(new QScrollBar(Qt::Horizontal, window)),
      cmdList_(new QPushButton(QStringLiteral("\u25BE"), window)),
      lstParms_(new QListWidget(window)), lblParmName_(new QLabel(window)),
      lblParm_(new QLabel(window)), lblNum_(new QLineEdit(window)) {
    hscParm_->setObjectName("hscParm");
    cmdList_->setObjectName("cmdList");
    lstParms_->setObjectName("lstParms");
    lblParmName_->setObjectName("lblParmName");
    lblParm_->setObjectName("lblParm");
    lblNum_->setObjectName("lblNum");
    cmdList_->setAccessibleName(tr("All values"));
    lstParms_->setAccessibleName(tr("Values"));
    lstParms_->setAccessibleDescription(tr("Every value of the selected parameter"));

    // The thumb's drag only shows the value; it is applied when the thumb is let go.
    hscParm_->setTracking(false);
    hscParm_->setFocusPolicy(Qt::NoFocus);
    hscParm_->installEventFilter(this);
    connect(hscParm_, &QScrollBar::valueChanged, this, &ValueControls::OnScrollValue);
    // While the thumb is dragged, value_ keeps the old value and listeners get only valueScrolled.
    // Letting go raises valueChanged, and OnScrollValue then stores the value and emits
    // valueChosen.
    connect(hscParm_, &QScrollBar::sliderMoved, this, [this](int v) {
        UpdateLabels(v);
        emit valueScrolled(v);
    });

    cmdList_->setToolTip(tr("All values of the parameter"));
    cmdList_->setFixedWidth(cmdList_->sizeHint().height());
    connect(cmdList_, &QPushButton::clicked, this, &ValueControls::ToggleList);

    lstParms_->hide();
    lstParms_->setUniformItemSizes(true);
    lstParms_->installEventFilter(this);
    connect(lstParms_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { PickListRow(lstParms_->row(item)); });

    lblParm_->installEventFilter(this);
    lblParm_->setCursor(Qt::PointingHandCursor);
    lblParm_->setMinimumWidth(140);
    lblParm_->setFrameShape(QFrame::StyledPanel);
    // Wide enough for the longest text the validator lets through, a minus and five digits.
    lblNum_->setFixedWidth(lblNum_->fontMetrics().horizontalAdvance(QStringLiteral("-00000")) + 12);
    lblNum_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblNum_->setValidator(new NumberValidator(lblNum_));
    lblNum_->setToolTip(tr("The value as a number: type one and press Enter"));
    lblNum_->setAccessibleName(tr("Value number"));
    lblNum_->setAccessibleDescription(lblNum_->toolTip());
    lblNum_->installEventFilter(this);
    connect(lblNum_, &QLineEdit::returnPressed, this, &ValueControls::OnNumberEntered);
    // The wheel over any of the value controls steps the value.
    for (QWidget* w : std::initializer_list<QWidget*>{hscParm_, lblParmName_, cmdList_}) {
        w->installEventFilter(this);
    }
    lblParmName_->setMinimumWidth(200);
    QFont bold = lblParmName_->font();
    bold.setBold(true);
    lblParmName_->setFont(bold);
    Deselect();
}

// Points the controls at a parameter without emitting valueChosen. The callbacks are kept until
// the next Select or Deselect, so whatever they refer to must live that long.
void ValueControls::Select(const QString& name, int min, int max, int value,
                           std::function<QString(int)> textOf,
                           std::function<QStringList()> entries) {
    selected_ = true;
    min_ = min;
    max_ = max;
    textOf_ = std::move(textOf);
    entries_ = std::move(entries);
    // The entries are not fetched here: ToggleList asks for them the first time the list is opened
    // for this parameter.
    listBuilt_ = false;
    lstParms_->hide();
    lblParmName_->setText(name);
    hscParm_->setAccessibleName(tr("Value of %1").arg(name));
    // setRange can move the old value and raise valueChanged. With the bar at 100 and a new range
    // of 0 to 63 it would land on 63, and OnScrollValue would report that as the user's choice for
    // the new parameter.
    inUpdate_ = true;
    hscParm_->setRange(min, max);
    // A page is a sixteenth of the range: 0 to 127 gives 8. A switch of 0 to 1 gives 2 / 16 = 0,
    // which the lower bound raises to 1 so that paging still moves.
    hscParm_->setPageStep(std::max(1, (max - min + 1) / 16));
    hscParm_->setValue(value);
    inUpdate_ = false;
    value_ = value;
    UpdateLabels(value);
    hscParm_->setEnabled(true);
    cmdList_->setEnabled(true);
    lblNum_->setEnabled(true);
}

void ValueControls::Select(const QString& name, int min, int max, int value,
                           std::function<std::string(int)> textOf,
                           std::function<std::vector<std::string>()> entries) {
    // Wraps the std::string callbacks in ones that return Qt types. Those return types select the
    // other overload, so this does not call itself.
    Select(
        name, min, max, value,
        [textOf = std::move(textOf)](int v) { return QString::fromStdString(textOf(v)); },
        [entries = std::move(entries)] {
            QStringList list;
            for (const std::string& e : entries()) {
                list << QString::fromStdString(e);
            }
            return list;
        });
}

// Clearing selected_ stops the scroll, number, wheel and list handlers from reporting values.
// Dropping the callbacks also releases whatever they captured.
void ValueControls::Deselect(const QString& idleName) {
    selected_ = false;
    hscParm_->setEnabled(false);
    cmdList_->setEnabled(false);
    lblNum_->setEnabled(false);
    // Cleared after the disabling, not before: a number box that loses the focus by being disabled
    // runs the FocusOut branch of eventFilter, which writes value_ back into both labels.
    lblParm_->clear();
    lblNum_->clear();
    lblParmName_->setText(idleName);
    hscParm_->setAccessibleName(tr("Value"));
    hscParm_->setAccessibleDescription(tr("The selected parameter's value"));
    lstParms_->hide();
    textOf_ = nullptr;
    entries_ = nullptr;
}

// Shows a value without emitting valueChosen, so an owner can call it in response to a change
// without starting a loop. inUpdate_ makes OnScrollValue ignore the bar's own signal.
void ValueControls::ShowValue(int value) {
    value_ = value;
    inUpdate_ = true;
    hscParm_->setValue(value);
    inUpdate_ = false;
    UpdateLabels(value);
    if (listBuilt_ && lstParms_->isVisible()) {
        lstParms_->setCurrentRow(value - min_);
    }
}

// Leaves value_ alone, which lets a thumb drag preview a value and lets Escape or lost focus
// restore the old one. Without a text callback the plain number is shown.
void ValueControls::UpdateLabels(int value) {
    const QString text = textOf_ ? textOf_(value) : QString::number(value);
    lblParm_->setText(QStringLiteral(" ") + text);
    lblNum_->setText(QString::number(value));
    hscParm_->setAccessibleDescription(text.trimmed());
}

void ValueControls::Choose(int value) {
    value = std::clamp(value, min_, max_);
    // Compared before ShowValue, which overwrites value_. At a maximum of 127 a further step up is
    // clamped to 127 and nothing is emitted, but the labels are still rewritten, so a typed "007"
    // becomes "7".
    const bool differs = value != value_;
    ShowValue(value);
    if (differs) {
        emit valueChosen(value);
    }
}

void ValueControls::OnNumberEntered() {
    bool ok = false;
    const int typed = lblNum_->text().toInt(&ok);
    if (!selected_ || !ok) {
        UpdateLabels(value_); // nothing usable typed: the value as it was
        return;
    }
    Choose(typed);
    lblNum_->selectAll(); // the next number may be typed straight over it
}

void ValueControls::BackHome() {
    if (focusHome_) {
        focusHome_->setFocus();
    }
}

// Reached by user moves of the bar and by setRange and setValue in this class; inUpdate_ tells the
// two apart.
void ValueControls::OnScrollValue(int value) {
    if (inUpdate_ || !selected_) {
        return;
    }
    value_ = value;
    UpdateLabels(value);
    emit valueChosen(value);
}

// The layout is returned without a parent, so the caller has to install it. The value label and
// its button sit together without a gap, and the scroll bar takes the spare width. The list is
// left out because it is placed by hand.
QGridLayout* ValueControls::MakeLayout() const {
    auto* value = new QGridLayout;
    value->setHorizontalSpacing(6);
    value->setVerticalSpacing(3);
    value->addWidget(lblParmName_, 0, 0, 1, 3);
    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(0);
    valueRow->addWidget(lblParm_, 1);
    valueRow->addWidget(cmdList_);
    value->addLayout(valueRow, 1, 0);
    value->addWidget(lblNum_, 1, 1);
    value->addWidget(hscParm_, 1, 2);
    value->setColumnStretch(2, 1);
    return value;
}

void ValueControls::ToggleList() {
    if (!selected_) {
        return;
    }
    if (lstParms_->isVisible()) {
        lstParms_->hide();
        if (focusHome_) {
            focusHome_->setFocus();
        }
        return;
    }
    if (!listBuilt_ && entries_) {
        lstParms_->clear();
        lstParms_->addItems(entries_());
        listBuilt_ = true;
    }
    const int rows = std::min(lstParms_->count(), kValueListRows);
    // An empty list has no row to measure and gives a negative hint, so the font height stands in.
    const int itemHeight = lstParms_->sizeHintForRow(0) > 0 ? lstParms_->sizeHintForRow(0)
                                                            : lstParms_->fontMetrics().height();
    const int width = std::max(lblParm_->width() + cmdList_->width(), 200);
    lstParms_->resize(width, rows * itemHeight + 2 * lstParms_->frameWidth());
    // Below the value label, kept inside the window.
    QPoint at = lblParm_->mapTo(window_, QPoint(0, lblParm_->height()));
    // A list that would pass the bottom edge goes above the label instead. With a 400 high window,
    // a label from 300 to 320 and a list of 200, 520 is too low, so it starts at 300 - 200 = 100.
    if (at.y() + lstParms_->height() > window_->height()) {
        at.setY(std::max(0, lblParm_->mapTo(window_, QPoint(0, 0)).y() - lstParms_->height()));
    }
    at.setX(std::min(at.x(), std::max(0, window_->width() - lstParms_->width())));
    lstParms_->move(at);
    // Row 0 stands for min_. With a minimum of -63, the value 0 is row 63, and PickListRow
    // reverses this by adding min_.
    lstParms_->setCurrentRow(value_ - min_);
    lstParms_->show();
    lstParms_->raise();
    lstParms_->setFocus();
}

// Unlike Choose, this emits valueChosen even if the row is the current value. A row of -1 means
// nothing was picked and only closes the list.
void ValueControls::PickListRow(int row) {
    lstParms_->hide();
    if (focusHome_) {
        focusHome_->setFocus();
    }
    if (row < 0 || !selected_) {
        return;
    }
    const int value = min_ + row;
    ShowValue(value);
    emit valueChosen(value);
}

bool ValueControls::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && watched != lstParms_) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (!selected_) {
            return watched == hscParm_; // a disabled scroll bar stays as it is
        }
        // Up or right raises; a notch (120) is one step, a fine wheel adds up to one.
        const QPoint d = wheel->angleDelta();
        // The remainder carries over between events. Three deltas of 50 reach 150, which gives one
        // step and leaves 30. Division rounds toward zero, so downward movement adds up the same
        // way.
        wheelRest_ += std::abs(d.y()) >= std::abs(d.x()) ? d.y() : -d.x();
        const int steps = wheelRest_ / 120;
        wheelRest_ -= steps * 120;
        if (steps != 0) {
            Choose(value_ + steps);
        }
        wheel->accept();
        return true;
    }
    if (watched == lblNum_) {
        if (event->type() == QEvent::FocusOut) {
            UpdateLabels(value_); // leaving without Enter keeps the value
        } else if (event->type() == QEvent::FocusIn) {
            // Delayed until the event loop runs again, because the mouse press that brought the
            // focus goes on to place the cursor and would undo the selection. The focus may have
            // moved on by then, hence the check.
            QTimer::singleShot(0, lblNum_, [box = lblNum_] {
                if (box->hasFocus()) {
                    box->selectAll();
                }
            });
        } else if (event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            UpdateLabels(value_);
            BackHome();
            return true;
        }
        // The line edit still gets the event for its own handling; only Escape is swallowed.
        return false;
    }
    if (watched == hscParm_ && event->type() == QEvent::FocusIn && focusHome_) {
        focusHome_->setFocus(); // the scroll bar never keeps the focus
    } else if (watched == lblParm_ && event->type() == QEvent::MouseButtonPress) {
        if (cmdList_->isEnabled()) {
            ToggleList();
        }
        return true;
    } else if (watched == lstParms_) {
        if (event->type() == QEvent::FocusOut) {
            // Covers focus moving anywhere else, so the list does not stay open over the window.
            lstParms_->hide();
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                PickListRow(lstParms_->currentRow());
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_Home:
            case Qt::Key_End:
                return false; // moving in the list
            default:
                lstParms_->hide(); // any other key closes it
                if (focusHome_) {
                    focusHome_->setFocus();
                }
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// popup returns at once, so the choice arrives later through pick. The menu deletes itself when
// closed, and the returned pointer must not be used after that.
QMenu* PopupSetMenu(QWidget* parent, const std::vector<SetMenuItem>& items, const QPoint& globalPos,
                    std::function<void(int)> pick) {
    QMenu* menu = MakeSetMenu(parent, items, std::move(pick));
    menu->popup(globalPos);
    return menu;
}

QMenu* MakeSetMenu(QWidget* parent, const std::vector<SetMenuItem>& items,
                   std::function<void(int)> pick) {
    auto* menu = new QMenu(parent);
    menu->setObjectName("mnuSET");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* a = menu->addAction(QString::fromStdString(items[i].text));
        a->setObjectName(QStringLiteral("mnusSET%1").arg(i));
        // Copied into the handler, since items is only a reference and may be gone when the user
        // picks.
        const int value = items[i].value;
        QObject::connect(a, &QAction::triggered, menu, [pick, value] { pick(value); });
    }
    return menu;
}

SendLed::SendLed(QWidget* parent) : Lamp(kOn, kOff, parent) {
    setObjectName("shpLed");
    setAccessibleName(tr("Send light"));
    setToolTip(tr("Lights while the editor sends to the instrument"));
    SetStateWords(tr("sending"), tr("idle"));
    SetGoneWord(tr("not on the instrument"));
    timer_.setObjectName("Timer1");
    timer_.setSingleShot(true);
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] { SetOn(false); });
    SetOn(false);
}

// Starting a running timer restarts it, so pulses close together keep the lamp lit: with pulses at
// 0 and 60 ms it goes dark at 160 ms.
void SendLed::Pulse() {
    SetOn(true);
    timer_.start();
}

void SendLed::Hold(bool on) {
    // Stopped first, or the timeout of an earlier pulse would switch off a lamp that is meant to
    // stay lit.
    timer_.stop();
    SetOn(on);
}

} // namespace orvex
