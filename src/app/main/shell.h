// The running program: the session (buffer, lock, record, configuration, tables), MIDI and the
// main window, started in the order the program has always started in, and the MIDI device
// dialog's apply step. The only place that builds the main window.
#pragma once

#include "app/main/engine_midi_link.h"
#include "app/main/main_window.h"
#include "engine/config/config.h"
#include "engine/library/library_capture.h"
#include "engine/midi/midi.h"
#include "engine/midi/virtual_port.h"
#include "engine/params/tables.h"
#include "engine/session/session.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvex {

struct ShellOptions {
    std::string configOption; // --config PATH, or empty
    std::string file;         // the command line's file, or empty
    std::string libraryPath;  // --library PATH, or empty for the default library file
    // Back ends after the virtual JV-2080; main() adds the system's ports, tests add none.
    std::function<std::vector<std::unique_ptr<MidiBackend>>()> extraBackends;
};

class Shell {
public:
    explicit Shell(WindowDialogs& dialogs);
    ~Shell();

    // Lists the devices, reads the configuration and the tables, opens MIDI, shows the window
    // and loads the command line's file.
    void Start(const ShellOptions& options);

    MainWindow& Window() { return *window_; }
    Session& SharedSession() { return session_; }
    Midi& MidiEngine() { return midi_; }
    const Config& Configuration() const { return session_.Configuration(); }
    const Tables& ParameterTables() const { return session_.ParameterTables(); }
    // The in-process instrument (device 0); null before Start.
    VirtualBackend* VirtualInstrument() { return virtual_; }

    // The device dialog's OK: closes MIDI, writes and re-applies each chosen name, opens again.
    // The controller's value is empty for none.
    void ApplyDeviceChoice(const std::optional<std::string>& input,
                           const std::optional<std::string>& output,
                           const std::optional<std::string>& controller = std::nullopt);
    // Opens the device dialog (modal).
    void OpenDeviceDialog();

    // The library's memory of every patch received, opened or saved; null before Start.
    CaptureQueue* Memory() { return memory_.get(); }
    // "Keep every patch": on or off at once, and kept in the configuration file.
    void SetKeepEveryPatch(bool on);

private:
    void StartMemory(const std::string& libraryPath);

    WindowDialogs& dialogs_;
    Session session_;
    Midi midi_;
    VirtualBackend* virtual_ = nullptr;
    // The program-wide "linked" setting: the performance editor's box sets it, a patch editor
    // opened in patch mode starts with it.
    bool linkedSetting_ = false;
    std::unique_ptr<EngineMidiLink> link_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<CaptureQueue> memory_;
};

} // namespace orvex
