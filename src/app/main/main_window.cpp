// The SysEx Manager window: controls, the transfer state machine, load/save, send, receive,
// thru, the test note, the instrument check and shutdown.
#include "app/main/main_window.h"

#include "app/dialogs/qt_dialogs.h"
#include "app/main/channel_slider.h"
#include "app/main/lamp.h"
#include "app/resources/app_icon.h"
#include "engine/files/paths.h"
#include "engine/files/sysex_file.h"
#include "engine/sysex/models.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>
#include <cstdio>

namespace orvex {

namespace {

constexpr const char* kBufferBaseText = "SysEx Buffer";
constexpr const char* kDragMime = "application/x-orvex-transfer";
constexpr int kPulseMs = 100;
constexpr int kThruPulseMs = 300;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLabel* Label(QWidget* parent, const char* name, const char* caption) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QFrame* Strip(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::StyledPanel);
    f->setFrameShadow(QFrame::Raised);
    return f;
}

long long NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The drag picture: a small card with the kind's initial, our own drawing.
QPixmap DragPicture(const QString& letter, const QColor& colour) {
    QPixmap pm(28, 22);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(QColor(30, 30, 30));
    p.drawRoundedRect(QRectF(1, 1, 26, 20), 4, 4);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 28, 22), Qt::AlignCenter, letter);
    return pm;
}

} // namespace

std::string FormatByteCount(std::int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return " " + std::string(n < 0 ? "-" : "") + grouped + " bytes";
}

MainWindow::MainWindow(Dialogs& dialogs, MidiLink* midi, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), midi_(midi), pool_(this) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("SysEx Manager"));
    setWindowIcon(AppIcon());
    setAcceptDrops(true);
    BuildControls();

    tmrLedPulse_.setObjectName(QStringLiteral("tmrLedPulse"));
    tmrLedPulse_.setSingleShot(true);
    connect(&tmrLedPulse_, &QTimer::timeout, this, &MainWindow::OnLampPulseOver);
    tmrSysEx_.setObjectName(QStringLiteral("tmrSysEx"));
    connect(&tmrSysEx_, &QTimer::timeout, this, &MainWindow::OnWatchdog);

    connect(this, &MainWindow::bufferChanged, this, &MainWindow::OnBufferChanged);
    connect(this, &MainWindow::channelReported, this, &MainWindow::OnChannelReported);

    if (midi_ != nullptr) {
        midi_->onLongData = [this] { OnLongDataArrived(); };
        midi_->onShortData = [this](std::uint32_t m) { OnShortData(m); };
    }
}

MainWindow::~MainWindow() {
    if (midi_ != nullptr) {
        midi_->onLongData = nullptr;
        midi_->onShortData = nullptr;
    }
}

