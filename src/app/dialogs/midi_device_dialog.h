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
    // The controller's value is empty for "(none)".
    using Apply = std::function<void(const std::optional<std::string>& input,
                                     const std::optional<std::string>& output,
                                     const std::optional<std::string>& controller)>;
    // The controller list's first row: no controller keyboard.
    static constexpr const char* kNoController = "(none)";

    // The lists hold the device names in device order; a selected index of -1 selects nothing.
    // The controller list offers "(none)" and the inputs but the built-in instrument; `controller`
    // names the chosen one
    // (empty: none; a name not listed selects nothing).
    MidiDeviceDialog(const std::vector<std::string>& inputs, int selectedInput,
                     const std::vector<std::string>& outputs, int selectedOutput,
                     const std::string& controller, Apply apply, QWidget* parent = nullptr);

private:
    void OnOk();

    QListWidget* inputDevice_;
    QListWidget* outputDevice_;
    QListWidget* controllerDevice_;
    Apply apply_;
};

} // namespace orvex
