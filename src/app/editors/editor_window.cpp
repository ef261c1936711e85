// The editor base window.
#include "app/editors/editor_window.h"

#include "app/common/busy_pointer.h"
#include "app/common/close_question.h"
#include "app/common/progress_send.h"
#include "app/editors/editor_controls.h"
#include "app/editors/linked_send.h"
#include "app/editors/param_grid.h"
#include "app/editors/value_controls.h"
#include "engine/editing/value_rules.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRubberBand>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace orvex {

// --- The undo history's face ------------------------------------------------------------------

EditorUndo::EditorUndo(EditorWindow& window)
    : QObject(&window), window_(window), undo_(new QAction(tr("Undo"), &window)),
      redo_(new QAction(tr("Redo"), &window)) {
    connect(undo_, &QAction::triggered, this, &EditorUndo::undo);
    connect(redo_, &QAction::triggered, this, &EditorUndo::redo);
    // Nothing to undo yet; the window's history speaks from its first step on.
    undo_->setEnabled(false);
    redo_->setEnabled(false);
}

void EditorUndo::undo() {
    if (window_.UndoStep()) {
        Update();
    }
}

void EditorUndo::redo() {
    if (window_.RedoStep()) {
        Update();
    }
}

int EditorUndo::count() const {
    return window_.HistoryCount();
}

bool EditorUndo::isClean() const {
    return window_.HistoryClean();
}

void EditorUndo::setClean() {
    window_.MarkHistoryClean();
}

bool EditorUndo::canUndo() const {
    return window_.CanUndoStep();
}

bool EditorUndo::canRedo() const {
    return window_.CanRedoStep();
}

// Reads the state afresh from the window's history, so it can be called after any change to it. An
// empty step text falls back to the plain word, while a step called "Cutoff" gives "Undo Cutoff"
// in both the text and the tool tip.
void EditorUndo::Update() {
    undo_->setEnabled(window_.CanUndoStep());
    redo_->setEnabled(window_.CanRedoStep());
    const QString u = window_.UndoText();
    const QString r = window_.RedoText();
    undo_->setText(u.isEmpty() ? tr("Undo") : tr("Undo %1").arg(u));
    redo_->setText(r.isEmpty() ? tr("Redo") : tr("Redo %1").arg(r));
    undo_->setToolTip(undo_->text());
    redo_->setToolTip(redo_->text());
}

// --- The window -------------------------------------------------------------------------------

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setToolTip(tip);
    // The width is fixed from the text measured in the button's own font, plus 22 pixels, so a
    // text set later would not widen the button.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(text) + 22);
    return b;
}

} // namespace

