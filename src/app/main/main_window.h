// frmMain, the SysEx Manager: owns the SysEx buffer and its file, sends and receives it, shows
// what it holds, opens the editors and tools, checks the instrument and switches its sound mode.
#pragma once

#include "app/main/editor_pool.h"
#include "app/main/midi_link.h"
#include "engine/config/config.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/dialogs.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/sysex_buffer.h"
#include "engine/sysex/transfer.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

namespace orvex {

class ChannelSlider;
class Lamp;

// The settings the main window works with, as the configuration file gives them.
struct ShellSettings {
    int sendBlockSize = 256;
    int sendDelay = 20; // milliseconds between two sent pieces
    int txChannel = 0;  // 0-based
    SysExHeader header = kDefaultSysExHeader;
    std::string patchDir; // start folder of the file dialogs
    // The command list: entry 0 is {"[Manual dump]", empty}.
    std::vector<std::pair<std::string, Bytes>> macros{{"[Manual dump]", {}}};
};

// Windows other than the editors that the main window opens; each plugs in when it exists.
enum class Tool { Converter, Organizer, BankViewer, MidiPad, DeviceDialog };

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr unsigned kInOn = 0x0000FF, kInOff = 0x000080;
    static constexpr unsigned kOutOn = 0x00FF00, kOutOff = 0x008000;
    static constexpr unsigned kThruOn = 0x00FFFF, kThruOff = 0x00A0A0;

    MainWindow(Dialogs& dialogs, MidiLink* midi, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up from the configuration on: the command list, MIDI, the channel, the fixed
    // messages, the sound-mode list; shows the window and loads `file` when it is not empty.
    void Startup(const Config& config, const std::string& file);
    // The command list again, after the configuration was read anew.
    void SetMacros(std::vector<DumpRequestMacro> macros);

    // The transfer state machine: 0 start, 1 sending, 2 receiving, 3 idle.
    void SetMode(int newMode);
    TransferMode Mode() const { return mode_; }
    TransferMode& ModeRef() { return mode_; }

    void RefreshBufferInfo();
    // Loads a file into the buffer; with `ask` the user chooses it, starting from `path`.
    void LoadFile(const std::string& path, bool ask);
    bool SaveBuffer();
    // Lights OUT for one pulse and sends one long message; 0 or the driver's error.
    int SendLong(ByteView bytes);
    void SetChannel(int channel);
    // An editor that becomes active selects its sound mode: 0 patch, 1 performance, 2 GM. Choosing
    // another entry sends the mode messages, as a choice in the list does.
    void SelectEditMode(int mode);

    SysExBuffer& Buffer() { return buffer_; }
    const std::string& BufferFileName() const { return bufferFileName_; }
    int BufferArea() const { return bufferArea_; }
    int TxChannel() const { return txChannel_; }
    int PatchChannel() const { return patchChannel_; }
    int RhythmChannel() const { return rhythmChannel_; }
    int EditMode() const { return editMode_; }
    bool ThruEnabled() const { return thruEnabled_; }
    const Config& Settings() const { return settings_; }
    const FixedMessages& Fixed() const { return fixed_; }
    Dialogs& UserDialogs() { return dialogs_; }
    MidiLink* Midi() { return midi_; }
    EditorPool& Pool() { return pool_; }
    TransferRecord& Record() { return pool_.Record(); }

    // Plugs in a window the main window opens; its button is enabled from then on.
    void SetToolOpener(Tool tool, std::function<void()> open);
    // Windows that close before the main window does at shutdown, newest last.
    void AddChildWindow(QWidget* window);
    // A child window that refuses to close during shutdown sets this.
    void SetCloseRefused() { closeRefused_ = true; }
    // The program's patch groups: the instrument check probes the optional ones and marks them
    // present or not, with the group id a fitted board reports, for every window that lists them.
    void SetPatchGroups(std::vector<PatchGroup>* groups) { patchGroups_ = groups; }
    // The display name of a card (wave source 1 or 2, group id); empty when unknown.
    void SetCardNamer(std::function<std::string(int, int)> namer) { cardName_ = std::move(namer); }

    // An editor sends its messages one at a time, paced, with its progress bar; only while idle.
    void SendWithProgress(ByteView messages, QWidget* progressBox, QProgressBar* bar);
    int SendPatchTo(int target, ByteView image);
    int SendPerformanceTo(int target, ByteView image);

    // The instrument check: mode and fitted expansions, shown in a message.
    void CheckInstrument();
    // The receive watchdog's period.
    static constexpr int kWatchdogMs = 500;

signals:
    // Another window changed the buffer; a non-empty path is the file it was just loaded from.
    void bufferChanged(const QString& path);
    // An editor reports its channel (0-based); adopted in performance mode.
    void channelReported(int channel);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void EnableMainPanel(bool on);
    void StartReceiving();
    void StopReceiving();
    void RunSendLoop();
    void OnSendClicked();
    void OnExecClicked();
    void OnCommandChosen(int index);
    void OnSoundModeChosen(int index);
    void OnThruClicked();
    void OnLongDataArrived();
    void OnReceivedData(const Bytes& data);
    void OnShortData(std::uint32_t message);
    void OnWatchdog();
    void OnLampPulseOver();
    void OnBufferChanged(const QString& path);
    void OnChannelReported(int channel);
    void OnViewer();
    void OnAbout();
    void StartBufferDrag();
    void PulseLamps(int ms);
    void TestNote(bool on);
    void ShowFileName();
    void WaitMs(int ms);
    bool FillRecordFromBuffer();
    bool ViewerAvailable(int area) const;
    void UpdateToolButtons();
    std::string Caption() const { return windowTitle().toStdString(); }

    Dialogs& dialogs_;
    MidiLink* midi_;
    EditorPool pool_;
    Config settings_;
    FixedMessages fixed_;

    SysExBuffer buffer_;
    std::string bufferFileName_ = NoFile;
    int bufferArea_ = 0;
    TransferMode mode_ = TransferMode::Idle;
    Bytes currentRequest_;
    bool autoStop_ = false;
    bool lampLit_ = false;
    bool sizeLabelDue_ = false;
    bool thruEnabled_ = false;
    bool thruFollowsChannel_ = false;
    int editMode_ = 0;
    int txChannel_ = 0;
    int patchChannel_ = 0;
    int rhythmChannel_ = 9;
    int editorChannel_ = 0;
    bool closeRefused_ = false;
    bool checking_ = false;
    bool testNoteSounding_ = false;
    bool started_ = false;
    QPoint dragStart_;
    bool dragArmed_ = false;
    std::vector<PatchGroup>* patchGroups_ = nullptr;
    std::function<std::string(int, int)> cardName_;
    std::function<void()> tools_[5];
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
    QPushButton* cmdViewer_ = nullptr;
    QPushButton* cmdAbout_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    QLabel* lblFileName_ = nullptr;
    QTimer tmrLedPulse_;
    QTimer tmrSysEx_;
    std::vector<QWidget*> mainPanelControls_;
};

// " 1,290 bytes": the size form of the buffer labels.
std::string FormatByteCount(std::int64_t n);

} // namespace orvex
