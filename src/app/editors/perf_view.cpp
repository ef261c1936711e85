// The performance editor window.
#include "app/editors/perf_view.h"

#include "app/common/transfer_drag.h"
#include "app/editors/drag_pictures.h"
#include "app/editors/editor_controls.h"
#include "app/editors/patch_view.h"
#include "app/editors/value_controls.h"
#include "engine/editing/performance_files.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvex {

namespace {

// The parts grid, column by column: "#", name, channel, level, pan, the three of choice. Wide
// enough for the longest text of each, so the 16 parts read as a mixer with no scrolling.
constexpr std::array<int, kPartColumns> kPartColumnWidths{34, 112, 40, 40, 44, 78, 78, 78};
constexpr int kCommonNameWidth = 210;
constexpr int kCommonValueWidth = 150;
// The EFX grid is fixed at this many rows and keeps its scroll bar for the rest, unlike the Common
// grid, which is made as tall as its row count.
constexpr int kEfxRowsShown = 9;

// The length is passed along with the pointer, so the text does not end early at a zero byte
// inside it.
QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The fixed width has to equal the width of the grid column below, or the header drifts away from
// its cells.
QLabel* HeaderLabel(QWidget* parent, const QString& name, const QString& text, int width) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setFixedWidth(width);
    l->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 1px; }"));
    return l;
}

// Pairs the picture shown while dragging with the one shown over a place that takes the drop. A
// picture without a case of its own, DragPerf among them, gets the performance pair.
DragPicture DropOf(DragPicture drag) {
    switch (drag) {
    case DragPicture::DragPatch:
        return DragPicture::DropPatch;
    case DragPicture::DragPart:
        return DragPicture::DropPart;
    case DragPicture::DragRhythm:
        return DragPicture::DropRhythm;
    default:
        return DragPicture::DropPerf;
    }
}

} // namespace

// --- The grids' sources -----------------------------------------------------------------------

int PerfGridSource::GridRows() const {
    return grid_ == PerfGrid::Parts ? kPerfParts : PerformanceModel::RowCount(grid_);
}

// In the parts grid column 0 serves as the row name, so the value columns are one fewer than the
// columns. The other two grids have a single value column.
int PerfGridSource::ValueColumns() const {
    return grid_ == PerfGrid::Parts ? kPartColumns - 1 : 1;
}

QString PerfGridSource::RowName(int row) const {
    const PerformanceModel& m = view_.model_;
    if (grid_ == PerfGrid::Parts) {
        return FromUtf8(m.CellText(row, 0));
    }
    return FromUtf8(m.RowName(grid_, row));
}

// For the parts grid valueColumn is the grid column itself, with the row name as column 0. So 1 is
// the part name, which goes through PartNameShown because it may come from the instrument instead
// of the model.
QString PerfGridSource::CellText(int row, int valueColumn) const {
    const PerformanceModel& m = view_.model_;
    if (grid_ == PerfGrid::Parts) {
        return valueColumn == 1 ? view_.PartNameShown(row) : FromUtf8(m.CellText(row, valueColumn));
    }
    return FromUtf8(m.Text({grid_, row, 0}));
}

// Reads the text back from the header labels, so a choosable column is named after the parameter
// it shows at the moment. The first choosable column maps to lblPara_[0], the next to lblPara_[1],
// and so on.
QString PerfGridSource::ColumnName(int valueColumn) const {
    if (grid_ != PerfGrid::Parts) {
        return {};
    }
    // The headers over the columns, as the window shows them.
    const QLabel* header = valueColumn < kFirstChoosableColumn
                               ? view_.lbl1_[std::size_t(valueColumn)]
                               : view_.lblPara_[std::size_t(valueColumn - kFirstChoosableColumn)];
    return header != nullptr ? header->text().trimmed() : QString();
}

QString PerfGridSource::RowTitle(int row) const {
    return grid_ == PerfGrid::Parts ? QObject::tr("Part %1").arg(RowName(row).trimmed())
                                    : RowName(row);
}

// Supplies colours, alignment and tips for the parts grid; an empty QVariant means there is
// nothing special for that cell and role. The lit row is read from highlightRow_ at paint time, so
// changing that field shows nothing until SetHighlight reports the rows as changed.
QVariant PerfGridSource::CellData(int row, int column, int role) const {
    if (grid_ != PerfGrid::Parts) {
        return {};
    }
    const bool lit = row == view_.highlightRow_;
    if (role == Qt::BackgroundRole && lit) {
        return view_.palette().color(QPalette::Highlight);
    }
    // Goes together with the background above: with just one of the two replaced, the lit row's
    // text could become unreadable.
    if (role == Qt::ForegroundRole && lit) {
        return view_.palette().color(QPalette::HighlightedText);
    }
    if (role == Qt::TextAlignmentRole && column == 1) {
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    if (role == Qt::TextAlignmentRole && column == 0) {
        return int(Qt::AlignCenter);
    }
    if (role == Qt::ToolTipRole && column == 0) {
        return QObject::tr("Double-click: receive MIDI on or off; drag: the part's settings");
    }
    // The tip depends on HasParts because the double-click and the drag it describes do nothing
    // for a performance without part patches.
    if (role == Qt::ToolTipRole && column == 1 && view_.model_.HasParts()) {
        return QObject::tr("Double-click: edit the part's patch; drag: the patch");
    }
    return {};
}

// --- Opening and closing ----------------------------------------------------------------------

PerfView::PerfView(EditorHost& host, EditorLinks links, QWidget* parent)
    : ModelEditor(host, std::move(links), EditorTraitsOf(PerformanceEditor),
                  PerformanceModel(MakeSysExHeader(host.SharedSession().Configuration().unitId),
                                   &host.SharedSession().ParameterTables().cards),
                  parent) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A copy, so the data being loaded stays the same even if the session's record is replaced
    // while Load has a dialog open.
    const TransferRecord record = SharedSession().Record();
    BuildControls();
    // The controls must exist by now, since FillAll writes into the grids, the labels and the name
    // field right after the load.
    const PerfLoadResult r = model_.Load(record.kind, record.data, host_.UserDialogs());
    FillAll();
    // Override cursors are stacked, so this one is taken off before the message below; otherwise
    // the user would answer it under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (r.errors > 0) {
        host_.UserDialogs().ShowMessage(kPerformanceHadErrors);
    }
    // The final size is needed first: the centring below works from frameGeometry().
    adjustSize();
    // Instance 1 in the middle of the screen, instance 2 a caption bar lower and to the right.
    QPoint at = pos();
    if (const QScreen* s = screen()) {
        QRect frame(QPoint(), frameGeometry().size());
        frame.moveCenter(s->availableGeometry().center());
        at = frame.topLeft();
        if (slot_ == 1) {
            // With a title bar of 24 pixels, for example, the second window sits 23 pixels lower
            // and 23 to the right. slot_ counts from 0, so slot 1 is the window captioned #2.
            const int shift = style()->pixelMetric(QStyle::PM_TitleBarHeight) - 1;
            at += QPoint(shift, shift);
        }
    }
    UpdateCaption();
    ShowParts();
    SetCurrentPart(0);
    FinishOpeningAt(at);
}

PerfView::~PerfView() = default;

QString PerfView::StoredName() const {
    return FromUtf8(model_.Name());
}

