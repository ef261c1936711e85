// The rhythm-set editor window.
#include "app/editors/rhythm_view.h"

#include "app/common/transfer_drag.h"
#include "app/common/window_dialogs.h"
#include "app/editors/drag_pictures.h"
#include "app/editors/editor_controls.h"
#include "app/editors/guide_pictures.h"
#include "app/editors/value_controls.h"
#include "engine/editing/performance_model.h"
#include "engine/sysex/models.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvex {

namespace {

// The directory's columns (note, wave) and the parameter grid's (name, value).
constexpr int kNoteWidth = 40, kWaveWidth = 150;
constexpr int kNameWidth = 170, kValueWidth = 120;

// The length is passed along, so the text needs no terminating zero and is not cut at one inside
// it.
QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QLabel* Header(QWidget* parent, const QString& name, const QString& text, int width) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFixedWidth(width);
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 1px; }"));
    return l;
}

// Gives the edit its wording for the undo step by asking which alternative the variant holds.
// Notes count from 0 inside and from 1 on screen, so a value edit with note 0 reads "(note 1)".
QString EditText(const RhythmEdit& edit) {
    if (const auto* v = std::get_if<RhythmSetValue>(&edit)) {
        return QObject::tr("Change %1 (note %2)")
            .arg(FromUtf8(std::string(RhythmModel::ParamName(v->row))))
            .arg(v->note + 1);
    }
    if (std::holds_alternative<RhythmSetName>(edit)) {
        return QObject::tr("Rename rhythm set");
    }
    if (const auto* p = std::get_if<RhythmPasteNote>(&edit)) {
        return QObject::tr("Paste on note %1").arg(p->note + 1);
    }
    // Whatever matched none of the tests above ends here, such as the whole state that a dropped
    // set commits.
    return QObject::tr("Replace rhythm set");
}

} // namespace

// ---- the grids' sources ----------------------------------------------------------------------

QString RhythmDirectorySource::RowName(int row) const {
    return FromUtf8(RhythmModel::NoteLabel(row));
}

QString RhythmDirectorySource::CellText(int row, int) const {
    return FromUtf8(model_.WaveText(row));
}

QString RhythmParamSource::RowName(int row) const {
    return FromUtf8(std::string(RhythmModel::ParamName(row)));
}

// Answers from the cached texts, not from the model. The cache is empty until the first Refill,
// and the bounds test then gives an empty cell instead of reading past the end.
QString RhythmParamSource::CellText(int row, int) const {
    return row >= 0 && row < static_cast<int>(texts_.size()) ? texts_[std::size_t(row)] : QString();
}

// Caches the value texts of the current note, one per row. It has to run before the grid model is
// refreshed, because CellText reads the cache and would otherwise repaint the previous note's
// values.
void RhythmParamSource::Refill() {
    const std::vector<std::string> texts = model_.NoteTexts(model_.CurrentNote());
    texts_.resize(texts.size());
    for (std::size_t r = 0; r < texts.size(); ++r) {
        texts_[r] = FromUtf8(texts[r]);
    }
}

// The one-row form of Refill, for an edit that touched single values of the current note. A row
// outside the cache is ignored.
void RhythmParamSource::RefreshRow(int row) {
    if (row >= 0 && row < static_cast<int>(texts_.size())) {
        texts_[std::size_t(row)] = FromUtf8(model_.ValueText(model_.CurrentNote(), row));
    }
}

// ---- the directory ---------------------------------------------------------------------------

NoteDirectory::NoteDirectory(const ParamGridSource& source, QWidget* parent)
    : QTableView(parent), model_(new ParamGridModel(source, this)) {
    // The model goes in before the column widths are set: a header without sections ignores a
    // width given to it.
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int rowHeight = fontMetrics().height() + 4;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    setColumnWidth(0, kNoteWidth);
    setColumnWidth(1, kWaveWidth);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setCornerButtonEnabled(false);
    StyleEditorTable(this);
    // With the horizontal scroll bar off, the fixed width has to hold everything: 40 + 150 for the
    // columns, the vertical scroll bar, and the frame on both sides.
    setFixedWidth(kNoteWidth + kWaveWidth + verticalScrollBar()->sizeHint().width() +
                  2 * frameWidth());
}

int NoteDirectory::RowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