void MainWindow::BuildControls() {
    picMain_ = this;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->setSpacing(5);

    // Devices, lamps, thru, channel and test note.
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(6);
    top->setVerticalSpacing(3);
    cmdConfig_ = Button(this, "cmdConfig", "Co&nfigure");
    cmdConfig_->setToolTip(tr("Choose the MIDI input and output devices"));
    top->addWidget(cmdConfig_, 0, 0);

    auto* lamps = new QGridLayout;
    lamps->setHorizontalSpacing(5);
    lamps->setVerticalSpacing(1);
    auto* midiLabel = Label(this, "Label1_0", "MIDI");
    auto* inLabel = Label(this, "Label2_1", "IN");
    auto* outLabel = Label(this, "Label2_2", "OUT");
    auto* thruLabel = Label(this, "lblThru", "THRU");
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
    connect(slider_, &ChannelSlider::channelChosen, this, &MainWindow::SetChannel);
    lblChn_ = Label(this, "lblChn", "Ch.1");
    lblChn_->setMinimumWidth(lblChn_->fontMetrics().horizontalAdvance(QStringLiteral("Ch.16 ")));
    cmdTest_ = Button(this, "cmdTest", "&Test");
    cmdTest_->setToolTip(tr("Hold to play a test note; right button opens the MIDI pad"));
    cmdTest_->installEventFilter(this);
    connect(cmdTest_, &QPushButton::pressed, this, [this] { TestNote(true); });
    connect(cmdTest_, &QPushButton::released, this, [this] { TestNote(false); });
    auto* channelRow = new QHBoxLayout;
    channelRow->setSpacing(6);
    channelRow->addWidget(slider_, 1);
    channelRow->addWidget(lblChn_);
    top->addWidget(cmdTest_, 1, 0);
    top->addLayout(channelRow, 1, 1, 1, 2);

    cmdOpen_ = Button(this, "cmdOpen", "&Open");
    auto* fileLabel = Label(this, "Label1_1", "SysEx File");
    lblName_ = Label(this, "lblName", NoFile);
    lblName_->setFrameShape(QFrame::Panel);
    lblName_->setFrameShadow(QFrame::Sunken);
    // Room for a file name with its folder cut short; the whole path is in the tooltip.
    lblName_->setMinimumWidth(lblName_->fontMetrics().averageCharWidth() * 26);
    lblName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblName_->setCursor(Qt::PointingHandCursor);
    lblName_->setToolTip(tr("Click to open a SysEx file"));
    lblName_->installEventFilter(this);
    cmdConvert_ = Button(this, "cmdConvert", "&Veviru");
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
    picSend_ = Strip(this, "picSend");
    auto* send = new QGridLayout(picSend_);
    send->setContentsMargins(6, 4, 6, 5);
    send->setHorizontalSpacing(6);
    send->setVerticalSpacing(3);
    lblBufCont_ = Label(picSend_, "lblBufCont", kBufferBaseText);
    lblBufCont_->setProperty("tag", QString::fromLatin1(kBufferBaseText));
    QFont bold = lblBufCont_->font();
    bold.setBold(true);
    lblBufCont_->setFont(bold);
    lblPct_ = Label(picSend_, "lblPct", "");
    lblPct_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPct_->setMinimumWidth(lblPct_->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
    cmdSend_ = Button(picSend_, "cmdSend", "S&end");
    cmdSend_->setToolTip(tr("Send the buffer to the instrument"));
    lblBuffer_ = Label(picSend_, "lblBuffer", " [empty]");
    lblBuffer_->setFrameShape(QFrame::Panel);
    lblBuffer_->setFrameShadow(QFrame::Sunken);
    lblBuffer_->setAlignment(Qt::AlignCenter);
    lblBuffer_->setToolTip(tr("Double click to view; drag to an editor or the organizer"));
    lblBuffer_->installEventFilter(this);
    cmdSave_ = Button(picSend_, "cmdSave", "&Save");
    send->addWidget(lblBufCont_, 0, 0, 1, 2);
    send->addWidget(lblPct_, 0, 2);
    send->addWidget(cmdSend_, 1, 0);
    send->addWidget(lblBuffer_, 1, 1);
    send->addWidget(cmdSave_, 1, 2);
    send->setColumnStretch(1, 1);
    outer->addWidget(picSend_);

    // The receive strip.
    picRec_ = Strip(this, "picRec");
    auto* rec = new QGridLayout(picRec_);
    rec->setContentsMargins(6, 4, 6, 5);
    rec->setHorizontalSpacing(6);
    rec->setVerticalSpacing(3);
    auto* cmdLabel = Label(picRec_, "Label1_3", "SysEx Command");
    cmdLabel->setFont(bold);
    lstCmd_ = new QComboBox(picRec_);
    lstCmd_->setObjectName(QStringLiteral("lstCmd"));
    lstCmd_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    lstCmd_->setMinimumContentsLength(14);
    cmdLabel->setBuddy(lstCmd_);
    cmdExec_ = Button(picRec_, "cmdExec", "E&xecute");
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
    cmdCheck_ = Button(this, "cmdCheck", "Chec&k");
    cmdCheck_->setToolTip(tr("Ask the instrument for its mode and expansion boards"));
    lblEditMode_ = Label(this, "lblEditMode", "JV2080 MODE");
    lblEditMode_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lstEditMode_ = new QComboBox(this);
    lstEditMode_->setObjectName(QStringLiteral("lstEditMode"));
    lblEditMode_->setBuddy(lstEditMode_);
    cmdOrganizer_ = Button(this, "cmdOrganizer", "O&rganizer");
    cmdViewer_ = Button(this, "cmdViewer", "&Viewer");
    cmdViewer_->setToolTip(tr("Open the buffer in its editor"));
    cmdAbout_ = Button(this, "cmdAbout", "&About");
    cmdClose_ = Button(this, "cmdClose", "&Close");
    bottom->addWidget(cmdCheck_, 0, 0);
    bottom->addWidget(lblEditMode_, 0, 1);
    bottom->addWidget(lstEditMode_, 0, 2, 1, 2);
    bottom->addWidget(cmdOrganizer_, 1, 0);
    bottom->addWidget(cmdViewer_, 1, 1);
    bottom->addWidget(cmdAbout_, 1, 2);
    bottom->addWidget(cmdClose_, 1, 3);
    outer->addLayout(bottom);

    lblFileName_ = Label(this, "lblFileName", NoFile);
    lblFileName_->hide();

    mainPanelControls_ = {cmdConfig_,    chkThru_,   slider_,      lblChn_,
                          cmdTest_,      cmdOpen_,   fileLabel,    lblName_,
                          cmdConvert_,   cmdCheck_,  lblEditMode_, lstEditMode_,
                          cmdOrganizer_, cmdViewer_, cmdAbout_,    cmdClose_};

    connect(cmdConfig_, &QPushButton::clicked, this, [this] {
        if (tools_[static_cast<int>(Tool::DeviceDialog)]) {
            tools_[static_cast<int>(Tool::DeviceDialog)]();
        }
    });
    connect(chkThru_, &QCheckBox::clicked, this, &MainWindow::OnThruClicked);
    connect(cmdOpen_, &QPushButton::clicked, this, [this] { LoadFile(bufferFileName_, true); });
    connect(cmdConvert_, &QPushButton::clicked, this,
            [this] { tools_[static_cast<int>(Tool::Converter)](); });
    connect(cmdOrganizer_, &QPushButton::clicked, this,
            [this] { tools_[static_cast<int>(Tool::Organizer)](); });
    connect(cmdSend_, &QPushButton::clicked, this, &MainWindow::OnSendClicked);
    connect(cmdSave_, &QPushButton::clicked, this, [this] { (void)SaveBuffer(); });
    connect(lstCmd_, qOverload<int>(&QComboBox::activated), this, &MainWindow::OnCommandChosen);
    connect(cmdExec_, &QPushButton::clicked, this, &MainWindow::OnExecClicked);
    connect(cmdCheck_, &QPushButton::clicked, this, &MainWindow::CheckInstrument);
    connect(lstEditMode_, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &MainWindow::OnSoundModeChosen);
    connect(cmdViewer_, &QPushButton::clicked, this, &MainWindow::OnViewer);
    connect(cmdAbout_, &QPushButton::clicked, this, &MainWindow::OnAbout);
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);

    UpdateToolButtons();
    SetMacros(settings_.dumpMacros);
}

