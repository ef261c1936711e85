// The SysEx Manager window: controls, load/save, send and receive under the session's transfer
// lock, thru, the test note, the sound mode, the instrument check and shutdown.
#include "app/main/main_window.h"

#include "app/common/accessibility.h"
#include "app/common/buffer_guard.h"
#include "app/common/busy_pointer.h"
#include "app/common/close_question.h"
#include "app/common/event_wait.h"
#include "app/common/lamp.h"
#include "app/common/transfer_drag.h"
#include "app/common/widgets.h"
#include "app/editors/drag_pictures.h"
#include "app/main/channel_slider.h"
#include "app/resources/app_icon.h"
#include "engine/config/config.h"
#include "engine/files/paths.h"
#include "engine/files/sysex_file.h"
#include "engine/instrument/memory_map.h"
#include "engine/library/patch_bank.h"
#include "engine/session/instrument_check.h"
#include "engine/session/receive_job.h"
#include "engine/sysex/models.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace orvex {

namespace {

// Doubles as the "tag" property of lblBufCont_. RefreshBufferInfo and TakeAnswer rebuild the
// caption from that property, so a dump kind appended to the caption does not pile up on the one
// before.
constexpr const char* kBufferBaseText = "SysEx Buffer";
// Besides the time a lamp stays lit, this sets the pace of the transfer display. SendBuffer and
// OnReceivedData refresh their figures only when no pulse is running, so the texts change about
// ten times a second at most.
constexpr int kPulseMs = 100;
constexpr int kThruPulseMs = 300;

} // namespace

// The result starts with a space, which pads it inside the sunken labels; callers that put it into
// a sentence trim it. 1234567 gives " 1,234,567 bytes", -1500 gives " -1,500 bytes" and 0 gives "
// 0 bytes".
std::string FormatByteCount(std::int64_t n) {
    const std::string digits = std::to_string(n < 0 ? -n : n);
    // Built by appending only: GCC 12 misreports the concatenation of temporaries at -O3.
    std::string text = n < 0 ? " -" : " ";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // digits.size() - i is the number of digits still to write, so a comma goes in before each
        // full group of three. For "123456" that is 6 at i = 0, where the i > 0 test prevents a
        // leading comma, and 3 at i = 3, which gives "123,456".
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    text += " bytes";
    return text;
}

// Builds the controls and hooks the window to the session and the MIDI link, but opens no device
// and shows nothing; that is left to Startup. Session, dialogs and link are held by reference, so
// they must outlive the window. Tools and editors are plugged in separately through SetToolOpener
// and SetEditorFactory.
MainWindow::MainWindow(Session& session, WindowDialogs& dialogs, MidiLink& midi, QWidget* parent)
    : QWidget(parent), session_(session), dialogs_(dialogs), midi_(midi), knobs_(session, dialogs),
      pool_(this, session.Record()) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("SysEx Manager"));
    setWindowIcon(AppIcon());
    setAcceptDrops(true);
    BuildControls();

    tmrLedPulse_.setObjectName(QStringLiteral("tmrLedPulse"));
    // One single-shot timer serves the three lamps. Starting it again during a pulse restarts the
    // count, so steady traffic keeps a lamp lit instead of making it flicker.
    tmrLedPulse_.setSingleShot(true);
    connect(&tmrLedPulse_, &QTimer::timeout, this, &MainWindow::OnLampPulseOver);
    // Not single-shot, so it goes on firing until it is stopped or restarted. During a receive it
    // is restarted with the time left after each arrival and each tick, and FinishReceive stops
    // it.
    tmrSysEx_.setObjectName(QStringLiteral("tmrSysEx"));
    connect(&tmrSysEx_, &QTimer::timeout, this, &MainWindow::OnWatchdog);
    tmrPorts_.setObjectName(QStringLiteral("tmrPorts"));
    connect(&tmrPorts_, &QTimer::timeout, this, &MainWindow::OnPortWatch);

    // From here on the session and the link can call into this window. The controls and timers
    // already exist at this point, which the handlers depend on.
    session_.AddObserver(this);
    midi_.onLongData = [this] { OnLongDataArrived(); };
    midi_.onShortData = [this](std::uint32_t m) { OnShortData(m); };
    midi_.onControllerData = [this](std::uint32_t m) { OnControllerData(m); };
    // The link reports this after it has processed the waiting input, so knobs_ hears of the end
    // of a pass once the messages of that pass have been through Take.
    midi_.onInputPassEnded = [this] { knobs_.InputPassEnded(); };
}

// The callbacks capture this and the link is not owned here, so each one set in the constructor
// has to be cleared. One left behind would run on a destroyed window at the next MIDI input.
MainWindow::~MainWindow() {
    session_.RemoveObserver(this);
    midi_.onLongData = nullptr;
    midi_.onShortData = nullptr;
    midi_.onControllerData = nullptr;
    midi_.onInputPassEnded = nullptr;
}