// The height that shows exactly this many rows. With rows of 18 and a frame of 1, 16 rows need 16
// * 18 + 2 = 290.
int NoteDirectory::HeightForRows(int rows) const {
    return rows * RowHeight() + 2 * frameWidth();
}

// Makes the note current, selects its row and scrolls to it without emitting any of the
// directory's own signals. The window can therefore call it to follow the model without a note
// being played.
void NoteDirectory::ShowNote(int note) {
    const QModelIndex at = model_->index(note, 0);
    selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
    scrollTo(at);
}

void NoteDirectory::mousePressEvent(QMouseEvent* event) {
    // No mouse capture and no drag selection: the press picks one note, and that is all.
    const QModelIndex at = indexAt(event->position().toPoint());
    // Accepted before the tests, so a press below the last row or with another button ends here
    // too and does not travel on to the parent widget.
    event->accept();
    if (!at.isValid() ||
        (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) {
        return;
    }
    // The row is made current before the signal goes out, so the receiver finds the directory
    // already on the pressed note.
    ShowNote(at.row());
    emit notePressed(at.row(), event->button(), event->globalPosition().toPoint());
}

// Moves are swallowed because the table's own handler would drag the selection on to other rows
// while a button is held.
void NoteDirectory::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void NoteDirectory::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second quick click plays the note again, as a drummer hits a pad twice.
    mousePressEvent(event);
}

// Handles replay, the menu keys and Home/End itself and leaves the other movement keys to the
// table. The row before and after the key is compared to tell whether a new note was reached.
void NoteDirectory::keyPressEvent(QKeyEvent* event) {
    const int before = currentIndex().isValid() ? currentIndex().row() : -1;
    switch (event->key()) {
    case Qt::Key_Space:
        // Auto-repeat is left out, so holding Space plays the note once rather than in a stream.
        if (before >= 0 && !event->isAutoRepeat()) {
            emit replayRequested(before);
        }
        event->accept();
        return;
    case Qt::Key_F10:
        // Only F10 with exactly Shift opens the menu and falls through to the Menu key. Any other
        // F10 leaves the switch and is handed to the table.
        if (event->modifiers() != Qt::ShiftModifier) {
            break;
        }
        [[fallthrough]];
    case Qt::Key_Menu:
        // A key has no mouse position, so the menu opens at the centre of the current cell.
        // Without a current row there is no note to offer one for.
        if (before >= 0) {
            emit menuRequested(before,
                               viewport()->mapToGlobal(visualRect(currentIndex()).center()));
        }
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        event->accept(); // the row is the note: no cell to move to
        return;
    default:
        break;
    }
    int after = before;
    if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
        // The first or last note, not the first or last cell of the row.
        after = event->key() == Qt::Key_Home ? 0 : kRhythmNotes - 1;
        event->accept();
    } else {
        QTableView::keyPressEvent(event);
        after = currentIndex().isValid() ? currentIndex().row() : -1;
    }
    // A key that did not change the row is silent: Down on the last note leaves both values equal.
    // Home and End bypassed the table, so ShowNote is what moves the row for them.
    if (after >= 0 && after != before) {
        ShowNote(after);
        emit noteKeyed(after);
    }
}

// ---- the window ------------------------------------------------------------------------------

RhythmView::RhythmView(EditorHost& host, EditorLinks links, QWidget* parent)
    : ModelEditor(host, std::move(links), EditorTraitsOf(RhythmEditor),
                  RhythmModel(host.SharedSession().ParameterTables().cards,
                              host.SharedSession().Configuration().sysExHeader),
                  parent),
      dirSource_(model_), paramSource_(model_) {
    model_.SetOwner(this);
    // The origin is taken from the shared record now and kept, since that record is overwritten by
    // later drags and copies.
    partOf_ = RhythmPartOrigin(host_.SharedSession().Record());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    BuildControls();
    // Restored before loading, because Load is handed the dialogs and may have something to ask or
    // report.
    QApplication::restoreOverrideCursor();
    {
        // The inner block limits the scope: dialogs belong to this window during the load and no
        // longer.
        DialogOwnerScope owner(host_.UserDialogs(), this);
        model_.Load(host_.SharedSession().Record(), host_.UserDialogs());
    }
    // Filling needs the loaded model; BuildControls has so far made the widgets without the set's
    // contents.
    FillAll();
    ensurePolished();
    adjustSize(); // placed at the size it shows
    FinishOpening(Placement::Right);
}