void MainWindow::SetMacros(std::vector<DumpRequestMacro> macros) {
    if (macros.empty() || macros.front().name != kManualDump) {
        macros.insert(macros.begin(), DumpRequestMacro{kManualDump, {}});
    }
    settings_.dumpMacros = std::move(macros);
    lstCmd_->clear();
    for (const DumpRequestMacro& m : settings_.dumpMacros) {
        lstCmd_->addItem(QString::fromLatin1(m.name.c_str()));
    }
    lstCmd_->setCurrentIndex(0);
    currentRequest_.clear();
}

void MainWindow::Startup(const Config& config, const std::string& file) {
    pool_.CreateEditorWindows();
    settings_ = config;
    SetMacros(config.dumpMacros);
    if (auto* qd = dynamic_cast<QtDialogs*>(&dialogs_)) {
        qd->SetPatchDir(settings_.patchDir);
    }
    txChannel_ = config.txChannel;
    patchChannel_ = config.patchChannel;
    editorChannel_ = config.txChannel;
    rhythmChannel_ = config.rhythmChannel;

    bufferFileName_ = NoFile;
    if (midi_ != nullptr) {
        midi_->Open();
    }
    SetChannel(txChannel_);
    SetMode(0);

    fixed_ = BuildFixedMessages(settings_.sysExHeader);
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
    setFixedHeight(sizeHint().height());
    move(0, 0);
    show();
    started_ = true;

    const QString trimmed = Q(file).trimmed();
    if (!trimmed.isEmpty()) {
        LoadFile(trimmed.toStdString(), false);
    }
}

void MainWindow::SetToolOpener(Tool tool, std::function<void()> open) {
    tools_[static_cast<int>(tool)] = std::move(open);
    UpdateToolButtons();
}

void MainWindow::UpdateToolButtons() {
    cmdConvert_->setEnabled(static_cast<bool>(tools_[static_cast<int>(Tool::Converter)]));
    cmdOrganizer_->setEnabled(static_cast<bool>(tools_[static_cast<int>(Tool::Organizer)]));
    cmdConfig_->setEnabled(static_cast<bool>(tools_[static_cast<int>(Tool::DeviceDialog)]));
}

void MainWindow::AddChildWindow(QWidget* window) {
    childWindows_.emplace_back(window);
}

void MainWindow::EnableMainPanel(bool on) {
    for (QWidget* w : mainPanelControls_) {
        w->setEnabled(on);
    }
    if (on) {
        UpdateToolButtons();
        // The panel coming back does not make the buffer viewable: Viewer keeps the buffer's rule
        // (a stopped send returns to idle twice, the second time without a refresh).
        cmdViewer_->setEnabled(ViewerAvailable(bufferArea_));
    }
}

// ---- transfer state machine -------------------------------------------------------------

