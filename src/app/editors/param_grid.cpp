// The parameter grid: model, keys, clicks and the vertical value drag.
#include "app/editors/param_grid.h"

#include "engine/editing/value_rules.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace orvex {

ParamGridModel::ParamGridModel(const ParamGridSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source) {}

int ParamGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : source_.GridRows();
}

int ParamGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : source_.ValueColumns() + 1;
}

QVariant ParamGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role != Qt::DisplayRole) {
        QVariant own = source_.CellData(index.row(), index.column(), role);
        if (own.isValid()) {
            return own;
        }
    }
    if (role == Qt::DisplayRole) {
        return index.column() == 0 ? source_.RowName(index.row())
                                   : source_.CellText(index.row(), index.column());
    }
    if (role == Qt::TextAlignmentRole && index.column() > 0) {
        return int(Qt::AlignCenter);
    }
    if (role == Qt::ToolTipRole && index.column() == 0) {
        return source_.RowName(index.row());
    }
    if (role == Qt::AccessibleTextRole) {
        // A cell read alone says where it is: "TVA ENV time T2, tone 2: 50".
        const int row = index.row();
        const int column = index.column();
        if (column == 0) {
            return source_.RowTitle(row);
        }
        const QString member = source_.ColumnName(column);
        const QString value = source_.CellText(row, column).trimmed();
        return source_.RowTitle(row) +
               (member.isEmpty() ? QString() : QStringLiteral(", ") + member) +
               QStringLiteral(": ") + value;
    }
    return {};
}

QVariant ParamGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        return section < source_.GridRows() ? source_.RowTitle(section) : QVariant();
    }
    return section >= 1 && section <= source_.ValueColumns() ? source_.ColumnName(section)
                                                             : QVariant();
}

void ParamGridModel::RefreshCell(int row, int column) {
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::AccessibleTextRole});
}

void ParamGridModel::RefreshRowName(int row) {
    RefreshCell(row, 0);
}

void ParamGridModel::RefreshAll() {
    beginResetModel();
    endResetModel();
}

ParamGrid::ParamGrid(const ParamGridSource& source, int nameWidth, int valueWidth, QWidget* parent)
    : QTableView(parent), model_(new ParamGridModel(source, this)) {
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int rowHeight = fontMetrics().height() + 4;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(rowHeight);
    setColumnWidth(0, nameWidth);
    for (int c = 1; c <= source.ValueColumns(); ++c) {
        setColumnWidth(c, valueWidth);
    }
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setTabKeyNavigation(false); // Tab goes on to the next control
    setFocusPolicy(Qt::StrongFocus);
    setCornerButtonEnabled(false);
    setAccessibleDescription(tr("Enter selects a value; plus and minus step it; the menu key "
                                "opens its list of settings"));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { emit topRowChanged(TopRow()); });
    setFixedWidth(nameWidth + valueWidth * source.ValueColumns() +
                  verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
}

int ParamGrid::CurrentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

int ParamGrid::CurrentColumn() const {
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

void ParamGrid::SetCurrentCell(int row, int column) {
    setCurrentIndex(model_->index(row, column));
}

int ParamGrid::TopRow() const {
    return rowAt(0) < 0 ? 0 : rowAt(0);
}

void ParamGrid::SetTopRow(int row) {
    verticalScrollBar()->setValue(std::min(row, verticalScrollBar()->maximum()));
}

int ParamGrid::RowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

int ParamGrid::HeightForRows(int rows) const {
    return rows * RowHeight() + 2 * frameWidth();
}

void ParamGrid::keyPressEvent(QKeyEvent* event) {
    const QModelIndex cur = currentIndex();
    const bool onValue = cur.isValid() && IsValueColumn(cur.column());
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        if (onValue) {
            emit cellChosen(cur.row(), cur.column());
            emit stepRequested(event->key() == Qt::Key_Plus ? 1 : -1);
        }
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (onValue) {
            emit cellChosen(cur.row(), cur.column());
        }
        event->accept();
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void ParamGrid::contextMenuEvent(QContextMenuEvent* event) {
    // The right button's SET menu from the keyboard's menu key, at the current cell.
    const QModelIndex cur = currentIndex();
    if (event->reason() != QContextMenuEvent::Keyboard || !cur.isValid() ||
        !IsValueColumn(cur.column())) {
        QTableView::contextMenuEvent(event);
        return;
    }
    emit cellChosen(cur.row(), cur.column());
    emit setMenuRequested(cur.row(), cur.column(),
                          viewport()->mapToGlobal(visualRect(cur).center()));
    event->accept();
}

void ParamGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid()) {
        QTableView::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::RightButton) {
        setCurrentIndex(at);
        if (IsValueColumn(at.column())) {
            emit cellChosen(at.row(), at.column());
            emit setMenuRequested(at.row(), at.column(), event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && IsValueColumn(at.column())) {
        emit cellChosen(at.row(), at.column());
        int value = 0;
        if (dragValueOf && dragValueOf(at.row(), at.column(), value)) {
            dragging_ = true;
            dragMoved_ = false;
            dragStartY_ = event->position().toPoint().y();
            dragStartValue_ = value;
            lastDragValue_ = value;
            setCursor(Qt::SizeVerCursor);
        }
    }
}

void ParamGrid::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        QTableView::mouseMoveEvent(event);
        return;
    }
    // The cell stays the one pressed: the drag changes its value, not the current cell.
    const int value = DragValue(dragStartValue_, event->position().toPoint().y() - dragStartY_,
                                RowHeight(), dragMin_, dragMax_);
    if (value != lastDragValue_) {
        if (!dragMoved_) {
            dragMoved_ = true;
            emit valueDragStarted(CurrentRow(), CurrentColumn());
        }
        lastDragValue_ = value;
        emit valueDragged(value);
    }
    event->accept();
}

void ParamGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_) {
        dragging_ = false;
        unsetCursor();
        if (dragMoved_) {
            emit valueDragFinished();
        }
        event->accept();
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void ParamGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.isValid()) {
        emit currentCellMoved(current.row(), current.column());
    }
}

} // namespace orvex