// Builds the shared controls but places none of them; the derived editor does that with the layout
// helpers. Many handlers connected here call pure virtual methods such as WholeImage and
// StoredName, so nothing may trigger them until the derived constructor has run.
EditorWindow::EditorWindow(EditorHost& host, EditorLinks links, EditorTraits traits,
                           QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host), links_(std::move(links)),
      traits_(std::move(traits)) {
    setObjectName(QString::fromLatin1(traits_.objectName));
    // Closing deletes the window, so it must be created with new and a plain pointer to it must
    // not be used after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    // The close guard's question, which a quit asks ahead of closing any window.
    SetCloseQuestion(this, [this] {
        // False refuses the close, here without a question because a transfer is still running.
        if (!SharedSession().Idle()) {
            return false;
        }
        // A part's sound the performance editor holds is kept there: nothing to lose here.
        const bool held = heldBy_ != nullptr && EditsPartOf(heldBy_.data(), heldPart_);
        DialogOwnerScope owner(host_.UserDialogs(), this);
        // The question is the last operand on purpose of order: the dialog appears only for a
        // window that has finished opening, has changes and is not held by a performance editor.
        return !opened_ || !IsChanged() || held ||
               host_.UserDialogs().AskYesNo(traits_.changedQuestion, windowTitle().toStdString());
    });
    // The slot stays taken until Release gives it back; FinishOpening uses it to choose the
    // placement.
    slot_ = host_.TakeEditorInstance(traits_.kind);

    undo_ = new EditorUndo(*this);
    const UndoButtons undoButtons = MakeUndoButtons(this, undo_->UndoAction(), undo_->RedoAction());
    cmdUndo_ = undoButtons.undo;
    cmdRedo_ = undoButtons.redo;

    imgDrag_ = MakeDragHandle(this, traits_.handlePicture, traits_.handleToolTip);

    txtName_ = new QLineEdit(this);
    txtName_->setObjectName(QString::fromLatin1(traits_.nameBoxName));
    txtName_->setMaxLength(traits_.nameLength);
    txtName_->setToolTip(traits_.nameToolTip);
    txtName_->setAccessibleName(traits_.nameAccessibleName);
    QFont mono = txtName_->font();
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFamily(QStringLiteral("Monospace"));
    txtName_->setFont(mono);
    // Room for one character more than the longest name: a length of 12 gives 13 times the width
    // of "W", plus 8 pixels.
    txtName_->setFixedWidth(
        QFontMetrics(mono).horizontalAdvance(QStringLiteral("W")) * (traits_.nameLength + 1) + 8);
    // The returned filter is kept because the destructor has to remove it before the name box
    // goes.
    nameFilter_ = HandleNameBox(
        txtName_, [this] { return StoredName(); }, [this] { NameEntered(txtName_->text()); },
        [this] { FocusHome()->setFocus(); });

    chkLinked_ = new QCheckBox(tr("linked"), this);
    chkLinked_->setObjectName("chkLinked");
    chkLinked_->setToolTip(traits_.linkedToolTip);
    connect(chkLinked_, &QCheckBox::toggled, this, &EditorWindow::OnLinkedToggled);

    cmdSend_ = Button(this, "cmdSend", tr("Send"), traits_.sendToolTip);
    connect(cmdSend_, &QPushButton::clicked, this, [this] {
        SendWhole(WholeImage());
        FocusHome()->setFocus();
    });
    cmdTest_ = Button(this, "cmdTest", tr("Test"), traits_.testToolTip);
    HandleTestButton(
        cmdTest_, [this](bool down) { OnTest(down); },
        [this] {
            if (links_.openMidiPad) {
                links_.openMidiPad();
            }
        });
    cmdSave_ = Button(this, "cmdSave", tr("Save"),
                      tr("Save as a SysEx file, or export as a MIDI file (.mid); Ctrl+S"));
    connect(cmdSave_, &QPushButton::clicked, this, &EditorWindow::OnSave);
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    connect(saveKey, &QShortcut::activated, this, &EditorWindow::OnSave);
    cmdClose_ = Button(this, "cmdClose", tr("Close"), QString());
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);

    shpLed_ = new SendLed(this);
    shpLed_->setToolTip(tr("Lights while the editor sends"));
    controls_ = new ValueControls(this);
    // A merge key of 0 marks a value that belongs to no drag or knob gesture, unlike the keys
    // drawn from dragSerial_.
    connect(controls_, &ValueControls::valueChosen, this, [this](int v) { CommitValue(v, 0); });

    // This registration and the port watcher below both refer to this window, and Release takes
    // both back.
    host_.Knobs().Register(this);
    host_.Midi().AddPortWatcher(this, [this](const PortEvent& event) { OnPortEvent(event); });

    if (traits_.gripFloor > 0) {
        imgSize_ = MakeSizeGrip(this);
        imgSize_->installEventFilter(this);
        // Without a parent the rubber band is a top-level window, so it can be drawn beyond the
        // edge of the editor while the grip is dragged. It also means no parent deletes it; the
        // destructor does.
        sizeFrame_ = new QRubberBand(QRubberBand::Rectangle);
        sizeFrame_->setObjectName("shpSizeFrame");
    }

    if (!traits_.sendingText.isEmpty()) {
        // The progress box, over the middle of the window while a paced send runs.
        picWait_ = new QFrame(this);
        picWait_->setObjectName("picWait");
        picWait_->setFrameShape(QFrame::StyledPanel);
        picWait_->setAutoFillBackground(true);
        auto* wait = new QVBoxLayout(picWait_);
        auto* lblWait = new QLabel(traits_.sendingText, picWait_);
        lblWait->setObjectName("lblWait");
        lblWait->setAlignment(Qt::AlignCenter);
        shpBar_ = new QProgressBar(picWait_);
        shpBar_->setObjectName("shpBar");
        shpBar_->setTextVisible(false);
        shpBar_->setFixedWidth(220);
        wait->addWidget(lblWait);
        wait->addWidget(shpBar_);
        picWait_->adjustSize();
        picWait_->hide();
    }
}