void MainWindow::SetMode(int newMode) {
    switch (newMode) {
    case 0:
        RefreshBufferInfo();
        mode_ = TransferMode::Idle;
        break;
    case 3: {
        tmrSysEx_.stop();
        EnableMainPanel(true);
        picSend_->setEnabled(true);
        picRec_->setEnabled(true);
        const TransferMode previous = mode_;
        mode_ = TransferMode::Idle;
        if (previous == TransferMode::Sending) {
            cmdSend_->setText(QStringLiteral("S&end"));
            RefreshBufferInfo();
        } else if (previous == TransferMode::Receiving) {
            StopReceiving();
        }
        break;
    }
    case 1:
        cmdSave_->setEnabled(false);
        cmdSend_->setText(QStringLiteral("Sto&p"));
        EnableMainPanel(false);
        picRec_->setEnabled(false);
        mode_ = TransferMode::Sending;
        break;
    case 2:
        StartReceiving();
        break;
    default:
        break;
    }
}

void MainWindow::RefreshBufferInfo() {
    ShowFileName();
    lblPct_->clear();
    std::string kind;
    if (buffer_.Size() > 0) {
        lblBuffer_->setText(Q(FormatByteCount(buffer_.Size())));
        cmdSend_->setEnabled(true);
        cmdSave_->setEnabled(true);
        int model = kTargetModel;
        bufferArea_ = IdentifyDumpArea(buffer_.Size(), model);
        if (bufferArea_ > 0) {
            kind = std::string(ModelName(model)) + " " + std::string(DumpAreaName(bufferArea_));
        } else {
            bufferArea_ = 0;
        }
        cmdViewer_->setEnabled(ViewerAvailable(bufferArea_));
    } else {
        lblBuffer_->setText(QStringLiteral(" [empty]"));
        bufferArea_ = 0;
        cmdSend_->setEnabled(false);
        cmdSave_->setEnabled(false);
        cmdViewer_->setEnabled(false);
    }
    const QString base = lblBufCont_->property("tag").toString();
    lblBufCont_->setText(kind.empty() ? base : base + QStringLiteral(": ") + Q(kind));
}

