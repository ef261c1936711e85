// The patch editor window.
#include "app/editors/patch_view.h"

#include "app/common/transfer_drag.h"
#include "app/editors/drag_pictures.h"
#include "app/editors/editor_controls.h"
#include "app/editors/guide_pictures.h"
#include "app/editors/value_controls.h"
#include "app/editors/variations_panel.h"
#include "engine/editing/editor_save.h"
#include "engine/editing/value_rules.h"
#include "engine/files/midi_file.h"
#include "engine/params/display_rules.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvex {

namespace {

// Name and value columns: of the tone grid, and of the common and EFX grids.
constexpr int kNameWidthTones = 178, kValueWidthTones = 86;
// The indent of the VALUE caption is worked out from this name width, so the caption stays above
// the value column when the width changes.
constexpr int kNameWidthOther = 230, kValueWidthOther = 130;

// The rows whose guide is the picture of the velocity curves.
bool IsVelocityCurve(const PatchParam& p) {
    return PatchRowDef(p.grid, p.row).role == ParamRole::VelocityCurve;
}

// The tone grid's value columns: at least as wide as the longest text a tone row shows with the
// internal waves ("Pitch LFO 1 depth" of the controller destinations, wave names) in the window's
// font, so no two values read alike. Measured once per font; the first editor pays for it.
int ToneValueWidth(const QWidget& window) {
    // Shared by all patch windows, and only the last font is remembered: a window in another font
    // measures everything again. The loops below build the text of each value of each tone row,
    // which is why the result is kept.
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
    // With a widest text of 92 and a focus margin of 2, margins are 2 * (2 + 1) = 6 and the column
    // becomes 92 + 6 + 2 = 100. A widest text of 60 would need only 68, so the column keeps its
    // 86.
    width = std::max(kValueWidthTones, widest + margins + 2);
    measuredFont = font;
    return width;
}

// The first tone row of each section of the GOTO menu.
// The GOTO menu's entries 1..7 and the tone grid's sections they go to.
constexpr const char* kGotoNames[8] = {"", "Wave", "Control", "LFO", "Pitch", "TVF", "TVA", "Pan"};
// Entry 0 is a filler, so the menu's entry number indexes this array and kGotoNames alike: entry 5
// is "TVF" and ParamSection::Tvf. Both arrays must keep the same order.
constexpr std::array<ParamSection, 8> kGotoSections{
    ParamSection::None,  ParamSection::Wave, ParamSection::Control, ParamSection::Lfo,
    ParamSection::Pitch, ParamSection::Tvf,  ParamSection::Tva,     ParamSection::Pan};

// For patch names, which are raw bytes with one character each; each byte gives exactly one
// character, so the length is kept.
QString FromLatin1(const std::string& s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// For the engine's row names and value texts, as opposed to the patch name.
QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// The label of an edit's undo step. It is built before the edit is applied, so a rename or value
// change is described from the model as it still stands. The last line takes whatever is left for
// a tone replacement; a new kind of edit needs its own branch above it, or std::get throws.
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
        // A Tab stop of its own: Space switches the tone from the keyboard.
        setFocusPolicy(Qt::TabFocus);
        setToolTip(QObject::tr("Double-click or Space switches the tone on or off; drag it to "
                               "another tone to copy it"));
        SetOn(true);
    }
    // Only the look and the label's own flag change here; the model holds the real switch, and
    // UpdateToneLabels copies it to the labels. The focus rule is added to both looks, so the
    // keyboard's place shows on a tone that is off as well.
    void SetOn(bool on) {
        on_ = on;
        setStyleSheet(
            (on ? QStringLiteral("QLabel { font-weight: bold; color: palette(text); "
                                 "border-bottom: 3px solid #3fbf7f; padding: 1px; }")
                : QStringLiteral("QLabel { color: palette(mid); font-style: italic; "
                                 "border-bottom: 3px solid palette(mid); padding: 1px; }")) +
            QStringLiteral("QLabel:focus { background: palette(highlight); "
                           "color: palette(highlighted-text); }"));
    }
    bool IsOn() const { return on_; }

private:
    bool on_ = true;
};

QString PatchGridSource::RowName(int row) const {
    return FromUtf8(model_.RowName(grid_, row));
}

// In the tone grid the column number is the tone, so column 3 reads tone 3. The other grids have
// one value per row and pass 0 for the tone.
QString PatchGridSource::CellText(int row, int valueColumn) const {
    return FromUtf8(model_.ValueText({grid_, row, grid_ == GridTones ? valueColumn : 0}));
}

