// Paged results of a library query.
#include "app/library/library_results.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QString>

#include <algorithm>

namespace orvex {

namespace {

// Counts above what a view can address are shown as far as it can.
constexpr std::int64_t kMaxRows = 0x7FFFFFFF;

} // namespace

// The library and the wave cards are only referred to and must outlive the model.
LibraryResults::LibraryResults(PatchLibrary& library, const WaveCards* cards, QObject* parent)
    : QAbstractTableModel(parent), library_(library), cards_(cards) {}

// Any other column, the extra one of a given list included, sorts by name.
LibrarySort LibraryResults::SortOf(int column) {
    switch (column) {
    case ColFavourite:
        return LibrarySort::Favourite;
    case ColCategory:
        return LibrarySort::Category;
    case ColWaves:
        return LibrarySort::Waves;
    case ColTags:
        return LibrarySort::Tags;
    case ColFoundIn:
        return LibrarySort::FoundIn;
    default:
        return LibrarySort::Name;
    }
}

// Searches SortOf for the column, so the pairing is written down once. A sort no column has gives
// the name column.
int LibraryResults::ColumnOf(LibrarySort sort) {
    for (int c = 0; c < Columns; ++c) {
        if (SortOf(c) == sort) {
            return c;
        }
    }
    return ColName;
}

// Starts a new query. The model gets either the first page's keys with the full count, completed
// later, or all keys at once. False means that the order could not be read; the model is then
// empty.
bool LibraryResults::Run(const LibraryQuery& query) {
    beginResetModel();
    list_.reset();
    query_ = query;
    pages_.clear();
    recent_.clear();
    failed_.clear();
    partial_ = false;
    // Resets that Complete queued for an earlier run see a different number and drop out.
    ++run_;
    // Reading every name takes a while in a large library: until the library has read them
    // on a worker, the first page comes straight from its index where it can.
    if (!library_.OrderReady()) {
        if (auto first = library_.FirstPage(query_, order_, kPageRows)) {
            keys_ = std::move(first->keys);
            // The count can exceed the keys held: with 200 keys of 5000, views see 5000 rows and
            // partial_ is set. A row past the first page then makes Page call Complete.
            count_ = std::clamp<std::int64_t>(first->count, 0, kMaxRows);
            partial_ = std::int64_t(keys_.size()) < first->count;
            endResetModel();
            if (partial_) {
                // The callback may come from the worker, so it only posts to the application's
                // thread. It posts to the application object because the model may be gone by
                // then, which the QPointer shows once the call runs there.
                library_.PrepareOrder([self = QPointer<LibraryResults>(this)] {
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [self] {
                            if (self) {
                                self->Complete();
                            }
                        },
                        Qt::QueuedConnection);
                });
            }
            return true;
        }
    }
    std::optional<std::vector<LibraryKey>> keys = library_.Order(query_, order_);
    keys_ = keys ? std::move(*keys) : std::vector<LibraryKey>{};
    count_ = std::clamp<std::int64_t>(static_cast<std::int64_t>(keys_.size()), 0, kMaxRows);
    endResetModel();
    return keys.has_value();
}

// The error text is copied now, since a later library call could change it before the signal goes
// out.
void LibraryResults::SayFailed() const {
    // Views ask for rows while they paint: the window hears of it afterwards.
    QMetaObject::invokeMethod(
        const_cast<LibraryResults*>(this),
        [self = const_cast<LibraryResults*>(this),
         error = QString::fromStdString(library_.LastError())] { emit self->fetchFailed(error); },
        Qt::QueuedConnection);
}

// Replaces the first page's keys by the full order. It is reached from the prepared order's
// callback, from Page and from RowOf, whichever comes first.
void LibraryResults::Complete() const {
    if (!partial_) {
        return;
    }
    // Cleared before the order is read, so a later call returns at once, even after a failure.
    partial_ = false;
    std::optional<std::vector<LibraryKey>> keys = library_.Order(query_, order_);
    if (!keys) {
        SayFailed(); // the list is emptied below
    }
    std::vector<LibraryKey> all = keys ? std::move(*keys) : std::vector<LibraryKey>{};
    // With an equal count and the known keys at the start, no shown row changes: the keys are
    // swapped without a reset and the cached pages remain valid.
    const bool same = std::int64_t(all.size()) == count_ && all.size() >= keys_.size() &&
                      std::equal(keys_.begin(), keys_.end(), all.begin());
    if (same) {
        keys_ = std::move(all);
        return; // what is shown stays as it is
    }
    // Views may be painting: the reset comes after, and what is shown stays until then.
    QMetaObject::invokeMethod(
        const_cast<LibraryResults*>(this),
        [self = const_cast<LibraryResults*>(this), all = std::move(all), run = run_]() mutable {
            if (run != self->run_) {
                return; // another run has shown its own results meanwhile
            }
            // Sent while the old rows can still be read; resultsReplaced follows once the new ones
            // are in place.
            emit self->resultsReplacing();
            self->beginResetModel();
            self->keys_ = std::move(all);
            self->pages_.clear();
            self->recent_.clear();
            self->failed_.clear();
            self->count_ = std::clamp<std::int64_t>(std::int64_t(self->keys_.size()), 0, kMaxRows);
            self->endResetModel();
            emit self->resultsReplaced();
        },
        Qt::QueuedConnection);
}