bool MainWindow::ViewerAvailable(int area) const {
    switch (area) {
    case AreaPatchBank:
        return static_cast<bool>(tools_[static_cast<int>(Tool::BankViewer)]);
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

void MainWindow::ShowFileName() {
    const int width = lblName_->contentsRect().width();
    const QFontMetrics fm = lblName_->fontMetrics();
    const std::string shown = FitPathToWidth(
        bufferFileName_, width, [&fm](const std::string& s) { return fm.horizontalAdvance(Q(s)); });
    lblName_->setText(Q(shown));
    lblName_->setToolTip(bufferFileName_ == NoFile ? tr("Click to open a SysEx file")
                                                   : Q(bufferFileName_));
    lblFileName_->setText(Q(bufferFileName_));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ShowFileName();
}

void MainWindow::OnBufferChanged(const QString& path) {
    if (!path.isEmpty()) {
        bufferFileName_ = path.toStdString();
    }
    RefreshBufferInfo();
}

void MainWindow::OnChannelReported(int channel) {
    editorChannel_ = channel;
    if (editMode_ == 1) {
        SetChannel(channel);
    }
}

// ---- files ---------------------------------------------------------------------------------

void MainWindow::LoadFile(const std::string& path, bool ask) {
    std::string chosen = path;
    if (ask) {
        chosen = dialogs_.SelectFile("Load SysEx data", path, DialogMode::Open, FileKindSet::SysEx);
    } else if (!FileExists(chosen)) {
        chosen = NoFile;
    }
    if (chosen == NoFile) {
        return;
    }
    if (QFileInfo(Q(chosen)).size() == 0) {
        dialogs_.ShowMessage("File is empty!");
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bufferFileName_ = BufferLoad(buffer_, chosen, dialogs_) ? chosen : std::string(NoFile);
    RefreshBufferInfo();
    QApplication::restoreOverrideCursor();
}

bool MainWindow::SaveBuffer() {
    if (buffer_.Size() == 0) {
        dialogs_.ShowMessage("Buffer contains no data.");
        return false;
    }
    const std::string path = dialogs_.SelectFile("Save SysEx Data", bufferFileName_,
                                                 DialogMode::Save, FileKindSet::SysEx);
    if (path == NoFile) {
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = BufferSave(buffer_, path, dialogs_);
    if (saved) {
        bufferFileName_ = path;
        ShowFileName();
    }
    QApplication::restoreOverrideCursor();
    return saved;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (mode_ == TransferMode::Idle && event->mimeData()->hasUrls()) {
        for (const QUrl& url : event->mimeData()->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (mode_ != TransferMode::Idle) {
        event->ignore();
        return;
    }
    std::string first;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            first = url.toLocalFile().toStdString();
            break;
        }
    }
    if (first.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setAcceptDrops(false);
    if (isMinimized()) {
        showNormal();
    }
    LoadFile(first, false);
    setAcceptDrops(true);
}

// ---- sending -------------------------------------------------------------------------------

int MainWindow::SendLong(ByteView bytes) {
    ledOut_->SetOn(true);
    PulseLamps(kPulseMs);
    return midi_ != nullptr ? midi_->SendLong(bytes) : 0;
}

void MainWindow::WaitMs(int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void MainWindow::OnSendClicked() {
    if (mode_ == TransferMode::Sending) {
        if (dialogs_.AskYesNo("Interrupting the transfer may cause\nunpredictable effects.\n"
                              "Ok to proceed?",
                              Caption())) {
            SetMode(3);
        }
        return;
    }
    if (mode_ != TransferMode::Idle) {
        return;
    }
    SetMode(1);
    RunSendLoop();
    SetMode(3);
}

void MainWindow::RunSendLoop() {
    const Bytes data = buffer_.Data(); // a copy: the loop lets events run
    const std::size_t total = data.size();
    if (total == 0) {
        return;
    }
    std::size_t position = 0;
    long long start = NowMs();
    while (mode_ == TransferMode::Sending) {
        const std::size_t length = NextSendPiece(data, position, settings_.sendBlockSize);
        if (length == 0) {
            break;
        }
        // Let events run while the pause between pieces passes.
        for (long long waited = NowMs() - start; waited <= settings_.sendDelay;
             waited = NowMs() - start) {
            WaitMs(static_cast<int>(settings_.sendDelay - waited + 1));
        }
        if (mode_ != TransferMode::Sending) {
            break; // stopped while waiting
        }
        const int err =
            midi_ != nullptr ? midi_->SendLong(ByteView(data).subspan(position, length)) : 0;
        if (err != 0) {
            break;
        }
        start = NowMs();
        position += length;
        if (!tmrLedPulse_.isActive()) {
            ledOut_->SetOn(true);
            PulseLamps(kPulseMs);
            lblBuffer_->setText(Q(FormatByteCount(static_cast<std::int64_t>(position))));
            // To the nearest whole percent, halves up, as the "##0%" format shows it.
            lblPct_->setText(QString::number((position * 200 + total) / (2 * total)) +
                             QStringLiteral("%"));
        }
        QCoreApplication::processEvents();
    }
}

void MainWindow::SendWithProgress(ByteView messages, QWidget* progressBox, QProgressBar* bar) {
    const std::size_t total = messages.size();
    if (total == 0 || mode_ != TransferMode::Idle) {
        return;
    }
    mode_ = TransferMode::EditorSending;
    long long start = NowMs();
    std::size_t position = 0;
    if (bar != nullptr) {
        bar->setRange(0, 1000);
        bar->setValue(0);
    }
    QWidget* holder = progressBox != nullptr ? progressBox->window() : nullptr;
    if (progressBox != nullptr) {
        progressBox->show();
    }
    if (holder != nullptr) {
        holder->setEnabled(false);
    }
    while (position < total) {
        const std::size_t length = NextMessageLength(messages, position);
        if (length == 0) {
            break;
        }
        for (long long waited = NowMs() - start; waited <= settings_.sendDelay;
             waited = NowMs() - start) {
            WaitMs(static_cast<int>(settings_.sendDelay - waited + 1));
        }
        const int err = midi_ != nullptr ? midi_->SendLong(messages.subspan(position, length)) : 0;
        position += length;
        if (err != 0) {
            break;
        }
        start = NowMs();
        if (bar != nullptr) {
            bar->setValue(static_cast<int>(1000.0 * static_cast<double>(position) / total));
        }
        QCoreApplication::processEvents();
    }
    mode_ = TransferMode::Idle;
    if (progressBox != nullptr) {
        progressBox->hide();
    }
    if (holder != nullptr) {
        holder->setEnabled(true);
    }
}

int MainWindow::SendPatchTo(int target, ByteView image) {
    const Bytes dump = BuildPatchDump(settings_.sysExHeader, target, image);
    return midi_ != nullptr && !dump.empty() ? midi_->SendLong(dump) : 0;
}

int MainWindow::SendPerformanceTo(int target, ByteView image) {
    const Bytes dump = BuildPerformanceDump(settings_.sysExHeader, target, image);
    return midi_ != nullptr && !dump.empty() ? midi_->SendLong(dump) : 0;
}

// ---- receiving -----------------------------------------------------------------------------

void MainWindow::OnCommandChosen(int index) {
    if (!isVisible() || index < 0 || index >= static_cast<int>(settings_.dumpMacros.size())) {
        return;
    }
    currentRequest_ = settings_.dumpMacros[static_cast<std::size_t>(index)].data;
    cmdExec_->setFocus();
}

void MainWindow::OnExecClicked() {
    if (mode_ == TransferMode::Receiving) {
        SetMode(3);
    } else if (mode_ == TransferMode::Idle) {
        SetMode(2);
    }
}

void MainWindow::StartReceiving() {
    lstCmd_->setEnabled(false);
    cmdExec_->setText(QStringLiteral("Sto&p"));
    EnableMainPanel(false);
    picSend_->setEnabled(false);
    if (midi_ != nullptr) {
        midi_->DrainInput(false, buffer_);
    }
    bufferArea_ = 0;
    buffer_.Clear();
    lblBuffer_->setText(Q(FormatByteCount(0)));
    lblBufCont_->setText(lblBufCont_->property("tag").toString());
    bufferFileName_ = NoFile;
    ShowFileName();
    tmrSysEx_.start(kWatchdogMs);
    // The mode is set before the request goes out so that an answer is never taken for
    // stray input.
    mode_ = TransferMode::Receiving;
    if (currentRequest_.empty()) {
        ledIn_->SetOn(true);
        autoStop_ = false;
    } else {
        autoStop_ = true;
        SendLong(currentRequest_);
    }
}

void MainWindow::StopReceiving() {
    if (midi_ != nullptr) {
        midi_->DrainInput(true, buffer_);
    }
    ledIn_->SetOn(false);
    cmdExec_->setText(QStringLiteral("E&xecute"));
    lstCmd_->setEnabled(true);
    tmrSysEx_.stop();
    RefreshBufferInfo();
}

void MainWindow::OnLongDataArrived() {
    if (midi_ == nullptr || mode_ == TransferMode::WaitingForAnswer) {
        return; // a running request collects its answer itself
    }
    const Bytes data = midi_->TakeReceivedData();
    if (mode_ == TransferMode::Receiving) {
        OnReceivedData(data);
    }
}

void MainWindow::OnReceivedData(const Bytes& data) {
    tmrSysEx_.stop();
    if (!data.empty()) {
        if (!buffer_.Append(data, dialogs_)) {
            SetMode(3);
            return;
        }
        if (!tmrLedPulse_.isActive()) {
            lampLit_ = true;
            ledIn_->SetOn(true);
            PulseLamps(kPulseMs);
            sizeLabelDue_ = true;
        }
    }
    tmrSysEx_.start(kWatchdogMs);
}

void MainWindow::OnWatchdog() {
    if (mode_ != TransferMode::Receiving) {
        return;
    }
    if (autoStop_) {
        SetMode(3);
    } else {
        ledIn_->SetFill(ledIn_->IsOn() ? kInOff : kInOn);
    }
}

// ---- lamps, channel, thru, test note ---------------------------------------------------------

void MainWindow::PulseLamps(int ms) {
    tmrLedPulse_.start(ms);
}

void MainWindow::OnLampPulseOver() {
    ledIn_->SetOn(false);
    ledOut_->SetOn(false);
    ledThru_->SetOn(false);
    lampLit_ = false;
    if (sizeLabelDue_) {
        sizeLabelDue_ = false;
        if (mode_ == TransferMode::Receiving) {
            lblBuffer_->setText(Q(FormatByteCount(buffer_.Size())));
        }
    }
}

void MainWindow::SetChannel(int channel) {
    channel = channel < 0 ? 0 : (channel > 15 ? 15 : channel);
    if (thruEnabled_ && midi_ != nullptr) {
        const auto status = static_cast<std::uint8_t>(0xB0 | txChannel_);
        const Bytes soundOff{status, 0x78, 0x00};
        const Bytes resetAll{status, 0x79, 0x00};
        ledOut_->SetOn(true);
        PulseLamps(kPulseMs);
        midi_->SendMessage(soundOff);
        midi_->SendMessage(resetAll);
    }
    txChannel_ = channel;
    lblChn_->setText(QStringLiteral("Ch.") + QString::number(channel + 1));
    slider_->ShowChannel(channel);
}

void MainWindow::SelectEditMode(int mode) {
    if (mode >= 0 && mode < lstEditMode_->count()) {
        lstEditMode_->setCurrentIndex(mode);
    }
}

void MainWindow::OnThruClicked() {
    setFocus();
    ledOut_->SetOn(true);
    ledThru_->SetOn(true);
    PulseLamps(kThruPulseMs);
    if (midi_ != nullptr) {
        for (int ch = 0; ch < 16; ++ch) {
            const auto status = static_cast<std::uint8_t>(0xB0 | ch);
            midi_->SendMessage(Bytes{status, 0x78, 0x00});
            midi_->SendMessage(Bytes{status, 0x79, 0x00});
        }
    }
    thruEnabled_ = chkThru_->isChecked();
}

void MainWindow::OnShortData(std::uint32_t message) {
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
    case 0xD0:
        length = 2;
        break;
    default:
        return; // program changes and system messages are not passed on
    }
    if (thruFollowsChannel_) {
        message = (message & 0xFFFFF0u) | static_cast<std::uint32_t>(txChannel_);
    }
    if (!thruEnabled_ || midi_ == nullptr) {
        return;
    }
    Bytes bytes;
    for (std::size_t i = 0; i < length; ++i) {
        bytes.push_back(static_cast<std::uint8_t>((message >> (8 * i)) & 0xFF));
    }
    midi_->SendMessage(bytes);
    ledThru_->SetOn(true);
    PulseLamps(kPulseMs);
}

void MainWindow::TestNote(bool on) {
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
    if (midi_ != nullptr) {
        if (on) {
            midi_->TestNoteOn(txChannel_);
        } else {
            midi_->TestNoteOff(txChannel_);
        }
    }
}

void MainWindow::OnSoundModeChosen(int index) {
    if (!isVisible() || !started_) {
        return;
    }
    Bytes bytes;
    switch (index) {
    case 0:
        bytes = fixed_.gmOff;
        bytes.insert(bytes.end(), fixed_.patchMode.begin(), fixed_.patchMode.end());
        editMode_ = 0;
        SetChannel(patchChannel_);
        thruFollowsChannel_ = false;
        break;
    case 1:
        bytes = fixed_.gmOff;
        bytes.insert(bytes.end(), fixed_.performanceMode.begin(), fixed_.performanceMode.end());
        editMode_ = 1;
        SetChannel(editorChannel_);
        thruFollowsChannel_ = true;
        break;
    case 2:
        bytes = fixed_.gmOn;
        editMode_ = 2;
        SetChannel(patchChannel_);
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

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cmdTest_) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            if (tools_[static_cast<int>(Tool::MidiPad)]) {
                tools_[static_cast<int>(Tool::MidiPad)]();
            }
            return true;
        }
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            const int k = key->key();
            const bool navigation = k == Qt::Key_Tab || k == Qt::Key_Backtab ||
                                    k == Qt::Key_Space || k == Qt::Key_Shift ||
                                    k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta ||
                                    k == Qt::Key_Escape || key->modifiers() != Qt::NoModifier;
            if (!navigation && !key->isAutoRepeat()) {
                TestNote(event->type() == QEvent::KeyPress);
                return true;
            }
        }
    } else if (watched == lblName_) {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && lblName_->isEnabled()) {
            LoadFile(bufferFileName_, true);
            return true;
        }
    } else if (watched == lblBuffer_) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            dragArmed_ = false;
            if (cmdViewer_->isEnabled() && mode_ == TransferMode::Idle) {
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
            if (dragArmed_ && (mouse->buttons() & Qt::LeftButton) &&
                (mouse->position().toPoint() - dragStart_).manhattanLength() >=
                    QApplication::startDragDistance()) {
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
    TransferRecord& r = pool_.Record();
    const EditorKind kind = EditorKindFor(bufferArea_);
    if (kind == NoEditor) {
        return false;
    }
    r.origin = OriginMainWindow;
    r.originWindow = this;
    r.part = 0;
    r.channel = kind == PatchEditor ? patchChannel_ : (kind == RhythmEditor ? rhythmChannel_ : 0);
    r.kind = bufferArea_;
    r.data = buffer_.Data();
    return true;
}

void MainWindow::OnViewer() {
    if (mode_ != TransferMode::Idle) {
        return;
    }
    if (bufferArea_ == AreaPatchBank) {
        if (tools_[static_cast<int>(Tool::BankViewer)]) {
            tools_[static_cast<int>(Tool::BankViewer)]();
        }
        return;
    }
    if (FillRecordFromBuffer()) {
        pool_.OpenEditorFor();
    }
}

void MainWindow::StartBufferDrag() {
    const EditorKind kind = EditorKindFor(bufferArea_);
    if (mode_ != TransferMode::Idle || !pool_.HasEditor(kind) || !FillRecordFromBuffer()) {
        return;
    }
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kDragMime), QByteArray::number(bufferArea_));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    if (kind == PatchEditor) {
        drag->setPixmap(DragPicture(QStringLiteral("P"), QColor(40, 110, 190)));
    } else if (kind == PerformanceEditor) {
        drag->setPixmap(DragPicture(QStringLiteral("Pf"), QColor(170, 90, 30)));
    } else {
        drag->setPixmap(DragPicture(QStringLiteral("R"), QColor(60, 140, 60)));
    }
    drag->exec(Qt::CopyAction);
}

// ---- instrument check ------------------------------------------------------------------------

void MainWindow::CheckInstrument() {
    if (checking_ || midi_ == nullptr || mode_ != TransferMode::Idle) {
        return;
    }
    checking_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{checking_};

    Bytes modeAnswer;
    if (!midi_->RequestAnswer(fixed_.modeRequest, 12, true, mode_, modeAnswer)) {
        dialogs_.ShowMessage(modeAnswer.empty() ? "Sorry, no answer." : "Receive data error.");
        return;
    }
    const int mode = modeAnswer[9];
    if (mode < 0 || mode > 2) {
        dialogs_.ShowMessage("Receive data error.");
        return;
    }
    const char* modeNames[3] = {"Performance", "Patch", "GM"};
    std::string text = std::string("Current mode:\n- ") + modeNames[mode];

    const Bytes patchRequest =
        BuildRq1(settings_.sysExHeader, Address{0x00, 0x00, 0x00, 0x02}, Address{0, 0, 0, 4});
    Bytes answer;
    if (!midi_->RequestAnswer(patchRequest, 15, false, mode_, answer)) {
        dialogs_.ShowMessage("Receive data error.");
        return;
    }
    Bytes restore = answer;
    restore.insert(restore.end(), modeAnswer.begin(), modeAnswer.end());

    Bytes request = fixed_.patchMode;
    const Bytes selectUser = BuildDt1(settings_.sysExHeader, Address{0x00, 0x00, 0x00, 0x02},
                                      Bytes{0x00, 0x03, 0x00, 0x00});
    request.insert(request.end(), selectUser.begin(), selectUser.end());
    request.insert(request.end(), patchRequest.begin(), patchRequest.end());
    Bytes reference;
    if (!midi_->RequestAnswer(request, 15, false, mode_, reference)) {
        dialogs_.ShowMessage("Receive data error.");
        return;
    }

    text += "\n\nExpansions detected:\n";
    bool anyPresent = false;
    std::vector<PatchGroup> none;
    for (PatchGroup& g : patchGroups_ != nullptr ? *patchGroups_ : none) {
        if (!g.optional) {
            continue;
        }
        const auto status = static_cast<std::uint8_t>(0xB0 | patchChannel_);
        Bytes probe{status,
                    0x00,
                    static_cast<std::uint8_t>(g.bankMsb),
                    status,
                    0x20,
                    static_cast<std::uint8_t>(g.bankLsb),
                    static_cast<std::uint8_t>(0xC0 | patchChannel_),
                    0x00};
        probe.insert(probe.end(), patchRequest.begin(), patchRequest.end());
        Bytes reply;
        if (!midi_->RequestAnswer(probe, 15, false, mode_, reply)) {
            dialogs_.ShowMessage("Receive data error.");
            return;
        }
        if (reply == reference) {
            g.present = false;
            continue;
        }
        g.present = true;
        anyPresent = true;
        if (g.waveSource == 0) {
            text += "- Data card\n";
        } else {
            g.groupId = reply[10];
            std::string card = cardName_ ? cardName_(g.waveSource, g.groupId) : std::string();
            if (card.empty() || card == "---") {
                char number[8];
                std::snprintf(number, sizeof number, "%03d", g.groupId);
                card = std::string(g.waveSource == 1 ? "SO-PCM1-" : "SR-JV80-") + number;
            }
            text += "- " + std::string(g.name) + ": " + card + "\n";
        }
        reference = reply;
    }
    (void)SendLong(restore);
    if (!anyPresent) {
        text += "- none.";
    }
    dialogs_.ShowMessage(text);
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
    auto* qd = dynamic_cast<QtDialogs*>(&dialogs_);
    if (mode_ != TransferMode::Idle || (qd != nullptr && qd->Busy())) {
        event->ignore();
        return;
    }
    closeRefused_ = false;
    for (auto it = childWindows_.rbegin(); it != childWindows_.rend(); ++it) {
        QWidget* w = *it;
        if (w == nullptr || !w->isVisible()) {
            continue;
        }
        if (!w->close() || closeRefused_) {
            event->ignore();
            return;
        }
    }
    for (int kind = PatchEditor; kind <= RhythmEditor; ++kind) {
        for (int slot = 1; slot >= 0; --slot) {
            QWidget* w = pool_.Window(static_cast<EditorKind>(kind), slot);
            if (w != nullptr && w->isVisible() && (!w->close() || closeRefused_)) {
                event->ignore();
                return;
            }
        }
    }
    if (buffer_.Size() > 0 && bufferFileName_ == NoFile) {
        if (!dialogs_.AskYesNo("Throw SysEx Buffer?", Caption()) && !SaveBuffer()) {
            event->ignore();
            return;
        }
    }
    if (midi_ != nullptr) {
        midi_->Close();
    }
    buffer_.Clear();
    event->accept();
}

} // namespace orvex
