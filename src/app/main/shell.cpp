// Start-up order of the program and the device dialog's apply step.
#include "app/main/shell.h"

#include "app/common/accessibility.h"
#include "app/convert/converter_window.h"
#include "app/dialogs/midi_device_dialog.h"
#include "app/editors/patch_view.h"
#include "app/editors/perf_view.h"
#include "app/editors/rhythm_view.h"
#include "app/library/bank_viewer_window.h"
#include "app/library/library_window.h"
#include "app/library/patch_organizer.h"
#include "app/pad/midi_pad.h"
#include "engine/files/paths.h"
#include "engine/files/profile.h"

#include <filesystem>

namespace orvex {

// Builds the program's long-lived objects and connects them. The constructor makes the MIDI link
// and then the window that refers to it; Start lists the devices, reads the configuration against
// them, opens the library memory, gives the window its tool and editor openers and hands over to
// MainWindow::Startup. Patches received, opened or saved reach the capture queue through callbacks
// on the window and the dialogs, and its failures return as status text. The session's
// configuration is the shared state: the device dialog and the keep-every-patch switch change it
// in memory and write it to the INI file.
Shell::Shell(WindowDialogs& dialogs) : dialogs_(dialogs), midi_(dialogs) {
    InstallAccessibleInterfaces();
    link_ = std::make_unique<EngineMidiLink>(midi_);
    window_ = std::make_unique<MainWindow>(session_, dialogs_, *link_);
}

Shell::~Shell() {
    // What waits is stored while the window that hears of failures is still there.
    dialogs_.fileWritten = nullptr;
    // The file-written callback uses memory_, so it is cleared above before the queue goes. The
    // queue goes before the window because its completion callback holds a plain pointer to that
    // window.
    memory_.reset();
    window_.reset();
    midi_.CloseMidi();
}

void Shell::Start(const ShellOptions& options) {
    Config config;
    config.iniPath = FindIniPath(options.configOption);
    config.defaultIniPath = FindDefaultIniPath();
    // The virtual instrument is device 0, so a fresh install works without hardware; it takes
    // its settings from the configuration with the others (ApplyConfig).
    auto instrument = std::make_unique<VirtualBackend>();
    // The plain pointer is taken before the move; from the next line on midi_ owns the instrument
    // and virtual_ only refers to it.
    virtual_ = instrument.get();
    midi_.AddBackend(std::move(instrument));
    if (options.extraBackends) {
        for (auto& backend : options.extraBackends()) {
            midi_.AddBackend(std::move(backend));
        }
    }
    // Enumeration has to follow the last AddBackend and precede LoadConfiguration, which is given
    // the resulting device lists.
    midi_.EnumerateMidiDevices();
    LoadConfiguration(config, midi_.Devices(), dialogs_);
    // The wave lists are looked for relative to the folder of the INI file in use, so another
    // --config path also changes where they come from.
    session_.ParameterTables() =
        InitParameterTables(WaveListFolders(std::filesystem::path(config.iniPath).parent_path()));
    // ApplyConfig reads the local config, so it must run before the next line moves it into the
    // session.
    midi_.ApplyConfig(config);
    session_.SetConfiguration(std::move(config));

    // Needs the session's configuration for keepEveryPatch, and must come before Startup, whose
    // file load is reported through the patchesSeen callback set here.
    StartMemory(options.libraryPath);
    window_->SetToolOpener(Tool::DeviceDialog, [this] { OpenDeviceDialog(); });
    window_->SetToolOpener(Tool::Converter,
                           ConverterOpener(*window_, &session_.ParameterTables().cards));
    const std::function<PatchOrganizer*()> organizerWindow = OrganizerWindowOpener(*window_);
    // Drops the returned window pointer so that the same opener fits the void() signature of the
    // tool buttons and the editor links.
    const std::function<void()> openOrganizer = [organizerWindow] { (void)organizerWindow(); };
    window_->SetToolOpener(Tool::Organizer, openOrganizer);
    window_->SetToolOpener(Tool::BankViewer, BankViewerOpener(*window_));
    // The pair of lambdas lets the library window read and change the keep-every-patch setting
    // without knowing Shell.
    const std::function<LibraryWindow*()> openLibrary = LibraryOpener(
        *window_, options.libraryPath, &session_.ParameterTables().cards,
        {[this] { return memory_->Enabled(); }, [this](bool on) { SetKeepEveryPatch(on); }},
        organizerWindow);
    window_->SetToolOpener(Tool::Library, [openLibrary] { (void)openLibrary(); });

    const std::function<void()> openPad = MidiPadOpener(*window_);
    window_->SetToolOpener(Tool::MidiPad, openPad);
    // Each editor factory captures its own copy of these links, but the two linked-setting lambdas
    // reach back to the one linkedSetting_ here, so every editor sees the same value.
    const EditorLinks links{openPad,
                            openOrganizer,
                            [this] { return linkedSetting_; },
                            [this](bool on) { linkedSetting_ = on; },
                            options.libraryPath,
                            [openLibrary](ByteView image, const QString& name) {
                                // The opener can return null, in which case the similarity search
                                // is dropped.
                                if (LibraryWindow* library = openLibrary()) {
                                    library->FindSimilarTo(image, name);
                                }
                            }};
    window_->SetEditorFactory(PatchEditor, [links](EditorHost& host, int) -> QWidget* {
        auto* view = new PatchView(host, links);
        // A view that failed to load is deleted before AddChildWindow, so the host is never given
        // a window that is about to vanish; null tells the caller that there is no editor.
        if (!view->Loaded()) {
            delete view; // it has told the user why
            return nullptr;
        }
        host.AddChildWindow(view);
        return view;
    });
    window_->SetEditorFactory(RhythmEditor, [links](EditorHost& host, int) -> QWidget* {
        auto* view = new RhythmView(host, links);
        host.AddChildWindow(view);
        return view;
    });
    window_->SetEditorFactory(PerformanceEditor, [links](EditorHost& host, int) -> QWidget* {
        auto* view = new PerfView(host, links);
        host.AddChildWindow(view);
        return view;
    });

    // Comes last because it shows the window and may load a file, by which time the openers,
    // factories and memory callbacks must be in place.
    window_->Startup(options.file);
}

void Shell::StartMemory(const std::string& libraryPath) {
    // The default library is made by the first patch kept; one named with --library only when
    // the user says so in the library window.
    MainWindow* window = window_.get();
    memory_ = std::make_unique<CaptureQueue>(
        libraryPath, libraryPath.empty() ? LibraryCreate::IfMissing : LibraryCreate::Never,
        [window](const CaptureDone& done) {
            // Success is silent; the status line hears only of patches that were not stored.
            if (done.report.committed) {
                return;
            }
            // A received dump has no file name, so the message names the dump instead.
            const QString what = done.how == SightingKind::Received
                                     ? QObject::tr("the received dump (it is still in the buffer)")
                                     : QString::fromStdString(done.file);
            const QString text = QObject::tr("Not kept in the library: %1: %2")
                                     .arg(what, QString::fromStdString(done.report.error));
            // Queued, so the text is shown from the window's own event loop whichever thread
            // reports; with the window as context, a call still pending when it is destroyed is
            // discarded.
            QMetaObject::invokeMethod(
                window, [window, text] { window->ShowStatus(text); }, Qt::QueuedConnection);
        });
    // The saved setting is applied before the callbacks below can deliver a first patch.
    memory_->SetEnabled(session_.Configuration().keepEveryPatch);
    window_->patchesSeen = [this](ByteView data, SightingKind how, const std::string& file) {
        memory_->Add(data, how, file);
    };
    window_->fileSeen = [this](const std::string& path, SightingKind how) {
        memory_->AddFile(path, how);
    };
    dialogs_.fileWritten = [this](const std::string& path, ByteView bytes) {
        memory_->Add(bytes, SightingKind::Saved, path);
    };
}

// Takes effect in the queue and the session first and is written afterwards. If the INI file
// cannot be created, the choice still holds for this run.
void Shell::SetKeepEveryPatch(bool on) {
    memory_->SetEnabled(on);
    Config& config = session_.EditConfiguration();
    config.keepEveryPatch = on;
    if (CreateIniFromDefault(config, dialogs_)) {
        (void)WriteProfileString(config.iniPath, kLibrarySection, kKeepEveryPatchKey,
                                 on ? "1" : "0", dialogs_);
    }
}

// An empty optional leaves that device as it is. MIDI is closed during the change, so both ways
// out of the method must open it again.
void Shell::ApplyDeviceChoice(const std::optional<std::string>& input,
                              const std::optional<std::string>& output,
                              const std::optional<std::string>& controller) {
    midi_.CloseMidi();
    Config& config = session_.EditConfiguration();
    // The first write starts from a copy of the default, or the requests would be gone at the
    // next start; when that copy cannot be made (it has said why) nothing changes.
    if ((input || output || controller) && !CreateIniFromDefault(config, dialogs_)) {
        midi_.OpenMidi();
        return;
    }
    const MidiDeviceLists& lists = midi_.Devices();
    if (input) {
        (void)WriteProfileString(config.iniPath, AppName, "Input", *input, dialogs_);
        // The name just written is read back through the start-up loader, which turns it into a
        // device selection by the current lists. The first list entry is touched only when the
        // list is not empty.
        LoadDeviceSetting(config.iniPath, "Input", config.selectedInputDevice, 0,
                          lists.inputDeviceCaps.empty() ? std::string() : lists.inputDeviceCaps[0],
                          lists.inputDeviceCaps, dialogs_);
    }
    if (output) {
        (void)WriteProfileString(config.iniPath, AppName, "Output", *output, dialogs_);
        LoadDeviceSetting(config.iniPath, "Output", config.selectedOutputDevice, 0,
                          lists.outputDeviceCaps.empty() ? std::string()
                                                         : lists.outputDeviceCaps[0],
                          lists.outputDeviceCaps, dialogs_);
    }
    if (controller) {
        (void)WriteProfileString(config.iniPath, AppName, "Controller", *controller, dialogs_);
        LoadControllerSetting(Profile::Load(config.iniPath), config.selectedControllerDevice,
                              lists.inputDeviceCaps);
    }
    // Only the devices: the other settings were applied at start-up, and applying them again
    // would repeat their messages (a bad Boards= text of the virtual instrument, say).
    midi_.SelectDevices(config);
    midi_.OpenMidi();
}

void Shell::OpenDeviceDialog() {
    // Ports come and go while the program runs (a cable, a JACK server started later).
    midi_.RefreshDevices();
    // The inputs and outputs are passed as list indexes, so the refresh has to come before them;
    // the controller is passed by its wanted name. The dialog lives on the stack and exec blocks,
    // so its callback cannot outlive this call.
    MidiDeviceDialog dialog(
        midi_.Devices().inputDeviceCaps, midi_.selectedInputDevice.index,
        midi_.Devices().outputDeviceCaps, midi_.selectedOutputDevice.index,
        midi_.selectedControllerDevice.wanted,
        [this](const std::optional<std::string>& in, const std::optional<std::string>& out,
               const std::optional<std::string>& controller) {
            ApplyDeviceChoice(in, out, controller);
        },
        window_.get());
    dialog.exec();
}

} // namespace orvex
