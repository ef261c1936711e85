// The Patch Library window: search, audition, hand-over to the editors and the organizer, tags,
// favourites, bank export and imports on a worker thread.
#include "app/library/library_window.h"

#include "app/common/busy_pointer.h"
#include "app/common/close_question.h"
#include "app/common/editor_host.h"
#include "app/common/widgets.h"
#include "app/library/library_results.h"
#include "app/library/patch_organizer.h"
#include "engine/files/paths.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/text.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

namespace orvex {

namespace {

// Each change in a text box restarts this wait, because starting a running single-shot timer
// begins it anew. Typing with gaps shorter than 40 ms therefore costs one search, run after the
// last key.
constexpr int kSearchDelayMs = 40;
// Arrow keys held down send only the patch the list stops on, not every one it passes.
constexpr int kAuditionDelayMs = 60;
// The interval at which PollImport looks at the shared state. closeEvent relies on it too: when
// nothing else happens, this timer wakes its wait for the end of an import.
constexpr int kImportPollMs = 50;
// Categories run from 0 to 38 here. BuildControls asks CategoryText for each number and keeps the
// number as the data of the list item.
constexpr int kCategories = 39;

// Groups digits the English way whatever the system locale is, so 1234567 reads 1,234,567. The
// cast picks one overload of QLocale::toString, since std::int64_t need not be the same type as
// qlonglong.
QString Thousands(std::int64_t n) {
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(n));
}

// The result list; a drag of ours takes the button's release, after which the view must not go
// on selecting as the mouse moves.
class ResultTable : public QTableView {
public:
    using QTableView::QTableView;
    // setState is protected in the Qt view, hence the subclass. eventFilter calls this through a
    // static_cast, which holds because BuildControls creates grdResults_ as a ResultTable;
    // creating it as a plain QTableView would break that cast.
    void EndSelecting() { setState(NoState); }
};

// Cuts at commas, trims each part, and drops empty parts and repeats that differ only in case; the
// first spelling wins. "Bass, bass ,, Warm" gives "Bass" and "Warm". A tag can therefore not
// contain a comma when typed here.
QStringList SplitTags(const QString& text) {
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString tag = part.trimmed();
        if (!tag.isEmpty() && !out.contains(tag, Qt::CaseInsensitive)) {
            out << tag;
        }
    }
    return out;
}

} // namespace

// What the import thread and the window share; the window polls it.
struct LibraryWindow::ImportState {
    // Atomic because the window sets it without taking the lock, while the worker reads it through
    // ImportOptions and in its wait for an answer.
    std::atomic<bool> cancel{false};
    std::mutex lock;
    // Wakes the worker waiting for an external-wave answer. Notified when the answer is stored and
    // when the import is cancelled, so that a stop does not hang on an open question.
    std::condition_variable answered;
    ImportProgress progress; // under lock
    bool done = false;       // under lock
    ImportReport report;     // under lock, once done
    // 0 means that no question is waiting. The worker sets it when it asks and puts it back to 0
    // once it has an answer or was cancelled.
    int askKind = 0;         // an external-wave question waiting for the window, under lock
    // Empty from the moment the worker asks until PollImport stores the group chosen. Once filled,
    // it also keeps the window from asking again before the worker has woken and cleared askKind.
    // Under lock as well.
    std::optional<int> answer;
};

// The order of the steps matters: the model must exist before BuildControls hands it to the table,
// and the tag list must be filled before Search, which reads its query from the controls. Takes
// ownership of the library; the model keeps only a reference to it.
LibraryWindow::LibraryWindow(EditorHost& host, std::unique_ptr<PatchLibrary> library,
                             const WaveCards* cards, KeepEveryPatchSetting keep)
    : QWidget(host.MainWidget(), Qt::Window), host_(host), library_(std::move(library)),
      cards_(cards), keep_(std::move(keep)) {
    setObjectName(QStringLiteral("frmLibrary"));
    setWindowTitle(QString::fromLatin1(kLibraryCaption));
    setAcceptDrops(true);
    // A replaceable function: the import buttons call choosePaths, not AskPaths, so another source
    // of paths can be set without touching the buttons.
    choosePaths = [this](bool folder) { return AskPaths(folder); };
    results_ = new LibraryResults(*library_, cards_, this);
    connect(results_, &LibraryResults::fetchFailed, this, &LibraryWindow::ShowFailure);
    // A list shown from its first page that turned out otherwise keeps what was chosen.
    connect(results_, &LibraryResults::resultsReplacing, this, [this] {
        // The rows still have their old meaning at this signal, so the current patch and the
        // chosen ones are noted by id now. After the reset a row number may stand for another
        // patch.
        const std::optional<LibraryRow> current = results_->Row(CurrentRow());
        replacing_ = WhatIsShown(current ? current->id : -1);
    });
    connect(results_, &LibraryResults::resultsReplaced, this, [this] {
        ShowCount();
        ShowAgain(replacing_);
    });
    BuildControls();

    tmrSearch_.setObjectName(QStringLiteral("tmrSearch"));
    tmrSearch_.setSingleShot(true);
    tmrSearch_.setInterval(kSearchDelayMs);
    connect(&tmrSearch_, &QTimer::timeout, this, &LibraryWindow::Search);
    tmrAudition_.setObjectName(QStringLiteral("tmrAudition"));
    tmrAudition_.setSingleShot(true);
    tmrAudition_.setInterval(kAuditionDelayMs);
    connect(&tmrAudition_, &QTimer::timeout, this, [this] { (void)Audition(CurrentRow()); });
    tmrImport_.setObjectName(QStringLiteral("tmrImport"));
    tmrImport_.setInterval(kImportPollMs);
    connect(&tmrImport_, &QTimer::timeout, this, &LibraryWindow::PollImport);

    // Two states stand in the way of closing. While the file dialog of AskPaths is up the answer
    // is no without a question, because its nested event loop still runs inside a call on this
    // window. While an import runs the user decides; closeEvent then does the stopping.
    SetCloseQuestion(this, [this] {
        if (choosing_) {
            return false;
        }
        if (!importing_) {
            return true;
        }
        DialogOwnerScope owner(host_.UserDialogs(), this);
        return host_.UserDialogs().AskYesNo(
            "An import is running.\nStop it? Nothing of it is kept.", Caption());
    });
    FillTagList();
    Search();
    // At this point the filters are still at their defaults, so no result and no error means that
    // the library itself holds nothing. The error test keeps this text from replacing the reason
    // shown by ShowFailure.
    if (results_->Count() == 0 && library_->LastError().empty()) {
        lblStatus_->setText(tr("The library is empty: import files or folders of patches."));
    }
    resize(780, 540);
}

// Winds down in a fixed order: pending tags are written while the library and the controls still
// work, then the tag box is cut off, then the worker is told to stop and joined. Destroying a
// std::thread that is still joinable would end the program.
LibraryWindow::~LibraryWindow() {
    // Tags typed and not yet applied are kept; the box must not call back into this window once
    // it is half torn down (it loses the focus when the base class hides the window).
    if (txtTags_->hasFocus()) {
        ApplyTags(txtTags_->text());
    }
    txtTags_->disconnect(this);
    if (import_) {
        // The flag goes first and the wake-up second, so that a worker waiting for an answer finds
        // the cancel set when it looks again.
        import_->cancel = true;
        import_->answered.notify_all();
    }
    if (worker_.joinable()) {
        worker_.join();
    }
}