EditorWindow::~EditorWindow() {
    // The name box goes first, without its handling: focus leaving it as it goes would ask the
    // editor, already gone, for the stored name.
    delete nameFilter_;
    delete txtName_;
    delete sizeFrame_;
    Release();
}

// Called by closeEvent and again by the destructor. The flag turns the second call into nothing,
// so the instance slot is not given back twice, while a window destroyed without a close event is
// still unregistered.
void EditorWindow::Release() {
    if (!released_) {
        released_ = true;
        host_.Knobs().Unregister(this);
        host_.Midi().RemovePortWatcher(this);
        host_.ReleaseEditorInstance(traits_.kind, slot_);
    }
}

bool EditorWindow::Linked() const {
    return chkLinked_->isChecked();
}

bool EditorWindow::OutputOpen() const {
    // Index 0 is a valid output; only a negative selection counts as none.
    return host_.Midi().SelectedOutput() >= 0;
}

void EditorWindow::ShowEditorMessage(const std::string& text) {
    DialogOwnerScope owner(host_.UserDialogs(), this);
    host_.UserDialogs().ShowMessage(text);
}

void EditorWindow::HistoryChanged() {
    undo_->Update();
}

void EditorWindow::FinishOpening(Placement first, bool mayLink) {
    // The second editor of a kind opens beside the first instead of on top of it.
    host_.PlaceWindow(slot_ == 0 ? first : Placement::LowerRight, this);
    // The position is read back after the host has placed the window, so the move in
    // FinishOpeningAt leaves it where it is.
    FinishOpeningAt(pos(), mayLink);
}

void EditorWindow::FinishOpeningAt(const QPoint& topLeft, bool mayLink) {
    move(topLeft);
    opened_ = true;
    if (traits_.takesLinkedSetting && mayLink && links_.linkedSetting && links_.linkedSetting()) {
        // Set quietly, because the ordinary toggle handler would send the image at once instead of
        // waiting for showEvent.
        SetLinkedQuietly(true);
        // As ticking the box does, once the window shows: the instrument starts from this image.
        sendOnShow_ = true;
    }
}

void EditorWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (sendOnShow_) {
        // Cleared before the send is scheduled, so showing the window again later does not send
        // the image a second time.
        sendOnShow_ = false;
        // The zero timer lets the show event finish first and runs from the event loop. The box is
        // tested again there, since it may have been cleared in between. With the window as
        // context object, the call is dropped if the window is destroyed before.
        QTimer::singleShot(0, this, [this] {
            if (Linked()) {
                SendWhole(WholeImage());
            }
        });
    }
}

// Blocking the signals keeps OnLinkedToggled from running, so the box changes without sending an
// image or moving the focus. The program-wide setting therefore has to be written here, as the
// skipped handler would have done.
void EditorWindow::SetLinkedQuietly(bool on) {
    chkLinked_->blockSignals(true);
    chkLinked_->setChecked(on);
    chkLinked_->blockSignals(false);
    if (traits_.ownsLinkedSetting && links_.setLinkedSetting) {
        links_.setLinkedSetting(on);
    }
}