// Shows given rows in place of a query's. While list_ is set, Row reads from it and fetches no
// pages.
void LibraryResults::ShowList(std::vector<LibraryRow> rows, const QString& header,
                              std::vector<QString> extra) {
    beginResetModel();
    // This and the new run number keep an unfinished query from replacing the list: Complete
    // returns at once, and a queued reset drops out.
    partial_ = false;
    ++run_;
    count_ = static_cast<std::int64_t>(rows.size());
    list_ = std::move(rows);
    extraHeader_ = header;
    extra_ = std::move(extra);
    endResetModel();
}

void LibraryResults::Clear() {
    beginResetModel();
    list_.reset();
    pages_.clear();
    recent_.clear();
    failed_.clear();
    keys_.clear();
    partial_ = false;
    ++run_;
    count_ = 0;
    endResetModel();
}

// Returns a page from the cache or fetches it, and returns null when it cannot be read. The
// pointer holds until the page is dropped, which a later call can do, so it should be used before
// that.
const std::vector<LibraryRow>* LibraryResults::Page(int page) const {
    auto it = pages_.find(page);
    if (it == pages_.end()) {
        if (failed_.count(page) > 0) {
            return nullptr; // said once; every paint would ask again otherwise
        }
        // The first page's keys are already there; any later page needs the full order.
        if (page > 0) {
            Complete();
        }
        // A page is fetched by its keys: the last page costs what the first does.
        const std::size_t first = std::size_t(page) * kPageRows;
        const std::size_t end = std::min(keys_.size(), first + kPageRows);
        // Both ends are kept within the keys. With 250 keys and pages of 100, page 2 takes keys
        // 200 to 249, and page 3 becomes an empty range.
        const std::vector<LibraryKey> keys(keys_.begin() + std::ptrdiff_t(std::min(first, end)),
                                           keys_.begin() + std::ptrdiff_t(end));
        std::vector<LibraryRow> rows = library_.Rows(keys);
        if (rows.empty() && !library_.LastError().empty()) {
            failed_.insert(page);
            SayFailed();
            return nullptr;
        }
        it = pages_.emplace(page, std::move(rows)).first;
        // recent_ holds the same pages as pages_, last used first. The page just added is at the
        // front, so those used longest ago are dropped from the back.
        recent_.push_front(page);
        while (recent_.size() > kKeptPages) {
            pages_.erase(recent_.back());
            recent_.pop_back();
        }
    } else if (recent_.front() != page) {
        recent_.remove(page);
        recent_.push_front(page);
    }
    return &it->second;
}

// Returns a copy, which stays good after its page is dropped. With pages of 100, row 250 is entry
// 50 of page 2.
std::optional<LibraryRow> LibraryResults::Row(int row) const {
    if (row < 0 || row >= count_) {
        return std::nullopt;
    }
    if (list_) {
        return (*list_)[static_cast<std::size_t>(row)];
    }
    const std::vector<LibraryRow>* page = Page(row / kPageRows);
    const auto at = static_cast<std::size_t>(row % kPageRows);
    // A page can hold fewer rows than its keys promised, so the position is checked against what
    // came.
    if (page == nullptr || at >= page->size()) {
        return std::nullopt;
    }
    return (*page)[at];
}

int LibraryResults::RowOf(std::int64_t id) const {
    // A patch among the first page's keys is found without reading the full order.
    if (partial_ && std::none_of(keys_.begin(), keys_.end(),
                                 [id](const LibraryKey& k) { return k.patch == id; })) {
        Complete();
    }
    for (std::size_t r = 0; r < keys_.size() && std::int64_t(r) < count_; ++r) {
        if (keys_[r].patch == id) {
            return static_cast<int>(r);
        }
    }
    return -1;
}