// Builds the controls from top to bottom, then connects them. Connections come last so that
// setting initial values starts no search. Object names matter beyond styling: LibraryOpener finds
// the search box by its name.
void LibraryWindow::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(6);

    // What to look for.
    auto* find = new QGridLayout;
    find->setHorizontalSpacing(6);
    find->setVerticalSpacing(4);
    auto* lblSearch = MakeLabel(this, "lblSearch", "&Find:");
    txtSearch_ = MakeNamed<QLineEdit>("txtSearch", this);
    txtSearch_->setPlaceholderText(tr("any part of a name"));
    txtSearch_->setClearButtonEnabled(true);
    lblSearch->setBuddy(txtSearch_);
    auto* lblCategory = MakeLabel(this, "lblCategory", "C&ategory:");
    lstCategory_ = MakeNamed<QComboBox>("lstCategory", this);
    lstCategory_->addItem(tr("All categories"));
    for (int c = 0; c < kCategories; ++c) {
        // The category number travels as item data because the list position is shifted by the
        // "All categories" entry: position 1 holds category 0. QueryFromControls reads the data,
        // not the position.
        lstCategory_->addItem(Q(CategoryText(c)), c);
    }
    lblCategory->setBuddy(lstCategory_);
    auto* lblWave = MakeLabel(this, "lblWave", "&Wave:");
    txtWave_ = MakeNamed<QLineEdit>("txtWave", this);
    txtWave_->setPlaceholderText(tr("part of a wave name"));
    txtWave_->setClearButtonEnabled(true);
    lblWave->setBuddy(txtWave_);
    auto* lblSource = MakeLabel(this, "lblSource", "So&urce:");
    txtSource_ = MakeNamed<QLineEdit>("txtSource", this);
    txtSource_->setPlaceholderText(tr("part of a file path"));
    txtSource_->setClearButtonEnabled(true);
    lblSource->setBuddy(txtSource_);
    auto* lblTag = MakeLabel(this, "lblTag", "Ta&g:");
    lstTag_ = MakeNamed<QComboBox>("lstTag", this);
    lstTag_->setMinimumContentsLength(10);
    lblTag->setBuddy(lstTag_);
    chkFavourites_ = MakeNamed<QCheckBox>("chkFavourites", tr("Favourites &only"), this);
    find->addWidget(lblSearch, 0, 0);
    find->addWidget(txtSearch_, 0, 1, 1, 3);
    find->addWidget(lblCategory, 0, 4);
    find->addWidget(lstCategory_, 0, 5, 1, 2);
    find->addWidget(lblWave, 1, 0);
    find->addWidget(txtWave_, 1, 1);
    find->addWidget(lblSource, 1, 2);
    find->addWidget(txtSource_, 1, 3);
    find->addWidget(lblTag, 1, 4);
    find->addWidget(lstTag_, 1, 5);
    find->addWidget(chkFavourites_, 1, 6);
    find->setColumnStretch(1, 1);
    find->setColumnStretch(3, 1);
    outer->addLayout(find);

    // The results.
    grdResults_ = MakeNamed<ResultTable>("grdResults", this);
    grdResults_->setAccessibleName(tr("Library results"));
    grdResults_->setModel(results_);
    grdResults_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdResults_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdResults_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdResults_->setDragEnabled(false); // our own drag, with the transfer record
    grdResults_->setShowGrid(false);
    grdResults_->setAlternatingRowColors(true);
    grdResults_->setWordWrap(false);
    grdResults_->setTabKeyNavigation(false);
    grdResults_->verticalHeader()->hide();
    const int rowHeight = grdResults_->fontMetrics().height() + 4;
    // With a fixed height for all rows the view need not measure the contents of any row, which
    // matters for a model that fetches its rows page by page.
    grdResults_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdResults_->verticalHeader()->setDefaultSectionSize(rowHeight);
    QHeaderView* header = grdResults_->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    const int ch = grdResults_->fontMetrics().averageCharWidth();
    header->resizeSection(LibraryResults::ColFavourite, ch * 4);
    header->resizeSection(LibraryResults::ColName, ch * 18);
    header->resizeSection(LibraryResults::ColCategory, ch * 14);
    header->resizeSection(LibraryResults::ColWaves, ch * 26);
    header->resizeSection(LibraryResults::ColTags, ch * 14);
    header->setStretchLastSection(true);
    // A click on a column's header sorts by it; a second click the other way.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(LibraryResults::ColName, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, &LibraryWindow::SortBy);
    // Two filters, because Qt delivers key presses to the table itself and mouse events to its
    // viewport. eventFilter tells them apart by the watched object.
    grdResults_->installEventFilter(this);
    grdResults_->viewport()->installEventFilter(this);
    grdResults_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdResults_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = grdResults_->indexAt(at);
        if (index.isValid()) {
            // The signal's position is in viewport coordinates for a scrolling view, so it is the
            // viewport that maps it to the screen. Mapping from the table would be off by the
            // height of the header.
            const QPoint global = grdResults_->viewport()->mapToGlobal(at);
            OpenResultMenu(index.row(), &global);
        }
    });

    // Every name and place the library keeps for the current result, beside the list.
    lblDetails_ = MakeLabel(this, "lblDetails", "");
    lblDetails_->setObjectName(QStringLiteral("lblDetails"));
    lblDetails_->setWordWrap(true);
    lblDetails_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDetails_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Names and file paths come from files, so they are shown as they stand. With automatic format
    // detection, a name containing something like a tag could be taken as rich text.
    lblDetails_->setTextFormat(Qt::PlainText);
    lblDetails_->setMargin(6);
    lblDetails_->setFrameShape(QFrame::StyledPanel);
    lblDetails_->setMinimumWidth(ch * 26);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splResults"));
    split->addWidget(grdResults_);
    split->addWidget(lblDetails_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    outer->addWidget(split, 1);

    // The current result's marks.
    auto* marks = new QHBoxLayout;
    marks->setSpacing(6);
    chkFavourite_ = MakeNamed<QCheckBox>("chkFavourite", tr("Fa&vourite"), this);
    chkFavourite_->setToolTip(tr("Mark the chosen patches as favourites; they are listed first"));
    auto* lblTags = MakeLabel(this, "lblTags", "&Tags:");
    txtTags_ = MakeNamed<QLineEdit>("txtTags", this);
    txtTags_->setPlaceholderText(tr("tags of the chosen patches, separated by commas"));
    txtTags_->setToolTip(tr("Enter applies the tags to every chosen patch"));
    lblTags->setBuddy(txtTags_);
    chkFavouritesFirst_ = MakeNamed<QCheckBox>("chkFavouritesFirst", tr("Favourites fi&rst"), this);
    chkFavouritesFirst_->setToolTip(tr("List the favourites before the others, in every order"));
    // Set before its toggled signal is connected further down; the other way round, building the
    // window would already run a query.
    chkFavouritesFirst_->setChecked(true);
    marks->addWidget(chkFavourite_);
    marks->addSpacing(12);
    marks->addWidget(lblTags);
    marks->addWidget(txtTags_, 1);
    marks->addSpacing(12);
    marks->addWidget(chkFavouritesFirst_);
    outer->addLayout(marks);
    BuildMemoryControls(outer);

    // The last import's files that could not be used.
    picReport_ = MakeStrip(this, "picReport");
    auto* report = new QGridLayout(picReport_);
    report->setContentsMargins(6, 4, 6, 5);
    lblReport_ = MakeLabel(picReport_, "lblReport", "");
    lblReport_->setWordWrap(true);
    cmdHideReport_ = MakeButton(picReport_, "cmdHideReport", "&Hide");
    lstReport_ = MakeNamed<QListWidget>("lstReport", picReport_);
    lstReport_->setAccessibleName(tr("Import report"));
    lstReport_->setMaximumHeight(lstReport_->fontMetrics().height() * 6);
    report->addWidget(lblReport_, 0, 0);
    report->addWidget(cmdHideReport_, 0, 1, Qt::AlignTop);
    report->addWidget(lstReport_, 1, 0, 1, 2);
    report->setColumnStretch(0, 1);
    picReport_->hide();
    outer->addWidget(picReport_);

    // Count, import progress and the commands.
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    lblCount_ = MakeLabel(this, "lblCount", "");
    // Wide enough for the longest fixed text, so that the row does not shift when ShowFailure puts
    // "Damaged library" here.
    lblCount_->setMinimumWidth(
        std::max(ch * 16, lblCount_->fontMetrics().horizontalAdvance(tr("Damaged library")) + ch));
    lblStatus_ = MakeStatusLabel(this, "lblStatus");
    prgImport_ = MakeNamed<QProgressBar>("prgImport", this);
    prgImport_->setMaximumWidth(ch * 24);
    prgImport_->hide();
    cmdCancel_ = MakeButton(this, "cmdCancel", "Cancel");
    cmdCancel_->setToolTip(tr("Stop the import; the library stays as it was"));
    cmdCancel_->hide();
    status->addWidget(lblCount_);
    status->addWidget(lblStatus_, 1);
    status->addWidget(prgImport_);
    status->addWidget(cmdCancel_);
    outer->addLayout(status);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    cmdImportFiles_ = MakeButton(this, "cmdImportFiles", "&Import files...");
    cmdImportFiles_->setToolTip(tr("Take every patch of SysEx, MIDI, SVD and model-46h files"));
    cmdImportFolder_ = MakeButton(this, "cmdImportFolder", "Import fol&der...");
    cmdImportFolder_->setToolTip(tr("Take every patch of every file in a folder and below"));
    cmdExport_ = MakeButton(this, "cmdExport", "&Export selection...");
    cmdExport_->setToolTip(tr("Save the chosen patches (128 at most) as a bank of user patches"));
    cmdClose_ = MakeButton(this, "cmdClose", "&Close");
    buttons->addWidget(cmdImportFiles_);
    buttons->addWidget(cmdImportFolder_);
    buttons->addStretch(1);
    buttons->addWidget(cmdExport_);
    buttons->addWidget(cmdClose_);
    outer->addLayout(buttons);

    connect(txtSearch_, &QLineEdit::textChanged, this, [this] { tmrSearch_.start(); });
    connect(txtWave_, &QLineEdit::textChanged, this, [this] { tmrSearch_.start(); });
    connect(txtSource_, &QLineEdit::textChanged, this, [this] { tmrSearch_.start(); });
    // activated, and clicked for the check box below, fire on user action only. FillTagList can
    // therefore clear and refill the tag list without starting a search each time.
    connect(lstCategory_, qOverload<int>(&QComboBox::activated), this, &LibraryWindow::Search);
    connect(lstTag_, qOverload<int>(&QComboBox::activated), this, &LibraryWindow::Search);
    connect(chkFavourites_, &QCheckBox::clicked, this, &LibraryWindow::Search);
    // For the Down and Enter keys, which eventFilter takes from the search box into the result
    // list.
    txtSearch_->installEventFilter(this);
    // Must come after setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one.
    connect(grdResults_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &LibraryWindow::OnCurrentChanged);
    connect(grdResults_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { cmdExport_->setEnabled(grdResults_->selectionModel()->hasSelection()); });
    connect(grdResults_, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { (void)OpenInEditor(index.row()); });
    // clicked and not toggled: ShowCurrent sets this box each time the current row changes, and
    // with toggled that would write the mark back to the library for the chosen rows.
    connect(chkFavourite_, &QCheckBox::clicked, this, &LibraryWindow::SetFavourite);
    // Enter, and leaving the box for anywhere else, apply what was typed.
    connect(txtTags_, &QLineEdit::editingFinished, this, [this] { ApplyTags(txtTags_->text()); });
    // toggled also fires when the code sets the box, which is why SetOrder blocks the box's
    // signals around its own setChecked. Without that the two would call each other.
    connect(chkFavouritesFirst_, &QCheckBox::toggled, this, [this](bool on) {
        LibraryOrder order = results_->Order();
        order.favouritesFirst = on;
        SetOrder(order);
    });
    connect(cmdHideReport_, &QPushButton::clicked, picReport_, &QWidget::hide);
    connect(cmdCancel_, &QPushButton::clicked, this, &LibraryWindow::CancelImport);
    // An empty list of paths means that the dialog was cancelled, and then nothing is started or
    // changed.
    connect(cmdImportFiles_, &QPushButton::clicked, this, [this] {
        const auto paths = choosePaths(false);
        if (!paths.empty()) {
            (void)StartImport(paths);
        }
    });
    connect(cmdImportFolder_, &QPushButton::clicked, this, [this] {
        const auto paths = choosePaths(true);
        if (!paths.empty()) {
            (void)StartImport(paths);
        }
    });
    connect(cmdExport_, &QPushButton::clicked, this, &LibraryWindow::ExportSelection);
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);
    cmdExport_->setEnabled(false);
    BuildMenu();
}

