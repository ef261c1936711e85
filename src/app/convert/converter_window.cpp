// The converter window: choosing the input, the action and the output, running the engine's
// conversion, the external-wave panel, and the "Buffer" menu shared with the main window.
#include "app/convert/converter_window.h"

#include "app/common/buffer_guard.h"
#include "app/common/busy_pointer.h"
#include "app/common/editor_host.h"
#include "app/common/widgets.h"
#include "app/convert/chooser_label.h"
#include "app/convert/kind_icons.h"
#include "engine/convert/converter.h"
#include "engine/files/paths.h"
#include "engine/files/sysex_file.h"
#include "engine/library/patch_library.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

namespace orvex {

namespace {

constexpr const char* kSameFileMessage = "The output file must not be the input file.";

ChooserLabel* Chooser(QWidget* parent, const char* name) {
    return MakeNamed<ChooserLabel>(name, parent);
}

// A path field: sunken, one line, as wide as the window allows.
ChooserLabel* PathField(QWidget* parent, const char* name) {
    ChooserLabel* l = Chooser(parent, name);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    // Ignored keeps a long path from widening the window; ShowPaths shortens the text to the width
    // there is.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    l->setMinimumWidth(300);
    l->setAutoFillBackground(true);
    l->setBackgroundRole(QPalette::Base);
    return l;
}

// The fixed size leaves two pixels around the picture on each side, so changing or clearing a
// picture does not shift the grid.
ChooserLabel* IconField(QWidget* parent, const char* name) {
    ChooserLabel* l = Chooser(parent, name);
    l->setFixedSize(kKindIconSize + 4, kKindIconSize + 4);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// A non-empty file that starts like SysEx and ends like it: what the buffer may hold.
bool HoldsSysEx(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    // Below two bytes there is no room for both a start and an end byte.
    if (ec || size < 2) {
        return false;
    }
    FileHandle f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        return false;
    }
    const int first = std::fgetc(f.get());
    if (std::fseek(f.get(), -1, SEEK_END) != 0) {
        return false;
    }
    const int last = std::fgetc(f.get());
    // Just the two ends are tested: 0xF0 opens a SysEx message and 0xF7 closes one, so a file of
    // several messages in a row passes as well.
    return first == 0xF0 && last == 0xF7;
}

// Compares the files themselves, not the spelling of their paths, so a link or a relative path to
// the same file is found out. An output that does not exist yet, or an error, counts as a
// different file.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Whether an output suits the action: a MIDI file for "convert to Midi", anything but one for
// the others (a .mid holding extracted SysEx would be taken for a MIDI file everywhere).
bool OutputFits(const std::string& path, int action) {
    // "out.MID" gives true and fits ActionConvertToMidi alone. "out.syx" gives false, and so does
    // a name without a suffix; these fit every other action.
    const bool midiName =
        QFileInfo(Q(path)).suffix().compare(QStringLiteral("mid"), Qt::CaseInsensitive) == 0;
    return midiName == (action == ActionConvertToMidi);
}

// Asks where the pointer is now, for HelpForMouse, which cannot rely on enter and leave events.
bool MouseOver(const QWidget* w) {
    return w->isVisible() && w->rect().contains(w->mapFromGlobal(QCursor::pos()));
}

} // namespace

// The engine's dialogs during the converter's work: messages and file choices go to the
// program's dialogs, shown over this window; the external-wave question goes to the panel.
class ConverterWindow::RunDialogs final : public Dialogs {
public:
    // Keeps two references and owns neither. The window owns this object through dialogs_, so
    // window_ outlives it; the program's dialogs must do so too.
    RunDialogs(ConverterWindow& window, WindowDialogs& inner) : window_(window), inner_(inner) {}