// The channel is reported just in the parts view; the edit mode is set in either view.
void PerfView::Activated() {
    if (partsView_) {
        host_.ReportChannel(model_.PartChannel(currentPart_));
    }
    host_.SelectEditMode(EditMode::Performance);
}

// --- Building the window ----------------------------------------------------------------------

void PerfView::BuildControls() {
    auto* root = MakeRootLayout(8);

    // Top row: drag handle, name, linked, current part, voices left; LED.
    lblMode_ = new QLabel(this);
    lblMode_->setObjectName("lblMode");
    // Room for the widest text is reserved in advance, so the row does not shift when the part or
    // channel goes from one digit to two.
    lblMode_->setMinimumWidth(lblMode_->fontMetrics().horizontalAdvance(" Part 16 / Ch.16") + 8);
    lblMode_->setToolTip(tr("The current part and its receive channel"));
    lblVoices_ = new QLabel(this);
    lblVoices_->setObjectName("lblVoices");
    lblVoices_->setMinimumWidth(lblVoices_->fontMetrics().horizontalAdvance(" Voices left:64"));
    // Stays hidden until a voice reserve cell is selected; UpdateVoices shows and hides it.
    lblVoices_->hide();
    QHBoxLayout* top = MakeNameRow({});
    top->addSpacing(6);
    top->addWidget(lblMode_);
    top->addWidget(lblVoices_);
    top->addStretch(1);
    top->addWidget(shpLed_, 0, Qt::AlignVCenter);
    root->addLayout(top);

    // Second row: the views, the bank, undo and redo, the buttons.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    cmdParts_ = Button(this, "cmdParts", tr("Parts"));
    cmdCommon_ = Button(this, "cmdCommon", tr("Common"));
    for (QPushButton* b : {cmdParts_, cmdCommon_}) {
        b->setCheckable(true);
        // Both buttons share this window as parent, so checking one unchecks the other. ShowParts
        // and ShowCommon rely on that and check just their own button.
        b->setAutoExclusive(true);
    }
    cmdParts_->setToolTip(tr("The 16 parts"));
    cmdCommon_->setToolTip(tr("Controllers, EFX, chorus and reverb"));
    connect(cmdParts_, &QPushButton::clicked, this, &PerfView::ShowParts);
    connect(cmdCommon_, &QPushButton::clicked, this, &PerfView::ShowCommon);
    cmdBank_ = Button(this, "cmdBank", QStringLiteral("1"));
    cmdBank_->setToolTip(tr("The performance of the bank being edited; click for the list"));
    cmdBank_->hide();
    connect(cmdBank_, &QPushButton::clicked, this, &PerfView::OnBankClicked);

    for (QPushButton* b : {cmdParts_, cmdCommon_}) {
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(b->text()) + 22);
    }
    // Sized for a two-digit number, so the button keeps its width as FillBankList changes its
    // text.
    cmdBank_->setFixedWidth(cmdBank_->fontMetrics().horizontalAdvance(QStringLiteral("32")) + 22);
    buttons->addWidget(cmdParts_);
    buttons->addWidget(cmdCommon_);
    buttons->addWidget(cmdBank_);
    buttons->addStretch(1);
    AddButtons(buttons, {});
    root->addLayout(buttons);

    views_ = new QStackedWidget(this);
    views_->setObjectName("picParms");
    // The parts panel has to be built first: BuildCommonPanel connects the signals of the three
    // grids together and needs grids_[0] to be there.
    picParms0_ = BuildPartsPanel();
    picParms1_ = BuildCommonPanel();
    views_->addWidget(picParms0_);
    views_->addWidget(picParms1_);
    root->addWidget(views_, 0, Qt::AlignLeft);

    // The value controls.
    root->addLayout(controls_->MakeLayout());

    // The bank list and the parameter list float over the grids.
    lstBank_ = new QListWidget(this);
    lstBank_->setObjectName("lstBank");
    lstBank_->setAccessibleName(tr("Patch banks"));
    lstBank_->hide();
    lstBank_->installEventFilter(this);
    // The Enter key arrives here too, since eventFilter emits itemClicked for the current item.
    connect(lstBank_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { SelectBankEntry(lstBank_->row(item)); });

    SetStandardTabOrder({cmdParts_, cmdCommon_, cmdBank_}, {}, {grids_[0], grids_[1], grids_[2]});
}

QWidget* PerfView::BuildPartsPanel() {
    auto* panel = new QWidget(views_);
    panel->setObjectName("picParms0");
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);

    // sources_ owns the source, while the grid is handed a reference to it; replacing the entry
    // while the grid is in use would pull the data from under it.
    sources_[0] = std::make_unique<PerfGridSource>(*this, PerfGrid::Parts);
    auto* grid = new ParamGrid(*sources_[0], kPartColumnWidths[0], kPartColumnWidths[2], panel);
    grid->setObjectName("grdParms0");
    grid->setAccessibleName(tr("Part parameters"));
    // Columns 0 and 1 hold the part number and name, which are not parameters. ParamAt refuses the
    // same two columns, so both places must agree on the 2.
    grid->SetFirstValueColumn(2);
    int width = 0;
    for (int c = 0; c < kPartColumns; ++c) {
        grid->setColumnWidth(c, kPartColumnWidths[static_cast<std::size_t>(c)]);
        width += kPartColumnWidths[static_cast<std::size_t>(c)];
    }
    // All 16 parts at once: no scrolling either way.
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column widths add up to 504 (34 + 112 + 40 + 40 + 44 + 3 * 78); with a frame of 1 pixel
    // on either side the grid becomes 506 wide.
    grid->setFixedWidth(width + 2 * grid->frameWidth());
    grid->setFixedHeight(grid->HeightForRows(kPerfParts));
    grids_[0] = grid;

    // The column headers: five fixed, three of choice with their list buttons.
    auto* header = new QHBoxLayout;
    // The left margin equals the grid's frame, so the first header starts exactly over the first
    // cell.
    header->setContentsMargins(grid->frameWidth(), 0, 0, 0);
    header->setSpacing(0);
    const char* fixed[5] = {"#", "Part Name", "Chn", "Vol", "Pan"};
    for (int i = 0; i < 5; ++i) {
        lbl1_[static_cast<std::size_t>(i)] =
            HeaderLabel(panel, QStringLiteral("lbl1%1").arg(i), QString::fromLatin1(fixed[i]),
                        kPartColumnWidths[static_cast<std::size_t>(i)]);
        header->addWidget(lbl1_[static_cast<std::size_t>(i)]);
    }
    lbl1_[1]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl1_[1]->setIndent(3);
    for (int i = 0; i < kChoosableColumns; ++i) {
        const int column = kFirstChoosableColumn + i;
        auto* cell = new QWidget(panel);
        cell->setFixedWidth(kPartColumnWidths[static_cast<std::size_t>(column)]);
        auto* h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto* label = new QLabel(cell);
        label->setObjectName(QStringLiteral("lblPara%1").arg(i));
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; padding: 1px; }"));
        label->setCursor(Qt::PointingHandCursor);
        label->setToolTip(tr("Click to choose the parameter this column shows"));
        // A QLabel has no clicked signal; the press is caught in eventFilter, which calls
        // ToggleParaList as the button beside it does.
        label->installEventFilter(this);
        auto* button = new QPushButton(QStringLiteral("\u25BE"), cell);
        button->setObjectName(QStringLiteral("cmdPara%1").arg(i));
        button->setAccessibleName(tr("Parameter of column %1").arg(i + 1));
        button->setAutoDefault(false);
        button->setFlat(true);
        // A mouse click does not give this button the focus. If it did, an open list would lose
        // the focus and hide before the click arrived, and ToggleParaList would open it again
        // instead of closing it.
        button->setFocusPolicy(Qt::TabFocus);
        button->setFixedWidth(16);
        button->setToolTip(label->toolTip());
        connect(button, &QPushButton::clicked, this, [this, i] { ToggleParaList(i); });
        h->addWidget(label, 1);
        h->addWidget(button);
        lblPara_[static_cast<std::size_t>(i)] = label;
        cmdPara_[static_cast<std::size_t>(i)] = button;
        header->addWidget(cell);
    }
    header->addStretch(1);
    box->addLayout(header);
    box->addWidget(grid);

    lstPara_ = new QListWidget(this);
    lstPara_->setObjectName("lstPara");
    lstPara_->setAccessibleName(tr("Column parameters"));
    // The list starts at kFirstChoosableRow, so list rows and parameter rows differ by that
    // amount. The parameter row travels in UserRole, and ToggleParaList subtracts the offset to
    // find the current entry.
    for (int row = kFirstChoosableRow; row < kPerfPartRows; ++row) {
        auto* item = new QListWidgetItem(FromUtf8(model_.RowName(PerfGrid::Parts, row)), lstPara_);
        item->setData(Qt::UserRole, row);
    }
    // Ten entries are visible at a time; the others are reached by scrolling.
    lstPara_->setFixedSize(170, lstPara_->sizeHintForRow(0) * 10 + 2 * lstPara_->frameWidth());
    lstPara_->hide();
    lstPara_->installEventFilter(this);
    connect(lstPara_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Read before hide(): hiding takes the focus from the list, and the FocusOut branch of
        // eventFilter sets paraListFor_ back to -1.
        const int index = paraListFor_;
        lstPara_->hide();
        paraListFor_ = -1;
        // Covers a click that arrives when the list belongs to no column; then nothing is chosen.
        if (index >= 0) {
            ChooseColumn(index, item->data(Qt::UserRole).toInt());
        }
        grids_[0]->setFocus();
    });

    // Drag and mouse events of an item view go to its viewport, so both the accept flag and the
    // filter belong there and not on the grid itself.
    grid->viewport()->setAcceptDrops(true);
    grid->viewport()->installEventFilter(this);
    connect(grid, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OnPartDoubleClicked(index.row(), index.column()); });
    // A move first drops the old selection; SelectCell, connected to cellChosen, makes the new
    // one.
    connect(grid, &ParamGrid::currentCellMoved, this, [this](int row, int) {
        Deselect();
        // Moving sideways within a row keeps the current part, so its channel is not reported
        // again.
        if (row != currentPart_) {
            SetCurrentPart(row);
        }
    });
    return panel;
}