// Empty outside the tone grid, which makes the model leave the member out of what a screen reader
// says.
QString PatchGridSource::ColumnName(int valueColumn) const {
    return grid_ == GridTones ? QObject::tr("tone %1").arg(valueColumn) : QString();
}

// Builds the window around the shared session's current transfer record. The model is loaded
// before the controls are made, since the grids read their texts from it. If the load fails, the
// controls exist but stay unfilled and loaded_ stays false, so OpenVariations and EditsPartOf turn
// their callers down.
PatchView::PatchView(EditorHost& host, EditorLinks links, QWidget* parent)
    : ModelEditor(host, std::move(links), EditorTraitsOf(PatchEditor),
                  PatchModel(MakeSysExHeader(host.SharedSession().Configuration().unitId),
                             host.SharedSession().ParameterTables().cards),
                  parent) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TransferRecord record = SharedSession().Record();
    const LoadResult r = model_.Load(record.data, record.origin, record.part, record.channel);
    partOf_ = PartOrigin(record);
    BuildControls();
    // Restored before any message is shown, so the user does not meet a dialog under the wait
    // cursor.
    QApplication::restoreOverrideCursor();
    if (!r.ok()) {
        host_.UserDialogs().ShowMessage(r.message);
        return;
    }
    loaded_ = true;
    FillAll();
    // Errors here do not stop the window: the data was loaded as far as it could be, and the user
    // is warned once the controls show it.
    if (r.errors > 0) {
        host_.UserDialogs().ShowMessage(kPatchErrorsWarning);
    }
    UpdateCaption();
    ShowSection(GridTones);
    // Placed once only the tone grid is shown, at the size the window opens with.
    FinishOpening(Placement::Below, !model_.Target().partMode);
}

PatchView::~PatchView() {
    // The panel watches this window: it goes first, while this is still a whole PatchView (the
    // hide of a window being destroyed would otherwise reach it half torn down).
    delete variations_.data();
}

// The name as the model stores it, with the blanks that pad it; UpdateCaption uses the trimmed
// form.
QString PatchView::StoredName() const {
    return FromLatin1(model_.NameBytes());
}