// Creates the fixed entries once. Their texts must stand in the order of the MenuEntry values,
// since the position in the array is both the key into menuActions_ and the entry passed to
// RunMenuEntry. Separators go before the favourite entry and before the file entry.
void LibraryWindow::BuildMenu() {
    mnuResults_ = MakeNamed<QMenu>("mnuResults", this);
    const std::array<const char*, MenuEntries> texts{"&Open in editor",
                                                     "&Audition",
                                                     "Add to o&rganizer",
                                                     "&Favourite",
                                                     "&Tags...",
                                                     "&Export selection...",
                                                     "Show file &location",
                                                     "Re&move from library"};
    for (int e = 0; e < MenuEntries; ++e) {
        if (e == MenuFavourite || e == MenuShowFile) {
            mnuResults_->addSeparator();
        }
        QAction* a = mnuResults_->addAction(tr(texts[e]));
        a->setObjectName(QStringLiteral("mnuResults_%1").arg(e));
        // The loop variable is captured by value; by reference, the actions would refer to a
        // variable that is gone when the menu is used.
        connect(a, &QAction::triggered, this, [this, e] { RunMenuEntry(MenuEntry(e)); });
        menuActions_[e] = a;
    }
    menuActions_[MenuFavourite]->setCheckable(true);
    // Opens the folder holding the file, not the file: for /music/banks/a.syx the desktop shows
    // /music/banks. Kept in a replaceable function, like choosePaths; RunMenuEntry checks that it
    // is set.
    showFile = [](const std::string& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Q(path)).absolutePath()));
    };
}

// Prepares the menu for one row, then shows it. The row is made current first, because the entries
// act on the current row and the chosen rows. With a null position everything is prepared and
// nothing pops up.
void LibraryWindow::OpenResultMenu(int row, const QPoint* globalPos) {
    const std::optional<LibraryRow> r = results_->Row(row);
    if (!r) {
        return;
    }
    // A row outside the selection replaces it. A row inside it only becomes current, with
    // NoUpdate, so that with five patches chosen the menu still acts on all five. Both ways are
    // quiet: opening a menu must not send a patch.
    if (!grdResults_->selectionModel()->isRowSelected(row, {})) {
        SetCurrentQuietly(row);
    } else {
        quiet_ = true;
        grdResults_->selectionModel()->setCurrentIndex(
            results_->index(row, LibraryResults::ColName), QItemSelectionModel::NoUpdate);
        quiet_ = false;
        ShowCurrent();
    }
    const bool writable = !library_->Damaged() && !importing_;
    const Session& session = host_.SharedSession();
    // The same conditions as in Audition, so that the entry is not offered when the call would
    // return at once.
    menuActions_[MenuAudition]->setEnabled(session.Idle() && host_.Midi().SelectedOutput() >= 0);
    menuActions_[MenuAddToOrganizer]->setEnabled(static_cast<bool>(openOrganizer));
    menuActions_[MenuFavourite]->setEnabled(writable);
    menuActions_[MenuFavourite]->setChecked(r->favourite);
    menuActions_[MenuTags]->setEnabled(writable);
    menuActions_[MenuExport]->setEnabled(!importing_);
    menuActions_[MenuShowFile]->setEnabled(!r->firstFile.empty());
    menuActions_[MenuRemove]->setEnabled(writable);
    // The entries of the library's memory, for this row.
    for (QAction* a : mnuResults_->actions()) {
        // The memory entries depend on the row, so those of the last opening are taken out first;
        // otherwise they would pile up with each opening. deleteLater leaves an action alive until
        // control is back in the event loop, in case it is still in use.
        if (a->property("memoryEntry").toBool()) {
            mnuResults_->removeAction(a);
            a->deleteLater();
        }
    }
    // Taken before the separator is added, so that the separator is marked as a memory entry as
    // well and disappears with the others next time.
    const QList<QAction*> before = mnuResults_->actions();
    mnuResults_->addSeparator();
    AddMemoryEntries(*mnuResults_, row);
    for (QAction* a : mnuResults_->actions()) {
        if (!before.contains(a)) {
            a->setProperty("memoryEntry", true);
        }
    }
    if (globalPos != nullptr) {
        mnuResults_->popup(*globalPos);
    }
}