// Creates each control, lays it out and connects it. The two calls at the end come last because
// they work on controls that must exist by then: UpdateToolButtons greys the buttons of tools not
// plugged in, and FillCommandList fills the request list.
void MainWindow::BuildControls() {
    picMain_ = this;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(5);

    // Devices, lamps, thru, channel and test note.
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(6);
    top->setVerticalSpacing(3);
    cmdConfig_ = MakeButton(this, "cmdConfig", "Co&nfigure");
    cmdConfig_->setToolTip(tr("Choose the MIDI input and output devices"));
    top->addWidget(cmdConfig_, 0, 0);

    auto* lamps = new QGridLayout;
    lamps->setHorizontalSpacing(5);
    lamps->setVerticalSpacing(1);
    auto* midiLabel = MakeLabel(this, "Label1_0", "MIDI");
    auto* inLabel = MakeLabel(this, "Label2_1", "IN");
    auto* outLabel = MakeLabel(this, "Label2_2", "OUT");
    auto* thruLabel = MakeLabel(this, "lblThru", "THRU");
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    for (QLabel* l : {inLabel, outLabel, thruLabel}) {
        l->setFont(small);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    }
    ledIn_ = new Lamp(kInOn, kInOff, this);
    ledIn_->setObjectName(QStringLiteral("shpLED_2"));
    ledOut_ = new Lamp(kOutOn, kOutOff, this);
    ledOut_->setObjectName(QStringLiteral("shpLED_1"));
    ledThru_ = new Lamp(kThruOn, kThruOff, this);
    ledThru_->setObjectName(QStringLiteral("shpLED_3"));
    ledIn_->setAccessibleName(tr("IN"));
    ledIn_->setToolTip(tr("Lights while MIDI data arrives"));
    ledIn_->SetStateWords(tr("receiving"), tr("idle"));
    ledOut_->setAccessibleName(tr("OUT"));
    ledOut_->setToolTip(tr("Lights while MIDI data goes out"));
    ledOut_->SetStateWords(tr("sending"), tr("idle"));
    ledThru_->setAccessibleName(tr("THRU"));
    ledThru_->setToolTip(tr("Lights while incoming notes are passed through"));
    ledThru_->SetStateWords(tr("passing data through"), tr("idle"));
    chkThru_ = new QCheckBox(this);
    chkThru_->setObjectName(QStringLiteral("chkThru"));
    chkThru_->setToolTip(tr("Pass incoming notes and controllers through to the output"));
    chkThru_->setAccessibleName(tr("Thru"));
    thruLabel->setBuddy(chkThru_);
    lamps->addWidget(midiLabel, 1, 0, Qt::AlignVCenter);
    lamps->addWidget(inLabel, 0, 1);
    lamps->addWidget(outLabel, 0, 2);
    lamps->addWidget(thruLabel, 0, 3);
    lamps->addWidget(ledIn_, 1, 1, Qt::AlignHCenter);
    lamps->addWidget(ledOut_, 1, 2, Qt::AlignHCenter);
    lamps->addWidget(ledThru_, 1, 3, Qt::AlignHCenter);
    lamps->addWidget(chkThru_, 1, 4, Qt::AlignVCenter);
    top->addLayout(lamps, 0, 1, 1, 2, Qt::AlignRight);

    slider_ = new ChannelSlider(this);
    slider_->setObjectName(QStringLiteral("picChannel"));
    // SetChannel answers by calling ShowChannel on the slider, which emits nothing, so a channel
    // chosen by the user does not come round again.
    connect(slider_, &ChannelSlider::channelChosen, this, &MainWindow::SetChannel);
    lblChn_ = MakeLabel(this, "lblChn", "Ch.1");
    // Sized for the longest text, so the stretching slider beside it keeps its width when the
    // channel goes from 9 to 10.
    lblChn_->setMinimumWidth(lblChn_->fontMetrics().horizontalAdvance(QStringLiteral("Ch.16 ")));
    cmdTest_ = MakeButton(this, "cmdTest", "&Test");
    cmdTest_->setToolTip(
        tr("Hold to play a test note; the right button or the menu key opens the MIDI pad"));
    // The filter sees events before the button does. That is how the right mouse button, the menu
    // key and held letter keys get a meaning a QPushButton does not give them.
    cmdTest_->installEventFilter(this);
    connect(cmdTest_, &QPushButton::pressed, this, [this] { TestNote(true); });
    connect(cmdTest_, &QPushButton::released, this, [this] { TestNote(false); });
    auto* channelRow = new QHBoxLayout;
    channelRow->setSpacing(6);
    channelRow->addWidget(slider_, 1);
    channelRow->addWidget(lblChn_);
    top->addWidget(cmdTest_, 1, 0);
    top->addLayout(channelRow, 1, 1, 1, 2);

    cmdOpen_ = MakeButton(this, "cmdOpen", "&Open");
    auto* fileLabel = MakeLabel(this, "Label1_1", "SysEx File");
    lblName_ = MakeLabel(this, "lblName", NoFile);
    lblName_->setFrameShape(QFrame::Panel);
    lblName_->setFrameShadow(QFrame::Sunken);
    // Room for a file name with its folder cut short; the whole path is in the tooltip.
    lblName_->setMinimumWidth(lblName_->fontMetrics().averageCharWidth() * 26);
    // The Ignored policy keeps the text's own width out of the layout, so a long path cannot widen
    // the window. ShowFileName then cuts the path to whatever width the label was given.
    lblName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblName_->setCursor(Qt::PointingHandCursor);
    lblName_->setToolTip(tr("Click to open a SysEx file"));
    lblName_->installEventFilter(this);
    cmdConvert_ = MakeButton(this, "cmdConvert", "&Veviru");
    cmdConvert_->setToolTip(tr("The converter: extract and convert dump data"));
    top->addWidget(cmdOpen_, 2, 0);
    auto* fileRow = new QHBoxLayout;
    fileRow->setSpacing(6);
    fileRow->addWidget(fileLabel);
    fileRow->addWidget(lblName_, 1);
    top->addLayout(fileRow, 2, 1);
    top->addWidget(cmdConvert_, 2, 2);
    top->setColumnStretch(1, 1);
    outer->addLayout(top);

    // The buffer strip.
    picSend_ = MakeStrip(this, "picSend");
    auto* send = new QGridLayout(picSend_);
    send->setContentsMargins(6, 4, 6, 5);
    send->setHorizontalSpacing(6);
    send->setVerticalSpacing(3);
    lblBufCont_ = MakeLabel(picSend_, "lblBufCont", kBufferBaseText);
    // Keeps the bare caption at hand after the visible text has gained a dump kind.
    lblBufCont_->setProperty("tag", QString::fromLatin1(kBufferBaseText));
    QFont bold = lblBufCont_->font();
    bold.setBold(true);
    lblBufCont_->setFont(bold);
    lblPct_ = MakeLabel(picSend_, "lblPct", "");
    lblPct_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPct_->setMinimumWidth(lblPct_->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    cmdSend_ = MakeButton(picSend_, "cmdSend", "S&end");
    cmdSend_->setToolTip(tr("Send the buffer to the instrument"));
    lblBuffer_ = MakeLabel(picSend_, "lblBuffer", " [empty]");
    lblBuffer_->setFrameShape(QFrame::Panel);
    lblBuffer_->setFrameShadow(QFrame::Sunken);
    lblBuffer_->setAlignment(Qt::AlignCenter);
    lblBuffer_->setToolTip(tr("Double click to view; drag to an editor or the organizer"));
    lblBuffer_->installEventFilter(this);
    cmdSave_ = MakeButton(picSend_, "cmdSave", "&Save");
    send->addWidget(lblBufCont_, 0, 0, 1, 2);
    send->addWidget(lblPct_, 0, 2);
    send->addWidget(cmdSend_, 1, 0);
    send->addWidget(lblBuffer_, 1, 1);
    send->addWidget(cmdSave_, 1, 2);
    send->setColumnStretch(1, 1);
    outer->addWidget(picSend_);

    // The receive strip.
    picRec_ = MakeStrip(this, "picRec");
    auto* rec = new QGridLayout(picRec_);
    rec->setContentsMargins(6, 4, 6, 5);
    rec->setHorizontalSpacing(6);
    rec->setVerticalSpacing(3);
    auto* cmdLabel = MakeLabel(picRec_, "Label1_3", "SysEx Command");
    cmdLabel->setFont(bold);
    lstCmd_ = new QComboBox(picRec_);
    lstCmd_->setObjectName(QStringLiteral("lstCmd"));
    // The width comes from the fixed 14 characters set below and not from the longest entry, so a
    // long macro name in the configuration does not stretch the window.
    lstCmd_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lstCmd_->setMinimumContentsLength(14);
    cmdLabel->setBuddy(lstCmd_);
    cmdExec_ = MakeButton(picRec_, "cmdExec", "E&xecute");
    cmdExec_->setToolTip(tr("Send the request and receive the answer into the buffer"));
    rec->addWidget(cmdLabel, 0, 0, 1, 2);
    rec->addWidget(lstCmd_, 1, 0);
    rec->addWidget(cmdExec_, 1, 1);
    rec->setColumnStretch(0, 1);
    outer->addWidget(picRec_);

    // The instrument and the other windows.
    auto* bottom = new QGridLayout;
    bottom->setHorizontalSpacing(6);
    bottom->setVerticalSpacing(4);
    cmdCheck_ = MakeButton(this, "cmdCheck", "Chec&k");
    cmdCheck_->setToolTip(tr("Ask the instrument for its mode and expansion boards"));
    lblEditMode_ = MakeLabel(this, "lblEditMode", "JV2080 MODE");
    lblEditMode_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lstEditMode_ = new QComboBox(this);
    lstEditMode_->setObjectName(QStringLiteral("lstEditMode"));
    lblEditMode_->setBuddy(lstEditMode_);
    cmdOrganizer_ = MakeButton(this, "cmdOrganizer", "O&rganizer");
    cmdLibrary_ = MakeButton(this, "cmdLibrary", "&Library");
    cmdLibrary_->setToolTip(tr("The patch library: every imported patch, found as you type"));
    cmdViewer_ = MakeButton(this, "cmdViewer", "&Viewer");
    cmdViewer_->setToolTip(tr("Open the buffer in its editor"));
    cmdAbout_ = MakeButton(this, "cmdAbout", "&About");
    cmdClose_ = MakeButton(this, "cmdClose", "&Close");
    bottom->addWidget(cmdCheck_, 0, 0);
    bottom->addWidget(lblEditMode_, 0, 1);
    bottom->addWidget(lstEditMode_, 0, 2, 1, 3);
    bottom->addWidget(cmdOrganizer_, 1, 0);
    bottom->addWidget(cmdLibrary_, 1, 1);
    bottom->addWidget(cmdViewer_, 1, 2);
    bottom->addWidget(cmdAbout_, 1, 3);
    bottom->addWidget(cmdClose_, 1, 4);
    outer->addLayout(bottom);

    // One line for how the last transfer or load ended; a receive of known size shows its
    // progress bar there instead.
    picStatus_ = new QStackedWidget(this);
    picStatus_->setObjectName(QStringLiteral("picStatus"));
    lblStatus_ = MakeStatusLabel(picStatus_, "lblStatus");
    lblStatus_->setFrameShape(QFrame::Panel);
    lblStatus_->setFrameShadow(QFrame::Sunken);
    lblStatus_->setAccessibleName(tr("Status"));
    prgReceive_ = new QProgressBar(picStatus_);
    prgReceive_->setObjectName(QStringLiteral("prgReceive"));
    prgReceive_->setAccessibleName(tr("Receive progress"));
    prgReceive_->setTextVisible(true);
    picStatus_->addWidget(lblStatus_);
    picStatus_->addWidget(prgReceive_);
    // Both pages share one height, taken from the taller need. Startup fixes the height of the
    // whole window, so swapping the status line for the progress bar must not ask for more room.
    picStatus_->setFixedHeight(
        std::max(prgReceive_->sizeHint().height(), lblStatus_->fontMetrics().height() + 6));
    outer->addWidget(picStatus_);

    // Holds the full file name, while lblName_ shows it cut to fit. It is hidden and takes no
    // place in the layout.
    lblFileName_ = MakeLabel(this, "lblFileName", NoFile);
    lblFileName_->hide();

    // What EnableMainPanel greys during a transfer. The controls of the two strips are left out on
    // purpose: the strip that started the transfer holds its Stop button and has to stay live, so
    // SendBuffer disables picRec_ and StartReceiving disables picSend_.
    mainPanelControls_ = {cmdConfig_,   chkThru_,     slider_,       lblChn_,     cmdTest_,
                          cmdOpen_,     fileLabel,    lblName_,      cmdConvert_, cmdCheck_,
                          lblEditMode_, lstEditMode_, cmdOrganizer_, cmdLibrary_, cmdViewer_,
                          cmdAbout_,    cmdClose_};

    connect(cmdConfig_, &QPushButton::clicked, this, [this] { OpenTool(Tool::DeviceDialog); });
    connect(chkThru_, &QCheckBox::clicked, this, &MainWindow::OnThruClicked);
    connect(cmdOpen_, &QPushButton::clicked, this,
            [this] { LoadFile(session_.BufferFileName(), true); });
    connect(cmdConvert_, &QPushButton::clicked, this, [this] { OpenTool(Tool::Converter); });
    connect(cmdOrganizer_, &QPushButton::clicked, this, [this] { OpenTool(Tool::Organizer); });
    connect(cmdLibrary_, &QPushButton::clicked, this, [this] { OpenTool(Tool::Library); });
    connect(cmdSend_, &QPushButton::clicked, this, &MainWindow::OnSendClicked);
    connect(cmdSave_, &QPushButton::clicked, this, [this] { (void)SaveBuffer(); });
    // activated fires for a choice made by the user and not for setCurrentIndex. Filling the list
    // therefore selects its first row without taking over that row's request.
    connect(lstCmd_, qOverload<int>(&QComboBox::activated), this, &MainWindow::OnCommandChosen);
    connect(cmdExec_, &QPushButton::clicked, this, &MainWindow::OnExecClicked);
    connect(cmdCheck_, &QPushButton::clicked, this, &MainWindow::CheckInstrument);
    // The user's choice, not a change of index: choosing the mode already shown sends its bytes
    // again, which re-syncs an instrument switched on its own panel.
    connect(lstEditMode_, qOverload<int>(&QComboBox::activated), this,
            &MainWindow::OnSoundModeChosen);
    connect(cmdViewer_, &QPushButton::clicked, this, &MainWindow::OnViewer);
    connect(cmdAbout_, &QPushButton::clicked, this, &MainWindow::OnAbout);
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);

    UpdateToolButtons();
    FillCommandList();
}

