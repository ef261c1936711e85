// The patch editor window.
#include "app/editors/patch_view.h"

#include "app/common/close_question.h"
#include "app/common/transfer_drag.h"
#include "app/editors/drag_pictures.h"
#include "app/editors/editor_controls.h"
#include "app/editors/guide_pictures.h"
#include "app/editors/linked_send.h"
#include "app/editors/value_controls.h"
#include "engine/editing/value_rules.h"
#include "engine/files/midi_file.h"
#include "engine/files/sysex_file.h"
#include "engine/params/display_rules.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDrag>
#include <QHBoxLayout>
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
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace orvex {

namespace {

constexpr int kNameWidthTones = 178;
constexpr int kValueWidthTones = 86;
constexpr int kNameWidthOther = 230;
constexpr int kValueWidthOther = 130;
constexpr int kOpeningRows = 12;

// The tone grid's value columns: at least as wide as the longest text a tone row shows with the
// internal waves ("Pitch LFO 1 depth" of the controller destinations, wave names) in the window's
// font, so no two values read alike. Measured once per font; the first editor pays for it.
int ToneValueWidth(const QWidget& window) {
    static QString measuredFont;
    static int width = kValueWidthTones;
    const QString font = window.font().key();
    if (font == measuredFont) {
        return width;
    }
    const QFontMetrics fm = window.fontMetrics();
    const WaveCards noCards;
    int widest = 0;
    for (int row = 0; row < kPatchToneRows; ++row) {
        const ParamDef& def = PatchToneParams[static_cast<std::size_t>(row)];
        const int groups = row == 3 ? 2 : 1; // only the wave name depends on the group
        for (int group = 1; group <= groups; ++group) {
            for (int v = def.min; v <= def.max; ++v) {
                widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(
                                              PatchToneText(row, v, 0, group, noCards))));
            }
        }
    }
    // The room an item view leaves around a cell's text.
    const int margins =
        2 * (window.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &window) + 1);
    width = std::max(kValueWidthTones, widest + margins + 2);
    measuredFont = font;
    return width;
}

// The first tone row of each section of the GOTO menu.
constexpr std::array<int, 8> kGotoRows{0, 0, 15, 44, 60, 79, 100, 118};
constexpr const char* kGotoNames[8] = {"", "Wave", "Control", "LFO", "Pitch", "TVF", "TVA", "Pan"};

QString FromLatin1(const std::string& s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QString EditText(const PatchModel& m, const PatchEdit& edit) {
    if (const auto* v = std::get_if<SetValueEdit>(&edit)) {
        QString name = FromUtf8(m.RowName(v->param.grid, v->param.row));
        if (v->param.grid == GridTones) {
            name += QStringLiteral(" (tone %1)").arg(v->param.tone);
        }
        return QObject::tr("Change %1").arg(name);
    }
    if (std::holds_alternative<SetNameEdit>(edit)) {
        return QObject::tr("Rename patch");
    }
    return QObject::tr("Replace tone %1").arg(std::get<ReplaceToneEdit>(edit).tone);
}

} // namespace

// A tone's column label: shows the tone switch, toggles it on a double click, and is the drag
// handle and drop place of one tone.
class ToneLabel : public QLabel {
public:
    ToneLabel(int tone, QWidget* parent) : QLabel(QStringLiteral("TONE %1").arg(tone), parent) {
        setObjectName(QStringLiteral("lblTones%1").arg(tone));
        setAlignment(Qt::AlignCenter);
        setAcceptDrops(true);
        setCursor(Qt::OpenHandCursor);
        setToolTip(QObject::tr("Double-click switches the tone on or off; drag it to another "
                               "tone to copy it"));
        SetOn(true);
    }
    void SetOn(bool on) {
        on_ = on;
        setStyleSheet(
            on ? QStringLiteral("QLabel { font-weight: bold; color: palette(text); "
                                "border-bottom: 3px solid #3fbf7f; padding: 1px; }")
               : QStringLiteral("QLabel { color: palette(mid); font-style: italic; "
                                "border-bottom: 3px solid palette(mid); padding: 1px; }"));
    }
    bool IsOn() const { return on_; }

private:
    bool on_ = true;
};

QString PatchGridSource::RowName(int row) const {
    return FromUtf8(model_.RowName(grid_, row));
}

QString PatchGridSource::CellText(int row, int valueColumn) const {
    return FromUtf8(model_.ValueText({grid_, row, grid_ == GridTones ? valueColumn : 0}));
}

QString PatchGridSource::ColumnName(int valueColumn) const {
    return grid_ == GridTones ? QObject::tr("tone %1").arg(valueColumn) : QString();
}