QWidget* PerfView::BuildCommonPanel() {
    auto* panel = new QWidget(views_);
    panel->setObjectName("picParms1");
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    auto* lblCtrl =
        HeaderLabel(panel, QStringLiteral("lblCtrl"), tr("PARAMETER"), kCommonNameWidth);
    lblCtrl->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblCtrl->setIndent(4);
    auto* lblEfx = HeaderLabel(panel, QStringLiteral("lblEFX"), tr("VALUE"), kCommonValueWidth);
    header->addWidget(lblCtrl);
    header->addWidget(lblEfx);
    header->addStretch(1);
    box->addLayout(header);
    for (PerfGrid g : {PerfGrid::Common, PerfGrid::Efx}) {
        // The enum value is the index into sources_ and grids_ alike. Other code writes grids_[0]
        // for the parts and grids_[1] for the common grid, so the order of PerfGrid must not
        // change without it.
        const auto i = static_cast<std::size_t>(g);
        sources_[i] = std::make_unique<PerfGridSource>(*this, g);
        auto* grid = new ParamGrid(*sources_[i], kCommonNameWidth, kCommonValueWidth, panel);
        grid->setObjectName(QStringLiteral("grdParms%1").arg(int(g)));
        grid->setAccessibleName(g == PerfGrid::Common ? tr("Performance parameters")
                                                      : tr("Effects parameters"));
        if (g == PerfGrid::Common) {
            grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            grid->setFixedWidth(kCommonNameWidth + kCommonValueWidth + 2 * grid->frameWidth());
            grid->setFixedHeight(grid->HeightForRows(PerformanceModel::RowCount(g)));
        } else {
            grid->setFixedHeight(grid->HeightForRows(kEfxRowsShown));
        }
        // The two grids take drops as well; eventFilter handles them without a row, like a drop on
        // the window itself.
        grid->viewport()->setAcceptDrops(true);
        grid->viewport()->installEventFilter(this);
        connect(grid, &ParamGrid::currentCellMoved, this, [this] { Deselect(); });
        grids_[i] = grid;
        box->addWidget(grid, 0, Qt::AlignLeft);
        if (g == PerfGrid::Common) {
            box->addSpacing(4);
        }
    }
    box->addStretch(1);
    // Done once here for the three grids, the parts grid of the other panel included. Selecting a
    // cell, the value menu and WatchGrid work the same way in each; g is captured by value, so
    // every handler keeps its own grid.
    for (PerfGrid g : {PerfGrid::Parts, PerfGrid::Common, PerfGrid::Efx}) {
        ParamGrid* grid = grids_[static_cast<std::size_t>(g)];
        connect(grid, &ParamGrid::cellChosen, this,
                [this, g](int row, int column) { SelectCell(g, row, column); });
        connect(
            grid, &ParamGrid::setMenuRequested, this,
            [this, g](int row, int column, const QPoint& at) { OnSetMenu(g, row, column, at); });
        WatchGrid(grid);
    }
    return panel;
}

// --- Showing the model ------------------------------------------------------------------------

QString PerfView::PartNameShown(int part) const {
    if (part < 0 || part >= kPerfParts) {
        return {};
    }
    if (!model_.HasParts() && instrumentNames_ && Linked()) {
        return (*instrumentNames_)[static_cast<std::size_t>(part)];
    }
    return FromUtf8(model_.CellText(part, 1));
}

// Brings the whole window in line with the model after a load or a change of bank entry. The
// current part is kept, but its text and channel are set again, because the new performance may
// give it another channel.
void PerfView::FillAll() {
    for (ParamGrid* g : grids_) {
        g->GridModel()->RefreshAll();
    }
    for (int i = 0; i < kChoosableColumns; ++i) {
        // Columns() holds the parameter row behind each grid column, so the header follows the
        // model's choice and not a fixed list.
        const int row = model_.Columns()[static_cast<std::size_t>(kFirstChoosableColumn + i)];
        lblPara_[static_cast<std::size_t>(i)]->setText(QString::fromLatin1(
            PerfPartParams[static_cast<std::size_t>(row)].shortName.data(),
            qsizetype(PerfPartParams[static_cast<std::size_t>(row)].shortName.size())));
    }
    txtName_->setText(FromUtf8(model_.Name()));
    FillBankList();
    UpdateCaption();
    // The old selection is dropped before the current cell is chosen again, so the value controls
    // do not keep a range and value from the previous performance.
    Deselect();
    SetCurrentPart(currentPart_);
    CurrentGridView()->ChooseCurrentCell();
}