RhythmView::~RhythmView() = default;

// Tells which performance a record's set was taken from, as a pointer used for identity. A bank,
// another kind of record or another part gives null, which stands for no link.
const void* RhythmView::RhythmPartOrigin(const TransferRecord& record) {
    return record.kind == AreaRhythm && record.part == kRhythmPart ? PartOrigin(record) : nullptr;
}

// The null test matters: a window without a link holds null in partOf_, and two nulls would
// otherwise compare as the same performance. A bank does not count as a part's set either.
bool RhythmView::EditsPartOf(const void* performance, int part) const {
    return performance != nullptr && partOf_ == performance && part == kRhythmPart &&
           !model_.IsBank();
}

Dialogs& RhythmView::UserDialogs() {
    return host_.UserDialogs();
}

QString RhythmView::StoredName() const {
    return FromUtf8(model_.Name());
}

void RhythmView::Activated() {
    host_.SelectEditMode(EditMode::Performance);
    host_.ReportChannel(model_.Channel());
}

// Creates and connects the widgets before the model is loaded, so nothing that depends on the
// set's contents belongs here; FillAll shows those afterwards.
void RhythmView::BuildControls() {
    auto* root = MakeRootLayout(4);

    // Top row: drag handle, name, set selectors, linked, undo and redo, the buttons, the LED.
    for (int i = 0; i < 2; ++i) {
        auto* l = new QLabel(QString::number(i + 1), this);
        l->setObjectName(QStringLiteral("lblSwitch%1").arg(i));
        l->setAlignment(Qt::AlignCenter);
        l->setFixedSize(22, 20);
        l->setAutoFillBackground(true);
        l->setFrameShape(QFrame::Panel);
        l->setCursor(Qt::PointingHandCursor);
        l->setToolTip(tr("Edit set %1 of the bank (Alt+%1)").arg(i + 1));
        // A QLabel has no click signal, so the press is caught in eventFilter, which calls
        // ChooseSet.
        l->installEventFilter(this);
        // Hidden until UpdateSwitches finds that the model holds a bank.
        l->hide();
        lblSwitch_[std::size_t(i)] = l;
        // The keys follow the index: i = 0 gives Alt+1 and i = 1 gives Alt+2. They exist for a
        // single set as well, where ChooseSet returns at once.
        auto* key = new QShortcut(QKeySequence(Qt::ALT | (Qt::Key_1 + i)), this);
        connect(key, &QShortcut::activated, this, [this, i] { ChooseSet(i); });
    }
    QHBoxLayout* top = MakeNameRow({lblSwitch_[0], lblSwitch_[1]});
    top->addStretch(1);
    AddButtons(top, {});
    top->addWidget(shpLed_);
    root->addLayout(top);

    lblMode_ = new QLabel(this);
    lblMode_->setObjectName("lblMode");
    lblMode_->setToolTip(tr("The note being edited and the channel it plays on"));
    QFont bold = lblMode_->font();
    bold.setBold(true);
    lblMode_->setFont(bold);
    root->addWidget(lblMode_);

    // The directory beside the parameter grid, each under its headers.
    auto* grids = new QGridLayout;
    grids->setHorizontalSpacing(8);
    grids->setVerticalSpacing(0);
    auto* dirHead = new QHBoxLayout;
    dirHead->setSpacing(0);
    lblDir_[0] = Header(this, QStringLiteral("lblDir0"), QStringLiteral("#"), kNoteWidth + 1);
    lblDir_[1] = Header(this, QStringLiteral("lblDir1"), QStringLiteral("Wave"), kWaveWidth);
    dirHead->addWidget(lblDir_[0]);
    dirHead->addWidget(lblDir_[1]);
    dirHead->addStretch(1);
    auto* noteHead = new QHBoxLayout;
    noteHead->setSpacing(0);
    lblNote_[0] = Header(this, QStringLiteral("lblNote0"), tr("PARAMETER"), kNameWidth + 1);
    lblNote_[1] = Header(this, QStringLiteral("lblNote1"), tr("VALUE"), kValueWidth);
    noteHead->addWidget(lblNote_[0]);
    noteHead->addWidget(lblNote_[1]);
    noteHead->addStretch(1);
    grids->addLayout(dirHead, 0, 0);
    grids->addLayout(noteHead, 0, 1);

    directory_ = new NoteDirectory(dirSource_, this);
    directory_->setObjectName("grdDir");
    directory_->setAccessibleName(tr("Notes"));
    directory_->setToolTip(tr("Click a note to play it, right-click to copy or paste it; the "
                              "arrow keys play each note they reach"));
    // Both grids take their height from the same row count; ShowRows changes the two together.
    directory_->setFixedHeight(directory_->HeightForRows(visibleRows_));
    connect(directory_, &NoteDirectory::notePressed, this, &RhythmView::OnNotePressed);
    connect(directory_, &NoteDirectory::noteKeyed, this, [this](int note) {
        ChooseNote(note, true);
        directory_->setFocus(); // keyboard audition goes on from here
    });
    connect(directory_, &NoteDirectory::replayRequested, this, &RhythmView::PlayNote);
    connect(directory_, &NoteDirectory::menuRequested, this, &RhythmView::PopupNoteMenu);
    grids->addWidget(directory_, 1, 0, Qt::AlignTop);

    grid_ = new ParamGrid(paramSource_, kNameWidth, kValueWidth, this);
    grid_->setObjectName("grdParms0");
    grid_->setAccessibleName(tr("Note parameters"));
    grid_->setFixedHeight(grid_->HeightForRows(visibleRows_));
    // A chosen cell selects its parameter for the value controls, while merely moving the current
    // cell clears the selection. The controls therefore do not go on editing a row the user has
    // left.
    connect(grid_, &ParamGrid::cellChosen, this, [this](int row, int) { SelectRow(row); });
    connect(grid_, &ParamGrid::currentCellMoved, this, [this] { Deselect(); });
    connect(grid_, &ParamGrid::setMenuRequested, this,
            [this](int row, int, const QPoint& at) { OnSetMenu(row, at); });
    WatchGrid(grid_);
    controls_->SetFocusHome(grid_);
    grids->addWidget(grid_, 1, 1, Qt::AlignTop);
    root->addLayout(grids);

    // The value controls.
    root->addLayout(controls_->MakeLayout());

    // The envelope picture while an envelope row is selected; a hint otherwise, so the window
    // keeps its size.
    envelopeBox_ = new QWidget(this);
    envelopeBox_->setFixedHeight(124);
    auto* stack = new QStackedLayout(envelopeBox_);
    envelopeHint_ = new QLabel(tr("Select a pitch, TVF or TVA envelope time or level to see the "
                                  "envelope."),
                               envelopeBox_);
    envelopeHint_->setObjectName("lblGuide");
    envelopeHint_->setAlignment(Qt::AlignCenter);
    envelopeHint_->setWordWrap(true);
    envelopeHint_->setStyleSheet(QStringLiteral("QLabel { color: palette(mid); }"));
    stack->addWidget(envelopeHint_);
    picEnvelope_ = new EnvelopeView(envelopeBox_);
    stack->addWidget(picEnvelope_);
    root->addWidget(envelopeBox_);

    AddSizeGrip(root);

    // Tab order: name, linked, the buttons, the directory, the grid, the value list.
    SetStandardTabOrder({}, {}, {directory_, grid_});
}

