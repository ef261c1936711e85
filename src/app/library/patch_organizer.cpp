// The organizer window: its controls, menus, find box, status line, drags and drops, and the
// send of the destination bank with its verification.
#include "app/library/patch_organizer.h"

#include "app/common/buffer_guard.h"
#include "app/common/busy_pointer.h"
#include "app/common/close_question.h"
#include "app/common/editor_host.h"
#include "app/common/event_wait.h"
#include "app/common/widgets.h"
#include "app/library/bank_grid.h"
#include "engine/files/paths.h"
#include "engine/library/bank_send.h"
#include "engine/library/patch_library.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <filesystem>

namespace orvex {

namespace {

// Builds the sunken field that shows a bank's file name. The file names in it are set by
// ShowFileName, which cuts them to the width the field has at that moment.
QLabel* FileField(QWidget* parent, const char* name) {
    QLabel* l = MakeLabel(parent, name, "");
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    // With the horizontal policy Ignored, the layout does not ask how wide the text is, so a long
    // path can neither widen the window nor keep it from being made narrower.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A QLabel does not paint its background role by itself; without the fill, the Base colour set
    // next would not show.
    l->setAutoFillBackground(true);
    l->setBackgroundRole(QPalette::Base);
    l->setMinimumHeight(l->fontMetrics().height() + 6);
    return l;
}

// One change of the destination bank in its undo history: the bank before and after it. The
// change is made already when the step is recorded, so the first redo does nothing.
class BankStep : public QUndoCommand {
public:
    // The banks come by value and are moved in, so a step owns its two copies and later edits of
    // the live bank cannot reach them.
    BankStep(const QString& text, PatchBank before, PatchBank after,
             std::function<void(const PatchBank&)> restore)
        : QUndoCommand(text), before_(std::move(before)), after_(std::move(after)),
          restore_(std::move(restore)) {}
    void undo() override { restore_(before_); }
    void redo() override {
        // QUndoStack::push calls redo() at once. Restoring the bank then would be a needless
        // second write, so that first call merely clears the flag, and a real redo after an undo
        // puts after_ back.
        if (!first_) {
            restore_(after_);
        }
        first_ = false;
    }

private:
    // Whole banks rather than a description of the edit: one step class serves clearing, moving,
    // dropping and opening alike, at the cost of two bank copies per step.
    PatchBank before_;
    PatchBank after_;
    std::function<void(const PatchBank&)> restore_;
    bool first_ = true;
};

} // namespace

// The order matters: undo_ must exist before BuildMenus makes its undo and redo actions from it,
// and the controls must exist before the help line is cleared, the size is taken and the banks are
// shown.
PatchOrganizer::PatchOrganizer(EditorHost& host, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host),
      organizer_(host.UserDialogs(), host.SharedSession().Configuration().sysExHeader) {
    setObjectName(QStringLiteral("frmPatchOrg"));
    // Closing deletes the window. OrganizerWindowOpener holds it in a QPointer, which turns null
    // then, so the next opening makes a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(kOrganizerCaption));
    if (QWidget* main = host_.MainWidget()) {
        setWindowIcon(main->windowIcon());
    }
    undo_ = new QUndoStack(this);
    BuildControls();
    BuildMenus();
    lblHelp_->clear();
    adjustSize();
    // Taller windows show more rows; never fewer than the grids' twelve.
    setMinimumHeight(sizeHint().height());
    host_.PlaceWindow(Placement::Right, this);

    const Session& session = host_.SharedSession();
    // A bank already in the session's buffer becomes the first content of the destination. It is
    // read without Changing, so it is the starting point of the undo history and no undo can take
    // it away.
    if (Organizer::BufferHoldsPatchBank(session.Buffer())) {
        DialogOwnerScope owner(host_.UserDialogs(), this);
        BusyPointer busy;
        (void)organizer_.ReadFromBuffer(BankSide::Destination, session.Buffer(),
                                        session.BufferFileName());
    }
    ShowBank(BankSide::Source);
    ShowBank(BankSide::Destination);
    // The answer given when the window is asked whether it may close: a plain no while a bank is
    // being sent, otherwise whatever organizer_.MayClose() says once the find box is gone.
    SetCloseQuestion(this, [this] {
        if (sending_) {
            return false;
        }
        CloseFind();
        DialogOwnerScope ask(host_.UserDialogs(), this);
        return organizer_.MayClose();
    });
}

PatchOrganizer::~PatchOrganizer() = default;

BankGrid* PatchOrganizer::Grid(BankSide side) const {
    return side == BankSide::Source ? grdSrc_ : grdDst_;
}

QLabel* PatchOrganizer::FileLabel(BankSide side) const {
    return side == BankSide::Source ? lblSrcFile_ : lblDstFile_;
}

QLabel* PatchOrganizer::TitleLabel(BankSide side) const {
    return side == BankSide::Source ? lblSrc_ : lblDst_;
}

// ---- controls --------------------------------------------------------------------------------

void PatchOrganizer::BuildControls() {
    lblSrc_ = MakeLabel(this, "lblSrc", kSourceTitle);
    lblDst_ = MakeLabel(this, "lblDst", kDestinationTitle);
    lblSrcFile_ = FileField(this, "lblSrcFile");
    lblDstFile_ = FileField(this, "lblDstFile");
    lblSrcFile_->setToolTip(tr("Click to open a bank; right click for the bank menu"));
    lblDstFile_->setToolTip(tr("Click to save the bank; right click for the bank menu"));

    // The grids get their banks here, and ShowBank later calls Refresh() without naming one.
    // Changes must therefore be made inside the organizer's bank objects, as RestoreDestination
    // does by assigning to the destination.
    grdSrc_ = new BankGrid(organizer_.Source(), this);
    grdSrc_->setObjectName(QStringLiteral("grdSrc"));
    grdSrc_->setAccessibleName(tr("Source bank"));
    grdDst_ = new BankGrid(organizer_.Destination(), this);
    grdDst_->setObjectName(QStringLiteral("grdDst"));
    grdDst_->setAccessibleName(tr("Destination bank"));
    // The drop callbacks are set on the destination grid and not on the source grid: patches are
    // dragged out of the source, never dropped into it by this window.
    grdDst_->acceptsDrop = [this](const QMimeData* mime) { return AcceptsDrop(mime); };
    grdDst_->dropped = [this](int row, const QMimeData* mime) { Drop(row, mime); };

    for (BankSide side : {BankSide::Source, BankSide::Destination}) {
        BankGrid* grid = Grid(side);
        connect(grid, &BankGrid::dragRequested, this,
                [this, side](int row) { StartRowDrag(side, row); });
        connect(grid, &BankGrid::menuRequested, this,
                [this, side](int row, const QPoint& pos) { OpenRowMenu(side, row, &pos); });
        connect(grid, &BankGrid::rowDoubleClicked, this,
                [this, side](int row) { OpenInEditor(side, row); });
        // The grids and file labels hand their events to eventFilter, which gives them their help
        // texts, the labels their clicks and the grids their keyboard commands.
        grid->installEventFilter(this);
        FileLabel(side)->installEventFilter(this);
    }

    txtFind_ = MakeNamed<QLineEdit>("txtFind", this);
    txtFind_->setAccessibleName(tr("Find"));
    txtFind_->setMaxLength(kFindTextLength);
    txtFind_->hide();
    txtFind_->installEventFilter(this);
    // textEdited follows what the user types, not changes made by the program, so the clear()
    // calls in ToggleFind and CloseFind start no search.
    connect(txtFind_, &QLineEdit::textEdited, this, [this] { OnFindText(); });

    lblHelp_ = MakeLabel(this, "lblHelp", "");
    lblHelp_->setFrameShape(QFrame::Panel);
    lblHelp_->setFrameShadow(QFrame::Sunken);
    lblHelp_->setMinimumHeight(lblHelp_->fontMetrics().height() + 6);
    lblHelp_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    prgSend_ = MakeNamed<QProgressBar>("prgSend", this);
    // A thousand steps for two phases: SendBank fills 0 to 500 while the bytes go out,
    // VerifySentBank 500 to 1000 while they are read back.
    prgSend_->setRange(0, 1000);
    prgSend_->setTextVisible(false);
    prgSend_->setFixedHeight(lblHelp_->minimumHeight());
    prgSend_->setFixedWidth(lblHelp_->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 24);
    prgSend_->hide();

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(4);
    layout->addWidget(lblSrc_, 0, 0);
    layout->addWidget(lblSrcFile_, 0, 1);
    layout->addWidget(lblDst_, 0, 2);
    layout->addWidget(lblDstFile_, 0, 3);
    layout->addWidget(grdSrc_, 1, 0, 1, 2);
    layout->addWidget(grdDst_, 1, 2, 1, 2);
    // The progress of Send bank shares the status line's row, so the window keeps its height.
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    status->addWidget(lblHelp_, 1);
    status->addWidget(prgSend_);
    layout->addLayout(status, 2, 0, 1, 4);
    // Extra width goes to the file name columns, 1 and 3, and extra height to the row of grids.
    // The find box is in no cell; PlaceFindBox lays it over a file label by hand.
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);
    layout->setRowStretch(1, 1);
    // The title labels stay as wide as their longest text, "Find:" included.
    for (QLabel* title : {lblSrc_, lblDst_}) {
        title->setMinimumWidth(title->sizeHint().width());
    }
}