// Rows stand in the order of dumpMacros, and OnCommandChosen uses the row number as an index into
// it, so the list must be filled again whenever the macros change. The request is cleared as well:
// until a command is picked, Execute waits for a dump started on the instrument, even though the
// first row is displayed.
void MainWindow::FillCommandList() {
    lstCmd_->clear();
    for (const DumpRequestMacro& m : session_.Configuration().dumpMacros) {
        lstCmd_->addItem(QString::fromLatin1(m.name.c_str()));
    }
    lstCmd_->setCurrentIndex(0);
    currentRequest_.clear();
}

// Call once, after construction and before any editor is opened, because CreateEditorWindows drops
// the pool's window pointers without closing the windows. The steps run from configuration to
// devices to display, and the file comes last, when the window is up and can show messages.
void MainWindow::Startup(const std::string& file) {
    pool_.CreateEditorWindows();
    FillCommandList();
    dialogs_.SetPatchDir(session_.Configuration().patchDir);

    session_.SetBufferFileName(NoFile);
    midi_.Open();
    tmrPorts_.start(kPortWatchMs);
    // Passing the session's own channel back in changes nothing in the session unless it lies
    // outside 0..15. The call is made for the label and the slider, which take their position from
    // it.
    SetChannel(session_.Channel().tx);
    RefreshBufferInfo();

    lblEditMode_->setText(QString::fromLatin1(ModelName(kTargetModel).data()) +
                          QStringLiteral(" MODE"));
    {
        const QSignalBlocker quiet(lstEditMode_); // nothing is sent while the window is hidden
        lstEditMode_->clear();
        lstEditMode_->addItems({QStringLiteral("PATCH"), QStringLiteral("PERFORMANCE"),
                                QStringLiteral("GM - General Midi")});
        lstEditMode_->setCurrentIndex(0);
    }

    adjustSize();
    // Fixed after adjustSize, so the user can change the width but not the height. A new width
    // reaches resizeEvent, which fits the file name again.
    setFixedHeight(sizeHint().height());
    // The top-left corner of the screen for the whole window with its frame: placed by its inner
    // corner, the title bar would lie above the screen where it cannot be grabbed.
    winId();
    // winId() makes Qt create the native window, and without that windowHandle() would normally
    // still be null before the first show(). The null checks fall back to a plain move to the
    // origin.
    const QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : nullptr;
    const QPoint corner = screen != nullptr ? screen->availableGeometry().topLeft() : QPoint();
    if (windowHandle() != nullptr) {
        windowHandle()->setFramePosition(corner);
    } else {
        move(corner);
    }
    show();
    // OnSoundModeChosen returns while this is false or the window is hidden, so no mode bytes go
    // out to the instrument during startup.
    started_ = true;

    // A name made only of blanks counts as none. A path that does not exist is dropped by LoadFile
    // without a message.
    const QString trimmed = Q(file).trimmed();
    if (!trimmed.isEmpty()) {
        LoadFile(trimmed.toStdString(), false);
    }
}

// Tool values serve as indexes into tools_. Passing an empty function unplugs the tool, and its
// button goes grey.
void MainWindow::SetToolOpener(Tool tool, std::function<void()> open) {
    tools_[static_cast<std::size_t>(tool)] = std::move(open);
    UpdateToolButtons();
    // Not during a transfer: the refresh would clear the percentage and overwrite the running byte
    // count. ShowIdle does the refresh when the transfer ends.
    if (session_.Idle()) {
        RefreshBufferInfo(); // a bank viewer plugged in makes a bank in the buffer viewable
    }
}

void MainWindow::SetEditorFactory(EditorKind kind,
                                  std::function<QWidget*(EditorHost&, int slot)> make) {
    // The pool knows only slot numbers. The wrapper adds this window as the EditorHost, so the
    // factory must not be called after the window is gone.
    pool_.SetFactory(kind, [this, make = std::move(make)](int slot) { return make(*this, slot); });
    RefreshBufferInfo();
}

bool MainWindow::HasTool(Tool tool) const {
    return static_cast<bool>(tools_[static_cast<std::size_t>(tool)]);
}

// The test is needed because calling an empty std::function throws. A tool that is not plugged in
// simply does nothing, also when it is asked for by a key or a double click.
void MainWindow::OpenTool(Tool tool) {
    if (HasTool(tool)) {
        tools_[static_cast<std::size_t>(tool)]();
    }
}

// MidiPad and BankViewer have no button of their own. The first is reached from the Test button
// through eventFilter, the second through Viewer, whose state follows ViewerAvailable.
void MainWindow::UpdateToolButtons() {
    cmdConvert_->setEnabled(HasTool(Tool::Converter));
    cmdOrganizer_->setEnabled(HasTool(Tool::Organizer));
    cmdLibrary_->setEnabled(HasTool(Tool::Library));
    cmdConfig_->setEnabled(HasTool(Tool::DeviceDialog));
}

// The order of the calls matters: closeEvent goes through this list backwards, so the window added
// last is asked and closed first.
void MainWindow::AddChildWindow(QWidget* window) {
    childWindows_.emplace_back(window);
}

void MainWindow::EnableMainPanel(bool on) {
    for (QWidget* w : mainPanelControls_) {
        w->setEnabled(on);
    }
    // The loop has just enabled each control in the list, including the buttons of tools that are
    // not plugged in, so their own rules are applied again here.
    if (on) {
        UpdateToolButtons();
        // The panel coming back does not make the buffer viewable: Viewer keeps the buffer's rule
        // (a stopped send returns to idle twice, the second time without a refresh).
        cmdViewer_->setEnabled(ViewerAvailable(bufferArea_));
    }
}