void EditorWindow::OnLinkedToggled(bool on) {
    if (traits_.ownsLinkedSetting && links_.setLinkedSetting) {
        links_.setLinkedSetting(on);
    }
    // Only ticking the box sends: edits made while it was clear never went out as linked messages,
    // so the whole image has to go first. Clearing it sends nothing.
    if (on) {
        SendWhole(WholeImage());
    }
    LinkedChanged(on);
    FocusHome()->setFocus();
}

void EditorWindow::SendLinked(const EditResult& change) {
    if (!change.applied || !Linked()) {
        return;
    }
    // The two routes differ in effect too: a whole image that gets through can clear the
    // out-of-step mark, single messages cannot.
    if (change.wholeImage) {
        SendWhole(change.send);
    } else {
        SendEach(change.send);
    }
}

void EditorWindow::SendEach(ByteView messages) {
    if (messages.empty()) {
        return;
    }
    // A gone output is no longer listed: it is asked first, or the edit would pass unmarked.
    if (host_.Midi().OutputGone()) {
        AfterSend(kMidiErrPortGone, false);
        return;
    }
    // With no output selected and none gone, the edit simply stays in the window and the
    // out-of-step mark is left alone.
    if (!OutputOpen()) {
        return;
    }
    if (outOfStep_) {
        // The instrument lacks earlier edits too: the whole image carries this one with them.
        SendWhole(WholeImage());
        return;
    }
    shpLed_->Pulse();
    // Single linked messages go out whatever else runs, one message after the other.
    AfterSend(SendEachMessage(host_.Midi(), messages), false);
}

// Without a progress box the image goes out as one long message and its result goes straight to
// AfterSend. With one it is paced, and a refused or stopped send does not reach AfterSend: the
// image did not go out whole, so the out-of-step mark must stay as it was.
void EditorWindow::SendWhole(ByteView image) {
    if (image.empty()) {
        return;
    }
    if (host_.Midi().OutputGone()) {
        AfterSend(kMidiErrPortGone, true);
        return;
    }
    if (!OutputOpen()) {
        return;
    }
    if (picWait_ == nullptr) {
        shpLed_->Pulse();
        AfterSend(host_.Midi().SendLong(image), true);
        return;
    }
    // While the shared session is busy a paced image is dropped without a message and is not
    // queued. The out-of-step mark does not change, so a window that was marked remains so.
    if (!SharedSession().Idle()) {
        return;
    }
    shpLed_->Pulse();
    BusyPointer busy;
    // The size has to be settled before the box is centred from it: in a window 600 pixels wide, a
    // box of 240 goes to x = 180. Raising it then puts it above the sibling controls.
    picWait_->adjustSize();
    picWait_->move((width() - picWait_->width()) / 2, (height() - picWait_->height()) / 2);
    picWait_->raise();
    const PacedSendResult result = SendWithProgress(host_, image, picWait_, shpBar_);
    if (!result.refused && !result.stopped) {
        AfterSend(result.error, true);
    }
}

void EditorWindow::SendImageLinked() {
    if (Linked()) {
        SendWhole(WholeImage());
    }
}

void EditorWindow::AfterSend(int code, bool wholeImage) {
    // The new state is worked out in a copy and compared with the old one. A single message sent
    // with code 0 while the mark is set leaves it set, because that message does not carry the
    // edits missed earlier.
    bool outOfStep = outOfStep_;
    if (code == kMidiErrPortGone) {
        outOfStep = true;
    } else if (code == 0 && wholeImage) {
        outOfStep = false;
    }
    // Further failures on a gone output end here, so the LED and its tool tip are touched only
    // when the state really changes.
    if (outOfStep == outOfStep_) {
        return;
    }
    outOfStep_ = outOfStep;
    shpLed_->SetGone(outOfStep_);
    shpLed_->setToolTip(outOfStep_ ? tr("Not on the instrument: the MIDI output is gone. Linked, "
                                        "the editor sends it all again when the output is back")
                                   : tr("Lights while the editor sends"));
}