// Outside bank mode the button, the list and its entries disappear. In bank mode the list is
// rebuilt from the model, so entry names changed since the last call show up.
void PerfView::FillBankList() {
    const bool bank = model_.Mode() == AreaPerfBank;
    cmdBank_->setVisible(bank);
    lstBank_->clear();
    if (!bank) {
        lstBank_->hide();
        return;
    }
    for (const std::string& entry : model_.BankEntries()) {
        lstBank_->addItem(FromUtf8(entry));
    }
    lstBank_->setCurrentRow(model_.BankIndex());
    // The index counts from 0 and the button from 1: index 4 shows as 5.
    cmdBank_->setText(QString::number(model_.BankIndex() + 1));
}

void PerfView::UpdateCaption() {
    setWindowTitle(QStringLiteral("Performance #%1: ").arg(slot_ + 1) +
                   FromUtf8(model_.TrimmedName()));
}

// The count of free voices matters just while a voice reserve cell is selected, so it is tied to
// selected_. SelectCell, Deselect and ShowChange call this after touching the selection or the
// values.
void PerfView::UpdateVoices() {
    const bool reserve =
        selected_ && selected_->grid == PerfGrid::Parts && selected_->row == kVoiceReserveRow;
    lblVoices_->setVisible(reserve);
    if (reserve) {
        lblVoices_->setText(FromUtf8(model_.VoicesLeftText()));
    }
}

void PerfView::SetCurrentPart(int part) {
    if (part < 0 || part >= kPerfParts) {
        return;
    }
    currentPart_ = part;
    lblMode_->setText(FromUtf8(model_.CurrentPartText(part)));
    // Remembered so that ShowChange can tell a later change of the part's channel from an edit
    // that leaves it alone.
    reportedChannel_ = model_.PartChannel(part);
    host_.ReportChannel(reportedChannel_);
}

// Lights one row of the parts grid, as a drop target or during the sound test; -1 lights none.
// Calling it again with the same row costs nothing, which suits the stream of drag move events.
void PerfView::SetHighlight(int row) {
    if (row == highlightRow_) {
        return;
    }
    const int old = highlightRow_;
    highlightRow_ = row;
    ParamGridModel* m = grids_[0]->GridModel();
    // Moving the light from row 3 to row 7 repaints exactly these two rows. A -1 on either side
    // stands for no row and is skipped.
    for (int r : {old, row}) {
        if (r >= 0) {
            emit m->dataChanged(m->index(r, 0), m->index(r, kPartColumns - 1));
        }
    }
}

// The common view holds two grids; the EFX grid stands for the view wherever the focus has to go
// back to a grid.
ParamGrid* PerfView::CurrentGridView() const {
    return partsView_ ? grids_[0] : grids_[static_cast<std::size_t>(PerfGrid::Efx)];
}

void PerfView::ShowParts() {
    partsView_ = true;
    views_->setCurrentWidget(picParms0_);
    cmdParts_->setChecked(true);
    // The parameter list floats over the window and not inside a panel, so switching views would
    // leave it standing.
    lstPara_->hide();
    Deselect();
    controls_->SetFocusHome(grids_[0]);
    // On the first showing the grid has no current cell yet, so the first parameter column of the
    // current part is taken. Later the cell the user left is chosen again, which fills the value
    // controls after the Deselect above.
    if (grids_[0]->currentIndex().isValid()) {
        grids_[0]->ChooseCurrentCell();
    } else {
        grids_[0]->SetCurrentCell(currentPart_, 2);
    }
    grids_[0]->setFocus();
}

void PerfView::ShowCommon() {
    partsView_ = false;
    views_->setCurrentWidget(picParms1_);
    cmdCommon_->setChecked(true);
    lstPara_->hide();
    Deselect();
    ParamGrid* efx = grids_[static_cast<std::size_t>(PerfGrid::Efx)];
    controls_->SetFocusHome(efx);
    for (ParamGrid* g : {grids_[1], efx}) {
        if (!g->currentIndex().isValid()) {
            // Both grids get a starting cell, but with signals on each would select a parameter in
            // turn. They stay silent here, and the one selection is made below in the EFX grid.
            g->blockSignals(true);
            g->SetCurrentCell(0, 1);
            g->blockSignals(false);
        }
    }
    efx->ChooseCurrentCell(); // the keys start in the EFX grid
    efx->setFocus();
}

// Translates a cell into a parameter. In the parts grid the two axes swap: the column decides the
// parameter and the row is the part, so row 4, column 5 gives parameter Columns()[5] of part index
// 4. In the other grids the row is the parameter, the part is 0, and just column 1 counts. Cells
// without a parameter give nullopt.
std::optional<PerfParam> PerfView::ParamAt(PerfGrid grid, int row, int column) const {
    if (grid == PerfGrid::Parts) {
        if (column < 2 || column >= kPartColumns || row < 0 || row >= kPerfParts) {
            return std::nullopt;
        }
        return PerfParam{grid, model_.Columns()[static_cast<std::size_t>(column)], row};
    }
    if (column != 1 || row < 0 || row >= PerformanceModel::RowCount(grid)) {
        return std::nullopt;
    }
    return PerfParam{grid, row, 0};
}

// Makes the cell's parameter the one being edited: CommitValue writes to selected_, and the value
// controls get its range, value, text and list. A cell without a parameter leaves the present
// selection as it was.
void PerfView::SelectCell(PerfGrid grid, int row, int column) {
    const auto p = ParamAt(grid, row, column);
    if (!p) {
        return;
    }
    selected_ = *p;
    const PerfRange range = model_.Range(*p);
    QString name = FromUtf8(model_.RowName(grid, p->row));
    if (grid == PerfGrid::Parts) {
        name += QStringLiteral("  (part %1)").arg(p->part + 1);
    }
    // The callbacks below capture this copy by value, so they keep describing this parameter even
    // after selected_ has moved on.
    const PerfParam param = *p;
    controls_->Select(name, range.min, range.max, model_.Value(param),
                      std::function<std::string(int)>(
                          [this, param](int v) { return model_.ValueText(param, v); }),
                      std::function<std::vector<std::string>()>(
                          [this, param] { return model_.ListEntries(param); }));
    UpdateVoices();
}

void PerfView::Deselect() {
    selected_.reset();
    controls_->Deselect(tr("Performance"));
    UpdateVoices();
}

// --- Editing ----------------------------------------------------------------------------------

QString PerfView::EditText(const PerfEdit& edit) const {
    if (const auto* v = std::get_if<PerfSetValue>(&edit)) {
        QString name = FromUtf8(model_.RowName(v->param.grid, v->param.row));
        if (v->param.grid == PerfGrid::Parts) {
            name += tr(" (part %1)").arg(v->param.part + 1);
        }
        return tr("Change %1").arg(name);
    }
    if (std::holds_alternative<PerfSetName>(edit)) {
        return tr("Rename performance");
    }
    if (const auto* t = std::get_if<PerfToggleReceiveMidi>(&edit)) {
        return tr("Receive MIDI of part %1").arg(t->part + 1);
    }
    if (const auto* m = std::get_if<PerfMovePart>(&edit)) {
        return tr("Move part %1 to %2").arg(m->from + 1).arg(m->to + 1);
    }
    if (const auto* s = std::get_if<PerfReplacePartSettings>(&edit)) {
        return tr("Replace settings of part %1").arg(s->part + 1);
    }
    if (const auto* p = std::get_if<PerfReplacePartPatch>(&edit)) {
        return tr("Replace patch of part %1").arg(p->part + 1);
    }
    if (std::holds_alternative<PerfReplaceRhythm>(edit)) {
        return tr("Replace rhythm set of part 10");
    }
    return tr("Edit");
}

