// The bank grids: model roles, selection, row drags and drops.
#include "app/library/bank_grid.h"

#include "engine/library/organizer.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>

#include <algorithm>

namespace orvex {

namespace {

// Two overlapping cards: "this patch is there twice".
QPixmap DuplicateMark(int size) {
    // At the size of 11 used here each card is 6.82 wide: the first spans 0.5 to 7.32 and the
    // second 3.96 to 10.78, so both fit the pixmap and the later one covers the overlap.
    QPixmap pm(size, size);
    // A new pixmap starts with undefined contents; the clear fill lets the cell's own background
    // show around the cards.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    p.setPen(QPen(QColor(150, 90, 0), 1));
    p.setBrush(QColor(255, 200, 60));
    p.drawRoundedRect(QRectF(0.5, 0.5, s * 0.62, s * 0.62), 1.5, 1.5);
    p.drawRoundedRect(QRectF(s * 0.36, s * 0.36, s * 0.62, s * 0.62), 1.5, 1.5);
    return pm;
}

} // namespace

// The duplicate list is worked out once here and then looked up, so painting a cell doesn't search
// the bank. The mark is likewise drawn only once.
BankGridSource::BankGridSource(const PatchBank& bank)
    : bank_(bank), duplicates_(bank.Duplicates()), mark_(DuplicateMark(11)) {}

QString BankGridSource::CellText(int row, int) const {
    return QString::fromStdString(bank_.Name(row));
}

int BankGridSource::DuplicateOf(int row) const {
    // The list is a snapshot and may be shorter than the row asked for; such a row, like a
    // negative one, counts as having no duplicate (-1).
    return row >= 0 && row < static_cast<int>(duplicates_.size()) ? duplicates_[row] : -1;
}

QVariant BankGridSource::CellData(int row, int column, int role) const {
    switch (role) {
    case Qt::TextAlignmentRole:
        return int((column == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        // The tip appears over both columns, while the mark below is drawn in the name column
        // only. The text depends on whether the two names match as well.
        if (DuplicateOf(row) >= 0) {
            const int other = DuplicateOf(row);
            return QString::fromStdString(
                DuplicateText(other, bank_.Name(other) == bank_.Name(row)));
        }
        return {};
    case Qt::DecorationRole:
        if (column == 1 && DuplicateOf(row) >= 0) {
            return mark_;
        }
        return {};
    case Qt::BackgroundRole:
        if (row == highlight) {
            // The Active colours are asked for by name, so the drop row looks the same while
            // another window has the focus, as it can during a drag. A highlight of -1 matches no
            // row.
            return QApplication::palette().brush(QPalette::Active, QPalette::Highlight);
        }
        return {};
    case Qt::ForegroundRole:
        if (row == highlight) {
            return QApplication::palette().brush(QPalette::Active, QPalette::HighlightedText);
        }
        return {};
    default:
        return {};
    }
}

BankGridModel::BankGridModel(BankGridSource& source, QObject* parent)
    : ParamGridModel(source, parent), source_(source) {}

void BankGridModel::Refresh() {
    source_.FindDuplicates();
    // A bank that shrank may leave the highlight past its end, so it is dropped before the views
    // read the rows again.
    if (source_.highlight >= source_.GridRows()) {
        source_.highlight = -1;
    }
    RefreshAll();
}

void BankGridModel::SetHighlight(int row) {
    // Drag moves come in far more often than the row changes; staying on one row repaints nothing.
    if (row == source_.highlight) {
        return;
    }
    const int before = source_.highlight;
    source_.highlight = row;
    // The new value is already stored, so both repaints read it. Going from 4 to 5 repaints rows 4
    // and 5; going from 5 to -1 repaints row 5 alone.
    for (int r : {before, row}) {
        if (r >= 0 && r < rowCount()) {
            emit dataChanged(index(r, 0), index(r, 1));
        }
    }
}

BankGrid::BankGrid(const PatchBank& bank, QWidget* parent)
    : QTableView(parent), source_(bank), model_(new BankGridModel(source_, this)) {
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int rowHeight = fontMetrics().height() + 4;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    // Column 0 holds "128" with a margin; the name takes the rest.
    setColumnWidth(0, fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
    horizontalHeader()->setStretchLastSection(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With scrolling per item the scroll bar's value is a row number. TopRow, SetTopRow and the
    // edge scrolling in dragMoveEvent depend on that.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setShowGrid(true);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);
    // Drags are ours (the transfer record), and so is the scrolling near the edges.
    setDragEnabled(false);
    setAutoScroll(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setIconSize(QSize(11, 11));
    // Room for kVisibleRows whole rows plus the frame above and below; the hidden header takes
    // none.
    setMinimumHeight(kVisibleRows * rowHeight + 2 * frameWidth());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000 WWWWWWWWWWWW")) + 40);
}

int BankGrid::RowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

int BankGrid::VisibleRows() const {
    // Only whole rows count: a viewport of 210 with rows of 20 gives 10. The inner limit prevents
    // a division by zero, the outer one reports at least one row.
    return std::max(1, viewport()->height() / std::max(1, RowHeight()));
}

QModelIndex BankGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const int rows = model_->rowCount();
    // Home and End in a table view move within the row; here they go to the first and last patch.
    // An empty grid is left to the base class.
    if (rows > 0 && (action == MoveHome || action == MoveEnd)) {
        return model_->index(action == MoveHome ? 0 : rows - 1, 1);
    }
    return QTableView::moveCursor(action, modifiers);
}

void BankGrid::keyPressEvent(QKeyEvent* event) {
    QTableView::keyPressEvent(event);
    // Automatic scrolling is turned off in the constructor, so the view doesn't follow the current
    // row by itself after a key.
    if (currentIndex().isValid()) {
        scrollTo(currentIndex());
    }
}

int BankGrid::TopRow() const {
    return verticalScrollBar()->value();
}

void BankGrid::SetTopRow(int row) {
    verticalScrollBar()->setValue(std::max(0, row));
}

std::vector<int> BankGrid::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : selectionModel()->selectedRows()) {
        rows.push_back(i.row());
    }
    // The selection model promises no order, and callers get the rows ascending. With nothing
    // selected the current row stands in, so the result is empty only when there is no current row
    // either.
    std::sort(rows.begin(), rows.end());
    if (rows.empty() && currentIndex().isValid()) {
        rows.push_back(currentIndex().row());
    }
    return rows;
}

void BankGrid::SelectRow(int row) {
    SelectRows({row});
}

void BankGrid::SelectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    for (int r : rows) {
        if (r >= 0 && r < model_->rowCount()) {
            selection.select(model_->index(r, 0), model_->index(r, 1));
        }
    }
    // Only the first entry can become the current row, and NoUpdate keeps that from touching the
    // selection. With 128 rows, {5, 200} selects 5 and makes it current; {200, 5} selects 5 but
    // leaves the current row where it was.
    if (!rows.empty() && rows.front() >= 0 && rows.front() < model_->rowCount()) {
        selectionModel()->setCurrentIndex(model_->index(rows.front(), 1),
                                          QItemSelectionModel::NoUpdate);
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void BankGrid::Refresh() {
    // Selection, scroll position and row count must be read before the model refreshes, to be put
    // back afterwards. If the count changed, the old row numbers no longer fit and the grid starts
    // again at the top.
    const std::vector<int> rows = SelectedRows();
    const int top = TopRow();
    const int before = model_->rowCount();
    model_->Refresh();
    if (model_->rowCount() != before) {
        SetTopRow(0);
        SelectRow(0);
        return;
    }
    SetTopRow(top);
    SelectRows(rows);
}

void BankGrid::mousePressEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    pressRow_ = -1;
    selectOnRelease_ = false;
    if (event->button() == Qt::RightButton) {
        if (row >= 0) {
            // A right click inside the selection keeps all of it for the menu and only moves the
            // current row; outside, it selects the clicked row alone.
            if (!selectionModel()->isRowSelected(row, {})) {
                SelectRow(row);
            } else {
                selectionModel()->setCurrentIndex(model_->index(row, 1),
                                                  QItemSelectionModel::NoUpdate);
            }
            emit menuRequested(row, event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && row >= 0) {
        pressRow_ = row;
        pressPos_ = event->position().toPoint();
        // A plain press on one of several selected rows would reduce the selection to that row at
        // once, and a drag could no longer carry them all. It is held back until mouseReleaseEvent
        // shows that no drag came of it. Presses with Ctrl or Shift go straight to the view.
        if (event->modifiers() == Qt::NoModifier && selectionModel()->isRowSelected(row, {}) &&
            selectionModel()->selectedRows().size() > 1) {
            selectOnRelease_ = true;
            setFocus(Qt::MouseFocusReason);
            event->accept();
            return;
        }
    }
    QTableView::mousePressEvent(event);
}

void BankGrid::mouseMoveEvent(QMouseEvent* event) {
    // A press on a row with a patch can become a drag, so its moves are kept from the view, which
    // would stretch the selection. From an empty row the view still gets them.
    if (pressRow_ >= 0 && Bank().HasPatch(pressRow_)) {
        if ((event->position().toPoint() - pressPos_).manhattanLength() >=
            QApplication::startDragDistance()) {
            const int row = pressRow_;
            // Cleared before the signal, so that no later move or release still acts on this
            // press.
            pressRow_ = -1;
            selectOnRelease_ = false;
            emit dragRequested(row);
            // The drag took the button's release: the view is not selecting any more.
            setState(NoState);
        }
        event->accept();
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void BankGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (selectOnRelease_ && pressRow_ >= 0) {
        // The press held back, as the view would have taken it: it selects the row alone and
        // becomes the anchor of a later Shift click.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(pressPos_),
                          viewport()->mapToGlobal(QPointF(pressPos_)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QTableView::mousePressEvent(&press);
    }
    selectOnRelease_ = false;
    pressRow_ = -1;
    QTableView::mouseReleaseEvent(event);
}

void BankGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const int row = rowAt(event->position().toPoint().y());
    // Forgetting the press keeps a small move after the double click from starting a drag.
    pressRow_ = -1;
    if (event->button() == Qt::LeftButton && row >= 0) {
        emit rowDoubleClicked(row);
    }
    event->accept();
}

int BankGrid::DropRowAt(const QPoint& pos) const {
    const int rows = model_->rowCount();
    if (rows == 0) {
        return -1;
    }
    const int row = rowAt(pos.y());
    // Outside the rows the nearest end is taken: with 128 rows, a point below the last gives 127
    // and one above the first gives 0.
    return row >= 0 ? row : (pos.y() >= 0 ? rows - 1 : 0);
}

bool BankGrid::TakeDrag(QDropEvent* event) {
    // Without an acceptsDrop callback every drag is refused.
    if (!acceptsDrop || !acceptsDrop(event->mimeData())) {
        event->ignore();
        return false;
    }
    // Always a copy, whatever the modifier keys propose, so the source is not told that its data
    // was moved away.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void BankGrid::dragEnterEvent(QDragEnterEvent* event) {
    if (TakeDrag(event)) {
        model_->SetHighlight(DropRowAt(event->position().toPoint()));
    }
}

void BankGrid::dragMoveEvent(QDragMoveEvent* event) {
    if (!TakeDrag(event)) {
        return;
    }
    // Within half a row of an edge the grid moves on by one row a move.
    const int y = event->position().toPoint().y();
    // With rows of 20 in a viewport of 200, a y below 10 scrolls up and one above 190 scrolls
    // down. The scroll bar stops at its own ends.
    const int half = RowHeight() / 2;
    if (y < half) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    } else if (y > viewport()->height() - half) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    }
    // Looked up after the scrolling, which may have put another row under the pointer.
    model_->SetHighlight(DropRowAt(event->position().toPoint()));
}

void BankGrid::dragLeaveEvent(QDragLeaveEvent* event) {
    model_->SetHighlight(-1);
    event->accept();
}

void BankGrid::dropEvent(QDropEvent* event) {
    const int row = DropRowAt(event->position().toPoint());
    const bool taken = TakeDrag(event);
    // The highlight goes before the callback runs, since that may change the bank, and it goes for
    // a refused drop too.
    model_->SetHighlight(-1);
    if (taken && row >= 0 && dropped) {
        dropped(row, event->mimeData());
    }
}

} // namespace orvex