void EditorWindow::OnPortEvent(const PortEvent& event) {
    // Any output event other than Gone is taken as a chance to catch up; SendWhole still checks
    // for itself that an output is open. An unlinked window sends nothing here and keeps its mark
    // until a whole image gets through.
    if (event.role == PortRole::Output && event.change != PortChange::Gone && outOfStep_ &&
        Linked()) {
        SendWhole(WholeImage());
    }
}

void EditorWindow::OnTest(bool down) {
    // A repeated report of the same state is dropped, which keeps each note on paired with one
    // note off.
    if (down == testSounding_) {
        return;
    }
    testSounding_ = down;
    shpLed_->Hold(down);
    SoundTest(down);
    // The focus goes home on release only; the press leaves it where it is while the note sounds.
    if (!down) {
        FocusHome()->setFocus();
    }
}

QVBoxLayout* EditorWindow::MakeRootLayout(int bottomMargin) {
    auto* root = new QVBoxLayout(this);
    root->setSizeConstraint(QLayout::SetFixedSize);
    root->setContentsMargins(8, 8, 8, bottomMargin);
    root->setSpacing(6);
    return root;
}

QHBoxLayout* EditorWindow::MakeNameRow(std::initializer_list<QWidget*> afterName) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(imgDrag_);
    row->addWidget(txtName_);
    for (QWidget* w : afterName) {
        row->addWidget(w);
    }
    row->addWidget(chkLinked_);
    return row;
}

void EditorWindow::AddButtons(QHBoxLayout* row, std::initializer_list<QWidget*> afterTest) {
    for (QWidget* w : std::initializer_list<QWidget*>{cmdUndo_, cmdRedo_, cmdSend_, cmdTest_}) {
        row->addWidget(w);
    }
    for (QWidget* w : afterTest) {
        row->addWidget(w);
    }
    row->addWidget(cmdSave_);
    row->addWidget(cmdClose_);
}

// Only for editors with a grip floor above 0: imgSize_ is null in the others.
void EditorWindow::AddSizeGrip(QVBoxLayout* root) {
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(imgSize_);
    root->addLayout(bottom);
}

void EditorWindow::SetStandardTabOrder(std::initializer_list<QWidget*> beforeButtons,
                                       std::initializer_list<QWidget*> afterTest,
                                       std::initializer_list<QWidget*> afterButtons) {
    std::vector<QWidget*> chain{txtName_, chkLinked_};
    chain.insert(chain.end(), beforeButtons);
    chain.insert(chain.end(),
                 std::initializer_list<QWidget*>{cmdUndo_, cmdRedo_, cmdSend_, cmdTest_});
    chain.insert(chain.end(), afterTest);
    chain.insert(chain.end(), std::initializer_list<QWidget*>{cmdSave_, cmdClose_});
    chain.insert(chain.end(), afterButtons);
    chain.push_back(controls_->listButton());
    // Each call links just two widgets, placing the second after the first, so the chain is walked
    // from front to back: A, B, C becomes A to B, then B to C.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        setTabOrder(chain[i - 1], chain[i]);
    }
}

// When nothing is selected the three arguments are left untouched, so callers must look at the
// result before using them.
bool EditorWindow::SelectedValue(int& value, int& min, int& max) const {
    if (!controls_->IsSelected()) {
        return false;
    }
    value = controls_->Value();
    min = controls_->Min();
    max = controls_->Max();
    return true;
}

void EditorWindow::OnStep(int step) {
    int value = 0;
    int min = 0;
    int max = 0;
    if (!SelectedValue(value, min, max)) {
        return;
    }
    const int next = StepValue(value, step, min, max);
    // A step that leaves the value where it was commits nothing, so no edit is made that changes
    // nothing.
    if (next != value) {
        CommitValue(next, 0);
    }
}