void LibraryWindow::RunMenuEntry(MenuEntry entry) {
    const int row = CurrentRow();
    switch (entry) {
    case MenuOpen:
        (void)OpenInEditor(row);
        break;
    case MenuAudition:
        (void)Audition(row);
        break;
    case MenuAddToOrganizer:
        (void)AddToOrganizer();
        break;
    case MenuFavourite:
        // Qt has already flipped a checkable action when triggered is emitted, so isChecked is the
        // state wanted now, not the one before the click.
        SetFavourite(menuActions_[MenuFavourite]->isChecked());
        break;
    case MenuTags:
        // Tags are not edited in the menu: the entry moves to the tag box with its text selected,
        // and the usual way through editingFinished applies them.
        txtTags_->setFocus(Qt::OtherFocusReason);
        txtTags_->selectAll();
        break;
    case MenuExport:
        ExportSelection();
        break;
    case MenuShowFile:
        if (const auto r = results_->Row(row); r && showFile) {
            showFile(r->firstFile);
        }
        break;
    case MenuRemove:
        (void)RemoveChosen();
        break;
    case MenuEntries:
        break;
    }
}

// Collects the images first and asks for the organizer only when there is at least one, so that no
// window is opened for nothing. Images that do not have the full patch length are left out; the
// others are still added.
bool LibraryWindow::AddToOrganizer() {
    if (!openOrganizer) {
        return false;
    }
    std::vector<LibraryRow> rows = ChosenRows();
    std::vector<Bytes> images;
    for (const LibraryRow& r : rows) {
        Bytes image = library_->ImageWithName(r.id, r.rawName);
        if (image.size() == kPatchLength) {
            images.push_back(std::move(image));
        }
    }
    if (images.empty()) {
        return false;
    }
    PatchOrganizer* organizer = openOrganizer();
    return organizer != nullptr && organizer->AddPatches(images);
}

// Works in three steps: PlanRemoval tells what would happen, the user confirms it, and Remove does
// it. True only when the removal was carried out; refused, cancelled and failed all return false.
bool LibraryWindow::RemoveChosen() {
    const std::vector<LibraryRow> rows = ChosenRows();
    if (rows.empty() || library_->Damaged() || importing_) {
        return false;
    }
    std::vector<std::int64_t> ids;
    for (const LibraryRow& r : rows) {
        ids.push_back(r.id);
    }
    // Nothing is removed yet. The counts of the plan feed the early exit, the wording of the
    // question and the status text at the end.
    const std::optional<LibraryRemoval> plan = library_->PlanRemoval(ids);
    if (!plan) {
        ShowFailure(Q(library_->LastError()));
        return false;
    }
    const bool one = rows.size() == 1;
    const std::string what =
        one ? "\"" + rows.front().name + "\"" : std::to_string(rows.size()) + " patches";
    // What the program received, opened or saved stays for its history (a received sound may be
    // in no file at all); only where it was found is forgotten.
    if (plan->patchesGone == 0 && plan->places == 0) {
        lblStatus_->setText(
            Q("Nothing to remove: " + what + (one ? " is" : " are") + " in no file; Orvex keeps " +
              (one ? "it for its" : "them for their") + " history (received, opened or saved)"));
        return false;
    }
    std::string question = "Remove " + what + " from the library?\n";
    if (plan->patchesKept > 0) {
        const bool keptOne = plan->patchesKept == 1;
        // With one patch chosen this reads "Orvex received, opened or saved it, so it stays
        // listed". With five chosen and two kept it reads "2 of them Orvex received, opened or
        // saved: they stay listed". Two counts steer the wording: the patches chosen and the
        // patches kept.
        question += (one ? std::string("Orvex received, opened or saved it, so")
                         : std::to_string(plan->patchesKept) +
                               " of them Orvex received, opened or saved:") +
                    (keptOne ? " it stays" : " they stay") +
                    " listed with that history; only the places " +
                    (keptOne ? "it was" : "they were") + " found in are forgotten.\n";
    }
    question +=
        std::string("The files ") + (one ? "it was" : "they were") + " found in are not changed.";
    DialogOwnerScope owner(host_.UserDialogs(), this);
    if (!host_.UserDialogs().AskYesNo(question, Caption())) {
        return false;
    }
    // Noted before the list is run again. The selection then goes to the patch now standing at
    // that place: with row 9 of ten removed, nine are left and the clamp gives row 8.
    const int before = CurrentRow();
    if (!library_->Remove(ids)) {
        host_.UserDialogs().ShowMessage(library_->LastError());
        return false;
    }
    FillTagList();
    (void)results_->Run(QueryFromControls());
    ShowCount();
    SetCurrentQuietly(results_->Count() == 0
                          ? -1
                          : std::clamp<int>(before, 0, static_cast<int>(results_->Count()) - 1));
    const auto patches = [this](int n) { return n == 1 ? tr("1 patch") : tr("%1 patches").arg(n); };
    QStringList said;
    // The two parts are joined with a semicolon, for example "3 patches removed from the library;
    // 1 patch kept with its history, found in no file now". A part whose count is 0 is left out.
    if (plan->patchesGone > 0) {
        said << patches(plan->patchesGone) + tr(" removed from the library");
    }
    if (plan->patchesKept > 0) {
        said << patches(plan->patchesKept) +
                    (plan->patchesKept == 1 ? tr(" kept with its history")
                                            : tr(" kept with their history")) +
                    tr(", found in no file now");
    }
    const QString status = said.join(QStringLiteral("; "));
    lblStatus_->setText(status);
    return true;
}

// Fills the filter list and the completer of the tag box from the same tags. Called after whatever
// may change the set of tags: applying tags, a removal and an import. The filter in use is found
// again by its text.
void LibraryWindow::FillTagList() {
    // Position 0 is "All tags" and counts as no filter. If the chosen tag no longer exists,
    // findText gives -1 and the max below falls back to position 0.
    const QString chosen = lstTag_->currentIndex() > 0 ? lstTag_->currentText() : QString();
    lstTag_->clear();
    lstTag_->addItem(tr("All tags"));
    QStringList all;
    for (const std::string& t : library_->AllTags()) {
        all << Q(t);
    }
    if (!library_->LastError().empty()) {
        ShowFailure(Q(library_->LastError()));
    }
    lstTag_->addItems(all);
    const int again = chosen.isEmpty() ? 0 : lstTag_->findText(chosen);
    lstTag_->setCurrentIndex(std::max(again, 0));
    auto* completer = new QCompleter(all, txtTags_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    delete txtTags_->completer();
    txtTags_->setCompleter(completer);
}

// The one place where the controls become a query; the first search and the later ones all go
// through it. Filters left at their first entry or empty are not set. The name text is passed with
// its spaces, while wave and source are trimmed.
LibraryQuery LibraryWindow::QueryFromControls() const {
    LibraryQuery q;
    q.text = txtSearch_->text().toStdString();
    if (lstCategory_->currentIndex() > 0) {
        q.category = lstCategory_->currentData().toInt();
    }
    const QString wave = txtWave_->text().trimmed();
    if (!wave.isEmpty()) {
        q.waves = FindWaves(wave.toStdString(), cards_);
    }
    q.source = txtSource_->text().trimmed().toStdString();
    if (lstTag_->currentIndex() > 0) {
        q.tag = lstTag_->currentText().toStdString();
    }
    q.favouritesOnly = chkFavourites_->isChecked();
    return q;
}

// Both timers are stopped first. The controls are read here, so a search still pending would only
// repeat this one, and a pending audition would send whatever patch has moved to the current row
// of the new list.
void LibraryWindow::Search() {
    tmrSearch_.stop();
    tmrAudition_.stop();
    if (!results_->Run(QueryFromControls())) {
        ShowFailure(Q(library_->LastError()));
    }
    ShowCount();
    SetCurrentQuietly(results_->Count() > 0 ? 0 : -1);
}

// A query that failed says why, in the status line. A damaged library is only read from then
// on: whatever would write to it (imports, favourites, tags) is switched off.
void LibraryWindow::ShowFailure(const QString& error) {
    if (!library_->Damaged()) {
        lblStatus_->setText(error);
        return;
    }
    lblStatus_->setText(error + tr(". Nothing will be written to it."));
    lblStatus_->setToolTip(lblStatus_->text());
    lblCount_->setText(tr("Damaged library"));
    // Rows that cannot be read would look like patches without names.
    if (results_->Count() > 0) {
        // Clear before ShowCurrent: with no rows left, ShowCurrent finds no current patch and
        // reads no tags. ShowCurrent can itself call this method on a library error, and the count
        // of 0 then keeps it from going round again.
        results_->Clear();
        ShowCurrent();
        // Switched off by hand, because a Qt selection model emits no selectionChanged when its
        // model is reset.
        cmdExport_->setEnabled(false);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(cmdImportFiles_), static_cast<QWidget*>(cmdImportFolder_),
          static_cast<QWidget*>(chkFavourite_), static_cast<QWidget*>(txtTags_)}) {
        w->setEnabled(false);
    }
}