// Writes the value to the selected parameter; without a selection there is nothing to write to.
// The merge key is handed on to Commit unchanged.
void PerfView::CommitValue(int value, int mergeKey) {
    if (!selected_) {
        return;
    }
    const PerfSetValue edit{*selected_, value};
    // The same value again is sent again when linked, but is nothing to undo.
    (void)Commit(edit, EditText(edit), mergeKey);
}

void PerfView::RefreshPartCell(int part, int row) {
    ParamGridModel* m = grids_[0]->GridModel();
    // The loop does not stop at the first match, because the same parameter may stand in more than
    // one choosable column.
    for (int c = 2; c < kPartColumns; ++c) {
        if (model_.Columns()[static_cast<std::size_t>(c)] == row) {
            m->RefreshCell(part, c);
        }
    }
    // Column 0 depends on the receive switch as well, whether or not a column shows that
    // parameter.
    if (row == kReceiveMidiRow) {
        m->RefreshCell(part, 0);
    }
}

// The one place where a change of the model reaches the screen and the instrument. Cells, labels
// and name come first, then the current part's channel and the value controls, and sending comes
// last. A change that was not applied touches nothing, and nothing is sent for it.
void PerfView::ShowChange(const PerfChange& change) {
    if (!change.applied) {
        return;
    }
    // ownChange_ is false while a patch is being taken from a viewer or a state is restored; in
    // both cases the part's patch may differ from l.taken, yet the link has to survive.
    if (ownChange_) {
        // An edit here that gave a part another patch (a drop, a move): its viewer no longer
        // edits this part's patch.
        std::erase_if(partEditors_, [this](const PartEditorLink& l) {
            const ByteView now = model_.PartPatch(l.part);
            // The comparison covers both ends, so patches of different length count as different.
            // A viewer that has been destroyed counts as changed too, which clears its link here.
            const bool same =
                l.viewer && std::equal(now.begin(), now.end(), l.taken.begin(), l.taken.end());
            if (!same) {
                Unlink(l.viewer);
            }
            return !same;
        });
    }
    if (change.partsRefilled) {
        grids_[0]->GridModel()->RefreshAll();
    }
    for (const PerfParam& p : change.values) {
        if (p.grid == PerfGrid::Parts) {
            RefreshPartCell(p.part, p.row);
        } else {
            grids_[static_cast<std::size_t>(p.grid)]->GridModel()->RefreshCell(p.row, 1);
        }
    }
    for (int part : change.partNames) {
        grids_[0]->GridModel()->RefreshCell(part, 1);
    }
    // With another set of effect parameters, rows 1 to kEfxSlotCount change their names as well as
    // their values, so both are refreshed.
    if (change.efxLabelsChanged) {
        ParamGridModel* m = grids_[static_cast<std::size_t>(PerfGrid::Efx)]->GridModel();
        for (int s = 1; s <= kEfxSlotCount; ++s) {
            m->RefreshRowName(s);
            m->RefreshCell(s, 1);
        }
    }
    if (change.nameChanged) {
        // While the user is typing in the name field its text is left alone; the caption follows
        // the model in either case.
        if (!txtName_->hasFocus()) {
            txtName_->setText(FromUtf8(model_.Name()));
        }
        UpdateCaption();
    }
    lblMode_->setText(FromUtf8(model_.CurrentPartText(currentPart_)));
    // The current part now receives on another channel (an edit, undo, a drop): the main window
    // follows it, as it does when the part becomes current.
    if (model_.PartChannel(currentPart_) != reportedChannel_) {
        reportedChannel_ = model_.PartChannel(currentPart_);
        host_.ReportChannel(reportedChannel_);
    }
    if (selected_) {
        const PerfParam p = *selected_;
        const PerfRange range = model_.Range(p);
        // An edit can change the range or the meaning of the selected parameter, as another effect
        // type does. Then the controls are set up afresh through SelectCell; otherwise just the
        // value is updated.
        if (range.min != controls_->Min() || range.max != controls_->Max() ||
            change.efxLabelsChanged) {
            // Finds the cell to select again: the first column that shows the parameter, or column
            // 2 if no column shows it.
            const int column = [&] {
                if (p.grid != PerfGrid::Parts) {
                    return 1;
                }
                for (int c = 2; c < kPartColumns; ++c) {
                    if (model_.Columns()[static_cast<std::size_t>(c)] == p.row) {
                        return c;
                    }
                }
                return 2;
            }();
            // SelectCell wants a grid row, which is the part in the parts grid and the parameter
            // in the others.
            SelectCell(p.grid, p.grid == PerfGrid::Parts ? p.part : p.row, column);
        } else {
            controls_->ShowValue(model_.Value(p));
        }
    }
    UpdateVoices();
    SendLinked(change);
    // Names fetched earlier no longer fit. They are asked for again while linked, and dropped
    // otherwise so that PartNameShown does not go on using them.
    if (change.askPartNames) {
        if (Linked()) {
            RequestPartNames();
        } else {
            instrumentNames_.reset();
        }
    }
}

// Offers values for the cell the menu was opened on. Each item's text comes from the model, so it
// reads as the value would read in the grid.
void PerfView::OnSetMenu(PerfGrid grid, int row, int column, const QPoint& globalPos) {
    const auto p = ParamAt(grid, row, column);
    if (!p) {
        return;
    }
    const PerfRange range = model_.Range(*p);
    const PerfParam param = *p;
    const auto items = SetMenuItems(range.min, range.max,
                                    [this, param](int v) { return model_.ValueText(param, v); });
    PopupValueMenu(items, globalPos);
}

// The selection in the general form shared with other editors: the grid as a number, the
// parameter's row, and the part as the member. ShowMapped turns it back.
std::optional<MappedParam> PerfView::SelectedMapped() const {
    if (!selected_) {
        return std::nullopt;
    }
    return MappedParam{static_cast<int>(selected_->grid), selected_->row, selected_->part};
}

// Brings a mapped parameter into view and selects it, switching views if needed. True means it
// really is selected now; that is checked against selected_, which SelectCell sets when the grid's
// current cell moves.
bool PerfView::ShowMapped(const MappedParam& m) {
    const PerfParam p{static_cast<PerfGrid>(m.grid), m.row, m.member};
    if (selected_ == p) {
        return true;
    }
    if (!MappedParamExists(MapEditor::Performance, m)) {
        return false;
    }
    if (p.grid != PerfGrid::Parts) {
        if (partsView_) {
            ShowCommon();
        }
        grids_[static_cast<std::size_t>(p.grid)]->SetCurrentCell(p.row, 1);
        return selected_ == p;
    }
    if (!partsView_) {
        ShowParts();
    }
    // Looks up the grid column now showing the parameter, or -1. The search starts at 2 because
    // the number and name columns hold no parameters. It is a lambda because the answer may change
    // after ChooseColumn.
    const auto column = [this, &p] {
        const auto& columns = model_.Columns();
        const auto* at = std::find(columns.begin() + 2, columns.end(), p.row);
        return at == columns.end() ? -1 : static_cast<int>(at - columns.begin());
    };
    if (column() < 0) {
        // A part parameter no column shows: the last choosable column shows it, as a choice
        // in its list would.
        ChooseColumn(kChoosableColumns - 1, p.row);
    }
    // Still not found when ChooseColumn refused the row, for instance one below
    // kFirstChoosableRow.
    if (column() < 0) {
        return false;
    }
    grids_[0]->SetCurrentCell(p.part, column());
    return selected_ == p;
}