// Each drag draws a new number from dragSerial_ and commits all its values under it, which lets
// them merge into one undo step. Two drags of the same parameter stay apart: if the first runs
// under key 1, the next gets 2. Knob gestures draw from the same counter, so their keys cannot
// collide with these.
void EditorWindow::WatchGrid(ParamGrid* grid) {
    grid->dragValueOf = [this, grid](int, int, int& value) {
        int min = 0;
        int max = 0;
        if (!SelectedValue(value, min, max)) {
            return false;
        }
        // The range is set whenever the grid asks for the value, so it belongs to the parameter
        // selected at that moment.
        grid->SetDragRange(min, max);
        return true;
    };
    connect(grid, &ParamGrid::stepRequested, this, &EditorWindow::OnStep);
    connect(grid, &ParamGrid::valueDragStarted, this, [this] { activeDrag_ = ++dragSerial_; });
    connect(grid, &ParamGrid::valueDragged, this,
            [this](int value) { CommitValue(value, activeDrag_); });
    connect(grid, &ParamGrid::valueDragFinished, this, [this] {
        EndEdit();
        activeDrag_ = 0;
        HistoryChanged();
    });
    connect(grid, &ParamGrid::valueDragCancelled, this, [this] {
        // The key is copied before activeDrag_ is reset, because RollBackEdit needs it to tell
        // which drag to take back.
        const int key = activeDrag_;
        activeDrag_ = 0;
        RollBackEdit(key);
        HistoryChanged();
    });
}

// --- Knobs -----------------------------------------------------------------------------------

QString EditorWindow::MappedName() const {
    return controls_->nameLabel()->text();
}

void EditorWindow::PopupValueMenu(const std::vector<SetMenuItem>& items, const QPoint& globalPos) {
    QMenu* menu = MakeSetMenu(this, items, [this](int value) { CommitValue(value, 0); });
    AddKnobEntries(
        menu, host_.Knobs(), KnobEditor(), SelectedMapped(), [this] { LearnController(); }, this);
    // popup returns at once while the menu is still open, so what its entries call must remain
    // valid after this method ends.
    menu->popup(globalPos);
}

void EditorWindow::LearnController() {
    const auto param = SelectedMapped();
    if (!param) {
        return;
    }
    // The label's text has to be saved before it is overwritten below, since LearnEnded restores
    // the name from it. MappedName reads the same label by default and is therefore also called
    // before the change.
    learnName_ = controls_->nameLabel()->text();
    host_.Knobs().Learn(this, *param, MappedName().toStdString());
    learnLabel_ = tr("Move a knob for %1").arg(learnName_);
    controls_->nameLabel()->setText(learnLabel_);
}

void EditorWindow::LearnEnded(const std::optional<ControllerMapping>& mapping) {
    QLabel* label = controls_->nameLabel();
    // The name is put back only while the label still shows the learning text; another selection
    // may have written its own name there, which must stay. Channels count from 0 and are shown
    // from 1: controller 74 on channel 0 turns "Cutoff" into "Cutoff  = CC 74, Ch.1".
    if (label->text() == learnLabel_ && controls_->IsSelected()) {
        // The selection still shows: its name back, with the knob it now answers to.
        label->setText(mapping ? tr("%1  = CC %2, Ch.%3")
                                     .arg(learnName_)
                                     .arg(mapping->controller)
                                     .arg(mapping->channel + 1)
                               : learnName_);
    }
    learnLabel_.clear();
}

