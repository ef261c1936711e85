// The organizer's two bank grids: slot number and name of every row on the editor toolkit's grid
// model, the duplicate mark, the row highlight, selection of several rows, row drags, and drops
// with auto-scroll near the edges.
#pragma once

#include "app/editors/param_grid.h"
#include "engine/library/patch_bank.h"

#include <QPixmap>
#include <QPoint>
#include <QTableView>

#include <functional>
#include <vector>

class QMimeData;

namespace orvex {

// What the toolkit's grid model shows of a bank: column 0 the slot number, column 1 the name,
// names left-aligned, the duplicate mark with its tooltip, and one highlighted row.
class BankGridSource : public ParamGridSource {
public:
    explicit BankGridSource(const PatchBank& bank);
    int GridRows() const override { return bank_.Rows(); }
    int ValueColumns() const override { return 1; }
    QString RowName(int row) const override { return QString::number(row + 1); }
    QString CellText(int row, int valueColumn) const override;
    QVariant CellData(int row, int column, int role) const override;
    const PatchBank& Bank() const { return bank_; }

    // The bank changed: the duplicates are found again.
    void FindDuplicates() { duplicates_ = bank_.Duplicates(); }
    // The other row a row's patch repeats, or -1.
    int DuplicateOf(int row) const;
    int highlight = -1;

private:
    const PatchBank& bank_;
    std::vector<int> duplicates_;
    QPixmap mark_;
};

// The toolkit's model, told of a bank's changes.
class BankGridModel : public ParamGridModel {
    Q_OBJECT
public:
    explicit BankGridModel(BankGridSource& source, QObject* parent = nullptr);

    // The bank changed: the duplicates are found again and every row is shown anew.
    void Refresh();
    // -1: no row highlighted.
    void SetHighlight(int row);
    int Highlight() const { return source_.highlight; }
    int DuplicateOf(int row) const { return source_.DuplicateOf(row); }

private:
    BankGridSource& source_;
};

class BankGrid : public QTableView {
    Q_OBJECT
public:
    static constexpr int kVisibleRows = 12;

    BankGrid(const PatchBank& bank, QWidget* parent = nullptr);

    BankGridModel* Model() const { return model_; }
    const PatchBank& Bank() const { return source_.Bank(); }

    int TopRow() const;
    void SetTopRow(int row);
    int RowHeight() const;
    // Whole rows the grid shows at its present height (kVisibleRows at the least size).
    int VisibleRows() const;
    // The selected rows in order; the current row when nothing is selected.
    std::vector<int> SelectedRows() const;
    // Selects `row` alone and makes it current.
    void SelectRow(int row);
    void SelectRows(const std::vector<int>& rows);
    // The bank changed: shown anew, the selection kept where the rows still exist.
    void Refresh();

    // A drop target's rules: which drags it takes and what a drop on a row does. Unset: no drops.
    std::function<bool(const QMimeData*)> acceptsDrop;
    std::function<void(int row, const QMimeData*)> dropped;

signals:
    // The left button went down on a row holding a patch and the pointer moved on.
    void dragRequested(int row);
    // A right click on a row (selected first, unless it is one of several selected).
    void menuRequested(int row, const QPoint& globalPos);
    void rowDoubleClicked(int row);

protected:
    // Home and End go to the first and last row; with Shift they, as Page Up and Page Down do,
    // extend the selection.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // The grid follows the current row the keys move.
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The row under a point of the viewport; the last row for a point below it; -1 when none.
    int DropRowAt(const QPoint& pos) const;
    bool TakeDrag(QDropEvent* event);

    BankGridSource source_;
    BankGridModel* model_;
    int pressRow_ = -1;
    QPoint pressPos_;
    // A press on one of several selected rows keeps the selection for a drag of them all; a
    // release without drag then selects that row alone.
    bool selectOnRelease_ = false;
};

} // namespace orvex