// ---- idle, buffer information ----------------------------------------------------------------

// Back to idle after a send or a receive: the panels come back and the buffer is shown anew.
void MainWindow::ShowIdle() {
    tmrSysEx_.stop();
    EnableMainPanel(true);
    picSend_->setEnabled(true);
    picRec_->setEnabled(true);
    // Comes after the panels are enabled, because the buffer's content has the last word on Send,
    // Save and Viewer: with an empty buffer the three go grey again.
    RefreshBufferInfo();
}

// Derives the labels, the buttons and bufferArea_ anew from the session's buffer. Viewer, double
// click and drag all go by bufferArea_, so call this after any change to the buffer outside a
// running receive.
void MainWindow::RefreshBufferInfo() {
    ShowFileName();
    lblPct_->clear();
    std::string kind;
    const SysExBuffer& buffer = session_.Buffer();
    if (buffer.Size() > 0) {
        lblBuffer_->setText(Q(FormatByteCount(buffer.Size())));
        // Stays enabled during a send because the same button is then Stop. Save and Viewer are
        // held back by sending_ until the send is over.
        cmdSend_->setEnabled(true);
        cmdSave_->setEnabled(!sending_);
        int model = kTargetModel;
        // The kind is judged by the byte count alone, not by the content. Data of a size that
        // matches no dump becomes AreaEmpty: it can still be sent and saved, but the caption stays
        // bare and Viewer is grey.
        const int area = IdentifyDumpArea(buffer.Size(), model);
        bufferArea_ = area > 0 ? static_cast<DumpArea>(area) : AreaEmpty;
        if (bufferArea_ != AreaEmpty) {
            kind = std::string(ModelName(model)) + " " + std::string(DumpAreaName(bufferArea_));
        }
        cmdViewer_->setEnabled(ViewerAvailable(bufferArea_) && !sending_);
    } else {
        lblBuffer_->setText(QStringLiteral(" [empty]"));
        bufferArea_ = AreaEmpty;
        cmdSend_->setEnabled(false);
        cmdSave_->setEnabled(false);
        cmdViewer_->setEnabled(false);
    }
    const QString base = lblBufCont_->property("tag").toString();
    lblBufCont_->setText(kind.empty() ? base : base + QStringLiteral(": ") + Q(kind));
    emit bufferShown();
}

// A patch bank is shown by a tool and the other kinds by an editor from the pool, so the answer
// depends on what has been plugged in as well as on the area. Both ways of plugging in refresh the
// buffer display for this reason.
bool MainWindow::ViewerAvailable(DumpArea area) const {
    switch (area) {
    case AreaPatchBank:
        return HasTool(Tool::BankViewer);
    case AreaPatch:
    case AreaPerformance:
    case AreaPerfParts:
    case AreaRhythm:
    case AreaPerfBank:
    case AreaRhythmBank:
        return pool_.HasEditor(EditorKindFor(area));
    default:
        return false;
    }
}

// The cut depends on the label's present width, so this runs on each resize as well as on each
// change of name. The tooltip carries the full path, or the hint to click when there is no file.
void MainWindow::ShowFileName() {
    const std::string& fileName = session_.BufferFileName();
    const int width = lblName_->contentsRect().width();
    const QFontMetrics fm = lblName_->fontMetrics();
    const std::string shown = FitPathToWidth(
        fileName, width, [&fm](const std::string& s) { return fm.horizontalAdvance(Q(s)); });
    lblName_->setText(Q(shown));
    lblName_->setToolTip(fileName == NoFile ? tr("Click to open a SysEx file") : Q(fileName));
    lblFileName_->setText(Q(fileName));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ShowFileName();
}

void MainWindow::OnBufferChanged(const std::string& path) {
    RefreshBufferInfo();
    emit bufferChanged(Q(path));
}

// Only in performance mode does the transmit channel follow the reported one. The signal goes out
// in any mode, so other windows can act on it.
void MainWindow::OnChannelReported(int channel) {
    if (session_.CurrentEditMode() == EditMode::Performance) {
        SetChannel(channel);
    }
    emit channelReported(channel);
}

// ---- files ---------------------------------------------------------------------------------

void MainWindow::LoadFile(const std::string& path, bool ask) {
    // With ask the path is only the starting point of the file dialog. Without it, as for a
    // dropped file or the one given at startup, the path itself is taken if it exists. Both ways
    // end in NoFile when there is nothing to load.
    std::string chosen = path;
    if (ask) {
        // MIDI files are listed too: their SysEx is what Open takes from them.
        chosen =
            dialogs_.SelectFile("Load SysEx data", path, DialogMode::Open, FileKindSet::SysExMidi);
    } else if (!FileExists(chosen)) {
        chosen = NoFile;
    }
    if (chosen == NoFile) {
        return;
    }
    // Tested before MayReplaceBuffer, so the user is not asked to give up the buffer for a file
    // that has nothing in it.
    if (QFileInfo(Q(chosen)).size() == 0) {
        dialogs_.ShowMessage("File is empty!");
        return;
    }
    if (!MayReplaceBuffer(session_, dialogs_, Caption())) {
        return;
    }
    // A file that does not load leaves the buffer and its file as they were.
    const FileLoad load = [&] {
        const BusyPointer hourglass;
        return BufferLoadFile(session_.Buffer(), chosen, dialogs_);
    }();
    if (!load.loaded) {
        return;
    }
    const QString name = QFileInfo(Q(chosen)).fileName();
    if (load.midiFile) {
        // The buffer holds the MIDI file's SysEx, not the file: saving must ask for a SysEx file
        // of its own rather than write over the MIDI file.
        session_.SetBufferFileName(NoFile);
        session_.SetBufferKeptIn(chosen); // nothing to lose: the MIDI file holds it
        ShowStatus(tr("%n SysEx message(s) taken from the Standard MIDI File %1.", "",
                      static_cast<int>(load.messages))
                       .arg(name));
    } else {
        session_.SetBufferFileName(chosen);
        ShowStatus(tr("Loaded %1.").arg(name));
    }
    // An optional listener. It is told only after a successful load and is given the buffer's
    // content together with the path the data came from.
    if (patchesSeen) {
        patchesSeen(session_.Buffer().Data(), SightingKind::Opened, chosen);
    }
    // Last, because it reads both the new data and the file name set just before.
    RefreshBufferInfo();
}

QString MainWindow::StatusText() const {
    return lblStatus_->text();
}

// Also brings the text page to the front, which ends the display of the progress bar. The space
// put before the text is padding, so code that reads the line back through StatusText trims it.
void MainWindow::ShowStatus(const QString& text) {
    lblStatus_->setText(QLatin1Char(' ') + text);
    lblStatus_->setToolTip(text);
    picStatus_->setCurrentWidget(lblStatus_);
    AnnounceStatus(lblStatus_, tr("Status"), text);
}

// True only when the data reached a file. An empty buffer, a cancelled dialog and a failed write
// all give false, and closeEvent takes false as a reason to stay open.
bool MainWindow::SaveBuffer() {
    if (session_.Buffer().Size() == 0) {
        dialogs_.ShowMessage("Buffer contains no data.");
        return false;
    }
    // A patch is suggested under its name, anything else under what it is.
    int model = kTargetModel;
    const int area = IdentifyDumpArea(session_.Buffer().Size(), model);
    if (area == AreaPatch) {
        dialogs_.SuggestFileName(PatchName(session_.Buffer().Data()));
    } else if (area > 0) {
        dialogs_.SuggestFileName(std::string(ModelName(model)) + " " +
                                 std::string(DumpAreaName(static_cast<DumpArea>(area))));
    }
    const std::string path = dialogs_.SelectFile("Save SysEx Data", session_.BufferFileName(),
                                                 DialogMode::Save, FileKindSet::SysEx);
    if (path == NoFile) {
        return false;
    }
    const BusyPointer hourglass;
    const bool saved = BufferSave(session_.Buffer(), path, dialogs_);
    if (saved) {
        // Only after a successful write. If it fails, the buffer keeps the file name it had, and
        // the display still tells where its data came from.
        session_.SetBufferFileName(path);
        ShowFileName();
    }
    return saved;
}