// Shows the whole model again, after loading or a change that replaces the contents. The grid is
// refilled around its old row, which the last step then selects again.
void RhythmView::FillAll() {
    directory_->GridModel()->RefreshAll();
    RefillGrid();
    directory_->ShowNote(model_.CurrentNote());
    ShowName();
    UpdateSwitches();
    UpdateSwitchHeader();
    UpdateMode();
    UpdateCaption();
    // Drops the range, value and envelope of the former contents first; choosing the current cell
    // then sets the controls up from the new ones.
    Deselect();
    grid_->ChooseCurrentCell();
}

void RhythmView::ShowName() {
    // While the field has the focus the user may be typing, so the text is left alone. NameEntered
    // moves the focus away before it calls this.
    if (!txtName_->hasFocus()) {
        txtName_->setText(FromUtf8(model_.Name()));
    }
}

void RhythmView::RefillGrid() {
    // The same parameter stays in view, so notes and undone steps can be compared row by row.
    const int row = std::max(grid_->CurrentRow(), 0);
    const int top = grid_->TopRow();
    // The cache first, then the repaint that reads it.
    paramSource_.Refill();
    grid_->GridModel()->RefreshAll();
    // Putting the old row back would otherwise report a moved cell and so deselect the parameter.
    // The top row is restored last because setting the current cell can scroll the grid.
    grid_->blockSignals(true);
    grid_->SetCurrentCell(row, 1);
    grid_->SetTopRow(top);
    grid_->blockSignals(false);
}