bool EditorWindow::TurnKnob(const MappedParam& param, int position, int gesture) {
    // The order counts: a window still loading is not asked to show anything, and the selection is
    // compared only after ShowMapped. If it is not exactly the requested parameter, the knob must
    // not change whatever else is selected.
    if (!opened_ || !ShowMapped(param) || SelectedMapped() != param) {
        return false;
    }
    int value = 0;
    int min = 0;
    int max = 0;
    if (!SelectedValue(value, min, max)) {
        return false;
    }
    // The first value of a gesture takes a new merge key and later ones find it again. If gesture
    // 5 is given key 8, all its values are committed under 8 until KnobGestureEnded removes the
    // entry.
    auto key = knobKeys_.find(gesture);
    if (key == knobKeys_.end()) {
        key = knobKeys_.emplace(gesture, ++dragSerial_).first;
    }
    CommitValue(KnobValue(position, min, max), key->second);
    return true;
}

void EditorWindow::KnobGestureEnded(int gesture) {
    const auto key = knobKeys_.find(gesture);
    // A gesture without an entry committed nothing in this window, so there is no edit to end.
    if (key == knobKeys_.end()) {
        return;
    }
    knobKeys_.erase(key);
    // While a grid drag runs, ending the edit is left to that drag's own finish or cancel handler;
    // ending it here would cut into the drag's undo step.
    if (activeDrag_ == 0) {
        EndEdit();
        HistoryChanged();
    }
}

void EditorWindow::OnSave() {
    WindowDialogs& dialogs = host_.UserDialogs();
    DialogOwnerScope owner(dialogs, this);
    // A file dialog over this window; saving sends nothing, so it works whatever else runs.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    // A first save is offered under the name of what is edited.
    dialogs.SuggestFileName(StoredName().trimmed().toStdString());
    const SaveResult r = SaveImage(lastFile_, dialogs, windowTitle().toStdString());
    // Override cursors are stacked, so the one set above has to be taken off again or the arrow
    // would stay in force for the whole application.
    QApplication::restoreOverrideCursor();
    // Any other result leaves the clean mark where it was, so unsaved changes still count as
    // unsaved.
    if (r == SaveResult::Saved) {
        MarkHistoryClean();
        HistoryChanged();
        Saved();
    }
    FocusHome()->setFocus();
}

// Keeps the press between calls in pressSource_ and pressPos_. Both a release and a started drag
// clear the source, so one press yields true at most once. Presses and releases return false,
// leaving the caller to decide what to do with them.
bool EditorWindow::DragStarts(QObject* source, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* m = static_cast<QMouseEvent*>(event);
    if (type == QEvent::MouseButtonPress) {
        if (m->button() == Qt::LeftButton) {
            pressSource_ = source;
            pressPos_ = m->position().toPoint();
        }
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        pressSource_ = nullptr;
        return false;
    }
    // Positions are relative to the widget, so they can be compared only when the move comes from
    // the source that was pressed. The distance is the sum of both axes: with a start distance of
    // 10, a press at (5, 5) and a move to (11, 9) give 6 + 4 = 10 and start the drag.
    if (pressSource_ == source && (m->buttons() & Qt::LeftButton) &&
        (m->position().toPoint() - pressPos_).manhattanLength() >=
            QApplication::startDragDistance()) {
        pressSource_ = nullptr;
        return true;
    }
    return false;
}

int EditorWindow::GripRows(int globalY) const {
    int delta = globalY - gripStartY_;
    // No taller than the screen allows.
    if (const QScreen* s = screen(); s != nullptr && delta > 0) {
        // A downward drag is cut to the space left between the window's lower edge and the
        // screen's. The inner maximum keeps that space from going negative when the window already
        // reaches below the screen, which would turn growing into shrinking.
        delta = std::min(delta,
                         std::max(s->availableGeometry().bottom() - frameGeometry().bottom(), 0));
    }
    const int rowHeight = std::max(GripRowHeight(), 1);
    // Only whole rows count. With 12 rows of 20 pixels, dragging down 65 pixels adds 3 and gives
    // 15; dragging up 65 gives 9, which a floor of 12 raises back to 12 and a floor of 1 lets
    // stand.
    return std::max(visibleRows_ + delta / rowHeight, traits_.gripFloor);
}

