// frmMain, the SysEx Manager: sends and receives the session's SysEx buffer, loads and saves it,
// shows what it holds, opens the editors and tools, checks the instrument and switches its mode.
#pragma once

#include "app/common/editor_host.h"
#include "app/common/midi_link.h"
#include "app/common/window_dialogs.h"
#include "app/main/editor_pool.h"
#include "engine/library/patch_library.h"
#include "engine/session/receive_job.h"
#include "engine/session/session.h"
#include "engine/sysex/models.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace orvex {

class ChannelSlider;
class Lamp;

// Windows other than the editors that the main window opens; each plugs in when it exists.
enum class Tool : int { Converter, Organizer, BankViewer, MidiPad, DeviceDialog, Library, Count };

// The main window is the program's EditorHost and one observer of the session: it keeps no
// shared state of its own, only its controls, its lamps and the receive in progress.
class MainWindow : public QWidget, public EditorHost, private Session::Observer {
    Q_OBJECT
public:
    static constexpr unsigned kInOn = 0x0000FF, kInOff = 0x000080;
    static constexpr unsigned kOutOn = 0x00FF00, kOutOff = 0x008000;
    static constexpr unsigned kThruOn = 0x00FFFF, kThruOff = 0x00A0A0;

    MainWindow(Session& session, WindowDialogs& dialogs, MidiLink& midi, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up from the session's configuration on: the command list, MIDI, the channel, the
    // sound-mode list; shows the window and loads `file` when it is not empty.
    void Startup(const std::string& file);

    void RefreshBufferInfo();
    // Loads a SysEx file, or the SysEx of a Standard MIDI File, into the buffer; with `ask` the
    // user chooses it, starting from `path`. An unsaved buffer is only replaced after "Throw
    // SysEx Buffer?" is answered Yes.
    void LoadFile(const std::string& path, bool ask);
    // The status line under the buttons: how the last receive, send or load ended.
    QString StatusText() const;
    void ShowStatus(const QString& text);
    bool SaveBuffer();
    // Lights OUT for one pulse and sends one long message; 0 or the driver's error.
    int SendLong(ByteView bytes);
    void SetChannel(int channel);
    bool ThruEnabled() const { return thruEnabled_; }

    // Told of every dump received and every file loaded, for the library's memory of every patch:
    // the data, how it came and the file ("" for a received dump).
    std::function<void(ByteView data, SightingKind how, const std::string& file)> patchesSeen;
    // Told of the files the other windows opened or wrote (EditorHost::FileSeen).
    std::function<void(const std::string& path, SightingKind how)> fileSeen;

    // Plugs in a window the main window opens; its button is enabled from then on.
    void SetToolOpener(Tool tool, std::function<void()> open);
    // Plugs in an editor kind: builds its window for a slot (see EditorPool::Factory).
    void SetEditorFactory(EditorKind kind, std::function<QWidget*(EditorHost&, int slot)> make);

    // The instrument check: mode and fitted expansions, shown in a message.
    void CheckInstrument();
    // The receive watchdog's period.
    static constexpr int kWatchdogMs = 500;
    // How often the devices are looked at: one that went away is said at once, one that came
    // back is taken again.
    static constexpr int kPortWatchMs = 500;

    // --- EditorHost ---
    Session& SharedSession() override { return session_; }
    MidiLink& Midi() override { return midi_; }
    WindowDialogs& UserDialogs() override { return dialogs_; }
    void FileSeen(const std::string& path, SightingKind how) override {
        if (fileSeen) {
            fileSeen(path, how);
        }
    }
    KnobDesk& Knobs() override { return knobs_; }
    bool OpenEditorFor() override;
    int TakeEditorInstance(EditorKind kind) override { return pool_.TakeEditorInstance(kind); }
    void ReleaseEditorInstance(EditorKind kind, int slot) override {
        pool_.ReleaseEditorInstance(kind, slot);
    }
    void PlaceWindow(Placement where, QWidget* window) override {
        pool_.PlaceWindow(where, window);
    }
    void SelectEditMode(EditMode mode) override;
    void ReportChannel(int channel) override { session_.ReportChannel(channel); }
    QWidget* MainWidget() override { return this; }
    void AddChildWindow(QWidget* window) override;
    void SetCloseRefused() override { closeRefused_ = true; }

signals:
    // The buffer changed (fed by the session); a non-empty path is the file it was loaded from.
    void bufferChanged(const QString& path);
    // What the window shows of the buffer was brought up to date (after every change of it).
    void bufferShown();
    // An editor reported its channel (0-based), fed by the session.
    void channelReported(int channel);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Session::Observer
    void OnBufferChanged(const std::string& path) override;
    void OnChannelReported(int channel) override;

    void BuildControls();
    void FillCommandList();
    void EnableMainPanel(bool on);
    void ShowIdle();
    void StartReceiving();
    // Ends the receive; `portGone` when a device went away (the status line says so, no box).
    void StopReceiving(bool portGone = false);
    void OnSendClicked();
    void SendBuffer();
    void OnExecClicked();
    void OnCommandChosen(int index);
    void OnSoundModeChosen(int index);
    void OnThruClicked();
    void OnLongDataArrived();
    void OnReceivedData(const Bytes& bytes);
    void OnShortData(std::uint32_t message);
    // The controller keyboard's notes, bend, aftertouch and controllers go to the instrument on
    // the transmit channel, whatever the thru box says: a keyboard is chosen to be played. A
    // knob mapped to a parameter (or being learned) sets it instead, from either input.
    void OnControllerData(std::uint32_t message);
    // Sends a channel message as thru does and lights THRU; false for other messages.
    bool PassThrough(std::uint32_t message, bool toTxChannel);
    void OnWatchdog();
    void OnPortWatch();
    void OnLampPulseOver();
    void OnViewer();
    void OnAbout();
    void StartBufferDrag();
    void PulseLamps(int ms);
    void TestNote(bool on);
    // The first bytes of an answer replace the buffer; until then it keeps what it held. False
    // when the buffer could not take them (the message has been shown).
    bool TakeAnswer(const Bytes& bytes, bool first);
    // The window after a receive ended: the controls back and how it ended on the status line.
    void FinishReceive(bool portGone);
    void ShowReceiveProgress();
    void ShowFileName();
    bool FillRecordFromBuffer();
    bool ViewerAvailable(DumpArea area) const;
    void UpdateToolButtons();
    void OpenTool(Tool tool);
    bool HasTool(Tool tool) const;
    std::string Caption() const { return windowTitle().toStdString(); }

    Session& session_;
    WindowDialogs& dialogs_;
    MidiLink& midi_;
    // Before the pool: the editors it closes leave the desk.
    KnobDesk knobs_;
    EditorPool pool_;

    DumpArea bufferArea_ = AreaEmpty;
    bool sending_ = false;
    bool stopRequested_ = false;
    Bytes currentRequest_;
    // The receive from Execute until it ends.
    ReceiveJob receive_;
    bool lampLit_ = false;
    bool sizeLabelDue_ = false;
    bool thruEnabled_ = false;
    bool thruFollowsChannel_ = false;
    bool closeRefused_ = false;
    bool checking_ = false;
    bool testNoteSounding_ = false;
    bool started_ = false;
    QPoint dragStart_;
    bool dragArmed_ = false;
    std::array<std::function<void()>, static_cast<std::size_t>(Tool::Count)> tools_{};
    std::vector<QPointer<QWidget>> childWindows_;

    // Controls, named as their objectName.
    QWidget* picMain_ = nullptr;
    QFrame* picSend_ = nullptr;
    QFrame* picRec_ = nullptr;
    QPushButton* cmdConfig_ = nullptr;
    Lamp* ledIn_ = nullptr;
    Lamp* ledOut_ = nullptr;
    Lamp* ledThru_ = nullptr;
    QCheckBox* chkThru_ = nullptr;
    ChannelSlider* slider_ = nullptr;
    QLabel* lblChn_ = nullptr;
    QPushButton* cmdTest_ = nullptr;
    QPushButton* cmdOpen_ = nullptr;
    QLabel* lblName_ = nullptr;
    QPushButton* cmdConvert_ = nullptr;
    QLabel* lblBufCont_ = nullptr;
    QPushButton* cmdSend_ = nullptr;
    QLabel* lblBuffer_ = nullptr;
    QLabel* lblPct_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QComboBox* lstCmd_ = nullptr;
    QPushButton* cmdExec_ = nullptr;
    QPushButton* cmdCheck_ = nullptr;
    QLabel* lblEditMode_ = nullptr;
    QComboBox* lstEditMode_ = nullptr;
    QPushButton* cmdOrganizer_ = nullptr;
    QPushButton* cmdLibrary_ = nullptr;
    QPushButton* cmdViewer_ = nullptr;
    QPushButton* cmdAbout_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    QLabel* lblFileName_ = nullptr;
    // The status line and, in its place while a receive of known size runs, its progress bar.
    QStackedWidget* picStatus_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QProgressBar* prgReceive_ = nullptr;
    // Children of the window, so tests find them by name like every control.
    QTimer tmrLedPulse_{this};
    QTimer tmrSysEx_{this};
    QTimer tmrPorts_{this};
    // Why the send in progress was stopped, when a device went away during it.
    QString sendEndText_;
    std::vector<QWidget*> mainPanelControls_;
};

// " 1,290 bytes": the size form of the buffer labels.
std::string FormatByteCount(std::int64_t n);

} // namespace orvex
