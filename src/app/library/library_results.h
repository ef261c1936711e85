// The library window's result list as a table model: the patches a query finds, fetched from the
// library a page at a time as the view shows them, so 100,000 results cost one page to open.
#pragma once

#include "engine/library/patch_library.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace orvex {

class LibraryResults : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int {
        ColFavourite = 0,
        ColName,
        ColCategory,
        ColWaves,
        ColTags,
        ColFoundIn,
        Columns
    };
    // The column a header click sorts by.
    static LibrarySort SortOf(int column);
    static int ColumnOf(LibrarySort sort);
    static constexpr int kPageRows = 256;
    // Pages kept; older ones are fetched again when the view comes back to them.
    static constexpr std::size_t kKeptPages = 24;

    LibraryResults(PatchLibrary& library, const WaveCards* cards, QObject* parent = nullptr);

    // Runs `query` in the list's order: orders all its results (their keys only) and forgets
    // every fetched page. False when the library failed (LastError says why); the list is then
    // empty.
    bool Run(const LibraryQuery& query);
    const LibraryQuery& Query() const { return query_; }
    // The order of the next Run (a search keeps it).
    void SetOrder(const LibraryOrder& order) { order_ = order; }
    const LibraryOrder& Order() const { return order_; }
    // Shows no results (a library whose results cannot be read).
    void Clear();
    // Shows `rows` as they are, instead of a query's results, with one more column headed
    // `header` holding `extra` (a distance, when a sound was seen); until the next Run or Clear.
    void ShowList(std::vector<LibraryRow> rows, const QString& header, std::vector<QString> extra);
    bool Listing() const { return list_.has_value(); }
    std::int64_t Count() const { return count_; }

    // The result in `row`, fetched when needed; nothing past the end or on a failed fetch (then
    // fetchFailed tells why, once for each page, and the page is not asked for again until the
    // next Run).
    std::optional<LibraryRow> Row(int row) const;
    // The row of the patch `id` in the list, -1 when the list does not hold it.
    int RowOf(std::int64_t id) const;
    // A result changed in the library (favourite, tags): its page is read again.
    void Reread(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // "Glass Pad 3, Soft Pad" and the rest of a row's texts, as the view shows them.
    static QString WavesText(const LibraryRow& row, const WaveCards* cards);
    static QString FoundInText(const LibraryRow& row);
    static QString TagsText(const LibraryRow& row);

signals:
    // A page of results could not be read; `error` is the library's text.
    void fetchFailed(const QString& error);
    // The list shown from its first page alone turned out other than its whole order (the
    // library changed meanwhile): the model is about to be reset, and was, with the count
    // perhaps changed.
    void resultsReplacing();
    void resultsReplaced();

private:
    const std::vector<LibraryRow>* Page(int page) const;
    // Takes every result's key when only the first page's are known: Order is asked (which
    // waits for the library's worker if it is still reading). False when nothing changed.
    void Complete() const;
    // The library's last error, to the window once the view has painted (fetchFailed).
    void SayFailed() const;

    PatchLibrary& library_;
    const WaveCards* cards_;
    LibraryQuery query_;
    LibraryOrder order_;
    // Every result, in order; only the first page's while `partial_` (then count_ is the
    // library's count, and the rest is taken when the library has read its order).
    mutable std::vector<LibraryKey> keys_;
    mutable bool partial_ = false;
    int run_ = 0; // Run, ShowList and Clear counted: a late reset of an earlier one is dropped
    std::int64_t count_ = 0;
    // Fetched pages by number, and their use order (most recent first) for forgetting.
    mutable std::map<int, std::vector<LibraryRow>> pages_;
    mutable std::list<int> recent_;
    mutable std::set<int> failed_; // pages whose fetch failed since the last Run
    std::optional<std::vector<LibraryRow>> list_;
    QString extraHeader_;
    std::vector<QString> extra_;
};

} // namespace orvex