// A dropped file is always taken as a copy: a file manager that honours a move would delete
// the user's file once the drop is accepted.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (session_.Idle() && (event->possibleActions() & Qt::CopyAction) != 0 &&
        FirstLocalFile(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
    const std::optional<std::string> first = FirstLocalFile(event->mimeData());
    // Tested again although dragEnterEvent did so, since a transfer can start between the drag
    // entering the window and the drop.
    if (!session_.Idle() || !first || (event->possibleActions() & Qt::CopyAction) == 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // LoadFile can open message boxes, which run the event loop. With drops off, a second file
    // cannot start another load inside this one.
    setAcceptDrops(false);
    if (isMinimized()) {
        showNormal();
    }
    LoadFile(*first, false);
    setAcceptDrops(true);
}

// ---- sending -------------------------------------------------------------------------------

int MainWindow::SendLong(ByteView bytes) {
    ledOut_->SetOn(true);
    PulseLamps(kPulseMs);
    return midi_.SendLong(bytes);
}

// The button is Send or Stop depending on sending_. A click during a send arrives through the
// events that the send lets run, so this runs inside SendBuffer's call and can only leave a flag
// for the stopRequested hook to report.
void MainWindow::OnSendClicked() {
    if (sending_) {
        if (dialogs_.AskYesNo("Interrupting the transfer may cause\nunpredictable effects.\n"
                              "Ok to proceed?",
                              Caption())) {
            stopRequested_ = true; // the send ends after the piece on its way
        }
        return;
    }
    if (session_.Idle()) {
        SendBuffer();
    }
}

void MainWindow::SendBuffer() {
    // A copy (the send lets events run) of the complete messages only: what lies outside them,
    // such as the header of a file that is no SysEx file, must not reach the instrument.
    std::size_t leftOut = 0;
    const Bytes bytes = CompleteSysExMessages(session_.Buffer().Data(), &leftOut);
    if (session_.Buffer().Size() == 0) {
        return;
    }
    if (bytes.empty()) {
        dialogs_.ShowMessage("The buffer holds no complete SysEx message: nothing was sent.");
        return;
    }
    // Set before events can run, because OnSendClicked, RefreshBufferInfo and OnPortWatch all go
    // by it: it makes the button a Stop button, holds Save and Viewer back and lets a lost output
    // end the send.
    sending_ = true;
    // OnPortWatch fills this in when the output disappears during the send. It is emptied here so
    // that an earlier loss is not reported again.
    sendEndText_.clear();
    ledOut_->HoldState(tr("sending"));
    // Clears a request left from an earlier send, for instance a Yes given when the last piece was
    // already out.
    stopRequested_ = false;
    cmdSave_->setEnabled(false);
    cmdSend_->setText(QStringLiteral("Sto&p"));
    EnableMainPanel(false);
    picRec_->setEnabled(false);

    PacedSendHooks hooks;
    // Goes straight to the link and not through SendLong of this window. That one restarts the
    // lamp pulse on each piece, and with pieces less than 100 ms apart the pulse would not run
    // out, so the progress hook below would stop updating.
    hooks.send = [this](ByteView piece) { return midi_.SendLong(piece); };
    hooks.stopRequested = [this] { return stopRequested_; };
    // Timers, clicks and posted input run during the pauses between pieces. The Stop button and
    // the port watch depend on it, and so any handler here may be called in the middle of a send.
    hooks.wait = WaitLettingEventsRun;
    hooks.progress = [this](std::size_t sent, std::size_t total) {
        // A running pulse means the figures were refreshed a moment ago. Skipping them until it
        // ends saves relabelling for each piece.
        if (!tmrLedPulse_.isActive()) {
            ledOut_->SetOn(true);
            PulseLamps(kPulseMs);
            lblBuffer_->setText(Q(FormatByteCount(static_cast<std::int64_t>(sent))));
            // To the nearest whole percent, halves up, as the "##0%" format shows it.
            lblPct_->setText(QString::number((sent * 200 + total) / (2 * total)) +
                             QStringLiteral("%"));
        }
        QCoreApplication::processEvents();
    };
    const std::int64_t startMs = MillisecondClock();
    const PacedSendResult result =
        session_.SendPaced(bytes, TransferMode::Sending, session_.BufferSendOptions(), hooks);
    const double seconds = static_cast<double>(MillisecondClock() - startMs) / 1000.0;

    // Must be false before ShowIdle, whose refresh would otherwise leave Save and Viewer grey
    // after the send.
    sending_ = false;
    ledOut_->HoldState({});
    cmdSend_->setText(QStringLiteral("S&end"));
    ShowIdle();
    // How it ended, in words that tell a stopped or failed send from a finished one.
    const auto grouped = [](std::size_t n) {
        // Reuses the grouping and then cuts off the unit: " 12,345 bytes" is trimmed to "12,345
        // bytes", and the text left of its last space is "12,345".
        QString text = Q(FormatByteCount(static_cast<std::int64_t>(n))).trimmed();
        return text.left(text.lastIndexOf(QLatin1Char(' '))); // without " bytes"
    };
    const std::size_t total = bytes.size();
    QString status;
    // The byte count decides, not the stop flag: a stop asked for after the last piece went out
    // still counts as a finished send.
    if (result.sent == total) {
        status = tr("Sent %1 bytes in %2 s.").arg(grouped(total)).arg(seconds, 0, 'f', 1);
    } else {
        // Adding half the divisor before the integer division rounds halves up: 1 of 8 bytes gives
        // (200 + 8) / 16 = 13 for 12.5 percent. The total cannot be zero, as an empty message list
        // returned earlier.
        const auto percent = static_cast<int>((result.sent * 200 + total) / (2 * total));
        status = (result.stopped ? tr("Stopped at %1%") : tr("Failed at %1%")).arg(percent) +
                 tr(": %1 of %2 bytes sent.").arg(grouped(result.sent), grouped(total));
    }
    if (leftOut > 0) {
        status += tr(" %1 bytes outside SysEx messages left out.").arg(grouped(leftOut));
    }
    // The reason for a lost device stands before the count, so the line reads as cause and then
    // result.
    ShowStatus(sendEndText_.isEmpty() ? status : sendEndText_ + QLatin1Char(' ') + status);
}

// ---- receiving -----------------------------------------------------------------------------

void MainWindow::OnCommandChosen(int index) {
    const auto& macros = session_.Configuration().dumpMacros;
    if (!isVisible() || index < 0 || index >= static_cast<int>(macros.size())) {
        return;
    }
    // Only remembers the request; nothing is sent until Execute is pressed. The focus moves there
    // so that the next key press can start it.
    currentRequest_ = macros[static_cast<std::size_t>(index)].data;
    cmdExec_->setFocus();
}

// Like Send, one button with two meanings, but stopping a receive asks no question. When another
// kind of transfer holds the session, a click does nothing.
void MainWindow::OnExecClicked() {
    if (receive_.Running()) {
        StopReceiving();
    } else if (session_.Idle()) {
        StartReceiving();
    }
}

// Returns as soon as the receive is under way. From then on OnLongDataArrived feeds the data in,
// OnWatchdog notices the silence, and each way of ending goes through FinishReceive, which undoes
// what is set here.
void MainWindow::StartReceiving() {
    if (!MayReplaceBuffer(session_, dialogs_, Caption())) {
        return;
    }
    // The lock is taken before the request goes out so that an answer is never taken for
    // stray input.
    TransferLock lock = session_.TryLock(TransferMode::Receiving);
    // The session was idle when the button was clicked, but the question about the buffer may have
    // let other events run since then, so the lock can still be refused. No control has been
    // changed yet, so a plain return is enough.
    if (!lock) {
        return;
    }
    ledIn_->HoldState(tr("waiting for data"));
    lstCmd_->setEnabled(false);
    cmdExec_->setText(QStringLiteral("Sto&p"));
    EnableMainPanel(false);
    picSend_->setEnabled(false);
    ReceiveOptions options;
    // An empty request means that none is sent and the job waits for a dump the user starts on the
    // instrument.
    options.request = currentRequest_;
    options.silenceMs = kWatchdogMs;
    ReceiveHooks hooks;
    // Uses the window's own SendLong, so the OUT lamp flashes for the request. A single message
    // has no progress display that the pulse could hold up.
    hooks.send = [this](ByteView request) { return SendLong(request); };
    hooks.keep = [this](const Bytes& bytes, bool first) { return TakeAnswer(bytes, first); };
    hooks.drain = [this](bool) {
        // A local buffer, so that drained bytes are handed to the job and reach the session's
        // buffer through TakeAnswer, which clears the old data first.
        SysExBuffer held;
        midi_.DrainInput(true, held);
        return held.Data();
    };
    hooks.blink = [this] { ledIn_->SetFill(ledIn_->IsOn() ? kInOff : kInOn); };
    // A length that cannot be told becomes 0. Then there is no end to measure against, and the
    // status line reports the state in words instead of showing the progress bar.
    const std::size_t expected =
        ExpectedAnswerLength(currentRequest_) > 0
            ? static_cast<std::size_t>(ExpectedAnswerLength(currentRequest_))
            : 0;
    if (expected > 0) {
        prgReceive_->setRange(0, static_cast<int>(expected));
        prgReceive_->setValue(0);
        prgReceive_->setFormat(QStringLiteral("%p% of") +
                               Q(FormatByteCount(static_cast<std::int64_t>(expected))));
        picStatus_->setCurrentWidget(prgReceive_);
    } else {
        ShowStatus(currentRequest_.empty() ? tr("Waiting for a dump from the instrument...")
                                           : tr("Waiting for the answer..."));
    }
    if (currentRequest_.empty()) {
        ledIn_->SetOn(true);
    }
    // The buffer keeps what it holds until the answer's first bytes arrive (TakeAnswer): a
    // request nobody answers must not cost the user the data they had.
    if (!receive_.Start(std::move(lock), options, std::move(hooks))) {
        // The job notes why it did not start, and FinishReceive turns NotSent into the message.
        // Going through it also gives back the controls disabled just before.
        FinishReceive(false);
        return;
    }
    tmrSysEx_.start(receive_.MsUntilDue());
}

void MainWindow::StopReceiving(bool portGone) {
    if (!receive_.Running()) {
        return;
    }
    // The job is ended first because FinishReceive reads its outcome. The check before it makes a
    // second stop harmless.
    receive_.End(portGone ? ReceiveEnd::PortGone : ReceiveEnd::Stopped);
    FinishReceive(portGone);
}

// The common end of a receive: failed start, Stop, silence, lost port, or a buffer that takes no
// more. The controls come back first; then one of three outcomes is reported: the request did not
// go out, nothing came, or data arrived.
void MainWindow::FinishReceive(bool portGone) {
    tmrSysEx_.stop();
    ledIn_->SetOn(false);
    ledIn_->HoldState({});
    cmdExec_->setText(QStringLiteral("E&xecute"));
    lstCmd_->setEnabled(true);
    ShowIdle();
    if (receive_.Ended() == ReceiveEnd::NotSent) {
        ShowStatus(tr("The request did not go out; the buffer is as it was."));
        return;
    }
    if (!receive_.Answered()) {
        if (!receive_.Options().request.empty()) {
            ShowStatus(tr("No answer; the buffer is as it was."));
            // For a lost port OnPortWatch tells the reason in the status line, so no message box
            // is put on top of it.
            if (!portGone) {
                dialogs_.ShowMessage("Sorry, no answer.");
            }
        } else {
            ShowStatus(tr("Nothing received; the buffer is as it was."));
        }
        return;
    }
    // Measured to the last data and not to now, so the silence that had to pass before the end was
    // noticed does not count. With data from 0 to 2.4 s the line says 2.4 s, however long the
    // watchdog waited after that.
    const double seconds = static_cast<double>(receive_.LastDataMs() - receive_.StartMs()) / 1000.0;
    ShowStatus(tr("Received %1 in %2 s.")
                   .arg(Q(FormatByteCount(session_.Buffer().Size())).trimmed())
                   .arg(seconds, 0, 'f', 1));
    if (patchesSeen) {
        patchesSeen(session_.Buffer().Data(), SightingKind::Received, {});
    }
}

bool MainWindow::TakeAnswer(const Bytes& bytes, bool first) {
    // The old content is given up here, when the first bytes have really come. Its file name goes
    // with it: the new data do not belong to that file, and Save must not offer to write over it.
    if (first) {
        ledIn_->HoldState(tr("receiving"));
        bufferArea_ = AreaEmpty;
        session_.Buffer().Clear();
        lblBuffer_->setText(Q(FormatByteCount(0)));
        lblBufCont_->setText(lblBufCont_->property("tag").toString());
        session_.SetBufferFileName(NoFile);
        ShowFileName();
    }
    // False means the buffer did not take the bytes. The job then stops running, and
    // OnReceivedData sees that and finishes.
    return session_.Buffer().Append(bytes, dialogs_);
}

void MainWindow::ShowReceiveProgress() {
    if (receive_.Expected() > 0) {
        // Capped at the expected length because QProgressBar ignores a value beyond its maximum.
        // Without the cap, an answer longer than expected would leave the bar standing at an
        // earlier value.
        prgReceive_->setValue(static_cast<int>(std::min<std::size_t>(
            static_cast<std::size_t>(session_.Buffer().Size()), receive_.Expected())));
    } else if (session_.Buffer().Size() > 0) {
        // A dump started on the instrument has no known end: the user ends it.
        ShowStatus(tr("Receiving a dump: %1 so far. Stop ends it.")
                       .arg(Q(FormatByteCount(session_.Buffer().Size())).trimmed()));
    }
}

void MainWindow::OnLongDataArrived() {
    if (session_.Mode() == TransferMode::WaitingForAnswer) {
        return; // a running request collects its answer itself
    }
    // Taken even when no receive is running, so that a stray message is dropped now and does not
    // turn up at the start of the next answer.
    const Bytes bytes = midi_.TakeReceivedData();
    if (receive_.Running()) {
        OnReceivedData(bytes);
    }
}

void MainWindow::OnReceivedData(const Bytes& bytes) {
    receive_.OnData(bytes);
    if (!receive_.Running()) {
        FinishReceive(false); // the buffer could not take them (its message has been shown)
        return;
    }
    // The size is not written here. sizeLabelDue_ leaves that to OnLampPulseOver, so a fast dump
    // updates the label once per pulse and not once per block.
    if (!bytes.empty() && !tmrLedPulse_.isActive()) {
        lampLit_ = true;
        ledIn_->SetOn(true);
        PulseLamps(kPulseMs);
        sizeLabelDue_ = true;
    }
    // Each arrival restarts the wait for silence. At least 1 ms, because the time left may already
    // have run out and an interval of 0 would fire on each pass of the event loop.
    tmrSysEx_.start(std::max(1, receive_.MsUntilDue()));
}

void MainWindow::OnWatchdog() {
    if (!receive_.Running()) {
        return;
    }
    // A silence may be a device that went away: that is said rather than a plain end.
    OnPortWatch();
    // The port watch may have ended the receive and reported it, in which case there is nothing
    // left to tick.
    if (!receive_.Running()) {
        return;
    }
    receive_.OnTick();
    if (!receive_.Running()) {
        FinishReceive(false);
        return;
    }
    tmrSysEx_.start(std::max(1, receive_.MsUntilDue()));
}

// ---- devices that come and go -----------------------------------------------------------------

void MainWindow::OnPortWatch() {
    QStringList said;
    bool endReceive = false;
    // Kept in a variable because the same events are needed twice: for the messages here and, at
    // the end, for the link's own watchers.
    const std::vector<PortEvent> events = midi_.WatchPorts();
    for (const PortEvent& event : events) {
        const QString what = event.role == PortRole::Input    ? tr("MIDI input")
                             : event.role == PortRole::Output ? tr("MIDI output")
                                                              : tr("MIDI controller input");
        Lamp* lamp = event.role == PortRole::Input    ? ledIn_
                     : event.role == PortRole::Output ? ledOut_
                                                      : ledThru_;
        const bool gone = event.change == PortChange::Gone;
        lamp->SetGone(gone);
        said << (gone ? tr("The %1 %2 is gone.")
                      : (event.change == PortChange::Back ? tr("The %1 %2 is back.")
                                                          : tr("The %1 %2 is connected.")))
                    .arg(what, Q(event.name));
        // The send is running further down the call stack and cannot be ended from here. The flag
        // makes it stop at its next check, and SendBuffer then puts the saved text in front of its
        // result.
        if (gone && sending_ && event.role == PortRole::Output) {
            sendEndText_ = said.back(); // the send ends at its next piece and says so
            stopRequested_ = true;
        }
        // Losing the output ends a receive as well as losing the input; the controller port has no
        // part in it. The stop itself waits until after the loop, so each event gets its sentence
        // and the receive is ended once.
        endReceive =
            endReceive || (gone && receive_.Running() && event.role != PortRole::Controller);
    }
    if (said.isEmpty()) {
        return;
    }
    if (endReceive) {
        StopReceiving(true); // keeps what arrived and says how much
        // StopReceiving has just written its own result to the status line, which the ShowStatus
        // below would overwrite. Reading it back joins both: which device went and how much had
        // arrived.
        said << StatusText().trimmed();
    }
    ShowStatus(said.join(QLatin1Char(' ')));
    // Said first: an editor's image going out again may take a moment.
    midi_.TellPortWatchers(events);
}

// ---- lamps, channel, thru, test note ---------------------------------------------------------

void MainWindow::PulseLamps(int ms) {
    // Starting a running QTimer restarts it, so the latest pulse decides when the three lamps go
    // out together.
    tmrLedPulse_.start(ms);
}

void MainWindow::OnLampPulseOver() {
    ledIn_->SetOn(false);
    ledOut_->SetOn(false);
    ledThru_->SetOn(false);
    lampLit_ = false;
    if (sizeLabelDue_) {
        sizeLabelDue_ = false;
        // The receive may have ended during the pulse. ShowIdle has then already written the final
        // figures, and a progress text would cover the result.
        if (receive_.Running()) {
            lblBuffer_->setText(Q(FormatByteCount(session_.Buffer().Size())));
            ShowReceiveProgress();
        }
    }
}

// Out-of-range channels are brought to the nearest end: -1 becomes 0 and 20 becomes 15. The
// session counts from 0, and only the label adds one.
void MainWindow::SetChannel(int channel) {
    channel = channel < 0 ? 0 : (channel > 15 ? 15 : channel);
    int& tx = session_.Channel().tx;
    // Notes passed through may still sound on the old channel, and their note-offs may go to the
    // new one. So All Sound Off (0x78) and Reset All Controllers (0x79) go out first, while tx
    // still holds the old channel: for tx = 2 that is B2 78 00 and B2 79 00.
    if (thruEnabled_) {
        const auto status = static_cast<std::uint8_t>(0xB0 | tx);
        const Bytes soundOff{status, 0x78, 0x00};
        const Bytes resetAll{status, 0x79, 0x00};
        ledOut_->SetOn(true);
        PulseLamps(kPulseMs);
        midi_.SendMessage(soundOff);
        midi_.SendMessage(resetAll);
    }
    tx = channel;
    lblChn_->setText(QStringLiteral("Ch.") + QString::number(channel + 1));
    slider_->ShowChannel(channel);
}

// For a change of mode made by code. setCurrentIndex does not raise activated, so the handler is
// called by hand. Unlike a choice by the user, asking for the mode already shown sends nothing.
// The mode's value must equal its row in the list.
void MainWindow::SelectEditMode(EditMode mode) {
    const int index = static_cast<int>(mode);
    if (index >= 0 && index < lstEditMode_->count() && index != lstEditMode_->currentIndex()) {
        lstEditMode_->setCurrentIndex(index);
        OnSoundModeChosen(index);
    }
}

void MainWindow::OnThruClicked() {
    setFocus();
    ledOut_->SetOn(true);
    ledThru_->SetOn(true);
    PulseLamps(kThruPulseMs);
    // Runs when thru is switched on as well as off. Once it is off, the note-offs of held keys no
    // longer get through, so all 16 channels are silenced and their controllers reset, from B0 to
    // BF, 32 messages in all.
    for (int ch = 0; ch < 16; ++ch) {
        const auto status = static_cast<std::uint8_t>(0xB0 | ch);
        midi_.SendMessage(Bytes{status, 0x78, 0x00});
        midi_.SendMessage(Bytes{status, 0x79, 0x00});
    }
    thruEnabled_ = chkThru_->isChecked();
}

void MainWindow::OnShortData(std::uint32_t message) {
    // A message taken by knobs_ ends here and is not passed on, whether thru is on or not.
    if (knobs_.Take(message)) {
        return;
    }
    if (thruEnabled_) {
        (void)PassThrough(message, thruFollowsChannel_);
    }
}

// The controller input does not depend on the Thru box: what knobs_ leaves goes to the output in
// any case, and always on the transmit channel.
void MainWindow::OnControllerData(std::uint32_t message) {
    if (knobs_.Take(message)) {
        return; // a knob mapped to a parameter, or being learned
    }
    (void)PassThrough(message, true);
}

// The message is packed with the status in the lowest byte and the data bytes above it. 0x643C91
// is note-on for channel 2, sent as 91 3C 64; with toTxChannel and tx = 4 the low four bits are
// replaced and 94 3C 64 goes out. False means nothing was sent.
bool MainWindow::PassThrough(std::uint32_t message, bool toTxChannel) {
    const unsigned status = message & 0xFF;
    std::size_t length = 0;
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
        length = 3;
        break;
    // Channel pressure has a single data byte; the other kinds passed on have two.
    case 0xD0:
        length = 2;
        break;
    default:
        return false; // program changes and system messages are not passed on
    }
    if (toTxChannel) {
        message = (message & 0xFFFFF0u) | static_cast<std::uint32_t>(session_.Channel().tx);
    }
    Bytes bytes;
    for (std::size_t i = 0; i < length; ++i) {
        bytes.push_back(static_cast<std::uint8_t>((message >> (8 * i)) & 0xFF));
    }
    midi_.SendMessage(bytes);
    ledThru_->SetOn(true);
    PulseLamps(kPulseMs);
    return true;
}

