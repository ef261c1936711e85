// The library window's memory of what passed through the program: the "Keep every patch"
// setting, the recently seen sounds, a sound's history and a name's, and similar sounds.
#include "app/library/library_results.h"
#include "app/library/library_window.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>

namespace orvex {

namespace {

// Similar sounds the window lists.
constexpr int kSimilarShown = 100;
// Recently seen sounds the window lists.
constexpr int kRecentShown = 500;

// Takes milliseconds since 1970 in UTC and gives local time.
QString TimeText(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// "2027-01-04 10:12:03 received" and, for a file, its name and the patch's number in it.
QString SightingText(const LibrarySighting& s) {
    QString text =
        TimeText(s.time) + QLatin1Char(' ') + QString::fromStdString(SightingKindText(s.how));
    // A sighting without a file ends after its kind. One from /banks/a.syx at position 12 ends in
    // "a.syx:12", without the folder.
    if (!s.file.empty()) {
        text += QLatin1Char(' ') + QFileInfo(QString::fromStdString(s.file)).fileName() +
                QLatin1Char(':') + QString::number(s.position);
    }
    return text;
}

} // namespace

// Builds the setting's row and the history list and appends them to the outer layout. ShowHistory
// does nothing until this has run.
void LibraryWindow::BuildMemoryControls(QLayout* outer) {
    auto* row = new QHBoxLayout;
    chkKeepEvery_ = new QCheckBox(tr("&Keep every patch received, opened or saved"), this);
    chkKeepEvery_->setObjectName(QStringLiteral("chkKeepEvery"));
    chkKeepEvery_->setToolTip(tr("Every dump received in the main window and every file opened or "
                                 "saved goes into the library, with when and how it came"));
    // Without a function to store the setting the box is shown but cannot be changed.
    chkKeepEvery_->setEnabled(static_cast<bool>(keep_.set));
    // The state is set before toggled is connected, so showing the present setting does not write
    // it back.
    chkKeepEvery_->setChecked(keep_.enabled ? keep_.enabled() : false);
    connect(chkKeepEvery_, &QCheckBox::toggled, this, [this](bool on) {
        if (keep_.set) {
            keep_.set(on);
        }
    });
    cmdRecent_ = new QPushButton(tr("Recently &seen"), this);
    cmdRecent_->setObjectName(QStringLiteral("cmdRecent"));
    cmdRecent_->setToolTip(tr("The sounds received, opened or saved, newest first"));
    connect(cmdRecent_, &QPushButton::clicked, this, &LibraryWindow::ShowRecentlySeen);
    row->addWidget(chkKeepEvery_, 1);
    row->addWidget(cmdRecent_);
    if (auto* box = qobject_cast<QBoxLayout*>(outer)) {
        box->addLayout(row);
    }

    lstHistory_ = new QListWidget(this);
    lstHistory_->setObjectName(QStringLiteral("lstHistory"));
    lstHistory_->setAccessibleName(tr("History of the chosen sound"));
    lstHistory_->setToolTip(tr("Every time the chosen sound was received, opened or saved"));
    // Room for about five lines: a line height of 16 gives 88 pixels. Longer histories scroll.
    lstHistory_->setMaximumHeight(lstHistory_->fontMetrics().height() * 5 + 8);
    outer->addWidget(lstHistory_);

    // "Find similar" and the name's history join the results' context menu (OpenResultMenu).
}

// Adds the entries for one row of the results to a menu, or leaves the menu untouched when that
// row cannot be read.
void LibraryWindow::AddMemoryEntries(QMenu& menu, int row) {
    const std::optional<LibraryRow> r = results_->Row(row);
    if (!r) {
        return;
    }
    // The entries name the row, so a menu kept between openings drops the last ones first.
    for (QAction* old : menu.actions()) {
        // Entries are known by this property, which the separator has too, so other entries stay.
        // actions() returns a list of its own, which makes removing during the loop possible.
        if (old->property("memoryEntry").toBool()) {
            menu.removeAction(old);
            delete old;
        }
    }
    menu.addSeparator()->setProperty("memoryEntry", true);
    // The row number is captured, not the patch, so the entry is good only while the results keep
    // their order.
    QAction* similar = menu.addAction(tr("Find similar"), this, [this, row] { FindSimilar(row); });
    similar->setObjectName(QStringLiteral("mnuFindSimilar"));
    similar->setProperty("memoryEntry", true);
    QAction* history = menu.addAction(tr("History of %1").arg(QString::fromStdString(r->name)),
                                      this, [this, row] { ShowNameHistory(row); });
    history->setObjectName(QStringLiteral("mnuNameHistory"));
    history->setProperty("memoryEntry", true);
}

// The common end of the similar, recently seen and name history lists. It replaces the search
// results with the given rows and one extra column whose texts match the rows by position.
void LibraryWindow::ShowListed(const std::vector<LibraryRow>& rows, const QString& header,
                               std::vector<QString> extra, const QString& what) {
    // A timer still running would fire after the list it was started for has been replaced.
    tmrSearch_.stop();
    tmrAudition_.stop();
    // The find box would name a search the list no longer shows.
    {
        // clear() emits textChanged. With the signals blocked, nothing takes the emptied box for a
        // new search.
        const QSignalBlocker quiet(txtSearch_);
        txtSearch_->clear();
    }
    // The rows are copied into the model because they are still looked at below; the texts are
    // handed over.
    results_->ShowList(rows, header, std::move(extra));
    // Columns is the number of fixed columns and so also the index of the extra one after them.
    grdResults_->resizeColumnToContents(LibraryResults::Columns);
    ShowCount();
    lblStatus_->setText(what);
    // The first row becomes current, or none (-1) when the list is empty.
    SetCurrentQuietly(rows.empty() ? -1 : 0);
}

void LibraryWindow::FindSimilar(int row) {
    const std::optional<LibraryRow> r = results_->Row(row);
    if (!r) {
        return;
    }
    // A results row carries no patch image, so the whole patch is read from the library for the
    // comparison.
    const auto patch = library_->Patch(r->id);
    if (!patch) {
        ShowFailure(QString::fromStdString(library_->LastError()));
        return;
    }
    FindSimilarTo(patch->image, QString::fromStdString(r->name));
}

// Works from an image alone, so the sound compared need not be a row of the results.
void LibraryWindow::FindSimilarTo(ByteView image, const QString& name) {
    const auto similar = library_->Similar(image, kSimilarShown);
    // Finding nothing is a valid answer, so failure is told by the library's last error and not by
    // an empty result.
    if (!library_->LastError().empty()) {
        ShowFailure(QString::fromStdString(library_->LastError()));
        return;
    }
    std::vector<LibraryRow> rows;
    std::vector<QString> distances;
    for (const SimilarSound& s : similar) {
        rows.push_back(s.row);
        // Three decimals: a distance of 0.0417 is listed as 0.042.
        distances.push_back(QString::number(s.distance, 'f', 3));
    }
    ShowListed(
        rows, tr("Distance"), std::move(distances),
        tr("Sounds like %1, nearest first (0 is the same sound). Type to search again.").arg(name));
}

// Looks up the library row of each sighting, newest first, so a sound seen several times is listed
// once for each of them.
void LibraryWindow::ShowRecentlySeen() {
    std::vector<LibraryRow> rows;
    std::vector<QString> seen;
    for (const LibrarySighting& s : library_->Recent(kRecentShown)) {
        std::optional<LibraryRow> row = library_->Row(s.patchId);
        if (!row) {
            // A row that cannot be read ends the loop, and the last error checked below decides
            // whether a failure is shown in place of the list.
            break;
        }
        // Under the name it had then.
        row->rawName = s.rawName;
        row->name = s.name;
        rows.push_back(std::move(*row));
        // Added together with its row, so both lists keep the same length and order.
        seen.push_back(SightingText(s));
    }
    if (!library_->LastError().empty()) {
        ShowFailure(QString::fromStdString(library_->LastError()));
        return;
    }
    ShowListed(rows, tr("Seen"), std::move(seen),
               rows.empty() ? tr("Nothing received, opened or saved has been kept yet.")
                            : tr("Recently seen, newest first. Type to search again."));
}

// Like ShowRecentlySeen, but with the sightings of one name. Each row shows the name stored with
// its sighting.
void LibraryWindow::ShowNameHistory(int row) {
    const std::optional<LibraryRow> r = results_->Row(row);
    if (!r) {
        return;
    }
    std::vector<LibraryRow> rows;
    std::vector<QString> seen;
    for (const LibrarySighting& s : library_->NameHistory(r->name)) {
        std::optional<LibraryRow> sound = library_->Row(s.patchId);
        if (!sound) {
            break;
        }
        sound->rawName = s.rawName;
        sound->name = s.name;
        rows.push_back(std::move(*sound));
        seen.push_back(SightingText(s));
    }
    if (!library_->LastError().empty()) {
        ShowFailure(QString::fromStdString(library_->LastError()));
        return;
    }
    ShowListed(rows, tr("First seen"), std::move(seen),
               tr("History of %1: the sounds that carried this name, oldest first.")
                   .arg(QString::fromStdString(r->name)));
}

// Refills the history from the current row.
void LibraryWindow::ShowHistory() {
    if (lstHistory_ == nullptr) {
        return;
    }
    // Cleared before the row is looked up, so that no current row leaves an empty list and not the
    // last sound's history.
    lstHistory_->clear();
    const std::optional<LibraryRow> r = results_->Row(CurrentRow());
    if (!r) {
        return;
    }
    for (const LibrarySighting& s : library_->History(r->id)) {
        lstHistory_->addItem(SightingText(s) + QStringLiteral(" \u2014 ") +
                             QString::fromStdString(s.name));
    }
}

// Reads the shown lines back in order. The list must have been built, as there is no check for it
// here.
QStringList LibraryWindow::HistoryTexts() const {
    QStringList out;
    for (int i = 0; i < lstHistory_->count(); ++i) {
        out << lstHistory_->item(i)->text();
    }
    return out;
}

} // namespace orvex