// Makes the controls from top to bottom, which is also their order in the root layout. It reads
// the font, the links and the model, but fills in no patch values; FillAll does that once the load
// is known to be good.
void PatchView::BuildControls() {
    auto* root = MakeRootLayout(4);
    // Top row: drag handle, name, linked, the buttons and the LED.
    cmdCompare_ = Button(this, "cmdCompare", tr("Compare"));
    cmdCompare_->setToolTip(
        tr("Hold to hear the patch as it was loaded or last saved: the test note plays it"));
    connect(cmdCompare_, &QPushButton::pressed, this, [this] { OnCompare(true); });
    connect(cmdCompare_, &QPushButton::released, this, [this] { OnCompare(false); });

    cmdCompare_->setFixedWidth(cmdCompare_->fontMetrics().horizontalAdvance(cmdCompare_->text()) +
                               22);
    cmdCompare_->setAutoDefault(false);
    QHBoxLayout* top = MakeNameRow({});
    top->addStretch(1);
    AddButtons(top, {cmdCompare_});
    top->addWidget(shpLed_, 0, Qt::AlignVCenter);
    root->addLayout(top);

    // Section buttons and the column headers.
    auto* sections = new QHBoxLayout;
    sections->setSpacing(4);
    cmdTones_ = Button(this, "cmdTones", tr("Tones"));
    cmdTones_->setToolTip(tr("Tone parameters; the right button or the menu key: go to a section"));
    // The right click and the menu key on this button are caught in eventFilter, which opens
    // mnuGoto_.
    cmdTones_->installEventFilter(this);
    cmdCommon_ = Button(this, "cmdCommon", tr("Common"));
    cmdEfx_ = Button(this, "cmdEFX", tr("Efx"));
    for (QPushButton* b : {cmdTones_, cmdCommon_, cmdEfx_}) {
        // Checkable to show the section, but each its own Tab stop (ShowSection checks one).
        b->setCheckable(true);
        sections->addWidget(b);
    }
    // A click on a checkable button flips its state. ShowSection then sets all three from
    // section_, so pressing the button of the section already shown does not leave it unchecked.
    connect(cmdTones_, &QPushButton::clicked, this, [this] { ShowSection(GridTones); });
    connect(cmdCommon_, &QPushButton::clicked, this, [this] { ShowSection(GridCommon); });
    connect(cmdEfx_, &QPushButton::clicked, this, [this] { ShowSection(GridEfx); });
    sections->addStretch(1);
    cmdVariations_ = Button(this, "cmdVariations", tr("&Variations..."));
    cmdVariations_->setToolTip(tr("Mutate, breed and morph this patch; Ctrl+Shift+V"));
    cmdVariations_->setAutoDefault(false);
    connect(cmdVariations_, &QPushButton::clicked, this, [this] { (void)OpenVariations(); });
    auto* variationsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), this);
    connect(variationsKey, &QShortcut::activated, this, [this] { (void)OpenVariations(); });
    sections->addWidget(cmdVariations_);
    // The library's sounds made most like this one; only where there is a library to ask.
    cmdSimilar_ = Button(this, "cmdSimilar", tr("Find similar"));
    cmdSimilar_->setToolTip(
        tr("The patch library's sounds most like this patch as it stands, nearest first"));
    cmdSimilar_->setAutoDefault(false);
    // The link is optional; without a function behind it the button stays hidden.
    cmdSimilar_->setVisible(static_cast<bool>(links_.findSimilar));
    connect(cmdSimilar_, &QPushButton::clicked, this, &PatchView::FindSimilar);
    sections->addWidget(cmdSimilar_);
    root->addLayout(sections);

    mnuGoto_ = new QMenu(this);
    mnuGoto_->setObjectName("mnuGOTO");
    // Starts at 1 because entry 0 of the names is the filler; the same number goes on to
    // GotoToneSection.
    for (int i = 1; i <= 7; ++i) {
        QAction* a = mnuGoto_->addAction(QString::fromLatin1(kGotoNames[i]));
        a->setObjectName(QStringLiteral("mnusGOTO%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { GotoToneSection(i); });
    }

    toneHeader_ = new QWidget(this);
    auto* th = new QHBoxLayout(toneHeader_);
    th->setContentsMargins(0, 0, 0, 0);
    th->setSpacing(0);
    // Leaves the name column's width free, so the first label starts above the first value column.
    // The labels take their width from ToneValueWidth, as the tone grid's columns do, and the two
    // must stay equal to line up.
    th->addSpacing(kNameWidthTones + 1);
    for (int t = 1; t <= kPatchTones; ++t) {
        auto* label = new ToneLabel(t, toneHeader_);
        label->setFixedWidth(ToneValueWidth(*this));
        // The labels handle no events themselves: switching, dragging and dropping are all done in
        // this window's eventFilter.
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

    for (int g = 0; g < kPatchGrids; ++g) {
        // The source must exist before its grid and outlive it, because the grid's model keeps
        // only a reference to it.
        sources_[static_cast<std::size_t>(g)] = std::make_unique<PatchGridSource>(model_, g);
        auto* grid = new ParamGrid(*sources_[static_cast<std::size_t>(g)],
                                   g == GridTones ? kNameWidthTones : kNameWidthOther,
                                   g == GridTones ? ToneValueWidth(*this) : kValueWidthOther, this);
        grid->setObjectName(QStringLiteral("grdParms%1").arg(g));
        grid->setAccessibleName(g == GridTones    ? tr("Tone parameters")
                                : g == GridCommon ? tr("Patch parameters")
                                                  : tr("Effects parameters"));
        // All three grids get the same height, so changing the section does not move the controls
        // below.
        grid->setFixedHeight(grid->HeightForRows(visibleRows_));
        // The grid sends currentCellMoved first and cellChosen after it, so moving to a value runs
        // Deselect and then SelectCell. Moving to a name cell runs Deselect alone and leaves
        // nothing selected.
        connect(grid, &ParamGrid::cellChosen, this,
                [this, g](int row, int column) { SelectCell(g, row, column); });
        connect(grid, &ParamGrid::currentCellMoved, this, [this] { Deselect(); });
        connect(grid, &ParamGrid::setMenuRequested, this, &PatchView::OnSetMenu);
        WatchGrid(grid);
        grids_[static_cast<std::size_t>(g)] = grid;
        root->addWidget(grid, 0, Qt::AlignLeft);
    }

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
    // The order of these pages matters: hint 0, envelope 1, velocity curves 2, then the ten
    // structure diagrams from 3. ShowGuide opens the curves by the number 2.
    guides_->addWidget(guideHint_);
    picEnvelope_ = new EnvelopeView(guideBox);
    guides_->addWidget(picEnvelope_);
    picCurves_ = new VelocityCurves(guideBox);
    auto* curvesPage = new QWidget(guideBox);
    auto* cp = new QVBoxLayout(curvesPage);
    // Of the box's 124 pixels, 20 above and 20 below stay free, which leaves 84 for the curves.
    cp->setContentsMargins(0, 20, 0, 20);
    cp->addWidget(picCurves_);
    guides_->addWidget(curvesPage);
    // The number of the clicked curve is taken as the parameter's new value. The check keeps a
    // click from writing it into some other parameter.
    connect(picCurves_, &VelocityCurves::curveClicked, this, [this](int curve) {
        if (selected_ && IsVelocityCurve(*selected_)) {
            CommitValue(curve);
        }
    });
    // One diagram for each structure type 0 to 9; ShowGuide limits the type to this range before
    // it indexes the array.
    for (int t = 0; t < 10; ++t) {
        picWav_[static_cast<std::size_t>(t)] = new StructureDiagram(t, guideBox);
        guides_->addWidget(picWav_[static_cast<std::size_t>(t)]);
    }
    root->addWidget(guideBox);

    AddSizeGrip(root);

    // Tab order: name, linked, the buttons, the sections, the grid.
    SetStandardTabOrder({}, {cmdCompare_},
                        {cmdTones_, cmdCommon_, cmdEfx_, cmdVariations_, cmdSimilar_, lblTones_[0],
                         lblTones_[1], lblTones_[2], lblTones_[3], grids_[0], grids_[1],
                         grids_[2]});
}

void PatchView::FindSimilar() {
    if (links_.findSimilar) {
        // Sends the patch as edited so far, not as it was loaded or saved.
        links_.findSimilar(model_.Image(), FromLatin1(model_.NameBytes()).trimmed());
    }
}

// Brings each control in line with a newly loaded image. A refresh with an unchanged shape keeps
// the current cell and so sends no signal; after Deselect the cell has to be chosen by hand, or
// the value controls would stay empty.
void PatchView::FillAll() {
    for (ParamGrid* g : grids_) {
        g->GridModel()->RefreshAll();
    }
    UpdateToneLabels();
    txtName_->setText(FromLatin1(model_.NameBytes()));
    Deselect();
    CurrentGridView()->ChooseCurrentCell();
}

void PatchView::UpdateCaption() {
    const QString prefix = model_.Target().partMode ? QStringLiteral("Part Viewer #%1: ")
                                                    : QStringLiteral("Patch Viewer #%1: ");
    // The name without the blanks that pad it to 12 characters: a title shows what is read.
    setWindowTitle(prefix.arg(slot_ + 1) + FromLatin1(model_.TrimmedName()));
}

void PatchView::UpdateToneLabels() {
    for (int t = 1; t <= kPatchTones; ++t) {
        lblTones_[static_cast<std::size_t>(t - 1)]->SetOn(model_.ToneOn(t));
    }
}

void PatchView::ShowSection(int section) {
    // A number out of range ends at the nearest section, so the grid lookups below stay within
    // their array.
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
    // Drops the parameter of the section left behind, then picks up the new grid's own current
    // cell. Each grid keeps its cell while hidden, so going back to a section returns to the same
    // parameter.
    Deselect();
    ParamGrid* grid = CurrentGridView();
    if (grid->currentIndex().isValid()) {
        grid->ChooseCurrentCell();
    } else {
        // A grid without a current cell starts at the first row's first value; the change of cell
        // chooses the parameter through the grid's signals.
        grid->SetCurrentCell(0, 1);
    }
    grid->setFocus();
}

void PatchView::GotoToneSection(int entry) {
    if (entry < 1 || entry > 7) {
        return;
    }
    ShowSection(GridTones);
    const int row = FirstRowOf(PatchToneParams, kGotoSections[static_cast<std::size_t>(entry)]);
    ParamGrid* grid = grids_[GridTones];
    // Scrolled before the cell is made current: the row is then already in view, so moving to it
    // does not scroll again and the section stays at the top where there are enough rows after it.
    grid->SetTopRow(row);
    // The same tone, at the section's first row.
    grid->SetCurrentCell(row, std::max(grid->CurrentColumn(), 1));
}

// Resizes the hidden grids too, so a later change of section does not change the height.
void PatchView::ShowRows(int rows) {
    for (ParamGrid* g : grids_) {
        g->setFixedHeight(g->HeightForRows(rows));
    }
}

// Turns a grid cell into a parameter address. The tone is the column in the tone grid and 0
// elsewhere, the same rule PatchGridSource::CellText follows.
PatchParam PatchView::ParamAt(int grid, int row, int column) const {
    return {grid, row, grid == GridTones ? column : 0};
}

// Makes a value cell the selected parameter and hands its range, value and texts to the value
// controls. Column 0 is a row's name and is ignored.
void PatchView::SelectCell(int grid, int row, int column) {
    if (column < 1) {
        return;
    }
    const PatchParam p = ParamAt(grid, row, column);
    selected_ = p;
    const ValueRange range = model_.Range(grid, row);
    // The two functions hold the parameter by value, so they keep meaning this one if selected_
    // changes. They ask the model when called, so the texts fit the patch as it is then.
    controls_->Select(
        FromUtf8(model_.RowName(grid, row)) +
            (grid == GridTones ? QStringLiteral("  (tone %1)").arg(p.tone) : QString()),
        range.min, range.max, model_.GetParamValue(p),
        std::function<std::string(int)>([this, p](int v) { return model_.ParamText(p, v); }),
        std::function<std::vector<std::string>()>([this, p] { return model_.ListEntries(p); }));
    ShowGuide();
}

// Clears the selection, the value controls and the guide together, so none of them goes on showing
// a parameter that the others have dropped.
void PatchView::Deselect() {
    selected_.reset();
    controls_->Deselect();
    guides_->setCurrentWidget(guideHint_);
}

// Picks the guide for the selected parameter: velocity curve first, then envelope, then structure,
// and the hint when none of these fits. Called again after each value change, so the picture
// follows the value.
void PatchView::ShowGuide() {
    if (!selected_) {
        guides_->setCurrentWidget(guideHint_);
        return;
    }
    const PatchParam& p = *selected_;
    if (IsVelocityCurve(p)) {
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
    if (p.grid == GridCommon && PatchRowDef(p.grid, p.row).rule == ValueRule::StructureType) {
        // The first structure row joins tones 1 and 2, the second tones 3 and 4.
        const bool first = p.row == RowWithRule(PatchCommonParams, ValueRule::StructureType);
        // The type indexes an array of ten diagrams, so a value outside 0 to 9 is brought to the
        // nearer end.
        const int type = std::clamp(model_.GetParamValue(p), 0, 9);
        picWav_[static_cast<std::size_t>(type)]->SetFirstTone(first ? 1 : 3);
        guides_->setCurrentWidget(picWav_[static_cast<std::size_t>(type)]);
        return;
    }
    guides_->setCurrentWidget(guideHint_);
}

// Sends a value through Commit for the selected parameter; with nothing selected there is nowhere
// to put it. A mergeKey above 0 marks a step of a drag, so the drag's steps can be joined in the
// history.
void PatchView::CommitValue(int value, int mergeKey) {
    if (!selected_) {
        return;
    }
    const SetValueEdit edit{*selected_, value};
    // The same value again is sent again when linked, but is nothing to undo.
    (void)Commit(edit, EditText(model_, edit), mergeKey);
}

// Brings the window up to date after an edit, an undo or a redo, then sends the change on. Only
// the cells named by the change are redrawn unless it asks for a full refill. The display comes
// before SendLinked, and imageEdited follows last, so its listeners find the window already
// current.
void PatchView::ShowChange(const PatchChange& change) {
    if (change.refillAll) {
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
        // The slot rows start at 1, and both their names and their values are redrawn, since a
        // changed slot may stand for another parameter.
        for (int s = 1; s <= kEfxSlotCount; ++s) {
            grids_[GridEfx]->GridModel()->RefreshRowName(s);
            grids_[GridEfx]->GridModel()->RefreshCell(s, 1);
        }
    }
    if (change.toneLabelsChanged || change.refillAll) {
        UpdateToneLabels();
    }
    if (change.nameChanged || change.refillAll) {
        // The name box is left alone while it has the focus, so an edit made meanwhile does not
        // overwrite what the user is typing.
        if (!txtName_->hasFocus()) {
            txtName_->setText(FromLatin1(model_.NameBytes()));
        }
        UpdateCaption();
    }
    if (selected_) {
        const PatchParam p = *selected_;
        const ValueRange range = model_.Range(p.grid, p.row);
        // A new range, or an EFX row whose meaning may have changed, needs the whole selection
        // again, with its limits, texts and list. Otherwise moving the controls to the new value
        // is enough.
        if (range.min != controls_->Min() || range.max != controls_->Max() ||
            (p.grid == GridEfx && change.efxSlotsChanged)) {
            SelectCell(p.grid, p.row, p.grid == GridTones ? p.tone : 1);
        } else {
            controls_->ShowValue(model_.GetParamValue(p));
            ShowGuide();
        }
    }
    SendLinked(change);
    if (change.applied) {
        emit imageEdited();
    }
}

// Puts a whole state into the patch as one undoable step. It goes around Commit because there is
// no single edit to apply, but keeps the same order: record, show, then report the history.
void PatchView::PutVariation(const PatchState& state, const QString& label, int mergeKey,
                             bool sendLinked) {
    PatchState before = model_.State();
    PatchChange change = model_.Restore(state);
    if (!sendLinked) {
        // ShowChange still runs SendLinked; with the messages removed, the change carries nothing
        // for the instrument.
        change.send.clear();
    }
    // The model is compared after the restore, so a variation equal to the present patch leaves no
    // empty undo step.
    if (!(model_.State() == before)) {
        history_.Record(std::move(before), model_.State(), label.toStdString(), mergeKey);
    }
    ShowChange(change);
    HistoryChanged();
}

// The panel is made on the first call and brought to the front on later ones, so a window has one
// at a time. Callers get null when no patch was loaded.
VariationsPanel* PatchView::OpenVariations() {
    if (!loaded_) {
        return nullptr;
    }
    if (variations_ == nullptr) {
        variations_ = new VariationsPanel(host_, *this, links_.libraryPath);
    }
    variations_->show();
    variations_->raise();
    variations_->activateWindow();
    return variations_;
}

void PatchView::OnSetMenu(int row, int column, const QPoint& globalPos) {
    // The visible grid is the one that can be clicked, so section_ names the right grid and the
    // signal need not carry it.
    const PatchParam p = ParamAt(section_, row, column);
    const ValueRange range = model_.Range(p.grid, p.row);
    const auto items =
        SetMenuItems(range.min, range.max, [this, p](int v) { return model_.ParamText(p, v); });
    PopupValueMenu(items, globalPos);
}

// The selected parameter in the form the mapping uses, with the tone as member; ParamAt makes that
// 0 outside the tone grid. Empty when nothing is selected.
std::optional<MappedParam> PatchView::SelectedMapped() const {
    if (!selected_) {
        return std::nullopt;
    }
    return MappedParam{selected_->grid, selected_->row, selected_->tone};
}

// The reverse of SelectedMapped: brings a mapped parameter on screen and selects it. The result
// says whether it is selected at the end, and a parameter that does not exist changes nothing.
bool PatchView::ShowMapped(const MappedParam& m) {
    const PatchParam p{m.grid, m.row, m.member};
    if (selected_ == p) {
        return true;
    }
    if (!MappedParamExists(MapEditor::Patch, m)) {
        return false;
    }
    if (section_ != p.grid) {
        ShowSection(p.grid);
    }
    grids_[static_cast<std::size_t>(p.grid)]->SetCurrentCell(p.row,
                                                             p.grid == GridTones ? p.tone : 1);
    // The grid's signals run during SetCurrentCell, so SelectCell has already set selected_ when
    // it is compared here.
    return selected_ == p;
}

void PatchView::NameEntered(const QString& text) {
    // The patch stores its name in one byte per character, so characters outside Latin-1 do not
    // survive this step.
    const QByteArray latin1 = text.toLatin1();
    const SetNameEdit edit{std::string(latin1.constData(), std::size_t(latin1.size()))};
    (void)Commit(edit, EditText(model_, edit));
    // Needed because ShowChange skips the box while it has the focus. The user now sees the name
    // as the model really took it.
    txtName_->setText(FromLatin1(model_.NameBytes()));
    txtName_->selectAll();
}

void PatchView::SoundTest(bool down) {
    if (down) {
        host_.Midi().TestNoteOn(model_.Target().channel);
    } else {
        host_.Midi().TestNoteOff(model_.Target().channel);
    }
}

// Holding the button plays the reference patch, and letting go brings the edited one back. Only
// the instrument is changed; the model and its history stay as they are.
void PatchView::OnCompare(bool down) {
    if (down) {
        // A refused press leaves comparing_ false, so the release that follows sends nothing.
        if (!OutputOpen() || !SharedSession().Idle()) {
            return;
        }
        comparing_ = true;
        shpLed_->Pulse();
        (void)host_.Midi().SendLong(
            BuildPatchDump(model_.Header(), model_.Target().DumpTarget(), model_.Reference()));
        OnTest(true); // a mouse user hears the difference without a second hand
    } else if (comparing_) {
        comparing_ = false;
        OnTest(false); // before the edit comes back, so the note is the old sound throughout
        SendWhole(WholeImage());
    }
}

// Describes what to save and leaves the dialogs and the writing to SaveEditorFile. The data is
// built by the functions below when they are called, not when the request is filled in.
SaveResult PatchView::SaveImage(std::string& lastFile, Dialogs& dialogs,
                                const std::string& caption) {
    SaveRequest request;
    request.title = "Save Patch";
    request.midiQuestion = "Export Patch as MIDI Format 0?";
    request.sysExFile = [this](Dialogs&) { return model_.SaveData(); };
    request.midiFile = [this](Dialogs& d) {
        return BuildMidiFileFromSysEx(model_.MidiTrackName(), model_.SaveData(), d);
    };
    const SaveResult r = SaveEditorFile(request, lastFile, dialogs, caption);
    if (r == SaveResult::Saved) {
        // Only a completed save counts; a cancelled or failed one leaves the patch marked as it
        // was.
        model_.MarkSaved();
    }
    return r;
}

// The whole patch as it stands now. The record names this window as its origin, which is how
// Accepts refuses a patch dropped back on its own editor.
TransferRecord PatchView::PatchRecord() const {
    return RecordBuilder(RecordOrigin::PatchEditor, this, AreaPatch, model_.Image())
        .Channel(model_.Target().channel);
}

// One tone as a transfer record. Its number travels as the part, and with the origin window it
// lets Accepts tell a tone dropped on itself.
TransferRecord PatchView::ToneRecord(int tone) const {
    return RecordBuilder(RecordOrigin::PatchEditor, this, AreaPatchTone, model_.ToneMessage(tone))
        .Part(tone)
        .Channel(model_.Target().channel)
        .Label(model_.NameBytes()); // the question of the drop names the tone's patch
}

// Decides on a drop, with overTone 0 meaning the window outside the tone labels. A patch from
// elsewhere is welcome anywhere, a label included. A tone needs a label under it: tone 2 of this
// window may go onto tone 3 but not onto tone 2, while tone 2 of another window may go onto tone
// 2.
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
    // Checked again because the drop is carried out from a timer, after the drag has ended.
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
    // Within one patch the question is short, as in "Replace TONE 3 with TONE 1?". Between windows
    // both patch names are added, because the tone numbers alone would not say which patch is
    // meant.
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
    // Goes through Commit like other edits, so the replaced tone can be brought back with undo.
    const ReplaceToneEdit edit{overTone, record.data};
    (void)Commit(edit, EditText(model_, edit));
}

// Replaces the whole patch with a dropped one. The display is refilled directly instead of through
// ShowChange, so no linked change is sent from here.
void PatchView::LoadDropped(const TransferRecord& record) {
    // A copy taken before the load, which overwrites the model; RecordStep needs it as the state
    // to go back to.
    const PatchState before = model_.State();
    const QString caption = windowTitle();
    setWindowTitle(tr("Loading ..."));
    const LoadResult r = model_.Load(record.data, record.origin, record.part, record.channel);
    partOf_ = PartOrigin(record);
    DialogOwnerScope owner(host_.UserDialogs(), this);
    if (!r.ok()) {
        // A failed load ends here, before anything is refilled or recorded, so the title must be
        // put back by hand.
        setWindowTitle(caption);
        host_.UserDialogs().ShowMessage(r.message);
        return;
    }
    SetLinkedQuietly(false);
    FillAll();
    UpdateCaption();
    RecordStep(before, tr("Drop patch"));
    // Marked clean after the step is recorded: the drop can be undone, yet the patch just loaded
    // counts as the clean point. HistoryChanged runs again so the window takes note of that.
    MarkHistoryClean();
    HistoryChanged();
    emit imageEdited();
    if (r.errors > 0) {
        host_.UserDialogs().ShowMessage(kPatchErrorsWarning);
    }
}

// True when this window edits the given part of the given performance. The pointer serves only as
// an identity: it is compared, not followed.
bool PatchView::EditsPartOf(const void* performance, int part) const {
    return loaded_ && performance != nullptr && partOf_ == performance &&
           model_.Target().partMode && model_.Target().part == part;
}

void PatchView::StartDrag(const TransferRecord& record, bool tone) {
    // Stored before the drag begins, because DragAccepted and the drop handlers read the record
    // from the session, not from the drag's own data.
    SharedSession().Record() = record;
    StartEditorDrag(this, static_cast<DumpArea>(record.kind),
                    tone ? DragPicture::DragTone : DragPicture::DragPatch,
                    tone ? DragPicture::DropTone : DragPicture::DropPatch);
}

bool PatchView::DragAccepted(const QMimeData* mime, int overTone) const {
    const auto kind = TransferKindOf(mime);
    // The drag's data gives only a kind here. It must match the session's record, or the record
    // belongs to something other than what is being dragged.
    if (!kind || *kind != SharedSession().Record().kind) {
        return false;
    }
    return Accepts(SharedSession().Record(), overTone);
}

void PatchView::HandleDoubleClicked() {
    if (links_.openOrganizer) {
        links_.openOrganizer();
    }
}

// Handles the right click and menu keys of the Tones button and the events of the tone labels.
// True means the event is used up; anything not handled goes to EditorWindow.
bool PatchView::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == cmdTones_ && type == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        mnuGoto_->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    const auto* key = type == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    if (watched == cmdTones_ && key != nullptr &&
        (key->key() == Qt::Key_Menu ||
         (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier))) {
        mnuGoto_->popup(cmdTones_->mapToGlobal(QPoint(0, cmdTones_->height())));
        return true;
    }
    // The tone labels: drag sources and drop places of one tone each.
    int tone = 0;
    for (int t = 1; t <= kPatchTones; ++t) {
        if (watched == lblTones_[static_cast<std::size_t>(t - 1)]) {
            tone = t;
        }
    }
    if (tone > 0) {
        // Key repeats are left out, so holding Space switches a tone once instead of flickering
        // it.
        if (type == QEvent::MouseButtonDblClick ||
            (key != nullptr && !key->isAutoRepeat() &&
             (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
              key->key() == Qt::Key_Enter))) {
            // The new value comes from the model, not from the label, so it holds even if the
            // label has not been redrawn. The edit runs through Commit, which makes the switch
            // undoable.
            const int next = model_.ToneOn(tone) ? 0 : 1;
            const SetValueEdit edit{{GridTones, kToneSwitchRow, tone}, next};
            (void)Commit(edit, EditText(model_, edit));
            return true;
        }
        if (DragStarts(watched, event)) {
            StartDrag(ToneRecord(tone), true);
            return true;
        }
        if (tone > 0 && (type == QEvent::DragEnter || type == QEvent::DragMove)) {
            // A drag-enter event is derived from the drag-move event in Qt, so this one cast
            // serves both types.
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
                // Copied now, since the session's record may be replaced before the timer fires.
                const TransferRecord record = SharedSession().Record();
                // After the drag has ended: the question must not run inside the drop.
                QTimer::singleShot(0, this, [this, record, tone] { DropRecord(record, tone); });
            }
            return true;
        }
    }
    return EditorWindow::eventFilter(watched, event);
}

void PatchView::dragEnterEvent(QDragEnterEvent* event) {
    // Tone 0 stands for the window itself, so only whole patches are accepted here; single tones
    // are handled over their labels in eventFilter.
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
    // Put off until the drop is over, as for the tone labels. With this window as the timer's
    // context, nothing runs if the window is gone by then.
    QTimer::singleShot(0, this, [this, record] { DropRecord(record, 0); });
}

void PatchView::showEvent(QShowEvent* event) {
    EditorWindow::showEvent(event);
    // The grid, not the name box, has the keys when the window opens.
    CurrentGridView()->setFocus();
}

// Tells the host which kind of editing this window stands for. A part of a performance also
// reports its channel first; a patch on its own only selects the patch mode.
void PatchView::Activated() {
    if (model_.Target().partMode) {
        host_.ReportChannel(model_.Target().channel);
        host_.SelectEditMode(EditMode::Performance);
    } else {
        host_.SelectEditMode(EditMode::Patch);
    }
}

} // namespace orvex