// Builds both context menus and the undo actions. A text's position in its array is the number of
// its enum entry, and a null text makes a separator, so the arrays and the enums BankEntry and
// GridEntry must be kept in the same order; otherwise a text would run another entry's command.
void PatchOrganizer::BuildMenus() {
    mnuBank_ = MakeNamed<QMenu>("mnuBank", this);
    const std::array<const char*, BankEntries> bankTexts{
        kMenuOpen,     kMenuSaveAs,    nullptr, kMenuReadBuffer, kMenuWriteBuffer,
        kMenuSendBank, kMenuClearBank, nullptr, kMenuFindPatch};
    for (int e = 0; e < BankEntries; ++e) {
        QAction* a = bankTexts[e] == nullptr
                         ? mnuBank_->addSeparator()
                         : mnuBank_->addAction(QString::fromLatin1(bankTexts[e]));
        a->setObjectName(QStringLiteral("mnuBank_%1").arg(e));
        if (bankTexts[e] != nullptr) {
            // The entry number is captured by value because the loop goes on counting. The side is
            // not captured: RunBankEntry takes it from menuSide_, which is set when the menu is
            // opened.
            connect(a, &QAction::triggered, this,
                    [this, e] { RunBankEntry(static_cast<BankEntry>(e)); });
        }
        bankActions_[e] = a;
    }
    mnuGrid_ = MakeNamed<QMenu>("mnuGrid", this);
    const std::array<const char*, GridEntries> gridTexts{kMenuSendAsTemp, nullptr, kMenuClearPatch,
                                                         kMenuInsertRow, kMenuDeleteRow};
    for (int e = 0; e < GridEntries; ++e) {
        QAction* a = gridTexts[e] == nullptr
                         ? mnuGrid_->addSeparator()
                         : mnuGrid_->addAction(QString::fromLatin1(gridTexts[e]));
        a->setObjectName(QStringLiteral("mnuGrid_%1").arg(e));
        if (gridTexts[e] != nullptr) {
            connect(a, &QAction::triggered, this,
                    [this, e] { RunGridEntry(static_cast<GridEntry>(e)); });
        }
        gridActions_[e] = a;
    }
    // Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y, wherever the focus is in the window.
    QAction* undo = undo_->createUndoAction(this, tr("&Undo"));
    undo->setObjectName(QStringLiteral("mnuUndo"));
    undo->setShortcuts(QKeySequence::Undo);
    QAction* redo = undo_->createRedoAction(this, tr("&Redo"));
    redo->setObjectName(QStringLiteral("mnuRedo"));
    redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    for (QAction* a : {undo, redo}) {
        a->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works once its action belongs to a widget; these two are in no menu, so they
        // are added to the window itself.
        addAction(a);
    }
}