void PerfView::NameEntered(const QString& text) {
    const QByteArray latin1 = text.toLatin1();
    const PerfSetName edit{std::string(latin1.constData(), std::size_t(latin1.size()))};
    (void)Commit(edit, EditText(edit));
    // Shows the name as the model keeps it, whether or not the edit changed anything.
    txtName_->setText(FromUtf8(model_.Name()));
    CurrentGridView()->setFocus();
}

// Column 0 switches MIDI reception and column 1 opens the part's sound; the parameter columns do
// nothing here.
void PerfView::OnPartDoubleClicked(int part, int column) {
    if (part < 0 || part >= kPerfParts) {
        return;
    }
    if (column == 0) {
        const PerfEdit edit = PerfToggleReceiveMidi{part};
        (void)Commit(edit, EditText(edit));
        return;
    }
    if (column == 1 && model_.HasParts()) {
        // The part's patch in the patch editor in part mode; part 10's rhythm set in whatever
        // editor the pool has for rhythm sets. Either edits the part's sound here.
        SharedSession().Record() =
            RecordBuilder(RecordOrigin::PerformanceEditor, this,
                          part == kRhythmPart ? AreaRhythm : AreaPatch, model_.PartPatch(part))
                .Part(part)
                .Channel(model_.PartChannel(part));
        // OpenEditorFor takes no arguments: what to open is in the session's record, which is why
        // that is filled in first. The link is made afterwards, when the new window can be found
        // among the top-level windows.
        if (host_.OpenEditorFor()) {
            LinkPartEditors(part);
        }
    }
}

// Finds the editors now holding this part's sound and ties their edits to this window. A viewer
// already in partEditors_ is skipped, or it would be connected twice and each of its edits taken
// twice.
void PerfView::LinkPartEditors(int part) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* viewer = qobject_cast<EditorWindow*>(w);
        if (viewer == nullptr || !viewer->EditsPartOf(this, part) ||
            std::any_of(partEditors_.begin(), partEditors_.end(),
                        [viewer](const PartEditorLink& l) { return l.viewer == viewer; })) {
            continue;
        }
        const ByteView now = model_.PartPatch(part);
        // The bytes are copied, because the view into the model says nothing about what the patch
        // was once it changes. ShowChange compares this copy with the current patch to see whether
        // the viewer still edits the same sound.
        partEditors_.push_back({viewer, part, Bytes(now.begin(), now.end())});
        viewer->SetHeldBy(this, part);
        // The QPointer turns null if the viewer is destroyed, so the handler does not call into a
        // window that is gone.
        connect(viewer, &EditorWindow::imageEdited, this,
                [this, viewer = QPointer<EditorWindow>(viewer), part] {
                    if (viewer) {
                        TakePartPatch(viewer, part);
                    }
                });
    }
}

// A null viewer is accepted, since the QPointer in a link may have been cleared by the time it is
// dropped. The entry in partEditors_ is left for the caller to remove.
void PerfView::Unlink(EditorWindow* viewer) {
    if (viewer != nullptr) {
        disconnect(viewer, nullptr, this, nullptr);
        viewer->SetHeldBy(nullptr, 0); // its edits are its own again
    }
}

// Takes the viewer's sound into the model as the part's patch. If the viewer has meanwhile been
// given another sound, the link is ended instead and the part keeps what it has.
void PerfView::TakePartPatch(EditorWindow* viewer, int part) {
    const auto link =
        std::find_if(partEditors_.begin(), partEditors_.end(),
                     [viewer](const PartEditorLink& l) { return l.viewer == viewer; });
    if (link == partEditors_.end()) {
        return;
    }
    if (!viewer->EditsPartOf(this, part)) {
        Unlink(viewer); // it holds another sound now
        partEditors_.erase(link);
        return;
    }
    // The patch is about to differ from link->taken. With ownChange_ still true, ShowChange would
    // take this for a foreign change, cut the link and leave the iterator used below invalid.
    ownChange_ = false;
    ShowChange(model_.TakePartPatch(part, viewer->PartSound()));
    ownChange_ = true;
    const ByteView now = model_.PartPatch(part);
    // Now the stored copy matches the model again, so the next edit made in this window finds the
    // link intact.
    link->taken.assign(now.begin(), now.end());
}

// Used when another performance takes the place of this one: the open viewers go on as ordinary
// editors and no longer write into its parts.
void PerfView::ForgetPartEditors() {
    for (const PartEditorLink& l : partEditors_) {
        Unlink(l.viewer);
    }
    partEditors_.clear();
}

void PerfView::RestoreState(const PerfSnapshot& state) {
    // The restored state may hold older part patches than the viewers do; with the flag off,
    // ShowChange does not drop their links for that.
    ownChange_ = false;
    ModelEditor::RestoreState(state);
    ownChange_ = true;
    // An open viewer holds its part's patch as it is now: undo here does not take it back.
    const std::vector<PartEditorLink> links = partEditors_;
    for (const PartEditorLink& l : links) {
        if (l.viewer) {
            TakePartPatch(l.viewer, l.part);
        }
    }
}

// Makes choosable column index (from 0) show parameter row. The fixed parameters below
// kFirstChoosableRow are refused. The choice goes straight to the model and not through Commit, so
// the header, the cells and the sending are handled here.
void PerfView::ChooseColumn(int index, int row) {
    if (index < 0 || index >= kChoosableColumns || row < kFirstChoosableRow ||
        row >= kPerfPartRows) {
        return;
    }
    const PerfChange c = model_.SetChoosableColumn(index, row);
    const auto& def = PerfPartParams[static_cast<std::size_t>(row)];
    lblPara_[static_cast<std::size_t>(index)]->setText(
        QString::fromLatin1(def.shortName.data(), qsizetype(def.shortName.size())));
    const int column = kFirstChoosableColumn + index;
    ParamGridModel* m = grids_[0]->GridModel();
    // The column now shows another parameter for the 16 parts, so its cells are stale from top to
    // bottom.
    for (int part = 0; part < kPerfParts; ++part) {
        m->RefreshCell(part, column);
    }
    if (partsView_ && grids_[0]->CurrentColumn() == column) {
        grids_[0]->ChooseCurrentCell(); // the column's new parameter is the selected one
    }
    if (Linked()) {
        SendEach(c.send);
    }
}

// Opens the one shared list under the header of the given column, or closes it if it is already
// open for that column. For a different column the open list simply moves there.
void PerfView::ToggleParaList(int index) {
    if (lstPara_->isVisible() && paraListFor_ == index) {
        lstPara_->hide();
        paraListFor_ = -1;
        return;
    }
    paraListFor_ = index;
    const int row = model_.Columns()[static_cast<std::size_t>(kFirstChoosableColumn + index)];
    lstPara_->setCurrentRow(row - kFirstChoosableRow);
    QLabel* header = lblPara_[static_cast<std::size_t>(index)];
    QPoint at = header->mapTo(this, QPoint(0, header->height()));
    // Keeps the list inside the window. In a window 520 wide the 170-wide list may start at 346 at
    // most, so under the last column, whose header starts at about 426, it is shifted to the left.
    at.setX(std::min(at.x(), width() - lstPara_->width() - 4));
    lstPara_->move(at);
    lstPara_->raise();
    lstPara_->show();
    // The list must have the focus: losing it again is what closes the list when the user clicks
    // elsewhere.
    lstPara_->setFocus();
}