// The smaller refill for a change of note within the same set: the directory, the name, the
// caption and the set switches do not depend on the current note.
void RhythmView::RefillNote() {
    RefillGrid();
    UpdateSwitchHeader();
    UpdateMode();
}

void RhythmView::UpdateCaption() {
    setWindowTitle(FromUtf8(model_.Caption(InstanceNumber())));
}

void RhythmView::UpdateMode() {
    lblMode_->setText(FromUtf8(model_.ModeText()));
}

void RhythmView::UpdateSwitches() {
    // Each label starts from a fresh copy of the window's palette, so the label that was selected
    // before loses its swapped colours.
    for (int i = 0; i < 2; ++i) {
        QLabel* l = lblSwitch_[std::size_t(i)];
        l->setVisible(model_.IsBank());
        // The selected set: the window's colours swapped.
        QPalette p = palette();
        if (i == model_.CurrentSet()) {
            p.setColor(QPalette::Window, palette().color(QPalette::WindowText));
            p.setColor(QPalette::WindowText, palette().color(QPalette::Window));
        }
        l->setPalette(p);
    }
}

void RhythmView::UpdateSwitchHeader() {
    // The VALUE header says when the note is switched off, so a silent pad is not a mystery.
    const bool on = model_.Value(kRhythmSwitchRow) != 0;
    lblNote_[1]->setText(on ? tr("VALUE") : tr("VALUE (note off)"));
    lblNote_[1]->setStyleSheet(on ? QStringLiteral("QLabel { font-weight: bold; padding: 1px; }")
                                  : QStringLiteral("QLabel { font-weight: bold; padding: 1px; "
                                                   "color: palette(mid); font-style: italic; }"));
}

void RhythmView::ShowRows(int rows) {
    // Heights are worked out by each grid for itself, as each has its own row height and frame.
    directory_->setFixedHeight(directory_->HeightForRows(rows));
    grid_->setFixedHeight(grid_->HeightForRows(rows));
}

// ---- notes and sets --------------------------------------------------------------------------

void RhythmView::OnNotePressed(int note, Qt::MouseButton button, const QPoint& globalPos) {
    directory_->setFocus(); // the arrow keys go on from the note clicked
    // A right click selects the note silently; a left click plays it too, even when it is already
    // the current one.
    ChooseNote(note, button == Qt::LeftButton);
    if (button == Qt::RightButton) {
        PopupNoteMenu(note, globalPos);
    }
}

// Refills only when the note differs and the model accepts it. The directory and the sound then
// follow the model's current note, not the argument, so a refused note puts the row back where it
// was.
void RhythmView::ChooseNote(int note, bool play) {
    if (note != model_.CurrentNote() && model_.SelectNote(note)) {
        RefillNote();
        grid_->ChooseCurrentCell(); // the same parameter, now of this note
    }
    directory_->ShowNote(model_.CurrentNote());
    if (play) {
        PlayNote(model_.CurrentNote());
    }
}

void RhythmView::PlayNote(int note) {
    shpLed_->Pulse();
    (void)host_.Midi().SendMessage(model_.NoteClickMessage(note));
}

// Switching sets goes straight to ShowChange instead of through Commit. Deselecting comes first,
// so the controls hold no value of the old set while the model changes.
void RhythmView::ChooseSet(int set) {
    if (!model_.IsBank() || set == model_.CurrentSet()) {
        return;
    }
    Deselect();
    ShowChange(model_.SelectSet(set));
}

