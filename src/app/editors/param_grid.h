// The parameter grid every editor uses: a table model over an editor's parameters (a name
// column, then one value column per member) and the view with the editors' keys, clicks,
// SET-menu right click and vertical value drag.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>

namespace orvex {

// What a grid shows. Column 0 is the row names, columns 1..ValueColumns() the values.
class ParamGridSource {
public:
    virtual ~ParamGridSource() = default;
    virtual int GridRows() const = 0;
    virtual int ValueColumns() const = 0;
    virtual QString RowName(int row) const = 0;
    virtual QString CellText(int row, int valueColumn) const = 0; // valueColumn 1-based
    // Any other role of a cell (column 0 the name): a highlighted row's colours, an alignment.
    // An invalid QVariant keeps the grid's default.
    virtual QVariant CellData(int /*row*/, int /*column*/, int /*role*/) const { return {}; }
    // What a screen reader says with a cell: the member a value column holds ("tone 2"; empty
    // where one column holds the values), and the row's title (its name unless told).
    virtual QString ColumnName(int /*valueColumn*/) const { return {}; }
    virtual QString RowTitle(int row) const { return RowName(row); }
};

class ParamGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ParamGridModel(const ParamGridSource& source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The rows' titles and the value columns' members, for a screen reader's headers.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The source changed: one cell, one row's name, or everything.
    void RefreshCell(int row, int column);
    void RefreshRowName(int row);
    void RefreshAll();

private:
    const ParamGridSource& source_;
    int shownRows_; // the shape the views were last told of
    int shownColumns_;
};

// The look every editor table shares: the current cell of the table that has the keys is framed
// and filled in the highlight colour; a table without the keys shows its selection muted, so two
// tables side by side never look alike.
void StyleEditorTable(QTableView* table);

class ParamGrid : public QTableView {
    Q_OBJECT
public:
    // `nameWidth` and `valueWidth` are the column widths in pixels.
    ParamGrid(const ParamGridSource& source, int nameWidth, int valueWidth,
              QWidget* parent = nullptr);

    ParamGridModel* GridModel() const { return model_; }

    int CurrentRow() const;
    int CurrentColumn() const;
    // Makes a cell current; on a value column that also chooses its parameter (cellChosen).
    void SetCurrentCell(int row, int column);
    // The current cell's parameter is the selected one however the cell was reached: after the
    // editor itself moved the cell quietly, or refilled the grid, it says so again.
    void ChooseCurrentCell();
    int TopRow() const;
    // Scrolls so that `row` is the top row (or the last page shows when it is near the end).
    void SetTopRow(int row);
    int RowHeight() const;
    // Height for `rows` whole rows (without horizontal scroll bar).
    int HeightForRows(int rows) const;
    bool IsValueColumn(int column) const { return column >= firstValueColumn_; }
    // Columns before this one show what a row is (names, numbers), not values to edit.
    void SetFirstValueColumn(int column) { firstValueColumn_ = column; }

    // Asked before a value drag starts: the selected value of a cell, or false when the cell
    // cannot be dragged.
    std::function<bool(int row, int column, int& value)> dragValueOf;

signals:
    // A value cell became current (by the mouse, the keys or the program), was clicked, or
    // Enter was pressed on it: select its parameter. Follows currentCellMoved.
    void cellChosen(int row, int column);
    // The current cell moved: deselect (cellChosen follows when the cell holds a value).
    void currentCellMoved(int row, int column);
    // "+" or "-" on a value cell.
    void stepRequested(int step);
    // A right click on a value cell, or the menu key or Shift+F10 on the current one (the cell
    // is current and chosen first).
    void setMenuRequested(int row, int column, const QPoint& globalPos);
    // Vertical value drag: started on a value cell with the value at button-down, then every
    // move with the whole value, then the end.
    void valueDragStarted(int row, int column);
    void valueDragged(int value);
    void valueDragFinished();
    // Escape while dragging: the value goes back to where the drag started.
    void valueDragCancelled();
    // The grid scrolled: `row` is the new top row.
    void topRowChanged(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // The SET menu of the current cell from the keyboard, under the cell.
    void RequestSetMenuHere();

    ParamGridModel* model_;
    int firstValueColumn_ = 1;
    bool dragging_ = false;
    bool dragMoved_ = false;
    int dragStartY_ = 0;
    int dragStartValue_ = 0;
    int dragMin_ = 0;
    int dragMax_ = 0;
    int lastDragValue_ = 0;

public:
    // The range of the dragged value, given with dragValueOf's answer.
    void SetDragRange(int min, int max) {
        dragMin_ = min;
        dragMax_ = max;
    }
};

} // namespace orvex