    // The program's dialogs open over the main window; while the converter asks, over it.
    void ShowMessage(const std::string& text) override {
        const DialogOwnerScope scope(inner_, &window_);
        inner_.ShowMessage(text);
    }
    // A report of success stays information on its way through.
    void ShowInformation(const std::string& text) override {
        const DialogOwnerScope scope(inner_, &window_);
        inner_.ShowInformation(text);
    }
    bool AskYesNo(const std::string& question, const std::string& ownerCaption) override {
        const DialogOwnerScope scope(inner_, &window_);
        return inner_.AskYesNo(question, ownerCaption);
    }
    std::string SelectFile(const std::string& title, const std::string& fileName, DialogMode mode,
                           FileKindSet kinds) override {
        const DialogOwnerScope scope(inner_, &window_);
        return inner_.SelectFile(title, fileName, mode, kinds);
    }
    int AskExternalWave(int kind, const std::string& info,
                        const std::vector<ExternalWaveChoice>& choices) override {
        // The engine's call does not return until the panel is answered, so the conversion stands
        // still in the meantime.
        return window_.AskExternalWave(kind, info, choices);
    }

private:
    ConverterWindow& window_;
    WindowDialogs& inner_;
};

// The main widget is the parent, so this window is deleted with it, while Qt::Window still makes
// it a window of its own. RunDialogs merely stores the reference to the unfinished window; nothing
// asks through it during construction.
ConverterWindow::ConverterWindow(EditorHost& host, const WaveCards* cards)
    : QWidget(host.MainWidget(), Qt::Window), host_(host), cards_(cards),
      dialogs_(std::make_unique<RunDialogs>(*this, host.UserDialogs())) {
    setObjectName(QStringLiteral("frmMuffle"));
    setWindowTitle(QString::fromLatin1(kConverterCaption));
    // Closing just hides the window, so ConverterOpener can show the same one again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    BuildControls();
    // Must follow BuildControls: it fills the action list and looks up the hidden pictures made
    // there. It puts a window without input into the same state as TakeInput does later.
    RebuildActions();
}

ConverterWindow::~ConverterWindow() = default;

// Builds all the widgets once. picMain_ and the external-wave panel sit one above the other in the
// outer layout; the panel stays hidden until AskExternalWave shows it, and FitHeight then adapts
// the window's height.
void ConverterWindow::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(8);

