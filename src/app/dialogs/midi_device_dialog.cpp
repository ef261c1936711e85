// The MIDI device dialog's controls and its OK and Cancel.
#include "app/dialogs/midi_device_dialog.h"

#include "app/common/widgets.h"
#include "engine/instrument/virtual_jv2080.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace orvex {

namespace {

// Offers three lists of device names and hands the choices to a callback. DeviceList builds each
// list and selects the given row, or nothing when the index is out of range. The constructor
// derives the controller list from the inputs, and OnOk reads all three back as optional names,
// calls the callback and closes the dialog. Cancel closes it without calling the callback. Choices
// travel as texts rather than row numbers, so equal device names cannot be told apart.
QListWidget* DeviceList(QWidget* parent, const char* name, const std::vector<std::string>& names,
                        int selected) {
    auto* list = MakeNamed<QListWidget>(name, parent);
    for (const std::string& n : names) {
        list->addItem(QString::fromStdString(n));
    }
    if (selected >= 0 && selected < list->count()) {
        list->setCurrentRow(selected);
    } else {
        list->setCurrentRow(-1);
        list->clearSelection();
    }
    // The height is meant for 3 to 6 rows: two devices still get room for three, and ten get six
    // and a scroll bar.
    const int rows = std::max(3, std::min(6, list->count()));
    list->setFixedHeight(list->sizeHintForRow(0) * rows + 2 * list->frameWidth() + 4);
    return list;
}

} // namespace

MidiDeviceDialog::MidiDeviceDialog(const std::vector<std::string>& inputs, int selectedInput,
                                   const std::vector<std::string>& outputs, int selectedOutput,
                                   const std::string& controller, Apply apply, QWidget* parent)
    : QDialog(parent), apply_(std::move(apply)) {
    setObjectName(QStringLiteral("frmMidiDevConfig"));
    setWindowTitle(QStringLiteral("MIDI Devices"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* inLabel = MakeLabel(this, "Label1", "MIDI &Input Port");
    inputDevice_ = DeviceList(this, "inputDevice", inputs, selectedInput);
    // The buddy is what makes the label's underlined letter move the focus to the list.
    inLabel->setBuddy(inputDevice_);
    auto* outLabel = MakeLabel(this, "Label2", "MIDI O&utput Port");
    outputDevice_ = DeviceList(this, "outputDevice", outputs, selectedOutput);
    outLabel->setBuddy(outputDevice_);

    layout->addWidget(inLabel);
    layout->addWidget(inputDevice_);
    layout->addWidget(MakeLine(this, "Line1"));
    layout->addWidget(outLabel);
    layout->addWidget(outputDevice_);
    layout->addWidget(MakeLine(this, "Line2"));
    auto* controllerLabel = MakeLabel(this, "Label3", "&Controller input");
    // The built-in instrument plays no notes, and its one input is the instrument's.
    std::vector<std::string> controllers{kNoController};
    for (const std::string& name : inputs) {
        if (name != kVirtualJv2080Name) {
            controllers.push_back(name);
        }
    }
    // An empty name means the "(none)" row at once. Otherwise the search starts at 1, past that
    // row, and stops at the first match. Rows differ from those of the inputs, so the name is
    // compared: inputs A, the built-in instrument and B give "(none)", A, B, and B is row 2. A
    // name not found leaves -1, so nothing is selected.
    int controllerRow = controller.empty() ? 0 : -1;
    for (std::size_t i = 1; i < controllers.size() && controllerRow < 0; ++i) {
        if (controllers[i] == controller) {
            controllerRow = static_cast<int>(i);
        }
    }
    controllerDevice_ = DeviceList(this, "controllerDevice", controllers, controllerRow);
    controllerDevice_->setToolTip(
        tr("A keyboard whose notes, bend, aftertouch and controllers go to the instrument"));
    controllerLabel->setBuddy(controllerDevice_);
    layout->addWidget(controllerLabel);
    layout->addWidget(controllerDevice_);
    layout->addWidget(MakeLine(this, "Line3"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    // OK goes to OnOk instead of straight to accept, because the choices must be read and passed
    // on first.
    connect(ok, &QPushButton::clicked, this, &MidiDeviceDialog::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The size has to be settled before the centring below, which uses width() and height().
    resize(std::max(sizeHint().width(), 320), sizeHint().height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->availableGeometry();
        // The available area may not start at 0, for instance beside a panel, so its origin is
        // added: 1920 wide from x 0 puts a dialog of 320 at 800.
        move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
    }
}

// A list can have a current item that is not selected, so both are checked before a name is taken;
// otherwise the value stays unset.
void MidiDeviceDialog::OnOk() {
    std::optional<std::string> input;
    std::optional<std::string> output;
    if (QListWidgetItem* item = inputDevice_->currentItem();
        item != nullptr && item->isSelected()) {
        input = item->text().toStdString();
    }
    if (QListWidgetItem* item = outputDevice_->currentItem();
        item != nullptr && item->isSelected()) {
        output = item->text().toStdString();
    }
    std::optional<std::string> controller;
    if (QListWidgetItem* item = controllerDevice_->currentItem();
        item != nullptr && item->isSelected()) {
        // The controller has three outcomes: unset when nothing is selected, an empty string for
        // row 0, and the device name for other rows. Testing the row keeps the text "(none)" from
        // being passed on as a device.
        controller =
            controllerDevice_->currentRow() == 0 ? std::string() : item->text().toStdString();
    }
    // Calling an empty std::function would throw, so a dialog made without a callback just closes.
    // The callback runs before accept, while the dialog is still open.
    if (apply_) {
        apply_(input, output, controller);
    }
    accept();
}

} // namespace orvex