// Runs one edit of the destination and records it as an undo step if `change` returns true. On
// false nothing is recorded, so an edit that was refused must leave the bank as it was. The caller
// shows the bank afterwards. Edits of the source do not come through here, as it has no history.
bool PatchOrganizer::Changing(const QString& text, const std::function<bool()>& change) {
    // The copy has to be taken before change() runs, since the edit works on this same bank.
    PatchBank before = organizer_.Destination();
    if (!change()) {
        return false;
    }
    // The state after the edit is copied from the live bank. Pushing also drops the steps that had
    // been undone, so a new edit ends the chance to redo them.
    undo_->push(new BankStep(text, std::move(before), organizer_.Destination(),
                             [this](const PatchBank& state) { RestoreDestination(state); }));
    return true;
}

void PatchOrganizer::RestoreDestination(const PatchBank& state) {
    if (sending_) {
        return;
    }
    organizer_.Destination() = state;
    // What is shown is no longer what any file holds for certain: it is asked about on leaving.
    organizer_.Destination().SetDirty(true);
    ShowBank(BankSide::Destination);
}

void PatchOrganizer::Undo() {
    if (!sending_) {
        undo_->undo();
    }
}

void PatchOrganizer::Redo() {
    if (!sending_) {
        undo_->redo();
    }
}

// Brings the grid and the file label in line with the bank; code that changes a bank calls it
// afterwards. The scroll position stays as long as the number of rows does. If Refresh() gives
// another number, the old top row may mean nothing any more and the grid starts from the top.
void PatchOrganizer::ShowBank(BankSide side) {
    BankGrid* grid = Grid(side);
    const int rows = grid->Model()->rowCount();
    grid->Refresh();
    if (rows != grid->Model()->rowCount()) {
        grid->SetTopRow(0);
    }
    ShowFileName(side);
}

// Shows the bank's path cut to the width of its label, with the full path in the tool tip. As the
// cut depends on the width, resizeEvent calls this again for both sides.
void PatchOrganizer::ShowFileName(BankSide side) {
    QLabel* label = FileLabel(side);
    const std::string& fileName = organizer_.Bank(side).FileName();
    if (fileName == NoFile) {
        label->clear();
        label->setToolTip(side == BankSide::Source ? tr("Click to open a bank")
                                                   : tr("Click to save the bank"));
        return;
    }
    const QFontMetrics fm = label->fontMetrics();
    // Four pixels are kept free, and the width never falls under 40, so a label that is still tiny
    // gives a usable number: contents 200 wide leave 196, contents 30 wide count as 40.
    const int width = std::max(40, label->contentsRect().width() - 4);
    // The fitting measures with the label's own font, through the function passed in, so the cut
    // matches what will be painted.
    label->setText(Q(FitPathToWidth(
        fileName, width, [&fm](const std::string& s) { return fm.horizontalAdvance(Q(s)); })));
    label->setToolTip(Q(fileName));
}

// Help texts come and go with the mouse. They are dropped during a send so that they cannot wipe
// the progress text; SendBank and VerifySentBank write to lblHelp_ directly for that reason.
void PatchOrganizer::SetHelp(const char* text) {
    if (!sending_) {
        lblHelp_->setText(QString::fromLatin1(text));
    }
}

void PatchOrganizer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ShowFileName(BankSide::Source);
    ShowFileName(BankSide::Destination);
    // The layout does not know the find box, so it has to be moved along with the label it covers.
    PlaceFindBox();
}

// ---- menus -----------------------------------------------------------------------------------

void PatchOrganizer::OpenBankMenu(BankSide side, const QPoint* globalPos) {
    if (sending_) {
        return;
    }
    menuSide_ = side;
    const bool destination = side == BankSide::Destination;
    const Session& session = host_.SharedSession();
    // These entries belong to the destination alone; for the source, opening, reading the buffer
    // and finding remain.
    for (BankEntry e : {BankSaveAs, BankSeparator, BankWriteBuffer, BankSend, BankClear}) {
        bankActions_[e]->setVisible(destination);
    }
    // The buffer is not to be read or replaced while a transfer uses it.
    bankActions_[BankReadBuffer]->setEnabled(session.Idle() &&
                                             Organizer::BufferHoldsPatches(session.Buffer()));
    bankActions_[BankWriteBuffer]->setEnabled(session.Idle());
    bankActions_[BankSend]->setEnabled(session.Idle());
    if (globalPos != nullptr) {
        mnuBank_->popup(*globalPos);
    }
}