PatchView::PatchView(EditorHost& host, EditorLinks links, QWidget* parent)
    : QWidget(parent, Qt::Window), host_(host), links_(std::move(links)),
      model_(MakeSysExHeader(host.SharedSession().Configuration().unitId),
             host.SharedSession().ParameterTables().cards) {
    setObjectName("frmPatchView");
    setAttribute(Qt::WA_DeleteOnClose);
    SetCloseQuestion(this, [this] {
        DialogOwnerScope owner(host_.UserDialogs(), this);
        return !loaded_ || !model_.IsChanged() ||
               host_.UserDialogs().AskYesNo("Patch changed. Quit anyway?",
                                            windowTitle().toStdString());
    });
    setAcceptDrops(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    slot_ = host_.TakeEditorInstance(PatchEditor);
    const TransferRecord record = SharedSession().Record();
    const LoadResult r = model_.Load(record.data, record.origin, record.part, record.channel);
    undo_ = new QUndoStack(this);
    BuildControls();
    QApplication::restoreOverrideCursor();
    if (!r.ok()) {
        host_.UserDialogs().ShowMessage(r.message);
        return;
    }
    loaded_ = true;
    FillAll();
    if (r.errors > 0) {
        host_.UserDialogs().ShowMessage(kPatchErrorsWarning);
    }
    UpdateCaption();
    ShowSection(GridTones);
    // Placed once only the tone grid is shown, at the size the window opens with. The second
    // editor opens beside the first instead of on top of it.
    host_.PlaceWindow(slot_ == 0 ? Placement::Below : Placement::LowerRight, this);
    chkLinked_->blockSignals(true);
    chkLinked_->setChecked(!model_.Target().partMode && links_.linkedSetting &&
                           links_.linkedSetting());
    chkLinked_->blockSignals(false);
}

PatchView::~PatchView() {
    // The name box goes first: focus leaving it as it goes asks for the stored name.
    delete txtPatch_;
    if (!released_) {
        host_.ReleaseEditorInstance(PatchEditor, slot_);
    }
    for (PatchGridSource* s : sources_) {
        delete s;
    }
}

bool PatchView::Linked() const {
    return chkLinked_->isChecked();
}

void PatchView::BuildControls() {
    auto* root = new QVBoxLayout(this);
    // The window keeps the size of its contents; the size grip changes the rows shown.
    root->setSizeConstraint(QLayout::SetFixedSize);
    root->setContentsMargins(8, 8, 8, 4);
    root->setSpacing(6);

    // Top row: drag handle, name, linked, the buttons and the LED.
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    imgDrag_ =
        MakeDragHandle(this, DragPicture::DragPatch, tr("Drag the whole patch to another window"));
    txtPatch_ = new QLineEdit(this);
    txtPatch_->setObjectName("txtPatch");
    txtPatch_->setAccessibleName(tr("Patch name"));
    txtPatch_->setMaxLength(12);
    txtPatch_->setToolTip(tr("Patch name; Enter stores it, Escape goes back to the grid"));
    txtPatch_->setFixedWidth(txtPatch_->fontMetrics().horizontalAdvance(QStringLiteral("W")) * 13);
    QFont mono = txtPatch_->font();
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFamily(QStringLiteral("Monospace"));
    txtPatch_->setFont(mono);
    HandleNameBox(
        txtPatch_, [this] { return FromLatin1(model_.NameBytes()); }, [this] { OnNameEntered(); },
        [this] { CurrentGridView()->setFocus(); });
    chkLinked_ = new QCheckBox(tr("linked"), this);
    chkLinked_->setObjectName("chkLinked");
    chkLinked_->setToolTip(tr("Send every change to the instrument at once"));
    connect(chkLinked_, &QCheckBox::toggled, this, &PatchView::OnLinkedToggled);
    cmdSend_ = Button(this, "cmdSend", tr("Send"));
    cmdSend_->setToolTip(tr("Send the whole patch to the instrument"));
    connect(cmdSend_, &QPushButton::clicked, this, &PatchView::SendWholePatch);
    cmdTest_ = Button(this, "cmdTest", tr("Test"));
    cmdTest_->setToolTip(
        tr("Hold to play a test note; the right button or the menu key opens the MIDI pad"));
    HandleTestButton(
        cmdTest_, [this](bool down) { OnTest(down); },
        [this] {
            if (links_.openMidiPad) {
                links_.openMidiPad();
            }
        });
    cmdCompare_ = Button(this, "cmdCompare", tr("Compare"));
    cmdCompare_->setToolTip(tr("Hold to hear the patch as it was loaded or last saved"));
    connect(cmdCompare_, &QPushButton::pressed, this, [this] { OnCompare(true); });
    connect(cmdCompare_, &QPushButton::released, this, [this] { OnCompare(false); });
    cmdSave_ = Button(this, "cmdSave", tr("Save"));
    cmdSave_->setToolTip(tr("Save as a SysEx file, or export as a MIDI file (.mid)"));
    connect(cmdSave_, &QPushButton::clicked, this, &PatchView::OnSave);
    cmdClose_ = Button(this, "cmdClose", tr("Close"));
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);
    shpLed_ = new SendLed(this);
    shpLed_->setToolTip(tr("Lights while the editor sends"));

    const UndoButtons undoButtons = MakeUndoButtons(this, undo_);
    cmdUndo_ = undoButtons.undo;
    cmdRedo_ = undoButtons.redo;

    for (QPushButton* b : {cmdSend_, cmdTest_, cmdCompare_, cmdSave_, cmdClose_}) {
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 22);
        b->setAutoDefault(false);
    }
    top->addWidget(imgDrag_);
    top->addWidget(txtPatch_);
    top->addWidget(chkLinked_);
    top->addStretch(1);
    top->addWidget(cmdUndo_);
    top->addWidget(cmdRedo_);
    top->addWidget(cmdSend_);
    top->addWidget(cmdTest_);
    top->addWidget(cmdCompare_);
    top->addWidget(cmdSave_);
    top->addWidget(cmdClose_);
    top->addWidget(shpLed_, 0, Qt::AlignVCenter);
    root->addLayout(top);

    // Section buttons and the column headers.
    auto* sections = new QHBoxLayout;
    sections->setSpacing(4);
    cmdTones_ = Button(this, "cmdTones", tr("Tones"));
    cmdTones_->setToolTip(tr("Tone parameters; right button: go to a section"));
    cmdTones_->installEventFilter(this);
    cmdCommon_ = Button(this, "cmdCommon", tr("Common"));
    cmdEfx_ = Button(this, "cmdEFX", tr("Efx"));
    for (QPushButton* b : {cmdTones_, cmdCommon_, cmdEfx_}) {
        // Checkable to show the section, but each its own Tab stop (ShowSection checks one).
        b->setCheckable(true);
        sections->addWidget(b);
    }
    connect(cmdTones_, &QPushButton::clicked, this, [this] { ShowSection(GridTones); });
    connect(cmdCommon_, &QPushButton::clicked, this, [this] { ShowSection(GridCommon); });
    connect(cmdEfx_, &QPushButton::clicked, this, [this] { ShowSection(GridEfx); });
    sections->addStretch(1);
    root->addLayout(sections);

    mnuGoto_ = new QMenu(this);
    mnuGoto_->setObjectName("mnuGOTO");
    for (int i = 1; i <= 7; ++i) {
        QAction* a = mnuGoto_->addAction(QString::fromLatin1(kGotoNames[i]));
        a->setObjectName(QStringLiteral("mnusGOTO%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { GotoToneSection(i); });
    }

    toneHeader_ = new QWidget(this);
    auto* th = new QHBoxLayout(toneHeader_);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(0);
    th->addSpacing(kNameWidthTones + 1);
    for (int t = 1; t <= kPatchTones; ++t) {
        auto* label = new ToneLabel(t, toneHeader_);
        label->setFixedWidth(ToneValueWidth(*this));
        label->installEventFilter(this);
        lblTones_[static_cast<std::size_t>(t - 1)] = label;
        th->addWidget(label);
    }
    th->addStretch(1);
    lblValueHeader_ = new QLabel(tr("VALUE"), this);
    lblValueHeader_->setObjectName("lblValue");
    lblValueHeader_->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 1px; }"));
    lblValueHeader_->setIndent(kNameWidthOther + 4);
    root->addWidget(toneHeader_);
    root->addWidget(lblValueHeader_);

    controls_ = new ValueControls(this);
    for (int g = 0; g < kPatchGrids; ++g) {
        sources_[static_cast<std::size_t>(g)] = new PatchGridSource(model_, g);
        auto* grid = new ParamGrid(*sources_[static_cast<std::size_t>(g)],
                                   g == GridTones ? kNameWidthTones : kNameWidthOther,
                                   g == GridTones ? ToneValueWidth(*this) : kValueWidthOther, this);
        grid->setObjectName(QStringLiteral("grdParms%1").arg(g));
        grid->setAccessibleName(g == GridTones    ? tr("Tone parameters")
                                : g == GridCommon ? tr("Patch parameters")
                                                  : tr("Effects parameters"));
        grid->setFixedHeight(grid->HeightForRows(visibleRows_));
        grid->dragValueOf = [this, g](int row, int column, int& value) {
            if (!selected_ || !(ParamAt(g, row, column) == *selected_)) {
                return false;
            }
            const ValueRange range = model_.Range(g, row);
            grids_[static_cast<std::size_t>(g)]->SetDragRange(range.min, range.max);
            value = model_.GetParamValue(*selected_);
            return true;
        };
        connect(grid, &ParamGrid::cellChosen, this,
                [this, g](int row, int column) { SelectCell(g, row, column); });
        connect(grid, &ParamGrid::currentCellMoved, this, [this] { Deselect(); });
        connect(grid, &ParamGrid::stepRequested, this, &PatchView::OnStep);
        connect(grid, &ParamGrid::setMenuRequested, this, &PatchView::OnSetMenu);
        connect(grid, &ParamGrid::valueDragStarted, this, [this] { activeDrag_ = ++dragSerial_; });
        connect(grid, &ParamGrid::valueDragged, this,
                [this](int value) { CommitValue(value, activeDrag_); });
        connect(grid, &ParamGrid::valueDragFinished, this, [this] { activeDrag_ = 0; });
        grids_[static_cast<std::size_t>(g)] = grid;
        root->addWidget(grid, 0, Qt::AlignLeft);
    }
    connect(controls_, &ValueControls::valueChosen, this, [this](int v) { CommitValue(v); });

    // The value controls.
    root->addLayout(controls_->MakeLayout());

    // The guide pictures, one at a time.
    auto* guideBox = new QWidget(this);
    guideBox->setFixedHeight(124);
    guides_ = new QStackedLayout(guideBox);
    guideHint_ = new QLabel(tr("Select an envelope, velocity curve or structure parameter to see "
                               "its picture."),
                            guideBox);
    guideHint_->setObjectName("lblGuide");
    guideHint_->setAlignment(Qt::AlignCenter);
    guideHint_->setWordWrap(true);
    guideHint_->setStyleSheet(QStringLiteral("QLabel { color: palette(mid); }"));
    guides_->addWidget(guideHint_);
    picEnvelope_ = new EnvelopeView(guideBox);
    guides_->addWidget(picEnvelope_);
    picCurves_ = new VelocityCurves(guideBox);
    auto* curvesPage = new QWidget(guideBox);
    auto* cp = new QVBoxLayout(curvesPage);
    cp->setContentsMargins(0, 20, 0, 20);
    cp->addWidget(picCurves_);
    guides_->addWidget(curvesPage);
    connect(picCurves_, &VelocityCurves::curveClicked, this, [this](int curve) {
        if (selected_ && selected_->grid == GridTones &&
            (selected_->row == kTvfCurveRow || selected_->row == kTvaCurveRow)) {
            CommitValue(curve);
        }
    });
    for (int t = 0; t < 10; ++t) {
        picWav_[static_cast<std::size_t>(t)] = new StructureDiagram(t, guideBox);
        guides_->addWidget(picWav_[static_cast<std::size_t>(t)]);
    }
    root->addWidget(guideBox);

    // The size grip, bottom right.
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    imgSize_ = MakeSizeGrip(this);
    imgSize_->installEventFilter(this);
    bottom->addWidget(imgSize_);
    root->addLayout(bottom);

    // Tab order: name, linked, the buttons, the sections, the grid.
    setTabOrder(txtPatch_, chkLinked_);
    setTabOrder(chkLinked_, cmdUndo_);
    setTabOrder(cmdUndo_, cmdRedo_);
    setTabOrder(cmdRedo_, cmdSend_);
    setTabOrder(cmdSend_, cmdTest_);
    setTabOrder(cmdTest_, cmdCompare_);
    setTabOrder(cmdCompare_, cmdSave_);
    setTabOrder(cmdSave_, cmdClose_);
    setTabOrder(cmdClose_, cmdTones_);
    setTabOrder(cmdTones_, cmdCommon_);
    setTabOrder(cmdCommon_, cmdEfx_);
    setTabOrder(cmdEfx_, grids_[0]);
    setTabOrder(grids_[0], grids_[1]);
    setTabOrder(grids_[1], grids_[2]);
    setTabOrder(grids_[2], controls_->listButton());

    openingRows_ = visibleRows_ = kOpeningRows;
}