void LibraryWindow::ShowCount() {
    if (library_->Damaged()) {
        lblCount_->setText(tr("Damaged library"));
        return;
    }
    const std::int64_t n = results_->Count();
    lblCount_->setText(n == 0   ? tr("No patch found")
                       : n == 1 ? tr("1 patch")
                                : tr("%1 patches").arg(Thousands(n)));
}

int LibraryWindow::CurrentRow() const {
    const QModelIndex current = grdResults_->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Moves the current row without the audition that a move by the user starts; used after searches,
// sorting and removals. -1 clears the selection. ShowCurrent is called at the end in any case,
// because the same row number can hold another patch after a new run, and then no change is
// signalled.
void LibraryWindow::SetCurrentQuietly(int row) {
    quiet_ = true;
    if (row < 0) {
        grdResults_->selectionModel()->clearSelection();
        grdResults_->setCurrentIndex({});
    } else {
        const QModelIndex index = results_->index(row, LibraryResults::ColName);
        grdResults_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
        grdResults_->scrollTo(index);
    }
    quiet_ = false;
    ShowCurrent();
}

// The counterpart of SetCurrentQuietly: quiet_ stays off, so moving to another row starts the
// audition timer as an arrow key would.
void LibraryWindow::SelectRow(int row) {
    const QModelIndex index = results_->index(row, LibraryResults::ColName);
    grdResults_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    grdResults_->scrollTo(index);
}

// The marks follow at once, while the sending waits for the timer. Each further move restarts that
// timer, so a patch passed in less than the delay is not sent.
void LibraryWindow::OnCurrentChanged() {
    ShowCurrent();
    if (!quiet_) {
        tmrAudition_.start();
    }
}

// The favourite box and the tag box show the current result's marks.
void LibraryWindow::ShowCurrent() {
    ShowHistory();
    const std::optional<LibraryRow> row = results_->Row(CurrentRow());
    chkFavourite_->setEnabled(row.has_value() && !library_->Damaged());
    txtTags_->setEnabled(row.has_value() && !library_->Damaged());
    // shownTags_ is what ApplyTags compares the typed text with. It must be rebuilt together with
    // the text of the box, or tags would seem added or removed that nobody touched.
    shownTags_.clear();
    ShowDetails(row);
    if (!row) {
        chkFavourite_->setChecked(false);
        txtTags_->clear();
        return;
    }
    chkFavourite_->setChecked(row->favourite);
    for (const std::string& t : library_->Tags(row->id)) {
        shownTags_ << Q(t);
    }
    if (!library_->LastError().empty()) {
        ShowFailure(Q(library_->LastError()));
    }
    txtTags_->setText(shownTags_.join(QStringLiteral(", ")));
}

// Every name of the sound and every place the library knows it from, each once.
void LibraryWindow::ShowDetails(const std::optional<LibraryRow>& row) {
    if (!row || library_->Damaged()) {
        lblDetails_->clear();
        return;
    }
    const std::optional<LibraryPatch> patch = library_->Patch(row->id);
    if (!patch) {
        lblDetails_->setText(Q(library_->LastError()));
        return;
    }
    QStringList lines;
    lines << tr("Names:");
    QStringList names;
    for (const std::string& n : patch->names) {
        // Compared after the conversion to QString, so two names that read the same on screen are
        // listed once even if their stored forms differ.
        if (!names.contains(Q(n))) {
            names << Q(n);
        }
    }
    for (const QString& n : names) {
        lines << QStringLiteral("  ") + n;
    }
    lines << QString() << tr("Found in:");
    QStringList places;
    for (const LibraryPlace& p : patch->places) {
        // The model is left out with its comma when it has no name. A line reads like this:
        // bank.syx, patch 5 as "Soft Pad".
        const std::string model = SourceModelName(p.model);
        const QString line = tr("  %1, patch %2%3 as \"%4\"")
                                 .arg(Q(p.file))
                                 .arg(p.position)
                                 .arg(model.empty() ? QString() : QStringLiteral(", ") + Q(model))
                                 .arg(Q(p.name));
        if (!places.contains(line)) {
            places << line;
        }
    }
    if (places.isEmpty()) {
        places << tr("  no file; see its history below");
    }
    lines << places;
    if (!patch->tags.empty()) {
        QStringList tags;
        for (const std::string& t : patch->tags) {
            tags << Q(t);
        }
        lines << QString() << tr("Tags: %1").arg(tags.join(QStringLiteral(", ")));
    }
    lblDetails_->setText(lines.join(QLatin1Char('\n')));
}

// The patches a command acts on: the selected rows, or the current row when none is selected.
// Sorted by row, because selectedRows promises no order and export, drag and organizer take the
// patches in list order. Rows that cannot be fetched are left out, so the result may be shorter
// than the selection, or empty.
std::vector<LibraryRow> LibraryWindow::ChosenRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : grdResults_->selectionModel()->selectedRows()) {
        rows.push_back(index.row());
    }
    if (rows.empty() && CurrentRow() >= 0) {
        rows.push_back(CurrentRow());
    }
    std::sort(rows.begin(), rows.end());
    std::vector<LibraryRow> out;
    for (int r : rows) {
        if (auto row = results_->Row(r)) {
            out.push_back(std::move(*row));
        }
    }
    return out;
}

// Sends the patch to the selected MIDI output as a dump and, once it is sent, has the host select
// patch mode. Returns false when nothing was sent. Callers on the timer and in the menu ignore the
// result.
bool LibraryWindow::Audition(int row) {
    const std::optional<LibraryRow> r = results_->Row(row);
    Session& session = host_.SharedSession();
    // Nothing goes out without an output, nor while another transfer holds the line.
    if (!r || !session.Idle() || host_.Midi().SelectedOutput() < 0) {
        return false;
    }
    // The image is asked for with the name of this row, since one sound may be stored under
    // several names. A size other than the patch length means that the library gave no usable
    // image.
    const Bytes image = library_->ImageWithName(r->id, r->rawName);
    if (image.size() != kPatchLength) {
        lblStatus_->setText(Q(library_->LastError()));
        return false;
    }
    const Bytes dump = BuildPatchDump(session.Configuration().sysExHeader, 0, image);
    if (host_.Midi().SendLong(dump) != 0) {
        return false; // the MIDI layer has said why
    }
    host_.SelectEditMode(EditMode::Patch);
    return true;
}

// Puts one patch into the record that the editors and drop targets of the session read. What was
// in the record before is replaced, so the callers hand over only after they have a valid image.
void LibraryWindow::HandOver(Bytes image) {
    Session& session = host_.SharedSession();
    // A librarian's hand-over, as the organizer's double click makes it.
    session.Record() = RecordBuilder(RecordOrigin::Organizer, this, AreaPatch, image)
                           .Channel(session.Channel().tx);
}

bool LibraryWindow::OpenInEditor(int row) {
    const std::optional<LibraryRow> r = results_->Row(row);
    if (!r) {
        return false;
    }
    Bytes image = library_->ImageWithName(r->id, r->rawName);
    if (image.size() != kPatchLength) {
        lblStatus_->setText(Q(library_->LastError()));
        return false;
    }
    HandOver(std::move(image));
    return host_.OpenEditorFor();
}