// --- Sending ----------------------------------------------------------------------------------

void PerfView::RequestPartNames() {
    if (model_.HasParts() || !SharedSession().Idle()) {
        return;
    }
    Bytes answer;
    bool ok = false;
    {
        // The lock lives in this inner block, so it is released before the answer is decoded and
        // the grid updated. If it cannot be had, the request is dropped and not queued.
        TransferLock lock = SharedSession().TryLock(TransferMode::WaitingForAnswer);
        if (!lock) {
            return;
        }
        ok = host_.Midi().RequestAnswer(PartNameRequests(model_.Header()), kPartNameAnswerLength,
                                        false, answer);
    }
    const auto names = ok ? PartNamesFromAnswer(answer) : std::nullopt;
    if (!names) {
        return; // the names stay as they were
    }
    std::array<QString, kPerfParts> shown;
    for (int k = 0; k < kPerfParts; ++k) {
        shown[static_cast<std::size_t>(k)] = FromUtf8((*names)[static_cast<std::size_t>(k)]);
    }
    instrumentNames_ = shown;
    ParamGridModel* m = grids_[0]->GridModel();
    // Just the name column depends on these names, so the repaint is limited to column 1 of the 16
    // rows.
    emit m->dataChanged(m->index(0, 1), m->index(kPerfParts - 1, 1));
}

// The image goes out before the names are asked for, so that the question is put after the
// instrument has been sent this performance.
void PerfView::SendAsLinked() {
    SendWhole(WholeImage());
    RequestPartNames();
}

// Without the link the instrument's names say nothing about this performance, so they are dropped
// and the column falls back to the model's text.
void PerfView::LinkedChanged(bool on) {
    if (on) {
        RequestPartNames();
    } else {
        instrumentNames_.reset();
        ParamGridModel* m = grids_[0]->GridModel();
        emit m->dataChanged(m->index(0, 1), m->index(kPerfParts - 1, 1));
    }
}

// Holds a test note on the current part's channel while the button is down. The row is lit in the
// parts view, and the light is taken away on release in either view.
void PerfView::SoundTest(bool down) {
    const int channel = model_.PartChannel(currentPart_);
    if (down) {
        if (partsView_) {
            SetHighlight(currentPart_);
        }
        host_.Midi().TestNoteOn(channel);
    } else {
        host_.Midi().TestNoteOff(channel);
        SetHighlight(-1);
    }
}

// --- The bank ---------------------------------------------------------------------------------

void PerfView::OnBankClicked() {
    if (model_.Mode() != AreaPerfBank) {
        return;
    }
    // When the model reports that the bank entry was brought up to date, the list is refilled
    // first, so it does not open with an outdated name.
    if (model_.SyncBankEntry()) {
        FillBankList();
    }
    if (lstBank_->isVisible()) {
        lstBank_->hide();
        return;
    }
    const QPoint at = cmdBank_->mapTo(this, QPoint(0, cmdBank_->height()));
    // At most 16 entries are visible: a bank of 32 shows half of them and scrolls, while one of 5
    // gets a list just 5 rows high.
    lstBank_->setFixedSize(lstBank_->sizeHintForColumn(0) + 30,
                           std::min(16, lstBank_->count()) * lstBank_->sizeHintForRow(0) +
                               2 * lstBank_->frameWidth());
    lstBank_->move(at);
    lstBank_->raise();
    lstBank_->show();
    lstBank_->setFocus();
}

void PerfView::SelectBankEntry(int index) {
    lstBank_->hide();
    if (index < 0 || index >= model_.BankCount() || index == model_.BankIndex()) {
        return;
    }
    const bool linked = Linked();
    // Unlinked during the change, so that nothing goes out while the model and window are half way
    // to the new entry. If the model refuses the entry, the link is put back as it was.
    SetLinkedQuietly(false);
    PerfLoadResult r;
    if (!model_.SelectBankEntry(index, &r)) {
        SetLinkedQuietly(linked);
        return;
    }
    // The undo steps and the viewers' links belong to the entry just left; kept, they would write
    // its values and patches into the new one.
    NewHistory();
    ForgetPartEditors();
    instrumentNames_.reset();
    FillAll();
    if (r.errors > 0) {
        DialogOwnerScope owner(host_.UserDialogs(), this);
        host_.UserDialogs().ShowMessage(kPerformanceHadErrors);
    }
    if (linked) {
        // The box was unticked above, so ticking it is a real change and starts the work of
        // linking.
        chkLinked_->setChecked(true); // sends the chosen performance and asks for the names
    }
    CurrentGridView()->setFocus();
}

// --- Saving -----------------------------------------------------------------------------------

SaveResult PerfView::SaveImage(std::string& lastFile, Dialogs& dialogs,
                               const std::string& caption) {
    // A false result is passed on as Cancelled, whatever the reason for it.
    return SavePerformance(model_, lastFile, dialogs, caption) ? SaveResult::Saved
                                                               : SaveResult::Cancelled;
}

// --- Drag and drop ----------------------------------------------------------------------------

TransferRecord PerfView::RecordOf(const PerfDrag& drag) const {
    return RecordBuilder(RecordOrigin::PerformanceEditor, this, static_cast<DumpArea>(drag.kind),
                         drag.data)
        .Part(drag.part)
        .Channel(drag.channel);
}

void PerfView::StartDrag(const PerfDrag& drag, int picture) {
    // Kind 0 marks a drag with nothing to carry, so the session's record is not overwritten for
    // it.
    if (drag.kind == 0) {
        return;
    }
    // The record must be in place before the drag starts: a window under the pointer finds the
    // kind in the mime data, but the sound itself in the session's record.
    SharedSession().Record() = RecordOf(drag);
    const auto pic = static_cast<DragPicture>(picture);
    StartEditorDrag(this, static_cast<DumpArea>(drag.kind), pic, DropOf(pic));
    // The pointer may have lit a row of this window on its way, so the light is cleared at the
    // end.
    SetHighlight(-1);
}

// The kind in the mime data must match the session's record. A drag from elsewhere, or a record
// replaced since, gives nullopt and is refused. The result is a copy.
std::optional<TransferRecord> PerfView::DraggedRecord(const QMimeData* mime) const {
    const auto kind = TransferKindOf(mime);
    if (!kind || *kind != SharedSession().Record().kind) {
        return std::nullopt;
    }
    return SharedSession().Record();
}

// The model decides what a drop would do, and the drag, drop and delayed paths ask through here so
// that they get the same answer. The model is also told whether the record comes from this very
// window, as a part moved within one performance does.
PerfDropPlan PerfView::PlanDropOf(const TransferRecord& record, bool partsGrid, int row) const {
    return model_.PlanDrop(record, record.originWindow == this, partsGrid && partsView_, row);
}

bool PerfView::DragOverGrid(QDragMoveEvent* event, bool partsGrid, int row) {
    const auto d = DraggedRecord(event->mimeData());
    if (!d) {
        SetHighlight(-1);
        event->ignore();
        return false;
    }
    const PerfDropPlan plan = PlanDropOf(*d, partsGrid, row);
    // The light follows the plan and not the pointer: the model picks the row, which may be none.
    SetHighlight(plan.highlightRow);
    if (plan.action == PerfDropPlan::Action::Refuse) {
        event->ignore();
        return false;
    }
    event->acceptProposedAction();
    return true;
}

