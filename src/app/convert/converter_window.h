// frmMuffle, "The Veviru": one input file, the conversions its kind offers, one output file, and
// the hand-over to and from the session's SysEx buffer. The conversions are the engine's; the
// window reaches the rest of the program only through its EditorHost.
#pragma once

#include "engine/convert/input_kind.h"
#include "engine/sysex/dialogs.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;
class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QTemporaryFile;

namespace orvex {

class ChooserLabel;
class EditorHost;
struct WaveCards;

class ConverterWindow : public QWidget {
    Q_OBJECT
public:
    // `cards` names the boards and cards of the external-wave question; null offers only
    // "[no selection]". The window belongs to the host's main window and is not shown yet.
    ConverterWindow(EditorHost& host, const WaveCards* cards);
    ~ConverterWindow() override;

    // Shows the window: when it was closed, it starts afresh with the main window's file as
    // input, centred on the screen; when it is open, it only comes to the front.
    void Open();

    const std::string& InputPath() const { return input_; }
    const std::string& OutputPath() const { return output_; }
    int Kind() const { return info_.kind; }
    int Action() const { return action_; }
    // True while the external-wave panel waits for its OK.
    bool WaitingForWave() const { return waiting_; }

    // The window's clicks, callable from code.
    void SetInputFile();
    void SetOutputFile();
    void Go();
    void GetFromBuffer();
    void SendToBuffer();
    // Whether the "Buffer" menu's entries can be used now.
    bool CanGetFromBuffer() const;
    bool CanSendToBuffer() const;

    // The engine's external-wave question, answered through the panel; returns the group id.
    int AskExternalWave(int kind, const std::string& info,
                        const std::vector<ExternalWaveChoice>& choices);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class RunDialogs;

    void BuildControls();
    void TakeInput(const std::string& path, bool complain);
    void RebuildActions();
    void PickAction(int action);
    void ToggleActionList();
    void HideActionList();
    void PlaceActionList();
    void ShowIcon(QLabel* target, const IconChoice& choice);
    void ShowPaths();
    void SetHelp(const char* text);
    void Hover(const char* text, bool inside);
    void ShowBufferMenu(bool source, const QPoint& globalPos);
    void FitHeight();
    // Go! is usable with an action, an output chosen for it, and no run since that choice.
    void UpdateGo();
    // The help line for wherever the mouse is now (a dialog swallows the leave of a field).
    void HelpForMouse();
    // Drops the copy "Get from buffer" made of a buffer without a file, unless it is `keep`.
    void ReleaseBufferCopy(const std::string& keep = {});
    bool InputIsBufferCopy() const;
    bool Busy() const { return running_ || waiting_; }

    EditorHost& host_;
    const WaveCards* cards_;
    std::unique_ptr<RunDialogs> dialogs_;

    std::string input_ = NoFile;
    InputInfo info_;
    int action_ = ActionNone;
    std::string output_ = NoFile;
    bool goArmed_ = false;
    // The buffer's bytes as a file of our own, for a buffer that has none; removed when the
    // input changes or the window closes.
    std::unique_ptr<QTemporaryFile> bufferCopy_;
    bool running_ = false;
    bool waiting_ = false;
    QEventLoop* waitLoop_ = nullptr;

    QWidget* picMain_ = nullptr; // everything but the wave panel
    QLabel* lblInpFile_ = nullptr;
    ChooserLabel* imgSrc_ = nullptr;
    ChooserLabel* lblSrc_ = nullptr;
    QLabel* label2_ = nullptr;
    ChooserLabel* imgDst_ = nullptr;
    ChooserLabel* lblDst_ = nullptr;
    QLabel* label3_ = nullptr;
    ChooserLabel* imgAct_ = nullptr;
    ChooserLabel* lblAct_ = nullptr;
    QPushButton* cmdAct_ = nullptr;
    QListWidget* lstAct_ = nullptr;
    QPushButton* cmdGo_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    QLabel* lblHelp_ = nullptr;
    QFrame* picSelExtWave_ = nullptr;
    QLabel* lblInfo_ = nullptr;
    QListWidget* lstWaves_ = nullptr;
    QPushButton* cmdOk_ = nullptr;
    QMenu* mnuBuff_ = nullptr;
    QAction* mnuBufferGet_ = nullptr;
    QAction* mnuBufferSend_ = nullptr;
};

// What the main window's "&Veviru" button runs: the converter, made on first use as a child
// window of the host (closed before the program ends), then opened.
std::function<void()> ConverterOpener(EditorHost& host, const WaveCards* cards);

} // namespace orvex