void PatchOrganizer::OpenRowMenu(BankSide side, int row, const QPoint* globalPos) {
    // A grid without a current row gives -1 as its row, which the keyboard path in eventFilter
    // passes on; it ends here.
    if (sending_ || row < 0 || row >= organizer_.Bank(side).Rows()) {
        return;
    }
    // RunGridEntry works on this side and row. A call without `globalPos` is a way to set them
    // without showing a menu, as the Delete key does.
    menuSide_ = side;
    menuRow_ = row;
    const bool destination = side == BankSide::Destination;
    const PatchBank& bank = organizer_.Bank(side);
    for (GridEntry e : {GridSeparator, GridClearPatch, GridInsertRow, GridDeleteRow}) {
        gridActions_[e]->setVisible(destination);
    }
    gridActions_[GridSendAsTemp]->setEnabled(bank.HasPatch(row));
    // The destination is asked even when the menu is for the source; that does no harm, because
    // the entry is hidden there.
    gridActions_[GridInsertRow]->setEnabled(organizer_.Destination().CanInsertRow());
    if (globalPos != nullptr) {
        mnuGrid_->popup(*globalPos);
    }
}

// Runs a bank menu entry for the side in menuSide_. A left click on a file label comes here too,
// after setting menuSide_ itself, so no menu need have been open.
void PatchOrganizer::RunBankEntry(BankEntry entry) {
    if (!menuSide_ || sending_) {
        return;
    }
    const BankSide side = *menuSide_;
    DialogOwnerScope owner(host_.UserDialogs(), this);
    switch (entry) {
    case BankOpen:
        // Opening into the destination replaces a bank that can be edited, so it goes through
        // Changing and can be undone; opening into the source leaves no undo step.
        if (side == BankSide::Destination
                ? Changing(tr("Open"), [this] { return organizer_.Open(BankSide::Destination); })
                : organizer_.Open(side)) {
            host_.FileSeen(organizer_.Bank(side).FileName(), SightingKind::Opened);
            ShowBank(side);
            // ShowBank keeps the scroll position when the number of rows is unchanged, so a newly
            // opened bank is put at its top here.
            Grid(side)->SetTopRow(0);
        }
        break;
    case BankSaveAs: {
        PatchBank& bank = organizer_.Destination();
        // LastUsed() below zero means that no slot holds a patch.
        if (bank.LastUsed() < 0) {
            host_.UserDialogs().ShowMessage("No data to save!");
            break;
        }
        // A bank no file holds yet is offered under the name of the bank it was read from.
        const std::string& source = organizer_.Source().FileName();
        // With a source read from a file named Strings.syx the suggestion is "Strings", the name
        // without folder and extension; with no source file it is "Bank".
        host_.UserDialogs().SuggestFileName(
            source == NoFile ? std::string("Bank") : std::filesystem::path(source).stem().string());
        const std::string path = host_.UserDialogs().SelectFile(
            kSaveBankTitle, bank.FileName(), DialogMode::Save, FileKindSet::SysEx);
        if (path == NoFile) {
            break;
        }
        SetHelp(kHelpSaving);
        // The saving runs on this thread and holds up the event loop, so the help text is painted
        // at once instead of waiting for the next paint event.
        lblHelp_->repaint();
        {
            BusyPointer busy;
            (void)SaveBankFile(bank, path, host_.SharedSession().Configuration().sysExHeader,
                               host_.UserDialogs());
        }
        lblHelp_->clear();
        ShowBank(BankSide::Destination);
        break;
    }
    case BankReadBuffer:
        ReadBuffer(side);
        break;
    case BankWriteBuffer:
        WriteBuffer();
        break;
    case BankSend:
        SendBank();
        break;
    case BankClear:
        if (Changing(tr("Clear bank"), [this] { return organizer_.ClearBank(); })) {
            ShowBank(BankSide::Destination);
        }
        break;
    case BankFind:
        ToggleFind(side);
        break;
    // The separators and the end marker are named rather than left to a default, so a compiler
    // that checks switches can point out an entry added without a case.
    case BankSeparator:
    case BankSeparator2:
    case BankEntries:
        break;
    }
}

void PatchOrganizer::ReadBuffer(BankSide side) {
    Session& session = host_.SharedSession();
    // The conditions that enabled the menu entry are checked again, because a transfer may have
    // begun or the buffer changed since the menu was opened.
    if (!session.Idle() || !Organizer::BufferHoldsPatches(session.Buffer())) {
        return;
    }
    DialogOwnerScope owner(host_.UserDialogs(), this);
    const auto read = [&] {
        return organizer_.ReadFromBuffer(side, session.Buffer(), session.BufferFileName());
    };
    if (side == BankSide::Destination ? Changing(tr("Read from buffer"), read) : read()) {
        ShowBank(side);
        Grid(side)->SetTopRow(0);
    }
}

// Puts the destination bank into the session's buffer. The order is: no transfer running, then the
// question about the buffer's present content, then the writing, and last the news to the session.
void PatchOrganizer::WriteBuffer() {
    Session& session = host_.SharedSession();
    if (!session.Idle()) {
        return;
    }
    DialogOwnerScope owner(host_.UserDialogs(), this);
    // A received buffer that no file holds is not replaced without the question every window
    // asks; an empty bank has nothing to replace it with and says so first.
    if (organizer_.Destination().LastUsed() >= 0 &&
        !MayReplaceBuffer(session, host_.UserDialogs(), kOrganizerCaption)) {
        return;
    }
    std::string fileName;
    bool written = false;
    {
        BusyPointer busy;
        written = organizer_.WriteToBuffer(session.Buffer(), fileName);
    }
    ShowBank(BankSide::Destination);
    // The session hears of a change only when there was one; `fileName` is filled by
    // WriteToBuffer.
    if (written) {
        session.BufferChanged(fileName);
    }
}