// Chooses the patches to drag, fills the session record and starts the drag. The record must be
// complete before startDrag, as it is what the drop works with.
void LibraryWindow::StartRowDrag(int row) {
    const std::optional<LibraryRow> r = results_->Row(row);
    if (!r) {
        return;
    }
    // A press on one of the chosen rows drags them all, in the list's order; on another row,
    // that row alone.
    std::vector<LibraryRow> rows;
    if (grdResults_->selectionModel()->isRowSelected(row, {})) {
        rows = ChosenRows();
    } else {
        rows = {*r};
        SetCurrentQuietly(row);
    }
    std::vector<Bytes> images;
    for (const LibraryRow& chosen : rows) {
        Bytes image = library_->ImageWithName(chosen.id, chosen.rawName);
        if (image.size() == kPatchLength) {
            images.push_back(std::move(image));
        }
    }
    if (images.empty()) {
        return;
    }
    // HandOver gets a copy of the first image, so the list itself is still whole and can be moved
    // into the record below. That list is set only for several patches; a single one travels as
    // the record's own image.
    HandOver(images.front());
    if (images.size() > 1) {
        host_.SharedSession().Record().patches = std::move(images);
    }
    if (startDrag) {
        startDrag(grdResults_, AreaPatch);
    }
}

void LibraryWindow::ExportSelection() {
    std::vector<LibraryRow> rows = ChosenRows();
    if (rows.empty() || importing_) {
        return;
    }
    DialogOwnerScope owner(host_.UserDialogs(), this);
    WindowDialogs& dialogs = host_.UserDialogs();
    const std::size_t chosen = rows.size();
    // The rows are in list order, so the ones kept are the topmost. Cut before the file dialog, so
    // that the suggested name and the export both see the final rows.
    if (chosen > static_cast<std::size_t>(kLibraryBankSize)) {
        const std::string question = "A bank holds " + std::to_string(kLibraryBankSize) +
                                     " patches: only the first " +
                                     std::to_string(kLibraryBankSize) + " of the " +
                                     std::to_string(chosen) + " chosen are exported.\nGo on?";
        if (!dialogs.AskYesNo(question, Caption())) {
            return;
        }
        rows.resize(kLibraryBankSize);
    }
    // One patch under its name; several under what was searched for.
    const std::string search = TrimSpaces(txtSearch_->text().toStdString());
    dialogs.SuggestFileName(rows.size() == 1 ? rows.front().name
                            : search.empty() ? std::string("Library selection")
                                             : search);
    const std::string path =
        dialogs.SelectFile("Export selection", NoFile, DialogMode::Save, FileKindSet::SysEx);
    if (path == NoFile) {
        return;
    }
    // The lambda limits the busy pointer to the export itself; it is gone before the status text
    // is set.
    const int n = [&] {
        BusyPointer busy;
        return library_->ExportBank(rows, path, dialogs,
                                    host_.SharedSession().Configuration().sysExHeader);
    }();
    if (n > 0) {
        lblStatus_->setText(
            tr("%1 written as user patches 1-%2").arg(QFileInfo(Q(path)).fileName()).arg(n));
    }
}

// Gives all chosen patches the same mark, whatever each had before. On the first failure the loop
// stops with a message, but the list is run again all the same, since earlier patches may already
// have changed.
void LibraryWindow::SetFavourite(bool on) {
    const std::vector<LibraryRow> rows = ChosenRows();
    if (rows.empty() || library_->Damaged()) {
        return;
    }
    // Read before the loop and kept as an id, because the new run may move the patch. When there
    // is no current row, the first chosen patch stands in.
    const std::int64_t current = results_->Row(CurrentRow()).value_or(rows.front()).id;
    for (const LibraryRow& r : rows) {
        if (!library_->SetFavourite(r.id, on)) {
            DialogOwnerScope owner(host_.UserDialogs(), this);
            host_.UserDialogs().ShowMessage(library_->LastError());
            break;
        }
    }
    // Favourites are listed first: the list is sorted again, the patch stays the current one.
    RunAgainKeeping(current);
}

// Applies the difference between the typed tags and those shown, not the typed list as a whole.
// With several patches chosen, the tags the others have of their own survive: if "Pad, Warm" was
// shown and "Pad, Soft" is typed, each chosen patch loses Warm and gains Soft.
void LibraryWindow::ApplyTags(const QString& text) {
    const std::vector<LibraryRow> rows = ChosenRows();
    if (rows.empty() || library_->Damaged()) {
        return;
    }
    const QStringList wanted = SplitTags(text);
    if (!txtTags_->isEnabled()) {
        return;
    }
    QStringList added, removed;
    for (const QString& t : wanted) {
        if (!shownTags_.contains(t, Qt::CaseInsensitive)) {
            added << t;
        }
    }
    for (const QString& t : shownTags_) {
        if (!wanted.contains(t, Qt::CaseInsensitive)) {
            removed << t;
        }
    }
    if (added.isEmpty() && removed.isEmpty()) {
        return; // nothing typed: the list and its selection stay as they are
    }
    const std::int64_t current = results_->Row(CurrentRow()).value_or(rows.front()).id;
    bool ok = true;
    for (const LibraryRow& r : rows) {
        // Once a call fails, ok stays false and the && skips the remaining ones, so LastError
        // still belongs to the call that failed.
        for (const QString& t : removed) {
            ok = ok && library_->SetTag(r.id, t.toStdString(), false);
        }
        for (const QString& t : added) {
            ok = ok && library_->SetTag(r.id, t.toStdString(), true);
        }
    }
    if (!ok) {
        DialogOwnerScope owner(host_.UserDialogs(), this);
        host_.UserDialogs().ShowMessage(library_->LastError());
    }
    FillTagList();
    RunAgainKeeping(current);
}

// The search again after a change of marks or of the order, with the patch `id` current and
// the chosen patches still chosen where they now stand.
void LibraryWindow::RunAgainKeeping(std::int64_t id) {
    const Shown shown = WhatIsShown(id);
    (void)results_->Run(QueryFromControls());
    ShowCount();
    ShowAgain(shown);
}

// Notes ids for finding the patches again, and the row number only as a fallback for a current
// patch that has left the list.
LibraryWindow::Shown LibraryWindow::WhatIsShown(std::int64_t id) const {
    Shown shown{id, CurrentRow(), {}};
    for (const LibraryRow& r : ChosenRows()) {
        shown.chosen.push_back(r.id);
    }
    return shown;
}

void LibraryWindow::ShowAgain(const Shown& shown) {
    int row = results_->RowOf(shown.current);
    // The patch may no longer match, for example one unmarked while only favourites are listed.
    // The nearest row is then taken: with row 7 gone from eight results, seven are left and the
    // clamp gives row 6.
    if (row < 0 && results_->Count() > 0) {
        row = std::clamp<int>(shown.row, 0, static_cast<int>(results_->Count()) - 1);
    }
    // Must come before the selection below: it clears and selects one row, and would undo the
    // others if it came later.
    SetCurrentQuietly(row);
    if (row < 0) {
        return;
    }
    QItemSelection selection;
    for (const std::int64_t c : shown.chosen) {
        const int r = results_->RowOf(c);
        if (r >= 0) {
            // The whole width is selected, because selectedRows and isRowSelected count a row only
            // when all its columns are selected.
            selection.select(results_->index(r, 0),
                             results_->index(r, LibraryResults::Columns - 1));
        }
    }
    quiet_ = true;
    grdResults_->selectionModel()->select(selection, QItemSelectionModel::Select);
    quiet_ = false;
}

// A click on the column already sorted by turns the direction; a click on another column starts
// ascending. Name ascending, clicked once, becomes descending, and a click on Category after that
// gives Category ascending.
void LibraryWindow::SortBy(int column) {
    LibraryOrder order = results_->Order();
    const LibrarySort by = LibraryResults::SortOf(column);
    order.descending = order.by == by && !order.descending;
    order.by = by;
    SetOrder(order);
}

// Brings the model, the check box and the header arrow to the same order, then runs the query
// again. The model comes first, because Run uses the order set last. Both the header and the
// "Favourites first" box end here.
void LibraryWindow::SetOrder(const LibraryOrder& order) {
    results_->SetOrder(order);
    chkFavouritesFirst_->blockSignals(true);
    chkFavouritesFirst_->setChecked(order.favouritesFirst);
    chkFavouritesFirst_->blockSignals(false);
    grdResults_->horizontalHeader()->setSortIndicator(LibraryResults::ColumnOf(order.by),
                                                      order.descending ? Qt::DescendingOrder
                                                                       : Qt::AscendingOrder);
    const std::optional<LibraryRow> current = results_->Row(CurrentRow());
    RunAgainKeeping(current ? current->id : -1);
    if (current) {
        grdResults_->scrollTo(grdResults_->currentIndex());
    }
}