void PatchView::FillAll() {
    for (ParamGrid* g : grids_) {
        g->GridModel()->RefreshAll();
    }
    UpdateToneLabels();
    txtPatch_->setText(FromLatin1(model_.NameBytes()));
    Deselect();
}

void PatchView::UpdateCaption() {
    const QString prefix = model_.Target().partMode ? QStringLiteral("Part Viewer #%1: ")
                                                    : QStringLiteral("Patch Viewer #%1: ");
    setWindowTitle(prefix.arg(slot_ + 1) + FromLatin1(model_.NameBytes()));
}

void PatchView::UpdateToneLabels() {
    for (int t = 1; t <= kPatchTones; ++t) {
        lblTones_[static_cast<std::size_t>(t - 1)]->SetOn(model_.ToneOn(t));
    }
}

void PatchView::ShowSection(int section) {
    section_ = std::clamp(section, 0, kPatchGrids - 1);
    // The new grid first, with the focus, so hiding the old one hands the focus nowhere else.
    CurrentGridView()->setVisible(true);
    CurrentGridView()->setFocus();
    for (int g = 0; g < kPatchGrids; ++g) {
        if (g != section_) {
            grids_[static_cast<std::size_t>(g)]->setVisible(false);
        }
    }
    toneHeader_->setVisible(section_ == GridTones);
    lblValueHeader_->setVisible(section_ != GridTones);
    cmdTones_->setChecked(section_ == GridTones);
    cmdCommon_->setChecked(section_ == GridCommon);
    cmdEfx_->setChecked(section_ == GridEfx);
    controls_->SetFocusHome(CurrentGridView());
    Deselect();
    ParamGrid* grid = CurrentGridView();
    if (!grid->currentIndex().isValid()) {
        grid->blockSignals(true);
        grid->SetCurrentCell(0, 1);
        grid->blockSignals(false);
    }
    grid->setFocus();
}