    picMain_ = new QWidget(this);
    picMain_->setObjectName(QStringLiteral("picMain"));
    auto* grid = new QGridLayout(picMain_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    lblInpFile_ = MakeLabel(picMain_, "lblInpFile", "Input file:");
    imgSrc_ = IconField(picMain_, "imgSrc");
    lblSrc_ = PathField(picMain_, "lblSrc");
    lblSrc_->SetKeyboardReachable(true);
    lblSrc_->setAccessibleName(tr("Input file"));
    label2_ = MakeLabel(picMain_, "Label2", "Output file:");
    imgDst_ = IconField(picMain_, "imgDst");
    lblDst_ = PathField(picMain_, "lblDst");
    lblDst_->SetKeyboardReachable(true);
    lblDst_->setAccessibleName(tr("Output file"));
    label3_ = MakeLabel(picMain_, "Label3", "Action:");
    imgAct_ = IconField(picMain_, "imgAct");
    imgAct_->setPixmap(ActionPicture());
    lblAct_ = PathField(picMain_, "lblAct");
    lblAct_->setMinimumWidth(120);
    cmdAct_ = MakeButton(picMain_, "cmdAct", "");
    cmdAct_->setIcon(DropDownPicture());
    cmdAct_->setAccessibleName(tr("Choose the action"));
    cmdAct_->setToolTip(tr("Choose what to do with the input"));
    lblAct_->setToolTip(cmdAct_->toolTip());
    imgAct_->setToolTip(cmdAct_->toolTip());

    for (QLabel* l : {lblInpFile_, label2_, label3_}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    lblInpFile_->setBuddy(lblSrc_);
    label2_->setBuddy(lblDst_);
    // The action field is not keyboard reachable, unlike the two path fields, so this label leads
    // to the button.
    label3_->setBuddy(cmdAct_);

    grid->addWidget(lblInpFile_, 0, 0);
    grid->addWidget(imgSrc_, 0, 1);
    grid->addWidget(lblSrc_, 0, 2, 1, 2);
    grid->addWidget(label2_, 1, 0);
    grid->addWidget(imgDst_, 1, 1);
    grid->addWidget(lblDst_, 1, 2, 1, 2);
    grid->addWidget(label3_, 2, 0);
    grid->addWidget(imgAct_, 2, 1);
    grid->addWidget(lblAct_, 2, 2);
    grid->addWidget(cmdAct_, 2, 3);
    grid->setColumnStretch(2, 1);

    lblHelp_ = MakeLabel(picMain_, "lblHelp", "");
    // As with the path fields, a long help or progress text must not widen the window.
    lblHelp_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    cmdGo_ = MakeButton(picMain_, "cmdGo", "Go!");
    cmdGo_->setToolTip(tr("Run the action from the input file to the output file"));
    cmdClose_ = MakeButton(picMain_, "cmdClose", "Close");
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(lblHelp_, 1);
    bottom->addWidget(cmdGo_);
    bottom->addWidget(cmdClose_);
    grid->addLayout(bottom, 3, 0, 1, 4);
    grid->setRowMinimumHeight(3, cmdGo_->sizeHint().height() + 6);
    outer->addWidget(picMain_);

    // The action list drops down below the action, over whatever is there, like a combo box's;
    // the click outside that closes it is not passed on, so its own button does not reopen it.
    lstAct_ = new QListWidget(this);
    lstAct_->setWindowFlags(Qt::Popup);
    lstAct_->setAttribute(Qt::WA_NoMouseReplay);
    lstAct_->setObjectName(QStringLiteral("lstAct"));
    lstAct_->setFrameShape(QFrame::Box);
    lstAct_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets eventFilter catch Escape in the list, which as a popup gets the keys itself.
    lstAct_->installEventFilter(this);
    lstAct_->hide();

    // The external-wave panel.
    picSelExtWave_ = new QFrame(this);
    picSelExtWave_->setObjectName(QStringLiteral("picSelExtWave"));
    picSelExtWave_->setFrameShape(QFrame::StyledPanel);
    picSelExtWave_->setFrameShadow(QFrame::Raised);
    auto* panel = new QVBoxLayout(picSelExtWave_);
    panel->setContentsMargins(8, 8, 8, 8);
    panel->setSpacing(6);
    lblInfo_ = MakeLabel(picSelExtWave_, "lblInfo", "");
    lblInfo_->setWordWrap(true);
    lstWaves_ = new QListWidget(picSelExtWave_);
    lstWaves_->setObjectName(QStringLiteral("lstWaves"));
    lstWaves_->setAccessibleName(tr("Source of the external waveform"));
    lstWaves_->setMinimumHeight(lstWaves_->fontMetrics().height() * 8);
    lblInfo_->setBuddy(lstWaves_);
    cmdOk_ = MakeButton(picSelExtWave_, "cmdOk", "OK");
    auto* okRow = new QHBoxLayout;
    okRow->addStretch(1);
    okRow->addWidget(cmdOk_);
    panel->addWidget(lblInfo_);
    panel->addWidget(lstWaves_, 1);
    panel->addLayout(okRow);
    picSelExtWave_->hide();
    outer->addWidget(picSelExtWave_);

    // The pictures the input and output fields show copies of.
    const struct {
        KindIcon icon;
        int model;
    } pictures[] = {{KindIcon::R46, 0},   {KindIcon::Model, 1}, {KindIcon::Model, 2},
                    {KindIcon::Model, 3}, {KindIcon::Model, 4}, {KindIcon::Svd, 0},
                    {KindIcon::Midi, 0},  {KindIcon::SysEx, 0}, {KindIcon::Any, 0}};
    // These labels are never shown. ShowIcon finds them by object name and copies their picture
    // and tooltip, so they must stay children of this window and keep the names KindImageName
    // gives.
    for (const auto& p : pictures) {
        const IconChoice choice{p.icon, p.model};
        auto* img = new QLabel(this);
        img->setObjectName(KindImageName(choice));
        img->setPixmap(KindPicture(p.icon, p.model));
        img->setToolTip(KindDescription(choice));
        img->setAccessibleName(KindDescription(choice));
        img->hide();
    }

    mnuBuff_ = new QMenu(QStringLiteral("Buffer"), this);
    mnuBuff_->setObjectName(QStringLiteral("mnuBuff"));
    mnuBufferGet_ = mnuBuff_->addAction(QStringLiteral("Get from buffer"));
    mnuBufferGet_->setObjectName(QStringLiteral("mnuBuffer_0"));
    mnuBufferSend_ = mnuBuff_->addAction(QStringLiteral("Send to buffer"));
    mnuBufferSend_->setObjectName(QStringLiteral("mnuBuffer_1"));
    connect(mnuBufferGet_, &QAction::triggered, this, &ConverterWindow::GetFromBuffer);
    connect(mnuBufferSend_, &QAction::triggered, this, &ConverterWindow::SendToBuffer);

    connect(imgSrc_, &ChooserLabel::clicked, this, &ConverterWindow::SetInputFile);
    connect(lblSrc_, &ChooserLabel::clicked, this, &ConverterWindow::SetInputFile);
    connect(imgDst_, &ChooserLabel::clicked, this, &ConverterWindow::SetOutputFile);
    connect(lblDst_, &ChooserLabel::clicked, this, &ConverterWindow::SetOutputFile);
    // The picture and the path field of a row behave alike. The first argument of ShowBufferMenu
    // tells the rows apart: true offers getting from the buffer, false sending to it.
    for (ChooserLabel* l : {imgSrc_, lblSrc_}) {
        connect(l, &ChooserLabel::menuRequested, this,
                [this](const QPoint& at) { ShowBufferMenu(true, at); });
        connect(l, &ChooserLabel::hovered, this, [this](bool in) { Hover(kHelpInput, in); });
    }
    for (ChooserLabel* l : {imgDst_, lblDst_}) {
        connect(l, &ChooserLabel::menuRequested, this,
                [this](const QPoint& at) { ShowBufferMenu(false, at); });
        connect(l, &ChooserLabel::hovered, this, [this](bool in) { Hover(kHelpOutput, in); });
    }
    connect(imgAct_, &ChooserLabel::clicked, this, &ConverterWindow::ToggleActionList);
    connect(lblAct_, &ChooserLabel::clicked, this, &ConverterWindow::ToggleActionList);
    connect(cmdAct_, &QPushButton::clicked, this, &ConverterWindow::ToggleActionList);
    connect(lstAct_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { PickAction(item->data(Qt::UserRole).toInt()); });
    // Brings in the Enter key. Where a style activates items on a single click, both signals
    // arrive for one click; the second PickAction then repeats the same choice and changes
    // nothing.
    connect(lstAct_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { PickAction(item->data(Qt::UserRole).toInt()); });
    connect(cmdGo_, &QPushButton::clicked, this, &ConverterWindow::Go);
    // A QPushButton has no hover signal like ChooserLabel's, so eventFilter watches its enter and
    // leave events for the help line.
    cmdGo_->installEventFilter(this);
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);
    // OK merely ends the waiting loop; AskExternalWave reads the selected row afterwards. Without
    // a question open, waitLoop_ is null and nothing happens.
    connect(cmdOk_, &QPushButton::clicked, this, [this] {
        if (waitLoop_ != nullptr) {
            waitLoop_->quit();
        }
    });
    connect(lstWaves_, &QListWidget::itemActivated, cmdOk_, &QPushButton::click);

    setTabOrder(lblSrc_, lblDst_);
    setTabOrder(lblDst_, cmdAct_);
    setTabOrder(cmdAct_, cmdGo_);
    setTabOrder(cmdGo_, cmdClose_);
}

// ---- opening ----------------------------------------------------------------------------------

void ConverterWindow::Open() {
    // A window already open keeps its input, action and output and just comes to the front,
    // restored if it was minimized. A closed one starts from the file of the session's buffer.
    if (isVisible()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        raise();
        activateWindow();
        return;
    }
    HideActionList();
    // The user did not pick this file here, so a missing or unsuitable one brings no message.
    TakeInput(host_.SharedSession().BufferFileName(), false);
    adjustSize();
    // FitHeight works out the height for the current width, so adjustSize has to settle the width
    // first.
    FitHeight();
    if (const QScreen* s = host_.MainWidget()->screen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    // TakeInput fitted the paths before the window was laid out for showing. They are fitted again
    // now that the fields have their real width.
    ShowPaths();
    raise();
    activateWindow();
}

// Sets input_ and info_ together, so that info_ describes the file in input_. A missing file
// leaves no input; one that exists but is not recognised stays in the field with the kind
// InputInvalid. Either way RebuildActions follows, so a new input also drops the earlier output.
void ConverterWindow::TakeInput(const std::string& path, bool complain) {
    ReleaseBufferCopy(path);
    if (path == NoFile || !FileExists(path)) {
        input_ = NoFile;
        info_ = InputInfo{};
        // A chosen file that is gone or cannot be read is as invalid as a short one.
        if (path != NoFile && complain) {
            dialogs_->ShowMessage(kInvalidInputFile);
        }
    } else {
        input_ = path;
        info_ = DetectInputKind(path);
        if (info_.kind == InputInvalid && complain) {
            dialogs_->ShowMessage(kInvalidInputFile);
        }
    }
    RebuildActions();
}

// Derives everything that hangs on the input's kind from info_: the list, the action (the first
// one offered, or ActionNone if there is none), the pictures and the help line. The output is
// forgotten and Go! disarmed, since both belonged to the earlier input.
void ConverterWindow::RebuildActions() {
    lstAct_->clear();
    for (int action : ActionsFor(info_.kind)) {
        auto* item = new QListWidgetItem(Q(std::string(ActionText(action))), lstAct_);
        // The action's number travels with the row, because the rows differ from kind to kind and
        // a position says nothing about the action.
        item->setData(Qt::UserRole, action);
    }
    HideActionList();
    const std::vector<int> offered = ActionsFor(info_.kind);
    action_ = offered.empty() ? ActionNone : offered.front();
    lstAct_->setCurrentRow(0);
    lblAct_->setText(QLatin1Char(' ') + Q(std::string(ActionText(action_))));
    output_ = NoFile;
    ShowIcon(imgSrc_, SourceIcon(info_));
    ShowIcon(imgDst_, InitialDestinationIcon(info_));
    // Has to come after ShowIcon, which sets the input picture's tooltip; ShowPaths replaces that
    // with the help text when there is no input.
    ShowPaths();
    SetHelp("");
    goArmed_ = false;
    UpdateGo();
}

// goArmed_ is set when SetOutputFile accepts an output and lasts for one run. Go, RebuildActions
// and a PickAction that drops the output clear it, so after a run an output has to be chosen again
// before the button comes back.
void ConverterWindow::UpdateGo() {
    // "[none]" runs nothing: a Go! for it would only say "done." for nothing.
    cmdGo_->setEnabled(goArmed_ && action_ != ActionNone && output_ != NoFile);
}

// A file dialog can close with the pointer over another field than before, so the help line is
// worked out from the pointer's position and not from hover events.
void ConverterWindow::HelpForMouse() {
    if (MouseOver(lblSrc_) || MouseOver(imgSrc_)) {
        SetHelp(kHelpInput);
    } else if (MouseOver(lblDst_) || MouseOver(imgDst_)) {
        SetHelp(kHelpOutput);
    } else if (MouseOver(cmdGo_)) {
        SetHelp(kHelpGo);
    } else {
        SetHelp("");
    }
}

bool ConverterWindow::InputIsBufferCopy() const {
    // The temporary file is closed by then, but QTemporaryFile keeps its name for as long as the
    // object lives.
    return bufferCopy_ != nullptr && input_ == bufferCopy_->fileName().toStdString();
}

// Keeps the copy if it is the very file named in keep. GetFromBuffer depends on this: it stores
// the copy first and then passes its path to TakeInput, which calls this method.
void ConverterWindow::ReleaseBufferCopy(const std::string& keep) {
    if (bufferCopy_ != nullptr && bufferCopy_->fileName().toStdString() != keep) {
        bufferCopy_.reset(); // QTemporaryFile removes its file
    }
}

void ConverterWindow::ShowIcon(QLabel* target, const IconChoice& choice) {
    const QString name = KindImageName(choice);
    const auto* source = name.isEmpty() ? nullptr : findChild<QLabel*>(name);
    if (source != nullptr) {
        target->setPixmap(source->pixmap());
        target->setToolTip(source->toolTip());
    } else {
        target->setPixmap(QPixmap());
        target->setToolTip(QString());
    }
    // Holds the name of the wanted picture, even if no label of that name was found and the field
    // is empty.
    target->setProperty("picture", name);
}

// Shortens both paths to their fields and puts the full path, or the help text if there is none,
// in the tooltip. The result depends on the width, so it has to run again after each resize and
// after each change of input_ or output_.
void ConverterWindow::ShowPaths() {
    const auto fit = [](ChooserLabel* label, const std::string& path, const char* help) {
        const QFontMetrics fm = label->fontMetrics();
        const int width = label->contentsRect().width();
        label->setText(Q(FitPathToWidth(
            path, width, [&fm](const std::string& s) { return fm.horizontalAdvance(Q(s)); })));
        label->setToolTip(path == NoFile ? QString::fromLatin1(help) : Q(path));
    };
    fit(lblSrc_, input_, kHelpInput);
    if (InputIsBufferCopy()) {
        // Replaces the path just fitted: the name of a temporary file would tell the user nothing.
        lblSrc_->setText(tr(" [SysEx Buffer]"));
        lblSrc_->setToolTip(tr("The SysEx buffer of the SysEx Manager (it has no file yet)"));
    }
    fit(lblDst_, output_, kHelpOutput);
    imgSrc_->setToolTip(input_ == NoFile ? QString::fromLatin1(kHelpInput)
                                         : KindDescription(SourceIcon(info_)));
}

void ConverterWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ShowPaths();
    if (lstAct_->isVisible()) {
        // The popup is a window of its own placed in screen coordinates, so it does not follow the
        // field by itself.
        PlaceActionList();
    }
}

void ConverterWindow::FitHeight() {
    QLayout* l = layout();
    // Showing or hiding the wave panel only marks the layout as out of date. Activating it now
    // makes the sizes asked for below count the change.
    l->activate();
    const int h =
        l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalSizeHint().height();
    // The height is fixed and the width stays free. If the content wants 180 pixels but the
    // layout's minimum is 200, the window gets 200.
    setFixedHeight(std::max(h, l->totalMinimumSize().height()));
}

// ---- the action list --------------------------------------------------------------------------

void ConverterWindow::ToggleActionList() {
    if (Busy()) {
        return;
    }
    if (lstAct_->isVisible()) {
        HideActionList();
        return;
    }
    // Selects the row of the action in force, so opening the list and pressing Enter changes
    // nothing.
    for (int row = 0; row < lstAct_->count(); ++row) {
        if (lstAct_->item(row)->data(Qt::UserRole).toInt() == action_) {
            lstAct_->setCurrentRow(row);
        }
    }
    PlaceActionList();
    lstAct_->show();
    lstAct_->raise();
    lstAct_->setFocus();
}

void ConverterWindow::PlaceActionList() {
    // The list is a top-level popup, hence the screen coordinates. It reaches from the lower left
    // corner of the action field to the right edge of the button beside it.
    const QPoint topLeft = lblAct_->mapToGlobal(QPoint(0, lblAct_->height()));
    const int right = cmdAct_->mapToGlobal(QPoint(cmdAct_->width(), 0)).x();
    const int rows = std::max(1, lstAct_->count());
    // An empty list has no row hint (Qt returns -1), so the font's height steps in, and at least
    // one row is counted. Three rows of 18 pixels with a frame of 1 give 3 * 18 + 2 = 56.
    const int rowHeight = std::max(lstAct_->sizeHintForRow(0), fontMetrics().height() + 2);
    const int frame = 2 * lstAct_->frameWidth();
    lstAct_->setGeometry(topLeft.x(), topLeft.y(), right - topLeft.x(), rows * rowHeight + frame);
}

// Many methods call this as a precaution. The focus moves to the button just when the list was
// really open; otherwise it would be taken from wherever the user is.
void ConverterWindow::HideActionList() {
    if (lstAct_->isVisible()) {
        lstAct_->hide();
        cmdAct_->setFocus();
    }
}

// Unlike RebuildActions, this keeps an output that still fits the new action, and Go! stays armed
// for it.
void ConverterWindow::PickAction(int action) {
    action_ = action;
    lblAct_->setText(QLatin1Char(' ') + Q(std::string(ActionText(action_))));
    ShowIcon(imgDst_, DestinationIcon(info_, action_));
    // An output chosen for another kind of result is not kept: Go! would write a MIDI file
    // into a .syx name, or SysEx into a .mid one.
    if (output_ != NoFile && !OutputFits(output_, action_)) {
        output_ = NoFile;
        goArmed_ = false;
        ShowPaths();
    }
    UpdateGo();
    HideActionList();
}

// ---- input and output -------------------------------------------------------------------------

void ConverterWindow::SetInputFile() {
    if (Busy()) {
        return;
    }
    HideActionList();
    // The path of the buffer's temporary copy is not offered as a starting point, as that file
    // goes away with the copy.
    const std::string chosen =
        dialogs_->SelectFile(kSetInputTitle, InputIsBufferCopy() ? std::string(NoFile) : input_,
                             DialogMode::Open, FileKindSet::SysExMidiSvd);
    if (chosen != NoFile) {
        TakeInput(chosen, true);
        // TakeInput clears input_ for a file that is gone and marks an unsuitable one
        // InputInvalid, so the host hears of accepted files alone.
        if (input_ == chosen && info_.kind != InputInvalid) {
            host_.FileSeen(chosen, SightingKind::Opened);
        }
    }
    HelpForMouse();
}

void ConverterWindow::SetOutputFile() {
    if (Busy()) {
        return;
    }
    HideActionList();
    // Without an input there is nothing to suggest a name from and nothing to compare the output
    // with.
    if (input_ == NoFile) {
        dialogs_->ShowMessage(kSetInputFirst);
        return;
    }
    // Choosing names a file; it is written by Go! alone, so choosing and closing (or choosing
    // again) leaves nothing behind, and no file of the user's is removed for being empty.
    // The buffer's copy lives in the temporary folder; a result belongs in the patch folder.
    const std::string near =
        InputIsBufferCopy()
            ? AddBackslash(host_.SharedSession().Configuration().patchDir) + "buffer"
            : input_;
    const std::string chosen = dialogs_->SelectFile(kSetOutputTitle, SuggestedOutput(near, action_),
                                                    DialogMode::Save, FileKindSet::SysExMidi);
    // Disarmed before the answer is looked at. After a cancel, or after picking the input file,
    // the earlier output stays in its field but Go! is off until an output is accepted.
    goArmed_ = false;
    if (chosen == NoFile) {
        UpdateGo();
        HelpForMouse();
        return;
    }
    // Writing over the input would destroy what is being read.
    if (SameFile(chosen, input_)) {
        dialogs_->ShowMessage(kSameFileMessage);
        UpdateGo();
        HelpForMouse();
        return;
    }
    output_ = chosen;
    goArmed_ = true;
    ShowPaths();
    UpdateGo();
    HelpForMouse();
    // Marked as a keyboard move, so the style draws the button's focus frame (it does after Tab
    // only): Enter or Space runs it.
    setAttribute(Qt::WA_KeyboardFocusChange);
    // Comes after UpdateGo, because Qt gives no focus to a disabled button.
    cmdGo_->setFocus(Qt::TabFocusReason);
}

// ---- running ----------------------------------------------------------------------------------

void ConverterWindow::Go() {
    // keyPressEvent calls this directly, not through the button, so the conditions for a run are
    // all checked here.
    if (Busy() || output_ == NoFile || input_ == NoFile || action_ == ActionNone ||
        !cmdGo_->isEnabled()) {
        return;
    }
    HideActionList();
    goArmed_ = false;
    cmdGo_->setEnabled(false);
    // Set before the engine starts: its dialogs and the wave question run event loops, in which
    // clicks and keys reach this window again.
    running_ = true;
    SetHelp(kHelpWorking);
    // The conversion runs in this thread and holds up the event loop, so the text has to be
    // painted at once or it would appear after the run. The progress texts below need the same.
    lblHelp_->repaint();
    ConversionResult result;
    {
        // The block ends the busy pointer as soon as the conversion returns, before a result
        // dialog opens.
        const BusyPointer hourglass;
        ConvertContext context{*dialogs_, cards_, host_.SharedSession().Configuration().sysExHeader,
                               [this](const std::string& text) {
                                   lblHelp_->setText(Q(text));
                                   lblHelp_->repaint();
                               }};
        result = RunConversion(action_, input_, output_, context);
    }
    running_ = false;
    if (result.outcome == ConversionResult::Written) {
        // The engine wrote the output itself (a MIDI file through its own temporary file), so
        // the window says what it wrote.
        host_.FileSeen(output_, SightingKind::Saved);
    }
    // "done." only for a run that wrote its output.
    SetHelp(result.outcome == ConversionResult::Written ? kHelpDone : kHelpNothingWritten);
    // The engine may give a text with either outcome. With a written output it is shown as
    // information, otherwise as an ordinary message; an empty text opens no dialog, and the help
    // line alone tells the result.
    if (!result.text.empty() && result.outcome == ConversionResult::Written) {
        dialogs_->ShowInformation(result.text);
    } else if (!result.text.empty()) {
        dialogs_->ShowMessage(result.text);
    }
}

// Called through RunDialogs from within RunConversion. It shows the panel, waits in an event loop
// of its own until OK is pressed, and returns the groupId of the selected row.
int ConverterWindow::AskExternalWave(int kind, const std::string& info,
                                     const std::vector<ExternalWaveChoice>& choices) {
    (void)kind;
    // Returns 0 when there is nothing to choose from, and also when a question is already open,
    // since there is one panel and one waitLoop_ for it.
    if (waiting_ || choices.empty()) {
        return 0;
    }
    const BusyPointer arrow(Qt::ArrowCursor); // the run waits for the user here
    lblInfo_->setText(Q(info));
    lstWaves_->clear();
    for (const ExternalWaveChoice& c : choices) {
        auto* item = new QListWidgetItem(Q(c.text), lstWaves_);
        item->setData(Qt::UserRole, c.groupId);
    }
    lstWaves_->setCurrentRow(0);
    // Locks the input, output, action and Go! controls while the run is halted. The wave panel is
    // a sibling of picMain_, not a child, so it stays usable.
    picMain_->setEnabled(false);
    picSelExtWave_->show();
    FitHeight();
    // In a hidden window the question could not be answered and the loop below would not end.
    if (!isVisible()) {
        show();
    }
    raise();
    activateWindow();
    lstWaves_->setFocus();

    waiting_ = true;
    QEventLoop loop;
    // Gives the OK button the loop to end. The loop is a local object, so the pointer is cleared
    // right after exec, before it can dangle.
    waitLoop_ = &loop;
    loop.exec();
    waitLoop_ = nullptr;
    waiting_ = false;

    // The first row was selected beforehand, so OK pressed straight away answers with the first
    // choice. With no row selected the answer is 0.
    const QListWidgetItem* chosen = lstWaves_->currentItem();
    const int answer = chosen != nullptr ? chosen->data(Qt::UserRole).toInt() : 0;
    picSelExtWave_->hide();
    picMain_->setEnabled(true);
    // Takes back the height that the hidden panel no longer needs.
    FitHeight();
    return answer;
}

// ---- the buffer -------------------------------------------------------------------------------

bool ConverterWindow::CanGetFromBuffer() const {
    const Session& session = host_.SharedSession();
    return !Busy() && session.Idle() && session.Buffer().Size() > 0;
}

bool ConverterWindow::CanSendToBuffer() const {
    // Only SysEx data belongs in the buffer: a MIDI file made by "convert to Midi" would be
    // sent to the instrument byte for byte.
    return !Busy() && host_.SharedSession().Idle() && output_ != NoFile && HoldsSysEx(output_);
}

void ConverterWindow::ShowBufferMenu(bool source, const QPoint& globalPos) {
    if (Busy()) {
        return;
    }
    HideActionList();
    mnuBufferGet_->setVisible(source);
    mnuBufferSend_->setVisible(!source);
    // The window does not follow the session's state between menus; both entries are tested each
    // time one opens.
    mnuBufferGet_->setEnabled(CanGetFromBuffer());
    mnuBufferSend_->setEnabled(CanSendToBuffer());
    mnuBuff_->exec(globalPos);
}

void ConverterWindow::GetFromBuffer() {
    // The same test enabled the menu entry, but the open menu runs an event loop, in which the
    // state may have changed.
    if (!CanGetFromBuffer()) {
        return;
    }
    const Session& session = host_.SharedSession();
    // A buffer that has a file is converted from that file, and no copy is made.
    if (session.BufferFileName() != NoFile && FileExists(session.BufferFileName())) {
        TakeInput(session.BufferFileName(), false);
        return;
    }
    // A received buffer has no file yet: the converter reads files, so it gets the bytes as a
    // file of its own in the temporary folder, readable by this user alone.
    auto copy = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                 QStringLiteral("/orvex-buffer-XXXXXX.syx"));
    const Bytes& bytes = session.Buffer().Data();
    // A short write counts as a failure, and flush brings out errors that buffering would hide,
    // such as a full disk. On failure the local copy is destroyed with its file, and the present
    // input stays as it was.
    if (!copy->open() ||
        copy->write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !copy->flush()) {
        dialogs_->ShowMessage("Can't write " + copy->fileName().toStdString() + ": " +
                              copy->errorString().toStdString());
        return;
    }
    // Closes the handle but keeps the file, which QTemporaryFile removes when the object is
    // destroyed. The converter can then open it by its path.
    copy->close();
    const std::string path = copy->fileName().toStdString();
    // Must come before TakeInput, so that ReleaseBufferCopy spares this file and ShowPaths
    // recognises it as the buffer. An earlier copy is deleted by this assignment.
    bufferCopy_ = std::move(copy);
    TakeInput(path, false);
}