// ---- keys, mouse, drops ----------------------------------------------------------------------

bool LibraryWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtSearch_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // From the search box straight into the list, and Enter opens the first result.
        if (key == Qt::Key_Down && results_->Count() > 0) {
            grdResults_->setFocus(Qt::TabFocusReason);
            // A current row is kept, otherwise the first is taken. After a search row 0 is already
            // current, so this Down only moves the focus and sends nothing, as the current row
            // does not change.
            SelectRow(std::max(CurrentRow(), 0));
            return true;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && CurrentRow() >= 0) {
            if (tmrSearch_.isActive()) {
                Search(); // the last keys' search first
            }
            (void)OpenInEditor(CurrentRow());
            return true;
        }
    }
    if (watched == grdResults_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && CurrentRow() >= 0) {
            (void)OpenInEditor(CurrentRow());
            return true;
        }
        if ((key == Qt::Key_Menu ||
             (key == Qt::Key_F10 &&
              static_cast<QKeyEvent*>(event)->modifiers() == Qt::ShiftModifier)) &&
            CurrentRow() >= 0) {
            const QPoint at = grdResults_->viewport()->mapToGlobal(
                grdResults_->visualRect(grdResults_->currentIndex()).center());
            OpenResultMenu(CurrentRow(), &at);
            return true;
        }
    }
    if (watched == grdResults_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* e = static_cast<QMouseEvent*>(event);
            // The row of a left press, kept until release or drag; -1 for other buttons and for a
            // press below the last row. The move and release branches act only when it is 0 or
            // more.
            pressRow_ = e->button() == Qt::LeftButton
                            ? grdResults_->indexAt(e->position().toPoint()).row()
                            : -1;
            pressPos_ = e->position().toPoint();
            selectOnRelease_ = false;
            // A press on one of several chosen rows keeps them chosen, so that a drag takes
            // them all; a release without a drag then chooses that row alone.
            if (!replayingPress_ && pressRow_ >= 0 && e->modifiers() == Qt::NoModifier &&
                grdResults_->selectionModel()->isRowSelected(pressRow_, {}) &&
                grdResults_->selectionModel()->selectedRows().size() > 1) {
                // Returning true hides the press from the view, which would otherwise reduce the
                // selection to this row. The focus the view would have taken has to be set by
                // hand.
                selectOnRelease_ = true;
                grdResults_->setFocus(Qt::MouseFocusReason);
                return true;
            }
        } else if (event->type() == QEvent::MouseMove && pressRow_ >= 0) {
            auto* e = static_cast<QMouseEvent*>(event);
            // The pointer must move by the platform's drag distance first, so that a slightly
            // shaky click stays a click. Clearing pressRow_ then makes sure that one press starts
            // one drag and does not count as a click on release.
            if ((e->buttons() & Qt::LeftButton) &&
                (e->position().toPoint() - pressPos_).manhattanLength() >=
                    QApplication::startDragDistance()) {
                const int row = pressRow_;
                pressRow_ = -1;
                selectOnRelease_ = false;
                StartRowDrag(row);
                static_cast<ResultTable*>(grdResults_)->EndSelecting();
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (selectOnRelease_) {
                selectOnRelease_ = false;
                // The press held back, as the view would have taken it.
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(pressPos_),
                                  grdResults_->viewport()->mapToGlobal(QPointF(pressPos_)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                // The replayed press passes through this same filter. Without the flag it would be
                // held back again and the row would not be chosen on its own.
                replayingPress_ = true;
                QApplication::sendEvent(grdResults_->viewport(), &press);
                replayingPress_ = false;
            }
            // A click on the star column marks or unmarks that patch.
            const QModelIndex at = grdResults_->indexAt(e->position().toPoint());
            // Press and release must be on the same row, and no drag may have come between. The
            // wanted state is computed now from the row's mark, while SetFavourite runs later on
            // the rows chosen by then.
            if (pressRow_ >= 0 && at.row() == pressRow_ &&
                at.column() == LibraryResults::ColFavourite) {
                if (const auto row = results_->Row(pressRow_)) {
                    // After the view has taken the release (and chosen the row).
                    QTimer::singleShot(0, this, [this, on = !row->favourite] { SetFavourite(on); });
                }
            }
            pressRow_ = -1;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Refused in the states in which StartImport would refuse, so the pointer already shows that a
// drop is not possible.
void LibraryWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!importing_ && !library_->Damaged() && event->mimeData()->hasUrls() &&
        FirstLocalFile(event->mimeData())) {
        event->acceptProposedAction();
    }
}

// Files and folders dropped from the desktop are imported.
void LibraryWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.push_back(url.toLocalFile().toStdString());
        }
    }
    if (!paths.empty() && StartImport(paths)) {
        event->acceptProposedAction();
    }
}

// ---- import ----------------------------------------------------------------------------------