void PerfView::DropRecord(const TransferRecord& record, bool partsGrid, int row) {
    DialogOwnerScope owner(host_.UserDialogs(), this);
    // Planned anew, because this runs from a timer after the drop event and the model or the view
    // may have changed in between.
    const PerfDropPlan plan = PlanDropOf(record, partsGrid, row);
    if (plan.action == PerfDropPlan::Action::Refuse) {
        SetHighlight(-1);
        return;
    }
    SetHighlight(plan.highlightRow);
    // A plan without a question goes straight ahead. On a no the performance stays as it is; if
    // the plan asks for it and the window is linked, it is sent again whole.
    if (!plan.question.empty() &&
        !host_.UserDialogs().AskYesNo(plan.question, windowTitle().toStdString())) {
        SetHighlight(-1);
        if (plan.resendWhenDeclined && Linked()) {
            SendAsLinked();
        }
        return;
    }
    // A whole performance replaces the model and starts a new history; the other actions are
    // single edits that go through Commit and can be undone.
    if (plan.action == PerfDropPlan::Action::LoadPerformance) {
        LoadDropped(record, plan.loadKind);
    } else {
        (void)Commit(plan.edit, EditText(plan.edit));
    }
    SetHighlight(-1);
}

void PerfView::LoadDropped(const TransferRecord& record, int kind) {
    // A dropped performance comes in unlinked: nothing is sent until the user ticks it again.
    SetLinkedQuietly(false);
    instrumentNames_.reset();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PerfLoadResult r = model_.Load(kind, record.data, host_.UserDialogs());
    // After the load, because the earlier undo steps describe a performance that is no longer
    // here.
    NewHistory();
    ForgetPartEditors();
    FillAll();
    QApplication::restoreOverrideCursor();
    if (r.errors > 0) {
        host_.UserDialogs().ShowMessage(kPerformanceHadErrors);
    }
}

void PerfView::dragEnterEvent(QDragEnterEvent* event) {
    // Outside the grids there is no row, so the drop is planned for the window as a whole.
    DragOverGrid(event, false, -1);
}

void PerfView::dragMoveEvent(QDragMoveEvent* event) {
    DragOverGrid(event, false, -1);
}

void PerfView::dragLeaveEvent(QDragLeaveEvent* event) {
    SetHighlight(-1);
    QWidget::dragLeaveEvent(event);
}

void PerfView::dropEvent(QDropEvent* event) {
    const auto d = DraggedRecord(event->mimeData());
    // Planned already here, because the drag source has to be told at once whether the drop is
    // taken; the work itself comes later.
    if (!d || PlanDropOf(*d, false, -1).action == PerfDropPlan::Action::Refuse) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The lambda captures by value, so it takes its own copy of the record even though this name
    // is a reference; d is gone when the timer fires.
    const TransferRecord& record = *d;
    // After the drag has ended: the question must not run inside the drop.
    QTimer::singleShot(0, this, [this, record] { DropRecord(record, false, -1); });
}

// Serves three groups of widgets: the two floating lists, the choosable headers and the grids'
// viewports. True means the event ends here, false lets the widget handle it as well, and anything
// unknown goes to the base class.
bool PerfView::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((watched == lstPara_ || watched == lstBank_) && type == QEvent::FocusOut) {
        static_cast<QWidget*>(watched)->hide();
        if (watched == lstPara_) {
            // The list is hidden now, so it belongs to no column; a click on the same header opens
            // it again.
            paraListFor_ = -1;
        }
        return false;
    }
    if ((watched == lstPara_ || watched == lstBank_) && type == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        auto* list = static_cast<QListWidget*>(watched);
        if (k->key() == Qt::Key_Escape) {
            list->hide();
            CurrentGridView()->setFocus();
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && list->currentItem()) {
            // Enter takes the same path as a click, so choosing by keyboard and by mouse cannot
            // come to differ.
            emit list->itemClicked(list->currentItem());
            return true;
        }
        return false;
    }
    for (int i = 0; i < kChoosableColumns; ++i) {
        if (watched == lblPara_[static_cast<std::size_t>(i)] && type == QEvent::MouseButtonPress) {
            ToggleParaList(i);
            return true;
        }
    }
    // The grids' viewports: drags out of the parts grid's first two columns, drops on any grid.
    for (PerfGrid g : {PerfGrid::Parts, PerfGrid::Common, PerfGrid::Efx}) {
        ParamGrid* grid = grids_[static_cast<std::size_t>(g)];
        if (watched != grid->viewport()) {
            continue;
        }
        const bool parts = g == PerfGrid::Parts;
        if (type == QEvent::DragEnter || type == QEvent::DragMove) {
            // The cast fits both types, since QDragEnterEvent derives from QDragMoveEvent.
            auto* e = static_cast<QDragMoveEvent*>(event);
            // rowAt gives -1 below the last row, the same value that stands for no row elsewhere.
            DragOverGrid(e, parts, parts ? grid->rowAt(e->position().toPoint().y()) : -1);
            // Stops the event here, so the item view's own drag handling does not overrule the
            // answer just given.
            return true;
        }
        if (type == QEvent::DragLeave) {
            SetHighlight(-1);
            return true;
        }
        if (type == QEvent::Drop) {
            auto* e = static_cast<QDropEvent*>(event);
            const auto d = DraggedRecord(e->mimeData());
            const int row = parts ? grid->rowAt(e->position().toPoint().y()) : -1;
            if (!d || PlanDropOf(*d, parts, row).action == PerfDropPlan::Action::Refuse) {
                SetHighlight(-1);
                e->ignore();
                return true;
            }
            e->acceptProposedAction();
            const TransferRecord& record = *d;
            QTimer::singleShot(0, this,
                               [this, record, parts, row] { DropRecord(record, parts, row); });
            return true;
        }
        // What follows concerns drags that start in the parts grid; the other two grids keep their
        // normal mouse handling.
        if (!parts) {
            return false;
        }
        if (type == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const QModelIndex at =
                grid->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            // The column is noted at the press, because the pointer may be over another one when
            // the drag is recognised. A press in a parameter column, or beside the cells, gives -1
            // and starts no drag.
            pressColumn_ = at.isValid() && at.column() < 2 ? at.column() : -1;
        }
        // DragStarts stands first in the condition so that it is called for each event that gets
        // this far, the press included, whatever pressColumn_ holds.
        if (DragStarts(grid->viewport(), event) && pressColumn_ >= 0) {
            // The drag carries the current part and not the row under the pointer, which may have
            // moved on to a neighbouring row by now.
            const int part = currentPart_;
            if (pressColumn_ == 0) {
                StartDrag(model_.DragPartSettings(part), int(DragPicture::DragPart));
            } else if (model_.HasParts()) {
                StartDrag(
                    model_.DragPartPatch(part),
                    int(part == kRhythmPart ? DragPicture::DragRhythm : DragPicture::DragPatch));
            }
            return true;
        }
        return false;
    }
    return EditorWindow::eventFilter(watched, event);
}

// The handle drags the whole performance, through the same StartDrag as the part drags, so the
// record is filled in the same way.
void PerfView::StartHandleDrag() {
    StartDrag(model_.DragPerformance(), int(DragPicture::DragPerf));
}

} // namespace orvex