void ConverterWindow::SendToBuffer() {
    if (!CanSendToBuffer()) {
        return;
    }
    Session& session = host_.SharedSession();
    // The user may refuse, and then neither the buffer nor the main window is touched.
    if (!MayReplaceBuffer(session, *dialogs_, windowTitle().toStdString())) {
        return;
    }
    // Either way the main window shows what the buffer holds now; only a load names a file.
    session.BufferChanged(BufferLoad(session.Buffer(), output_, *dialogs_) ? output_
                                                                           : std::string());
}

// ---- help line, keys and closing ------------------------------------------------------------

void ConverterWindow::SetHelp(const char* text) {
    lblHelp_->setText(QString::fromLatin1(text));
}

// During a run the help line shows the progress, which a passing pointer must not overwrite.
void ConverterWindow::Hover(const char* text, bool inside) {
    if (Busy()) {
        return;
    }
    SetHelp(inside ? text : "");
}

bool ConverterWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cmdGo_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        // The event still goes on to the button afterwards, which needs it to draw its own hover
        // state.
        Hover(kHelpGo, event->type() == QEvent::Enter);
    } else if (watched == lstAct_) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Handled here so that the focus returns to the action button, and the key goes no
            // further to close the whole window.
            HideActionList();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ConverterWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !Busy()) {
        event->accept();
        close();
        return;
    }
    // Enter presses the focused button, and Go! from anywhere else (the fields take their own
    // Enter). The buttons are no default buttons, so the keys come here.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !Busy()) {
        event->accept();
        // With the focus on Close, Enter closes and does not start a run. A focused button that is
        // disabled swallows the key, so Go! is not run in its place.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button != nullptr) {
            if (button->isEnabled()) {
                button->click();
            }
        } else if (cmdGo_->isEnabled()) {
            Go();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConverterWindow::closeEvent(QCloseEvent* event) {
    // The run and the wave question hold the window's state on the stack.
    if (Busy()) {
        event->ignore();
        return;
    }
    HideActionList();
    // The buffer's copy goes with the window; reopening starts afresh from the main window.
    if (InputIsBufferCopy()) {
        // Forgets the path before the file behind it is removed below, so input_ does not name a
        // file that is gone.
        input_ = NoFile;
        info_ = InputInfo{};
        RebuildActions();
    }
    // Comes after the test above, which needs the copy's name. If there is no copy, this does
    // nothing.
    ReleaseBufferCopy();
    event->accept();
}

// The returned function creates the window on its first call and reopens the same one later.
// Copies of the function share one QPointer through the shared_ptr, so they also share one window.
// The host is captured by reference and must outlive the function, and so must the cards.
std::function<void()> ConverterOpener(EditorHost& host, const WaveCards* cards) {
    auto window = std::make_shared<QPointer<ConverterWindow>>();
    return [&host, cards, window] {
        // The QPointer turns null when the window is deleted, for instance along with its parent,
        // and the next call then makes a new one.
        if (window->isNull()) {
            *window = new ConverterWindow(host, cards);
            host.AddChildWindow(*window);
        }
        (*window)->Open();
    };
}

} // namespace orvex