void EditorWindow::SetVisibleRowsFromGrip(int rows) {
    // At least one row is kept even where the floor is 0, as in a window without a grip.
    visibleRows_ = std::max(rows, std::max(traits_.gripFloor, 1));
    ShowRows(visibleRows_);
    adjustSize();
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == imgDrag_) {
        // A double click is a separate event type that DragStarts ignores, so it has to be caught
        // before that call.
        if (type == QEvent::MouseButtonDblClick) {
            HandleDoubleClicked();
            return true;
        }
        if (DragStarts(imgDrag_, event)) {
            StartHandleDrag();
            return true;
        }
        // The press is consumed after DragStarts has noted it; moves and releases that start no
        // drag go on to the handle.
        return type == QEvent::MouseButtonPress;
    }
    if (watched == imgSize_ && imgSize_ != nullptr) {
        // Only mouse events are the grip's; every other event reaches it as usual.
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
            type != QEvent::MouseButtonRelease) {
            return false;
        }
        auto* m = static_cast<QMouseEvent*>(event);
        const int y = m->globalPosition().toPoint().y();
        if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            gripping_ = true;
            gripStartY_ = y;
            return true;
        }
        if (type == QEvent::MouseMove && gripping_) {
            // The frame follows the rows dragged.
            const int extra = (GripRows(y) - visibleRows_) * GripRowHeight();
            const QRect frame = frameGeometry();
            sizeFrame_->setGeometry(
                QRect(frame.topLeft(), QSize(frame.width(), frame.height() + extra)));
            sizeFrame_->show();
            return true;
        }
        if (type == QEvent::MouseButtonRelease && gripping_) {
            gripping_ = false;
            sizeFrame_->hide();
            // visibleRows_ stays unchanged during the whole drag, so the preview and this final
            // count are measured from the same start and agree for the same mouse position.
            SetVisibleRowsFromGrip(GripRows(y));
            return true;
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void EditorWindow::changeEvent(QEvent* event) {
    // Losing activation raises the same event type, hence the test that the window is the active
    // one now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && opened_) {
        host_.Knobs().Raise(this);
        Activated();
    }
    QWidget::changeEvent(event);
}

bool EditorWindow::EditsPartOf(const void* performance, int part) const {
    (void)performance;
    (void)part;
    return false;
}

void EditorWindow::SetHeldBy(QWidget* performance, int part) {
    // heldBy_ is a QPointer and turns null by itself when the performance window is destroyed. The
    // close question then treats the sound as no longer held and asks about changes again.
    heldBy_ = performance;
    heldPart_ = part;
}

const void* EditorWindow::PartOrigin(const TransferRecord& record) {
    return record.origin == RecordOrigin::PerformanceEditor ? record.originWindow : nullptr;
}

void EditorWindow::closeEvent(QCloseEvent* event) {
    // Nothing closes while a transfer runs, by any means: a paced send of this window (or an
    // answer on its way here) still uses it.
    if (!SharedSession().Idle()) {
        event->ignore();
        host_.SetCloseRefused();
        return;
    }
    if (!MayCloseWindow(this)) {
        event->ignore();
        host_.SetCloseRefused(); // a shutdown stops here too
        FocusHome()->setFocus();
        return;
    }
    // From here on the close is certain. A note still held down is ended now, because the button's
    // release may no longer arrive once the window is gone.
    if (testSounding_) {
        OnTest(false);
    }
    // The frame is a separate top-level window and would not disappear together with the editor.
    if (sizeFrame_ != nullptr) {
        sizeFrame_->hide();
    }
    if (traits_.ownsLinkedSetting && links_.setLinkedSetting) {
        links_.setLinkedSetting(false);
    }
    // Deletion on close happens later, from the event loop. Releasing already here frees the
    // instance slot and stops knob and port calls from reaching a closed window in the meantime.
    Release();
    event->accept();
}

} // namespace orvex