std::vector<std::string> LibraryWindow::AskPaths(bool folder) {
    // Set for as long as the dialog runs its own event loop. The close question registered in the
    // constructor answers no meanwhile.
    choosing_ = true;
    std::vector<std::string> out;
    QFileDialog dialog(this, folder ? tr("Import a folder") : tr("Import files"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const std::string& start = host_.SharedSession().Configuration().patchDir;
    if (!start.empty()) {
        dialog.setDirectory(Q(start));
    }
    if (folder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters({tr("Patch files (*.SYX *.MID *.SVD)"), tr("All files (*)")});
    }
    if (dialog.exec() == QDialog::Accepted) {
        for (const QString& f : dialog.selectedFiles()) {
            out.push_back(f.toStdString());
        }
    }
    choosing_ = false;
    return out;
}

// Starts the worker and the poll timer, and returns at once. Returns false, with nothing changed,
// when an import is running, no path is given or the library is damaged. The library object of the
// window is not used by the worker, which gets the path and opens its own.
bool LibraryWindow::StartImport(const std::vector<std::string>& paths) {
    if (importing_ || paths.empty() || library_->Damaged()) {
        return false;
    }
    // Assigning to a std::thread that is still joinable ends the program, so an earlier worker is
    // joined first.
    if (worker_.joinable()) {
        worker_.join();
    }
    importing_ = true;
    import_ = std::make_shared<ImportState>();
    lastReport_.reset();
    picReport_->hide();
    lblStatus_->setText(tr("Looking for files ..."));
    // A range of 0 to 0 makes the bar show activity without a measure. PollImport sets a real
    // range once the number of files is known.
    prgImport_->setRange(0, 0);
    prgImport_->show();
    cmdCancel_->show();
    cmdImportFiles_->setEnabled(false);
    cmdImportFolder_->setEnabled(false);
    cmdExport_->setEnabled(false);

    // The worker captures copies, not this, so it touches no widget. The shared pointer keeps the
    // state alive for as long as either side uses it.
    const std::shared_ptr<ImportState> state = import_;
    const std::string path = library_->Path();
    const WaveCards* cards = cards_;
    worker_ = std::thread([state, path, cards, paths] {
        ImportReport report;
        std::string error;
        // A library of its own: one object per thread.
        if (auto lib = PatchLibrary::Open(path, error, cards)) {
            ImportOptions options;
            options.cancel = &state->cancel;
            // Called on the worker thread. It only stores the numbers; the text and the bar are
            // updated by PollImport on the window's thread.
            options.progress = [state](const ImportProgress& p) {
                const std::lock_guard<std::mutex> hold(state->lock);
                state->progress = p;
            };
            // The board or card of a model-46h tone's wave is asked in the window; the import
            // waits for the answer, or for a cancel.
            options.askExternalWave = [state](int kind) {
                std::unique_lock<std::mutex> hold(state->lock);
                state->askKind = kind;
                state->answer.reset();
                // The loop covers wake-ups without an answer. The limit of 50 ms covers a cancel
                // set without the lock just before the wait begins, whose notification would be
                // missed.
                while (!state->answer && !state->cancel) {
                    state->answered.wait_for(hold, std::chrono::milliseconds(50));
                }
                state->askKind = 0;
                return state->answer.value_or(0);
            };
            report = lib->Import(paths, options);
        } else {
            report.error = error;
        }
        // Report and done change under one lock, so a window that sees done also sees the full
        // report. Nothing of the import runs after this.
        const std::lock_guard<std::mutex> hold(state->lock);
        state->report = std::move(report);
        state->done = true;
    });
    tmrImport_.start();
    return true;
}

// Only asks for the stop. The worker ends by itself, and the controls come back when PollImport
// finds it done.
void LibraryWindow::CancelImport() {
    if (import_ && importing_) {
        import_->cancel = true;
        import_->answered.notify_all();
        lblStatus_->setText(tr("Stopping the import ..."));
    }
}

// The window's side of the exchange, run by the timer. It copies what it needs under the lock and
// works without it, so the worker is not held up by painting or by an open question. The end of
// the import comes before a question, and a question before progress.
void LibraryWindow::PollImport() {
    if (!import_) {
        return;
    }
    ImportProgress progress;
    bool done = false;
    int ask = 0;
    {
        const std::lock_guard<std::mutex> hold(import_->lock);
        progress = import_->progress;
        done = import_->done;
        ask = import_->answer ? 0 : import_->askKind;
    }
    if (done) {
        FinishImport();
        return;
    }
    if (ask != 0 && !import_->cancel) {
        tmrImport_.stop(); // the question is modal; no second one meanwhile
        DialogOwnerScope owner(host_.UserDialogs(), this);
        const int group = host_.UserDialogs().AskExternalWave(ask, ExternalWaveInfo(ask),
                                                              ExternalWaveChoices(cards_, ask));
        {
            // The answer is stored under the lock and announced after it, so the worker can take
            // the lock as soon as it wakes.
            const std::lock_guard<std::mutex> hold(import_->lock);
            import_->answer = group;
        }
        import_->answered.notify_all();
        tmrImport_.start();
        return;
    }
    // Keeps "Stopping the import ..." in the status line; progress still arriving would write over
    // it.
    if (import_->cancel) {
        return;
    }
    if (progress.filesTotal > 0) {
        prgImport_->setRange(0, progress.filesTotal);
        prgImport_->setValue(progress.filesDone);
        lblStatus_->setText(ImportProgressText(progress));
    }
}

// Gives, for example, "1,234 patches in 5 of 12 files: bank.syx". Only the file name is taken from
// the path, and without a path the colon is left out too.
QString ImportProgressText(const ImportProgress& progress) {
    const QString file = QFileInfo(Q(progress.path)).fileName();
    return LibraryWindow::tr("%1 patches in %2 of %3 files")
               .arg(Thousands(progress.patchesFound))
               .arg(progress.filesDone)
               .arg(progress.filesTotal) +
           (file.isEmpty() ? QString() : QStringLiteral(": ") + file);
}

// Joins the worker, then brings the window back to its normal state. The join is short, as the
// worker sets done as its last step. Clearing importing_ also ends the wait in closeEvent.
void LibraryWindow::FinishImport() {
    tmrImport_.stop();
    if (worker_.joinable()) {
        worker_.join();
    }
    ImportReport report;
    {
        const std::lock_guard<std::mutex> hold(import_->lock);
        report = import_->report;
    }
    importing_ = false;
    prgImport_->hide();
    cmdCancel_->hide();
    cmdImportFiles_->setEnabled(!library_->Damaged());
    cmdImportFolder_->setEnabled(!library_->Damaged());
    lastReport_ = report;
    // The tags come first, because Search reads the tag filter from that list. The report comes
    // last, so that its status text is the one that stays.
    FillTagList();
    Search();
    ShowReport(report);
}

// Sets the status line for each of the three outcomes: stopped, failed or taken. Files with
// problems are listed below it, except after a stop.
void LibraryWindow::ShowReport(const ImportReport& report) {
    if (report.cancelled) {
        lblStatus_->setText(tr("The import was stopped; the library is as it was."));
    } else if (!report.committed) {
        lblStatus_->setText(tr("The import failed; the library is as it was."));
        DialogOwnerScope owner(host_.UserDialogs(), this);
        host_.UserDialogs().ShowMessage("The import failed, and the library is as it was:\n" +
                                        report.error);
    } else {
        lblStatus_->setText(tr("%1 of %2 files used: %3 patches, %4 new, %5 new names")
                                .arg(report.filesUsed)
                                .arg(report.filesFound)
                                .arg(Thousands(report.patchesFound))
                                .arg(Thousands(report.patchesNew))
                                .arg(Thousands(report.namesNew)));
    }
    lstReport_->clear();
    if (report.problems.empty() || report.cancelled) {
        return;
    }
    int unused = 0;
    for (const ImportProblem& p : report.problems) {
        // Counts the files from which nothing was taken. With three problem files, one of them
        // partly used, the heading reads "3 files could not be used as a whole (2 not at all):".
        unused += p.used ? 0 : 1;
        auto* item =
            new QListWidgetItem(Q(p.path) + QStringLiteral(": ") + Q(p.reason) +
                                (p.used ? tr(" (its other patches were taken)") : QString()));
        item->setToolTip(Q(p.path));
        lstReport_->addItem(item);
    }
    const int n = static_cast<int>(report.problems.size());
    lblReport_->setText(
        n == 1 ? tr("One file could not be used as a whole:")
               : tr("%1 files could not be used as a whole (%2 not at all):").arg(n).arg(unused));
    picReport_->show();
}

// Asks first and stops the import only after a yes. On a no the event is ignored and the host is
// told, so that it can know the window stayed open.
void LibraryWindow::closeEvent(QCloseEvent* event) {
    if (!MayCloseWindow(this)) {
        event->ignore();
        host_.SetCloseRefused();
        return;
    }
    if (importing_) {
        CancelImport();
        // The import stops at its next file and rolls back; the events go on meanwhile.
        while (importing_) {
            // Woken at the latest by the import's poll timer.
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    // An audition still waiting would otherwise send its patch after the window has closed.
    tmrAudition_.stop();
    event->accept();
}

// ---- opening ---------------------------------------------------------------------------------

std::function<LibraryWindow*()> LibraryOpener(EditorHost& host, const std::string& path,
                                              const WaveCards* cards, KeepEveryPatchSetting keep,
                                              std::function<PatchOrganizer*()> openOrganizer) {
    // The pointer is shared, so copies of the returned function open the same window. QPointer
    // becomes null when the window is deleted, and the next call then builds a new one. The host
    // is held by reference and must outlive the function.
    auto window = std::make_shared<QPointer<LibraryWindow>>();
    return [&host, path, cards, keep, window, openOrganizer]() -> LibraryWindow* {
        if (window->isNull()) {
            // A path the user named (--library) may be mistyped: a new library is only made
            // there when he says so. The default place is made without a question.
            std::error_code ec;
            // The error-code form of exists does not throw; a path that cannot be examined counts
            // as missing and leads to the question.
            if (!path.empty() && !std::filesystem::exists(path, ec)) {
                if (!host.UserDialogs().AskYesNo("There is no library at " + path +
                                                     ".\nMake a new, empty library there?",
                                                 kLibraryCaption)) {
                    return nullptr;
                }
            }
            std::string error;
            std::unique_ptr<PatchLibrary> library;
            {
                BusyPointer busy;
                library = PatchLibrary::Open(path, error, cards);
            }
            if (!library) {
                // On failure no window is made and the pointer stays null, so the next call tries
                // to open the library again.
                host.UserDialogs().ShowMessage(error);
                return nullptr;
            }
            *window = new LibraryWindow(host, std::move(library), cards, keep);
            (*window)->openOrganizer = openOrganizer;
            host.AddChildWindow(*window);
            host.PlaceWindow(Placement::Right, *window);
        }
        LibraryWindow* w = *window;
        w->show();
        // Takes away the minimized state alone, so a window that was maximized comes back
        // maximized.
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        w->raise();
        w->activateWindow();
        w->findChild<QLineEdit*>(QStringLiteral("txtSearch"))->setFocus();
        return w;
    };
}

} // namespace orvex