void RhythmView::PopupNoteMenu(int note, const QPoint& globalPos) {
    auto* menu = new QMenu(this);
    menu->setObjectName("mnuNote");
    // popup returns at once, so the menu has to live on the heap and delete itself on closing. For
    // the same reason the copy action captures the note by value.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(FromUtf8(model_.CopyCaption(note)));
    copy->setObjectName("mnuNoteCopy");
    connect(copy, &QAction::triggered, this, [this, note] { CopyNote(note); });
    const RhythmPasteItem item = model_.PasteItem(host_.SharedSession().CopiedNote());
    QAction* paste = menu->addAction(FromUtf8(item.caption));
    paste->setObjectName("mnuNotePaste");
    paste->setEnabled(item.enabled);
    connect(paste, &QAction::triggered, this, &RhythmView::PasteNote);
    menu->popup(globalPos);
}

void RhythmView::CopyNote(int note) {
    // The assignment runs from right to left: the note is stored as the copied one and then also
    // as the shared transfer record. A later drag replaces the record but not the copied note, so
    // pasting still works after it.
    host_.SharedSession().Record() = host_.SharedSession().CopiedNote() = model_.CopyNote(note);
}

void RhythmView::PasteNote() {
    const std::optional<RhythmPasteNote> edit =
        model_.PasteEdit(host_.SharedSession().CopiedNote());
    // The copied note is read again when the action fires, not when the menu opened, so there may
    // be no edit to make.
    if (!edit) {
        return;
    }
    (void)Commit(*edit, EditText(*edit));
}

// ---- values ----------------------------------------------------------------------------------

void RhythmView::SelectRow(int row) {
    if (row < 0 || row >= kRhythmNoteRows) {
        return;
    }
    selected_ = row;
    const ValueRange range = RhythmModel::Range(row);
    // The functions capture the row but look up the current note each time they run, so the texts
    // they give belong to the note then being edited.
    controls_->Select(
        FromUtf8(std::string(RhythmModel::ParamName(row))), range.min, range.max, model_.Value(row),
        std::function<std::string(int)>(
            [this, row](int v) { return model_.ValueText(model_.CurrentNote(), row, v); }),
        std::function<std::vector<std::string>()>([this, row] { return model_.ValueList(row); }));
    ShowEnvelope();
}

// With no row selected CommitValue does nothing and the envelope gives way to the hint.
void RhythmView::Deselect() {
    selected_.reset();
    controls_->Deselect(tr("Note parameters"));
    ShowEnvelope();
}

void RhythmView::ShowEnvelope() {
    // The cast relies on BuildControls having given this box a QStackedLayout.
    auto* stack = static_cast<QStackedLayout*>(envelopeBox_->layout());
    const std::optional<RhythmEnvelopeKind> kind =
        selected_ ? RhythmEnvelopeOfRow(*selected_) : std::nullopt;
    // Covers both no selection and a selected row that belongs to no envelope.
    if (!kind) {
        stack->setCurrentWidget(envelopeHint_);
        return;
    }
    picEnvelope_->SetEnvelope(ToEnvelopeKind(*kind), tr("note %1").arg(model_.CurrentNote() + 1),
                              ToEnvelopeShape(model_.Envelope(model_.CurrentNote(), *kind)));
    stack->setCurrentWidget(picEnvelope_);
}

void RhythmView::CommitValue(int value, int mergeKey) {
    // A control can report a value when no parameter is selected; there is then nothing to change.
    if (!selected_) {
        return;
    }
    const RhythmSetValue edit = model_.ValueEdit(*selected_, value);
    (void)Commit(edit, EditText(edit), mergeKey);
}

void RhythmView::OnSetMenu(int row, const QPoint& globalPos) {
    // The row is selected before its menu opens, because CommitValue writes to the selected row
    // and not to the one clicked.
    SelectRow(row);
    PopupValueMenu(model_.SetMenu(row), globalPos);
}

std::optional<MappedParam> RhythmView::SelectedMapped() const {
    if (!selected_) {
        return std::nullopt;
    }
    // The note travels as the member, so a mapping means this parameter of this one note, and
    // ShowMapped can find both again.
    return MappedParam{0, *selected_, model_.CurrentNote()};
}

QString RhythmView::MappedName() const {
    return EditorWindow::MappedName() +
           tr("  (note %1)").arg(FromUtf8(RhythmModel::NoteLabel(model_.CurrentNote())));
}