void MainWindow::TestNote(bool on) {
    // The mouse, the space bar and held keys can all ask for the note. Dropping a repeated request
    // keeps one note-on to each note-off.
    if (on == testNoteSounding_) {
        return;
    }
    testNoteSounding_ = on;
    // OUT stays lit while the note sounds, so a running pulse must not put it out; the pulse
    // ends here instead, with the other lamps, rather than leaving them lit.
    if (tmrLedPulse_.isActive()) {
        tmrLedPulse_.stop();
        OnLampPulseOver();
    }
    ledOut_->SetOn(on);
    if (on) {
        midi_.TestNoteOn(session_.Channel().tx);
    } else {
        midi_.TestNoteOff(session_.Channel().tx);
    }
}

void MainWindow::OnSoundModeChosen(int index) {
    if (!isVisible() || !started_) {
        return;
    }
    const FixedMessages& fixed = session_.Fixed();
    const Channels& channels = session_.Channel();
    Bytes bytes;
    switch (static_cast<EditMode>(index)) {
    // GM mode is switched off before the other mode is selected, and both go out as one block. The
    // session learns the mode before the channel is set. In patch mode incoming notes keep their
    // own channel.
    case EditMode::Patch:
        bytes = fixed.gmOff;
        bytes.insert(bytes.end(), fixed.patchMode.begin(), fixed.patchMode.end());
        session_.SetEditMode(EditMode::Patch);
        SetChannel(channels.patch);
        thruFollowsChannel_ = false;
        break;
    case EditMode::Performance:
        bytes = fixed.gmOff;
        bytes.insert(bytes.end(), fixed.performanceMode.begin(), fixed.performanceMode.end());
        session_.SetEditMode(EditMode::Performance);
        SetChannel(channels.editor);
        // In performance mode passed-through notes are moved to the transmit channel, which starts
        // as the editor's channel and then follows OnChannelReported.
        thruFollowsChannel_ = true;
        break;
    case EditMode::Gm:
        bytes = fixed.gmOn;
        session_.SetEditMode(EditMode::Gm);
        SetChannel(channels.patch);
        thruFollowsChannel_ = false;
        break;
    default:
        return;
    }
    SendLong(bytes);
    if (isActiveWindow()) {
        cmdCheck_->setFocus();
    }
}