// Runs a row menu entry for menuSide_ and menuRow_. Sending as temporary patch works from either
// bank and changes none, so it is handled first; what follows edits the destination.
void PatchOrganizer::RunGridEntry(GridEntry entry) {
    if (!menuSide_ || menuRow_ < 0 || sending_) {
        return;
    }
    const BankSide side = *menuSide_;
    const int row = menuRow_;
    if (entry == GridSendAsTemp) {
        SendAsTemp(side, row);
        return;
    }
    if (side != BankSide::Destination) {
        return;
    }
    DialogOwnerScope owner(host_.UserDialogs(), this);
    switch (entry) {
    case GridClearPatch: {
        // Clearing takes the whole selection if the menu's row is part of it. With rows 3, 4 and 5
        // selected, the menu on row 4 clears three patches as one undo step, while on row 9 it
        // clears row 9 alone.
        const std::vector<int> rows = grdDst_->SelectedRows();
        if (rows.size() > 1 && std::find(rows.begin(), rows.end(), row) != rows.end()) {
            (void)Changing(tr("Clear patches"), [&] { return organizer_.ClearPatches(rows); });
        } else {
            (void)Changing(tr("Clear patch"), [&] {
                return WithHighlight(row, [&] { return organizer_.ClearPatch(row); });
            });
        }
        break;
    }
    case GridInsertRow:
        (void)Changing(tr("Insert row"), [&] { return organizer_.InsertRow(row); });
        break;
    case GridDeleteRow:
        (void)Changing(tr("Delete row"), [&] {
            return WithHighlight(row, [&] { return organizer_.DeleteRow(row); });
        });
        break;
    // Already handled above; it stands here so that the switch names every entry.
    case GridSendAsTemp:
    case GridSeparator:
    case GridEntries:
        break;
    }
    ShowBank(BankSide::Destination);
    grdDst_->SelectRow(row);
}

// Marks the row while `ask` runs, so that the user sees which patch a question is about, and
// removes the mark whatever the answer. It sets -1, not the earlier mark, so the mark on a find
// match goes as well.
bool PatchOrganizer::WithHighlight(int row, const std::function<bool()>& ask) {
    grdDst_->Model()->SetHighlight(row);
    const bool result = ask();
    grdDst_->Model()->SetHighlight(-1);
    return result;
}

void PatchOrganizer::SendAsTemp(BankSide side, int row) {
    const PatchBank& bank = organizer_.Bank(side);
    Session& session = host_.SharedSession();
    // Nothing goes out without an output, nor while another transfer holds the line.
    if (!bank.HasPatch(row) || !session.Idle() || host_.Midi().SelectedOutput() < 0) {
        return;
    }
    const Bytes dump = BuildPatchDump(session.Configuration().sysExHeader, 0, bank.Image(row));
    // Zero is success. The edit mode is changed only after the patch went out, so a failed send
    // leaves the mode alone.
    if (host_.Midi().SendLong(dump) == 0) {
        host_.SelectEditMode(EditMode::Patch);
    }
}

// ---- drag and drop, double click -------------------------------------------------------------

void PatchOrganizer::StartRowDrag(BankSide side, int row) {
    const PatchBank& bank = organizer_.Bank(side);
    if (!bank.HasPatch(row) || sending_) {
        return;
    }
    BankGrid* grid = Grid(side);
    std::vector<int> rows = grid->SelectedRows();
    // Dragging a row outside the selection drags that row alone and selects it, so what is
    // selected is what moves.
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) {
        rows = {row};
        grid->SelectRow(row);
    }
    // Empty slots in the selection are left out. The list cannot become empty, since `row` was
    // found to hold a patch.
    std::erase_if(rows, [&bank](int r) { return !bank.HasPatch(r); });
    // Drop needs the row numbers to move patches within the destination. A drag from the source
    // empties the list, so rows of an earlier drag cannot be moved by mistake.
    draggedRows_ = side == BankSide::Destination ? rows : std::vector<int>{};
    Session& session = host_.SharedSession();
    // Origin 3 from the destination too: a stale origin would let a patch editor take the
    // patch for a performance part. Another window takes the first patch; a drop here takes
    // them all.
    session.Record() = RecordBuilder(RecordOrigin::Organizer, this, AreaPatch, bank.Image(row))
                           .Part(side == BankSide::Source ? kSourceGridPart : kDestinationGridPart)
                           .Channel(session.Channel().tx);
    // For several rows, `data` becomes the first patch of the list instead of the one under the
    // mouse: rows 2 and 5 dragged by row 5 leave row 2's patch in `data` if the grid lists row 2
    // first. Drop relies on `patches.front()` and `data` being equal to recognise such a record.
    if (rows.size() > 1) {
        TransferRecord& record = session.Record();
        for (int r : rows) {
            record.patches.push_back(bank.Image(r));
        }
        record.data = record.patches.front();
    }
    if (startDrag) {
        startDrag(grid, AreaPatch);
    }
}

bool PatchOrganizer::AcceptsDrop(const QMimeData* mime) const {
    return !sending_ && TransferKindOf(mime) == AreaPatch;
}