// Brings a mapped parameter into view and answers whether that worked. The result is checked
// against the selection and the current note afterwards, since the model may refuse the note.
bool RhythmView::ShowMapped(const MappedParam& m) {
    const auto shown = [this, &m] {
        return selected_ == m.row && model_.CurrentNote() == m.member;
    };
    if (shown()) {
        return true;
    }
    if (!MappedParamExists(MapEditor::Rhythm, m)) {
        return false;
    }
    // The note goes first: changing it refills the grid and puts the old row back, which would
    // undo an earlier move to the mapped row.
    ChooseNote(m.member, false);
    grid_->SetCurrentCell(m.row, 1);
    return shown();
}

void RhythmView::NameEntered(const QString& text) {
    const RhythmSetName edit = model_.NameEdit(text.toStdString());
    (void)Commit(edit, EditText(edit));
    // The focus leaves the name field first, otherwise ShowName would skip it and the typed text
    // would stay instead of the name the model holds.
    grid_->setFocus();
    ShowName();
}

// ---- edits -----------------------------------------------------------------------------------

void RhythmView::RestoreState(const RhythmState& state) {
    // Compared before Restore, which replaces the state that is being compared against.
    const int note = OnlyNoteChanged(model_.State(), state);
    ShowChange(model_.Restore(state));
    // An undone edit of another note: show that note, so the user sees what came back.
    if (note >= 0 && note != model_.CurrentNote()) {
        ChooseNote(note, false);
    }
}

// Finds the one note in which two states differ, or -1 if none or several do, or if the sets do
// not correspond. If notes 3 and 7 differ, changed is 3 when 7 is reached and the answer is -1; if
// 7 alone differs, it is 7. A change of name alone leaves all notes equal and also gives -1.
int RhythmView::OnlyNoteChanged(const RhythmState& from, const RhythmState& to) {
    if (from.sets.size() != to.sets.size() || from.currentSet != to.currentSet ||
        from.sets.empty()) {
        return -1;
    }
    // Indexing is sound here because the test above has ruled out empty lists and differing sets.
    const Bytes& a = from.sets[std::size_t(from.currentSet)];
    const Bytes& b = to.sets[std::size_t(to.currentSet)];
    int changed = -1;
    for (int n = 0; n < kRhythmNotes; ++n) {
        const ByteView x = RhythmModel::NoteMessage(a, n);
        const ByteView y = RhythmModel::NoteMessage(b, n);
        // This form of std::equal takes both ends, so messages of different length count as
        // changed and neither is read past its end.
        if (!std::equal(x.begin(), x.end(), y.begin(), y.end())) {
            if (changed >= 0) {
                return -1;
            }
            changed = n;
        }
    }
    return changed;
}

// Brings the window in line with a change already made in the model, whether by an edit, an undo
// or a switch of set. The display comes first, then the report of corrections, then sending and
// the signal.
void RhythmView::ShowChange(const RhythmChange& change) {
    if (!change.applied) {
        return;
    }
    // A change to the set not on show updates no widget, but it is still sent and signalled below.
    const bool current = change.set == model_.CurrentSet();
    if (change.refillAll) {
        FillAll(); // the current cell, kept, is selected again
    } else if (current) {
        // The parameter grid shows one note, so rows of another note are skipped. The directory
        // lists every note, so its cell is refreshed outside this test.
        if (change.note == model_.CurrentNote()) {
            for (int row : change.rows) {
                paramSource_.RefreshRow(row);
                grid_->GridModel()->RefreshCell(row, 1);
            }
            if (change.noteSwitch) {
                UpdateSwitchHeader();
            }
        }
        if (change.directoryCell && change.note >= 0) {
            directory_->GridModel()->RefreshCell(change.note, 1);
        }
        if (change.name) {
            ShowName();
            UpdateCaption();
        }
        // Read again whichever row changed, since an envelope picture depends on several rows and
        // not just the selected one.
        if (selected_) {
            controls_->ShowValue(model_.Value(*selected_));
            ShowEnvelope();
        }
    }
    if (change.corrections > 0) {
        DialogOwnerScope owner(host_.UserDialogs(), this);
        UserDialogs().ShowMessage(kRhythmHadErrors);
    }
    SendLinked(change);
    emit imageEdited();
}

