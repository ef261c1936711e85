// frmMidiDevConfig, "MIDI Devices": picks the MIDI input and output device.
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QListWidget;

namespace orvex {

class MidiDeviceDialog : public QDialog {
    Q_OBJECT
public:
    // Called on OK with the chosen rows' texts; a list without a chosen row gives no value.
    using Apply = std::function<void(const std::optional<std::string>& input,
                                     const std::optional<std::string>& output)>;

    // The lists hold the device names in device order; a selected index of -1 selects nothing.
    MidiDeviceDialog(const std::vector<std::string>& inputs, int selectedInput,
                     const std::vector<std::string>& outputs, int selectedOutput, Apply apply,
                     QWidget* parent = nullptr);

private:
    void OnOk();

    QListWidget* inputDevice_;
    QListWidget* outputDevice_;
    Apply apply_;
};

} // namespace orvex