void PatchView::GotoToneSection(int entry) {
    if (entry < 1 || entry > 7) {
        return;
    }
    ShowSection(GridTones);
    grids_[GridTones]->SetTopRow(kGotoRows[static_cast<std::size_t>(entry)]);
    grids_[GridTones]->SetCurrentCell(kGotoRows[static_cast<std::size_t>(entry)], 1);
}

void PatchView::SetVisibleRows(int rows) {
    visibleRows_ = std::max(rows, openingRows_);
    for (ParamGrid* g : grids_) {
        g->setFixedHeight(g->HeightForRows(visibleRows_));
    }
    adjustSize();
}

PatchParam PatchView::ParamAt(int grid, int row, int column) const {
    return {grid, row, grid == GridTones ? column : 0};
}

void PatchView::SelectCell(int grid, int row, int column) {
    if (column < 1) {
        return;
    }
    const PatchParam p = ParamAt(grid, row, column);
    selected_ = p;
    const ValueRange range = model_.Range(grid, row);
    controls_->Select(
        FromUtf8(model_.RowName(grid, row)) +
            (grid == GridTones ? QStringLiteral("  (tone %1)").arg(p.tone) : QString()),
        range.min, range.max, model_.GetParamValue(p),
        [this, p](int v) { return FromUtf8(model_.ParamText(p, v)); },
        [this, p] {
            QStringList list;
            for (const std::string& e : model_.ListEntries(p)) {
                list << FromUtf8(e);
            }
            return list;
        });
    ShowGuide();
}