// Shows a row anew after its patch changed in the library. A query's row is dropped with its whole
// page and fetched again when next asked for.
void LibraryResults::Reread(int row) {
    if (list_) {
        if (row >= 0 && row < count_) {
            LibraryRow& shown = (*list_)[static_cast<std::size_t>(row)];
            if (const auto patch = library_.Patch(shown.id)) {
                // Only the favourite mark is taken over, since a given list may show a sound under
                // an older name that must stay.
                shown.favourite = patch->favourite;
            }
            emit dataChanged(index(row, 0), index(row, Columns));
        }
        return;
    }
    const int page = row / kPageRows;
    // Forgetting the failure lets the page be asked for again.
    failed_.erase(page);
    if (pages_.erase(page) > 0) {
        recent_.remove(page);
    }
    const int first = page * kPageRows;
    // The last page may be short: with pages of 100 and 250 rows, row 230 gives rows 200 to 249.
    const int last = static_cast<int>(std::min<std::int64_t>(count_, first + kPageRows)) - 1;
    if (last >= first) {
        emit dataChanged(index(first, 0), index(last, Columns - 1));
    }
}

int LibraryResults::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(count_);
}

int LibraryResults::columnCount(const QModelIndex& parent) const {
    // A given list has one more column, for its extra texts.
    return parent.isValid() ? 0 : Columns + (list_ ? 1 : 0);
}

QString LibraryResults::WavesText(const LibraryRow& row, const WaveCards* cards) {
    QStringList names;
    for (const WaveRef& w : row.waves) {
        const QString name = QString::fromStdString(WaveRefName(w, cards));
        // Each name is listed once, in the order of first use.
        if (!names.contains(name)) {
            names << name;
        }
    }
    return names.join(QStringLiteral(", "));
}

QString LibraryResults::TagsText(const LibraryRow& row) {
    QStringList tags;
    for (const std::string& t : row.tags) {
        tags << QString::fromStdString(t);
    }
    return tags.join(QStringLiteral(", "));
}

QString LibraryResults::FoundInText(const LibraryRow& row) {
    if (row.firstFile.empty()) {
        return {}; // found in no file: received, or its places removed
    }
    return QFileInfo(QString::fromStdString(row.firstFile)).fileName() + QLatin1Char(':') +
           QString::number(row.firstPosition);
}

QVariant LibraryResults::data(const QModelIndex& index, int role) const {
    if (!index.isValid() ||
        (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::TextAlignmentRole)) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        return index.column() == ColFavourite ? QVariant(Qt::AlignCenter) : QVariant();
    }
    if (list_ && index.column() == Columns) {
        const auto at = static_cast<std::size_t>(index.row());
        // There may be fewer texts than rows; a row without one shows an empty cell.
        return at < extra_.size() ? QVariant(extra_[at]) : QVariant();
    }
    const std::optional<LibraryRow> row = Row(index.row());
    if (!row) {
        return {};
    }
    switch (index.column()) {
    case ColFavourite:
        if (role == Qt::ToolTipRole) {
            // An empty variant means no tooltip.
            return row->favourite ? tr("A favourite") : QVariant();
        }
        return row->favourite ? QStringLiteral("\u2605") : QString();
    case ColName:
        if (role == Qt::ToolTipRole) {
            return tr("Fingerprint %1").arg(QString::fromStdString(row->fingerprint));
        }
        return QString::fromStdString(row->name);
    case ColCategory:
        return QString::fromStdString(CategoryText(row->category));
    case ColWaves:
        // The tooltip gets the same text as the cell, so a list cut off by a narrow column can be
        // read in full.
        return WavesText(*row, cards_);
    case ColTags:
        return TagsText(*row);
    case ColFoundIn:
        // The cell has only the file's name; the tooltip gives the stored path and, where it is
        // known, the model.
        if (role == Qt::ToolTipRole) {
            const std::string model = SourceModelName(row->firstModel);
            return QString::fromStdString(row->firstFile) +
                   (model.empty() ? QString()
                                  : tr(", patch %1, %2")
                                        .arg(row->firstPosition)
                                        .arg(QString::fromStdString(model)));
        }
        return FoundInText(*row);
    default:
        return {};
    }
}

QVariant LibraryResults::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        // Row headers and other roles are left to Qt, which numbers the rows from 1.
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (list_ && section == Columns) {
        return extraHeader_;
    }
    switch (section) {
    case ColFavourite:
        return QStringLiteral("\u2605");
    case ColName:
        return tr("Name");
    case ColCategory:
        return tr("Category");
    case ColWaves:
        return tr("Waves");
    case ColTags:
        return tr("Tags");
    case ColFoundIn:
        return tr("Found in");
    default:
        return {};
    }
}

Qt::ItemFlags LibraryResults::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

} // namespace orvex