// Returning true keeps the event from the watched control. The labels have no click signals of
// their own, so opening a file, viewing and dragging are all made here from raw mouse events.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cmdTest_) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            OpenTool(Tool::MidiPad);
            return true;
        }
        // The menu key opens the pad too, so it is reached without a mouse.
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            OpenTool(Tool::MidiPad);
            return true;
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            const int k = key->key();
            const bool navigation = k == Qt::Key_Tab || k == Qt::Key_Backtab ||
                                    k == Qt::Key_Space || k == Qt::Key_Shift ||
                                    k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta ||
                                    k == Qt::Key_Escape || k == Qt::Key_Menu ||
                                    key->modifiers() != Qt::NoModifier;
            // Any other key plays the note for as long as it is held. Space is left to the button,
            // which raises pressed and released itself, and keys with a modifier stay free for
            // shortcuts. Auto-repeat is skipped because its release and press pairs would chop the
            // note up.
            if (!navigation && !key->isAutoRepeat()) {
                TestNote(event->type() == QEvent::KeyPress);
                return true;
            }
        }
    } else if (watched == lblName_) {
        // The filter also sees events of a disabled label, so the enabled state is tested by hand;
        // otherwise a click during a transfer would open the file dialog.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && lblName_->isEnabled()) {
            LoadFile(session_.BufferFileName(), true);
            return true;
        }
    } else if (watched == lblBuffer_) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            dragArmed_ = false;
            // The button's state already carries the rule for what can be viewed, so it is asked
            // here instead of working the rule out again.
            if (cmdViewer_->isEnabled() && session_.Idle()) {
                OnViewer();
            }
            return true;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            dragArmed_ = mouse->button() == Qt::LeftButton;
            dragStart_ = mouse->position().toPoint();
            return true;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A drag starts only when the left button went down on this label and the pointer has
            // moved far enough, counted as horizontal plus vertical distance: 6 and 5 pixels make
            // 11, enough where the limit is 10.
            if (dragArmed_ && (mouse->buttons() & Qt::LeftButton) &&
                (mouse->position().toPoint() - dragStart_).manhattanLength() >=
                    QApplication::startDragDistance()) {
                // Cleared before the drag starts, because the drag runs its own event loop and the
                // label may not get to see the release.
                dragArmed_ = false;
                StartBufferDrag();
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            dragArmed_ = false;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- viewer and drag -------------------------------------------------------------------------

bool MainWindow::FillRecordFromBuffer() {
    const EditorKind kind = EditorKindFor(bufferArea_);
    if (kind == NoEditor) {
        return false;
    }
    const Channels& channels = session_.Channel();
    // Replaces the session's one transfer record as a whole, so callers first make sure the
    // session is idle. The channel depends on the kind: the patch or rhythm channel for those
    // editors, 0 for a performance.
    session_.Record() =
        RecordBuilder(RecordOrigin::MainWindow, this, bufferArea_, session_.Buffer().Data())
            .Channel(kind == PatchEditor ? channels.patch
                                         : (kind == RhythmEditor ? channels.rhythm : 0));
    return true;
}

bool MainWindow::OpenEditorFor() {
    // Both windows of the kind hold their own data: the record would go nowhere, and the
    // user is told so rather than shown one of them as if it had opened.
    const EditorKind kind = EditorKindFor(session_.Record().kind);
    // The mask has one bit per slot, so 3 means that both are in use; 1 or 2 still leaves room for
    // a window.
    if (kind != NoEditor && pool_.OpenMask(kind) == 3) {
        // Indexed by EditorKind, so the texts must stay in the order of its values. The empty
        // first entry stands for NoEditor, which the condition has already ruled out.
        static const char* const kKinds[] = {"", "patch editors", "performance editors",
                                             "rhythm-set editors"};
        dialogs_.ShowMessage(std::string("Both ") + kKinds[kind] +
                             " are open: close one of them to open another.");
        return false;
    }
    return pool_.OpenEditorFor();
}

void MainWindow::OnViewer() {
    if (!session_.Idle()) {
        return;
    }
    // The bank viewer is a tool and not an editor, so it is opened without filling the record.
    if (bufferArea_ == AreaPatchBank) {
        OpenTool(Tool::BankViewer);
        return;
    }
    if (FillRecordFromBuffer()) {
        (void)OpenEditorFor();
    }
}

void MainWindow::StartBufferDrag() {
    // The kind is checked before the record is filled, so a drag that cannot lead to an editor
    // leaves the record as it was.
    if (!session_.Idle() || !pool_.HasEditor(EditorKindFor(bufferArea_)) ||
        !FillRecordFromBuffer()) {
        return;
    }
    StartRecordDrag(this, bufferArea_);
}

// ---- instrument check ------------------------------------------------------------------------

void MainWindow::CheckInstrument() {
    // The waits for answers let events run, so a second click could arrive during the check;
    // checking_ turns it away. The call below needs its orvex:: prefix because this member has the
    // same name as the function.
    if (checking_ || !session_.Idle()) {
        return;
    }
    checking_ = true;
    // The restore data go out with the OUT lamp, as every long message of this window does.
    struct LampedLink final : AnswerLink {
        // Requests go straight to the link, while long messages take the window's SendLong for the
        // lamp. The object lives on the stack, so it may be used only until the check returns.
        MainWindow& window;
        explicit LampedLink(MainWindow& w) : window(w) {}
        bool RequestAnswer(ByteView request, std::size_t expectedLength, bool quick,
                           Bytes& answer) override {
            return window.midi_.RequestAnswer(request, expectedLength, quick, answer);
        }
        int SendLong(ByteView bytes) override { return window.SendLong(bytes); }
    } link(*this);
    (void)orvex::CheckInstrument(session_, link, dialogs_);
    checking_ = false;
}

// ---- about and shutdown ----------------------------------------------------------------------

void MainWindow::OnAbout() {
    const std::string model(ModelName(kTargetModel));
    const char* product =
        (kTargetModel == ModelJV1080 || kTargetModel == ModelJV2080) ? "Orvex" : "Ulmar";
    const std::string text = std::string("Ciao! You are using:\n") + product + " for " + model +
                             " Rev. 1.52" +
                             "\n\n"
                             "Made by the Orvex team.\n"
                             "Windows by Qt 6, MIDI by RtMidi.\n"
                             "The virtual " +
                             model +
                             " inside is our own model of the instrument;\n"
                             "its factory sounds are generated, not copied.\n"
                             "Free to use; it comes with no warranty.";
    QMessageBox box(QMessageBox::Information, QString::fromLatin1(AppName), Q(text),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("aboutBox"));
    box.exec();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A transfer or an open dialog may be waiting further down the call stack, with this close
    // event delivered from inside it. Going on would close the devices under it, so the request is
    // refused.
    if (!session_.Idle() || dialogs_.Busy()) {
        event->ignore();
        return;
    }
    // Reset for this attempt and looked at after each close below, where it counts as a refusal
    // even if close() itself reported success.
    closeRefused_ = false;
    // The open windows, newest first, then the editors.
    std::vector<QPointer<QWidget>> open;
    for (auto it = childWindows_.rbegin(); it != childWindows_.rend(); ++it) {
        if (*it != nullptr && (*it)->isVisible()) {
            open.emplace_back(*it);
        }
    }
    for (int kind = PatchEditor; kind <= RhythmEditor; ++kind) {
        for (int slot = 1; slot >= 0; --slot) {
            QWidget* w = pool_.Window(static_cast<EditorKind>(kind), slot);
            if (w != nullptr && w->isVisible()) {
                open.emplace_back(w);
            }
        }
    }
    // Each refusal leaves through here. The answers already given are forgotten, so the next
    // attempt to close asks the questions again.
    const auto stay = [&open, event] {
        for (QWidget* w : open) {
            ForgetCloseAnswer(w);
        }
        event->ignore();
    };
    // Every question first: a No, or a cancelled save of the buffer, leaves all windows open.
    for (QWidget* w : open) {
        // The list holds guarded pointers, since answering one question may destroy another
        // window; such an entry has become null and is skipped.
        if (w != nullptr && !AskCloseQuestion(w)) {
            stay();
            return;
        }
    }
    if (BufferUnsaved(session_)) {
        // Yes throws the buffer away and closing goes on. After No the save must succeed: a
        // cancelled dialog or a failed write keeps the program open with the data still there.
        if (!dialogs_.AskYesNo("Throw SysEx Buffer?", Caption()) && !SaveBuffer()) {
            stay();
            return;
        }
    }
    for (QWidget* w : open) {
        // The second pass does the closing. Windows that have gone or been hidden meanwhile are
        // skipped, and one that still refuses stops the shutdown, although those before it are
        // already closed.
        if (w != nullptr && w->isVisible() && (!w->close() || closeRefused_)) {
            stay();
            return;
        }
    }
    // Nothing can refuse any more at this point. The devices are closed after the editors, so an
    // editor's own close handling still finds them open.
    midi_.Close();
    session_.Buffer().Clear();
    event->accept();
}

} // namespace orvex