void PatchView::Deselect() {
    selected_.reset();
    controls_->Deselect();
    guides_->setCurrentWidget(guideHint_);
}

void PatchView::ShowGuide() {
    if (!selected_) {
        guides_->setCurrentWidget(guideHint_);
        return;
    }
    const PatchParam& p = *selected_;
    if (p.grid == GridTones && (p.row == kTvfCurveRow || p.row == kTvaCurveRow)) {
        picCurves_->Highlight(model_.GetParamValue(p));
        guides_->setCurrentIndex(2);
        return;
    }
    if (p.grid == GridTones && EnvelopeOfRow(p.row) != EnvelopeKind::None) {
        const EnvelopeKind kind = EnvelopeOfRow(p.row);
        picEnvelope_->SetEnvelope(kind, p.tone, model_.Envelope(kind, p.tone));
        guides_->setCurrentWidget(picEnvelope_);
        return;
    }
    if (p.grid == GridCommon && (p.row == kStructure12Row || p.row == kStructure34Row)) {
        const int type = std::clamp(model_.GetParamValue(p), 0, 9);
        picWav_[static_cast<std::size_t>(type)]->SetFirstTone(p.row == kStructure12Row ? 1 : 3);
        guides_->setCurrentWidget(picWav_[static_cast<std::size_t>(type)]);
        return;
    }
    guides_->setCurrentWidget(guideHint_);
}