void RhythmView::SoundTest(bool down) {
    (void)host_.Midi().SendMessage(down ? model_.TestNoteOn() : model_.TestNoteOff());
}

SaveResult RhythmView::SaveImage(std::string&, Dialogs& dialogs, const std::string& caption) {
    // The caller must not take a partly saved bank for a saved one: with both sets changed and one
    // written, the model still counts as changed and the answer is Cancelled.
    switch (model_.Save(dialogs, caption)) {
    case RhythmSaveResult::Saved:
        // A bank with one set saved still differs from what is on disk.
        return model_.IsChanged() ? SaveResult::Cancelled : SaveResult::Saved;
    case RhythmSaveResult::Failed:
        return SaveResult::Failed;
    default:
        return SaveResult::Cancelled;
    }
}

// ---- drag and drop ---------------------------------------------------------------------------

void RhythmView::StartHandleDrag() {
    // The session's record has to be in place before the drag starts, because the window dropped
    // on reads the set from there.
    host_.SharedSession().Record() = model_.DragRecord();
    StartEditorDrag(this, AreaRhythm, DragPicture::DragRhythm, DragPicture::DropRhythm);
}

// A single set or a bank is welcome, but not from this same window, where the drop would replace
// the set with itself.
bool RhythmView::Accepts(const TransferRecord& record) const {
    return (record.kind == AreaRhythm || record.kind == AreaRhythmBank) &&
           record.originWindow != this;
}

void RhythmView::DropRecord(const TransferRecord& record) {
    // Checked again because the drop runs from a timer, after the hover test has passed.
    if (!Accepts(record)) {
        return;
    }
    std::optional<RhythmState> after;
    {
        DialogOwnerScope owner(host_.UserDialogs(), this);
        after = model_.DropState(record, UserDialogs());
    }
    // No state means that nothing is replaced, so the origin, the linked setting and the caption
    // must still be untouched at this point.
    if (!after) {
        return;
    }
    // Another set: part 10 of the performance it came from, if any, and no longer the one the
    // window held.
    partOf_ = RhythmPartOrigin(record);
    // Nothing is sent for a drop: the instrument keeps what it has until the user sends.
    SetLinkedQuietly(false);
    setWindowTitle(QString::fromLatin1(kRhythmLoading));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Deselect();
    (void)Commit(*after, tr("Drop rhythm set"));
    QApplication::restoreOverrideCursor();
}

void RhythmView::dragEnterEvent(QDragEnterEvent* event) {
    const std::optional<DumpArea> kind = TransferKindOf(event->mimeData());
    TransferRecord probe = host_.SharedSession().Record();
    // The dragged data names a kind, while the contents are in the session's record. Both must
    // agree, or the record belongs to something other than this drag.
    if (kind && *kind == probe.kind && Accepts(probe)) {
        event->acceptProposedAction();
        // The decision is made once on entering; the move and drop handlers go by this flag
        // instead of examining the record again.
        dropHovering_ = true;
    } else {
        event->ignore();
    }
}

void RhythmView::dragMoveEvent(QDragMoveEvent* event) {
    if (dropHovering_) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void RhythmView::dragLeaveEvent(QDragLeaveEvent* event) {
    // Cleared on leaving, so that a drag that comes back is judged anew by dragEnterEvent.
    dropHovering_ = false;
    QWidget::dragLeaveEvent(event);
}

void RhythmView::dropEvent(QDropEvent* event) {
    if (!dropHovering_) {
        event->ignore();
        return;
    }
    dropHovering_ = false;
    event->acceptProposedAction();
    // A copy, since the shared record may be overwritten before the timer fires. With this window
    // as the timer's context, the call is dropped if the window is destroyed first.
    const TransferRecord record = host_.SharedSession().Record();
    // After the drag has ended: a warning must not open inside the drop.
    QTimer::singleShot(0, this, [this, record] { DropRecord(record); });
}

// ---- events ----------------------------------------------------------------------------------

bool RhythmView::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    for (int i = 0; i < 2; ++i) {
        // Only a left press on one of the two set labels is consumed here; everything else goes on
        // to the base class, which has watched widgets of its own.
        if (watched == lblSwitch_[std::size_t(i)] && type == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            ChooseSet(i);
            return true;
        }
    }
    return EditorWindow::eventFilter(watched, event);
}

} // namespace orvex