// Handles three cases in this order: rows of this window's own destination are moved, a record
// with several patches is copied in from the row on, and anything else is dropped as one patch.
// Each is a single undo step, and `landed` collects the rows to select afterwards.
void PatchOrganizer::Drop(int row, const QMimeData* mime) {
    if (!AcceptsDrop(mime)) {
        return;
    }
    const TransferRecord& record = host_.SharedSession().Record();
    // The drag's data and the session's record are separate things, so the record's kind is
    // checked as well before its bytes are used as a patch.
    if (record.kind != AreaPatch) {
        return;
    }
    DialogOwnerScope owner(host_.UserDialogs(), this);
    std::vector<int> landed;
    const bool ours = record.originWindow == this;
    if (ours && record.part == kDestinationGridPart && !draggedRows_.empty()) {
        const int count = static_cast<int>(draggedRows_.size());
        (void)Changing(tr("Move"), [&] {
            organizer_.MoveRows(draggedRows_, row);
            return true;
        });
        // A block dropped near the end is pushed up so that it fits: three rows dropped on the
        // last slot are selected from kBankSlots - 3 on.
        const int first = std::min(row, kBankSlots - count);
        for (int k = 0; k < count; ++k) {
            landed.push_back(first + k);
        }
    } else if (record.patches.size() > 1 && record.patches.front() == record.data) {
        // Several patches (from the source, the library): one question, from the row on.
        const int count = static_cast<int>(record.patches.size());
        // Asked before the drop, while the bank is as the user saw it. If four patches are dropped
        // on row 10 and two fit, rows 10 and 11 are selected afterwards.
        const int fits = organizer_.Destination().CopyInFits(row, count);
        if (Changing(tr("Drop"), [&] { return organizer_.DropPatches(row, record.patches); })) {
            for (int k = 0; k < fits; ++k) {
                landed.push_back(row + k);
            }
        }
    } else if (Changing(tr("Drop"), [&] {
                   return WithHighlight(row,
                                        [&] { return organizer_.DropPatch(row, record.data); });
               })) {
        landed.push_back(row);
    }
    // The grid is refreshed before the selection, because patches may have landed on rows it did
    // not show until now.
    ShowBank(BankSide::Destination);
    if (!landed.empty()) {
        grdDst_->SelectRows(landed);
    }
}

// Hands the patch to an editor through the session's transfer record, replacing what was in it. No
// part is set, unlike in a drag. An empty row does nothing.
void PatchOrganizer::OpenInEditor(BankSide side, int row) {
    const PatchBank& bank = organizer_.Bank(side);
    if (!bank.HasPatch(row) || sending_) {
        return;
    }
    Session& session = host_.SharedSession();
    session.Record() = RecordBuilder(RecordOrigin::Organizer, this, AreaPatch, bank.Image(row))
                           .Channel(session.Channel().tx);
    (void)host_.OpenEditorFor();
}

// ---- find box --------------------------------------------------------------------------------

void PatchOrganizer::ToggleFind(BankSide side) {
    // Read before CloseFind, which resets findSide_.
    const bool wasOpenHere = findSide_ == side;
    if (findSide_) {
        CloseFind();
    }
    if (wasOpenHere) {
        Grid(side)->setFocus();
        return;
    }
    findSide_ = side;
    search_.emplace(organizer_.Bank(side));
    TitleLabel(side)->setText(QString::fromLatin1(kFindTitle));
    PlaceFindBox();
    txtFind_->clear();
    txtFind_->show();
    txtFind_->raise();
    // The box is shown first, since a hidden widget cannot take the focus. From here on, losing
    // the focus closes it.
    txtFind_->setFocus(Qt::OtherFocusReason);
    SetHelp(kHelpFind);
}

void PatchOrganizer::PlaceFindBox() {
    // The box and the file label are both direct children of the window, so the label's geometry
    // can be used unchanged.
    if (findSide_) {
        txtFind_->setGeometry(FileLabel(*findSide_)->geometry());
    }
}

void PatchOrganizer::CloseFind() {
    // Hiding the focused box sends it a FocusOut, which eventFilter answers by calling this method
    // again. The flag turns that inner call away, so the cleaning up runs once.
    if (!findSide_ || closingFind_) {
        return;
    }
    closingFind_ = true;
    // Kept in a local, because findSide_ is reset before the grid of that side is used below.
    const BankSide side = *findSide_;
    findSide_.reset();
    search_.reset();
    txtFind_->hide();
    txtFind_->clear();
    Grid(side)->Model()->SetHighlight(-1);
    lblSrc_->setText(QString::fromLatin1(kSourceTitle));
    lblDst_->setText(QString::fromLatin1(kDestinationTitle));
    // The find box's own lines go with it.
    if (!sending_ && (lblHelp_->text() == QLatin1String(kHelpFind) ||
                      lblHelp_->text().startsWith(QStringLiteral("No name contains")))) {
        lblHelp_->clear();
    }
    closingFind_ = false;
}

void PatchOrganizer::OnFindText() {
    if (!findSide_ || !search_) {
        return;
    }
    const std::string text = txtFind_->text().toStdString();
    if (text.empty()) {
        return;
    }
    // Typing and FindNext both search from the grid's current row and differ in the last argument:
    // false here, true for the next match. ShowFound makes the match current, which is how
    // repeated Enter moves on from match to match.
    ShowFound(search_->Find(text, Grid(*findSide_)->currentIndex().row(), false));
}

void PatchOrganizer::FindNext() {
    if (!findSide_ || !search_) {
        return;
    }
    const std::string text = txtFind_->text().toStdString();
    if (text.empty()) {
        return;
    }
    ShowFound(search_->Find(text, Grid(*findSide_)->currentIndex().row(), true));
}

// Shows a search result: a row below zero means no match, which leaves the selection where it was
// and says so in the help line.
void PatchOrganizer::ShowFound(int row) {
    if (!findSide_) {
        return;
    }
    BankGrid* grid = Grid(*findSide_);
    if (row < 0) {
        // A match of an earlier, shorter text is not left looking like one of this text.
        grid->Model()->SetHighlight(-1);
        if (!sending_) {
            lblHelp_->setText(tr("No name contains \"%1\".").arg(txtFind_->text()));
        }
        return;
    }
    // Puts the usual help back in case the line still says that an earlier text was not found.
    SetHelp(kHelpFind);
    grid->SelectRow(row);
    grid->Model()->SetHighlight(row);
    grid->SetTopRow(TopRowShowing(row, grid->Model()->rowCount(), grid->VisibleRows()));
}