void PatchView::CommitValue(int value, int dragId) {
    if (!selected_) {
        return;
    }
    const SetValueEdit edit{*selected_, value};
    if (value == model_.GetParamValue(*selected_)) {
        ApplyEdit(edit); // sent again when linked, but nothing to undo
        return;
    }
    undo_->push(new Command(*this, edit, EditText(model_, edit), dragId));
}

void PatchView::ApplyEdit(const PatchEdit& edit) {
    HandleChange(model_.Apply(edit));
}

void PatchView::RestoreState(const PatchState& state) {
    HandleChange(model_.Restore(state));
}

void PatchView::HandleChange(const PatchChange& change) {
    if (change.everything) {
        for (ParamGrid* g : grids_) {
            g->GridModel()->RefreshAll();
        }
    } else {
        for (const PatchParam& p : change.cells) {
            grids_[static_cast<std::size_t>(p.grid)]->GridModel()->RefreshCell(
                p.row, p.grid == GridTones ? p.tone : 1);
        }
    }
    if (change.efxSlotsChanged) {
        for (int s = 1; s <= kEfxSlotCount; ++s) {
            grids_[GridEfx]->GridModel()->RefreshRowName(s);
            grids_[GridEfx]->GridModel()->RefreshCell(s, 1);
        }
    }
    if (change.toneLabelsChanged || change.everything) {
        UpdateToneLabels();
    }
    if (change.nameChanged || change.everything) {
        if (!txtPatch_->hasFocus()) {
            txtPatch_->setText(FromLatin1(model_.NameBytes()));
        }
        UpdateCaption();
    }
    if (selected_) {
        const PatchParam p = *selected_;
        const ValueRange range = model_.Range(p.grid, p.row);
        if (range.min != controls_->Min() || range.max != controls_->Max() ||
            (p.grid == GridEfx && change.efxSlotsChanged)) {
            SelectCell(p.grid, p.row, p.grid == GridTones ? p.tone : 1);
        } else {
            controls_->ShowValue(model_.GetParamValue(p));
            ShowGuide();
        }
    }
    if (Linked()) {
        if (change.wholePatch) {
            SendWholePatch();
        } else {
            Send(change.send);
        }
    }
}

bool PatchView::OutputOpen() const {
    return host_.Midi().SelectedOutput() >= 0;
}

void PatchView::Send(ByteView messages) {
    if (messages.empty() || !OutputOpen()) {
        return;
    }
    shpLed_->Pulse();
    // One message after the other, each as a linked edit hands it to the output.
    SendEachMessage(host_.Midi(), messages);
}

void PatchView::SendWholePatch() {
    if (!OutputOpen()) {
        return;
    }
    shpLed_->Pulse();
    (void)host_.Midi().SendLong(model_.PatchDump());
}

void PatchView::OnLinkedToggled(bool on) {
    if (on) {
        SendWholePatch();
    }
    CurrentGridView()->setFocus();
}

void PatchView::OnStep(int step) {
    if (!selected_) {
        return;
    }
    const ValueRange range = model_.Range(selected_->grid, selected_->row);
    const int current = model_.GetParamValue(*selected_);
    const int next = StepValue(current, step, range.min, range.max);
    if (next != current) {
        CommitValue(next);
    }
}

void PatchView::OnSetMenu(int row, int column, const QPoint& globalPos) {
    const PatchParam p = ParamAt(section_, row, column);
    const ValueRange range = model_.Range(p.grid, p.row);
    const auto items =
        SetMenuItems(range.min, range.max, [this, p](int v) { return model_.ParamText(p, v); });
    PopupSetMenu(this, items, globalPos, [this](int value) { CommitValue(value); });
}

void PatchView::OnNameEntered() {
    const QByteArray latin1 = txtPatch_->text().toLatin1();
    const SetNameEdit edit{std::string(latin1.constData(), std::size_t(latin1.size()))};
    undo_->push(new Command(*this, edit, EditText(model_, edit)));
    txtPatch_->setText(FromLatin1(model_.NameBytes()));
    txtPatch_->selectAll();
}

void PatchView::OnTest(bool down) {
    if (down == testSounding_) {
        return;
    }
    testSounding_ = down;
    shpLed_->Hold(down);
    if (down) {
        host_.Midi().TestNoteOn(model_.Target().channel);
    } else {
        host_.Midi().TestNoteOff(model_.Target().channel);
        CurrentGridView()->setFocus();
    }
}

void PatchView::OnCompare(bool down) {
    if (down) {
        if (!OutputOpen() || !SharedSession().Idle()) {
            return;
        }
        comparing_ = true;
        shpLed_->Pulse();
        (void)host_.Midi().SendLong(
            BuildPatchDump(model_.Header(), model_.Target().DumpTarget(), model_.CleanCopy()));
    } else if (comparing_) {
        comparing_ = false;
        SendWholePatch();
    }
}

void PatchView::OnSave() {
    WindowDialogs& dialogs = host_.UserDialogs();
    DialogOwnerScope owner(dialogs, this);
    const std::string path =
        dialogs.SelectFile("Save Patch", lastFile_, DialogMode::Save, FileKindSet::SysExMidi);
    lastFile_ = path;
    if (path == NoFile) {
        return;
    }
    std::string tail = path.size() >= 4 ? path.substr(path.size() - 4) : path;
    for (char& c : tail) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const bool midi = tail == ".MID";
    if (midi && !dialogs.AskYesNo("Export Patch as MIDI Format 0?", windowTitle().toStdString())) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Bytes data = model_.SaveData();
    bool ok = false;
    if (midi) {
        ok = WriteSysExAsMidiFile(model_.MidiTrackName(), data, path, dialogs).ok;
    } else {
        ok = SaveBytesAtomically(data, path, dialogs);
    }
    QApplication::restoreOverrideCursor();
    if (ok) {
        model_.MarkSaved();
        undo_->setClean();
    }
}

TransferRecord PatchView::PatchRecord() const {
    TransferRecord r;
    r.origin = RecordOrigin::PatchEditor;
    r.originWindow = this;
    r.part = 0;
    r.channel = model_.Target().channel;
    r.kind = AreaPatch;
    r.data = model_.Image();
    return r;
}

TransferRecord PatchView::ToneRecord(int tone) const {
    TransferRecord r = PatchRecord();
    r.part = tone;
    r.kind = AreaPatchTone;
    r.label = model_.NameBytes(); // the question of the drop names the tone's patch
    r.data = model_.ToneMessage(tone);
    return r;
}

bool PatchView::Accepts(const TransferRecord& record, int overTone) const {
    if (record.kind == AreaPatch) {
        return record.originWindow != this;
    }
    if (record.kind == AreaPatchTone && overTone >= 1) {
        return !(record.originWindow == this && record.part == overTone);
    }
    return false;
}

void PatchView::DropRecord(const TransferRecord& record, int overTone) {
    if (!Accepts(record, overTone)) {
        return;
    }
    if (record.kind == AreaPatch) {
        LoadDropped(record);
        return;
    }
    const QString target = lblTones_[static_cast<std::size_t>(overTone - 1)]->text();
    const QString sourceLabel = QStringLiteral("TONE %1").arg(record.part);
    const QString sourceName = FromLatin1(record.label);
    QString question;
    if (record.originWindow == this) {
        question = QStringLiteral("Replace ") + target + QStringLiteral(" with ") + sourceLabel +
                   QStringLiteral("?");
    } else {
        question = QStringLiteral("Replace ") + target + QStringLiteral(" of ") +
                   FromLatin1(model_.NameBytes()) + QStringLiteral("\nwith ") + sourceLabel +
                   QStringLiteral(" of ") + sourceName + QStringLiteral("?");
    }
    DialogOwnerScope owner(host_.UserDialogs(), this);
    if (!host_.UserDialogs().AskYesNo(question.toStdString(), windowTitle().toStdString())) {
        return;
    }
    const ReplaceToneEdit edit{overTone, record.data};
    undo_->push(new Command(*this, edit, EditText(model_, edit)));
}

void PatchView::LoadDropped(const TransferRecord& record) {
    const PatchState before = model_.State();
    const QString caption = windowTitle();
    setWindowTitle(tr("Loading ..."));
    const LoadResult r = model_.Load(record.data, record.origin, record.part, record.channel);
    DialogOwnerScope owner(host_.UserDialogs(), this);
    if (!r.ok()) {
        setWindowTitle(caption);
        host_.UserDialogs().ShowMessage(r.message);
        return;
    }
    chkLinked_->blockSignals(true);
    chkLinked_->setChecked(false);
    chkLinked_->blockSignals(false);
    FillAll();
    UpdateCaption();
    undo_->push(new Command(*this, before, model_.State(), tr("Drop patch")));
    undo_->setClean();
    if (r.errors > 0) {
        host_.UserDialogs().ShowMessage(kPatchErrorsWarning);
    }
}

void PatchView::StartDrag(const TransferRecord& record, bool tone) {
    SharedSession().Record() = record;
    StartEditorDrag(this, static_cast<DumpArea>(record.kind),
                    tone ? DragPicture::DragTone : DragPicture::DragPatch,
                    tone ? DragPicture::DropTone : DragPicture::DropPatch);
}