// ---- events ----------------------------------------------------------------------------------

bool PatchOrganizer::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == txtFind_) {
        if (type == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                FindNext();
                return true; // no beep, no default button
            }
            if (key->key() == Qt::Key_Escape) {
                if (findSide_) {
                    // Moving the focus first sends it to the grid the user was searching, rather
                    // than wherever it would go when the box is hidden. The box's FocusOut already
                    // closes the find, and the CloseFind below then returns at once.
                    Grid(*findSide_)->setFocus(Qt::OtherFocusReason);
                }
                CloseFind();
                SetHelp("");
                return true;
            }
        } else if (type == QEvent::FocusOut) {
            // A popup (the line edit's own menu) takes the focus without leaving the box.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                CloseFind();
            }
        } else if (type == QEvent::Enter) {
            SetHelp(kHelpFind);
        } else if (type == QEvent::Leave) {
            SetHelp("");
        }
        return false;
    }
    for (BankSide side : {BankSide::Source, BankSide::Destination}) {
        const bool destination = side == BankSide::Destination;
        if (watched == FileLabel(side)) {
            if (type == QEvent::Enter) {
                SetHelp(destination ? kHelpDestinationFile : kHelpSourceFile);
            } else if (type == QEvent::Leave) {
                SetHelp("");
            } else if (type == QEvent::MouseButtonPress && !sending_) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::RightButton) {
                    const QPoint pos = mouse->globalPosition().toPoint();
                    OpenBankMenu(side, &pos);
                    return true;
                }
                if (mouse->button() == Qt::LeftButton) {
                    // No menu was opened here, so the side has to be set by hand; otherwise
                    // RunBankEntry would use the side of the last menu, or do nothing if there was
                    // none.
                    menuSide_ = side;
                    RunBankEntry(destination ? BankSaveAs : BankOpen);
                    return true;
                }
            }
            return false;
        }
        if (watched == Grid(side)) {
            if (type == QEvent::Enter) {
                SetHelp(destination ? kHelpDestinationGrid : kHelpSourceGrid);
            } else if (type == QEvent::Leave) {
                SetHelp("");
            } else if (type == QEvent::KeyPress) {
                // The menus and commands from the keyboard too.
                auto* key = static_cast<QKeyEvent*>(event);
                BankGrid* grid = Grid(side);
                const int row = grid->currentIndex().row();
                if (key->key() == Qt::Key_Menu ||
                    (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
                    // A menu opened by key has no mouse position, so it appears at the middle of
                    // the current cell.
                    const QPoint pos = grid->viewport()->mapToGlobal(
                        grid->visualRect(grid->currentIndex()).center());
                    OpenRowMenu(side, row, &pos);
                    return true;
                }
                if (key->matches(QKeySequence::Find)) {
                    ToggleFind(side);
                    return true;
                }
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    OpenInEditor(side, row);
                    return true;
                }
                if (destination && key->key() == Qt::Key_Delete && row >= 0) {
                    // Called without a position to set side and row, so that Delete takes the same
                    // path as the menu entry, including the clearing of a whole selection.
                    OpenRowMenu(side, row);
                    RunGridEntry(GridClearPatch);
                    return true;
                }
            }
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Receives keys that no child widget used. During a send the window itself has the focus, which is
// how Escape gets here.
void PatchOrganizer::keyPressEvent(QKeyEvent* event) {
    if (sending_ && event->key() == Qt::Key_Escape) {
        StopSendingBank();
        event->accept();
        return;
    }
    // The keys of the undo actions, also when their shortcuts do not reach the window.
    const QKeyCombination key = event->keyCombination();
    if (event->matches(QKeySequence::Undo)) {
        Undo();
        event->accept();
        return;
    }
    // The platform's own redo key may be just one of these, so both combinations are tested beside
    // it.
    if (key == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z) ||
        key == QKeyCombination(Qt::ControlModifier, Qt::Key_Y) ||
        event->matches(QKeySequence::Redo)) {
        Redo();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PatchOrganizer::closeEvent(QCloseEvent* event) {
    // A close can arrive in the middle of SendBank, because the send lets events run. It is
    // refused, since the window is deleted on closing and SendBank still has to use it.
    if (sending_ || !MayCloseWindow(this)) {
        event->ignore();
        host_.SetCloseRefused();
        return;
    }
    CloseFind();
    event->accept();
}

// ---- Send bank -------------------------------------------------------------------------------

void PatchOrganizer::SendBank() {
    Session& session = host_.SharedSession();
    if (sending_ || !session.Idle()) {
        return;
    }
    CloseFind();
    DialogOwnerScope owner(host_.UserDialogs(), this);
    PatchBank& bank = organizer_.Destination();
    if (bank.LastUsed() < 0) {
        host_.UserDialogs().ShowMessage("No data to send!");
        return;
    }
    // The send works from these bytes, not from the grid, and the bank is shown again before the
    // first of them goes out.
    const Bytes bytes = bank.Readdress(session.Configuration().sysExHeader);
    ShowBank(BankSide::Destination);

    // From here to the end of the method there is no return, so the flag, the progress bar and the
    // controls are put back whichever way the send ends.
    sending_ = true;
    stopRequested_ = false;
    // The grids' states in the order source, destination; the same indexes are used to restore
    // them below.
    const bool wasEnabled[] = {grdSrc_->isEnabled(), grdDst_->isEnabled()};
    grdSrc_->setEnabled(false);
    grdDst_->setEnabled(false);
    lblSrcFile_->setEnabled(false);
    lblDstFile_->setEnabled(false);
    prgSend_->setValue(0);
    prgSend_->show();
    lblHelp_->setText(tr("Sending bank... (Esc stops)"));
    setFocus(Qt::OtherFocusReason); // the window takes Escape while its controls are off

    MidiLink& midi = host_.Midi();
    PacedSendHooks hooks;
    hooks.send = [&midi](ByteView piece) { return midi.SendLong(piece); };
    // The send is the first half of the bar, the read-back the second.
    hooks.progress = [this](std::size_t sent, std::size_t total) {
        // With 4,000 of 16,000 bytes sent, the bar stands at 125 of its 1000.
        prgSend_->setValue(
            static_cast<int>(500.0 * static_cast<double>(sent) / static_cast<double>(total)));
        // Lets the bar be painted and an Escape arrive; stopRequested_ is then seen through the
        // hook below.
        QCoreApplication::processEvents();
    };
    hooks.wait = WaitLettingEventsRun;
    hooks.stopRequested = [this] { return stopRequested_; };
    const PacedSendResult sent =
        session.SendPaced(bytes, TransferMode::EditorSending, session.MessageSendOptions(), hooks);
    // Reading back makes sense only if the whole bank went out, so every sign of an incomplete
    // send is ruled out first.
    if (!sent.refused && sent.error == 0 && !sent.stopped && sent.sent == bytes.size()) {
        VerifySentBank();
    } else if (sent.refused) {
        lblHelp_->clear();
    } else if (sent.stopped) {
        // What went out has replaced the instrument's user patches: said, not hidden.
        lblHelp_->setText(Q(StoppedSendText(bank, sent.sent)));
    } else {
        // A failed send has shown the driver's error; the bank is not reported as sent.
        lblHelp_->setText(tr("Bank not sent."));
    }
    prgSend_->hide();
    grdSrc_->setEnabled(wasEnabled[0]);
    grdDst_->setEnabled(wasEnabled[1]);
    lblSrcFile_->setEnabled(true);
    lblDstFile_->setEnabled(true);
    sending_ = false;
}

// Reads the sent bank back from the instrument and compares it with the destination. SendBank
// calls it with sending_ still set, so the bank cannot be edited between sending and comparing.
void PatchOrganizer::VerifySentBank() {
    Session& session = host_.SharedSession();
    const PatchBank& bank = organizer_.Destination();
    lblHelp_->setText(tr("Verifying bank..."));
    ReadBack readBack;
    {
        // If the lock is not granted, nothing is requested and VerifyBank gets an empty answer.
        // The inner block releases the lock before a message box waits for the user.
        TransferLock lock = session.TryLock(TransferMode::WaitingForAnswer);
        if (lock) {
            ReadBackHooks hooks;
            hooks.request = [this](ByteView request, std::size_t length, Bytes& answer) {
                return host_.Midi().RequestAnswer(request, length, false, answer);
            };
            hooks.progress = [this](int done, int total) {
                // Continues where the send left the bar: 32 of 128 steps give 500 + 16000 / 128 =
                // 625. A total of zero is counted as one to avoid dividing by it.
                prgSend_->setValue(500 + 500 * done / std::max(1, total));
                // Returning false asks the read-back to stop, so the same Escape works in both
                // halves.
                return !stopRequested_;
            };
            readBack = ReadBackBank(bank, session.Configuration().sysExHeader, hooks);
        }
    }
    if (readBack.stopped) {
        lblHelp_->setText(tr("Bank sent, not verified: stopped."));
        return;
    }
    const BankVerification verification = VerifyBank(bank, readBack.answer);
    lblHelp_->setText(Q(verification.text));
    if (verification.verified) {
        host_.UserDialogs().ShowInformation(verification.text);
    } else {
        host_.UserDialogs().ShowMessage(verification.text);
    }
}

// ---- opening ---------------------------------------------------------------------------------

bool PatchOrganizer::AddPatches(const std::vector<Bytes>& patches) {
    if (sending_ || patches.empty()) {
        return false;
    }
    DialogOwnerScope owner(host_.UserDialogs(), this);
    // An empty bank has LastUsed() -1, which gives row 0; a last patch in row 9 gives row 10. If
    // the last slot is used, the row stays on that slot instead of running past the end.
    const int row = std::min(organizer_.Destination().LastUsed() + 1, kBankSlots - 1);
    const int fits = organizer_.Destination().CopyInFits(row, static_cast<int>(patches.size()));
    if (!Changing(tr("Add"), [&] { return organizer_.DropPatches(row, patches); })) {
        return false;
    }
    ShowBank(BankSide::Destination);
    std::vector<int> landed;
    for (int k = 0; k < fits; ++k) {
        landed.push_back(row + k);
    }
    grdDst_->SelectRows(landed);
    grdDst_->scrollTo(grdDst_->model()->index(row, 1));
    return true;
}

// The same opener for callers that have no use for the window it returns.
std::function<void()> OrganizerOpener(EditorHost& host) {
    auto open = OrganizerWindowOpener(host);
    return [open] { (void)open(); };
}

std::function<PatchOrganizer*()> OrganizerWindowOpener(EditorHost& host) {
    // Copies of the returned function share this pointer, so they all open the same window. The
    // QPointer becomes null when that window is deleted. The host is held by reference and must
    // outlive the function.
    auto window = std::make_shared<QPointer<PatchOrganizer>>();
    return [&host, window] {
        if (window->isNull()) {
            *window = new PatchOrganizer(host, host.MainWidget());
            host.AddChildWindow(*window);
        }
        PatchOrganizer* w = *window;
        w->show();
        // Removes the minimized state alone, so a maximized window comes back maximized.
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        w->activateWindow();
        return w;
    };
}

} // namespace orvex