bool PatchView::DragAccepted(const QMimeData* mime, int overTone) const {
    const auto kind = TransferKindOf(mime);
    if (!kind || *kind != SharedSession().Record().kind) {
        return false;
    }
    return Accepts(SharedSession().Record(), overTone);
}

void PatchView::ResizeByGrip(int deltaY) {
    const int rowHeight = grids_[0]->RowHeight();
    SetVisibleRows(visibleRows_ + deltaY / rowHeight);
}

bool PatchView::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == cmdTones_ && type == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        mnuGoto_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    if (watched == imgSize_) {
        // Only mouse events are one; every other event reaches the grip too.
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) {
            return false;
        }
        auto* m = static_cast<QMouseEvent*>(event);
        if (type == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            gripping_ = true;
            gripStartY_ = m->globalPosition().toPoint().y();
            return true;
        }
        if (type == QEvent::MouseButtonRelease && gripping_) {
            gripping_ = false;
            ResizeByGrip(m->globalPosition().toPoint().y() - gripStartY_);
            return true;
        }
        return false;
    }
    // Drag sources: the patch handle and the tone labels.
    int tone = 0;
    for (int t = 1; t <= kPatchTones; ++t) {
        if (watched == lblTones_[static_cast<std::size_t>(t - 1)]) {
            tone = t;
        }
    }
    if (watched == imgDrag_ || tone > 0) {
        auto* w = static_cast<QWidget*>(watched);
        if (type == QEvent::MouseButtonDblClick) {
            if (tone > 0) {
                const int next = model_.ToneOn(tone) ? 0 : 1;
                const SetValueEdit edit{{GridTones, kToneSwitchRow, tone}, next};
                undo_->push(new Command(*this, edit, EditText(model_, edit)));
            } else if (links_.openOrganizer) {
                links_.openOrganizer();
            }
            return true;
        }
        if (type == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            pressPos_ = static_cast<QMouseEvent*>(event)->position().toPoint();
            pressSource_ = w;
            return false;
        }
        if (type == QEvent::MouseMove && pressSource_ == w &&
            (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) &&
            (static_cast<QMouseEvent*>(event)->position().toPoint() - pressPos_)
                    .manhattanLength() >= QApplication::startDragDistance()) {
            pressSource_ = nullptr;
            StartDrag(tone > 0 ? ToneRecord(tone) : PatchRecord(), tone > 0);
            return true;
        }
        if (type == QEvent::MouseButtonRelease) {
            pressSource_ = nullptr;
        }
        if (tone > 0 && (type == QEvent::DragEnter || type == QEvent::DragMove)) {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (DragAccepted(e->mimeData(), tone)) {
                e->acceptProposedAction();
            } else {
                e->ignore();
            }
            return true;
        }
        if (tone > 0 && type == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            if (DragAccepted(e->mimeData(), tone)) {
                e->acceptProposedAction();
                const TransferRecord record = SharedSession().Record();
                // After the drag has ended: the question must not run inside the drop.
                QTimer::singleShot(0, this, [this, record, tone] { DropRecord(record, tone); });
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PatchView::dragEnterEvent(QDragEnterEvent* event) {
    if (DragAccepted(event->mimeData(), 0)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void PatchView::dragMoveEvent(QDragMoveEvent* event) {
    if (DragAccepted(event->mimeData(), 0)) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void PatchView::dropEvent(QDropEvent* event) {
    if (!DragAccepted(event->mimeData(), 0)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    const TransferRecord record = SharedSession().Record();
    QTimer::singleShot(0, this, [this, record] { DropRecord(record, 0); });
}

void PatchView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The grid, not the name box, has the keys when the window opens.
    CurrentGridView()->setFocus();
}

void PatchView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && loaded_) {
        if (model_.Target().partMode) {
            host_.ReportChannel(model_.Target().channel);
            host_.SelectEditMode(EditMode::Performance);
        } else {
            host_.SelectEditMode(EditMode::Patch);
        }
    }
    QWidget::changeEvent(event);
}

void PatchView::closeEvent(QCloseEvent* event) {
    if (!MayCloseWindow(this)) {
        event->ignore();
        host_.SetCloseRefused(); // a shutdown stops here too
        CurrentGridView()->setFocus();
        return;
    }
    if (testSounding_) {
        OnTest(false);
    }
    if (!released_) {
        released_ = true;
        host_.ReleaseEditorInstance(PatchEditor, slot_);
    }
    event->accept();
}

} // namespace orvex
