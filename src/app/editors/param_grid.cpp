// The parameter grid: model, keys, clicks and the vertical value drag.
#include "app/editors/param_grid.h"

#include "engine/editing/value_rules.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace orvex {

// Shows an editor's parameters as a table and turns keys, clicks and vertical drags into signals.
// ParamGridModel reads its texts from the source whenever a view asks, but remembers the shape it
// last announced, so a change in the source must be followed by a Refresh call. ParamGrid sends
// currentCellMoved before cellChosen when a value cell becomes current, which lets an editor drop
// its old selection before it makes the new one. A drag is a small state shared by the press,
// move, release and Escape handlers. The grid changes no value itself; that is left to its
// listeners.
ParamGridModel::ParamGridModel(const ParamGridSource& source, QObject* parent)
    : QAbstractTableModel(parent), source_(source), shownRows_(source.GridRows()),
      shownColumns_(source.ValueColumns() + 1) {}

// Answers from the remembered shape, not from the source, so a source that grew or shrank does not
// change the count before RefreshAll announces it. A valid parent gives 0 because table cells have
// no children.
int ParamGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

// The count takes in the name column: a source with four value columns gives 5, numbered 0 to 4.
int ParamGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownColumns_;
}

QVariant ParamGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role != Qt::DisplayRole) {
        // The source is asked first for every role but the text, so its colours or alignment win
        // over the defaults below; an invalid answer falls through to them.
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
        // Without a column name the comma part falls away: title "Level" and value "100" read
        // "Level: 100".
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
    // Section 0 is the name column and gets no header text; with four value columns, sections 1 to
    // 4 are answered.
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
    // Same shape: every cell changed, but the current cell and the scroll position stay.
    if (shownRows_ == source_.GridRows() && shownColumns_ == source_.ValueColumns() + 1) {
        if (shownRows_ > 0) {
            // No role list is given, which tells the views that any role may have changed, colours
            // included.
            emit dataChanged(index(0, 0), index(shownRows_ - 1, shownColumns_ - 1));
        }
        return;
    }
    // A new shape needs a reset, and both counts must change between begin and end, since the
    // views count again when it ends. The views lose their current cell here, so an editor has to
    // make one current again.
    beginResetModel();
    shownRows_ = source_.GridRows();
    shownColumns_ = source_.ValueColumns() + 1;
    endResetModel();
}

namespace {

// Paints a table's cells with its focus in mind: the item views take the window's activity for
// their colours, so two tables of one window would show their selections alike.
class EditorCellDelegate : public QStyledItemDelegate {
public:
    // setItemDelegate takes no ownership, so it is the parent link to the table that deletes the
    // delegate.
    EditorCellDelegate(QTableView* table) : QStyledItemDelegate(table), table_(table) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        const bool keys = table_->hasFocus();
        if (!keys) {
            o.state &= ~QStyle::State_Active; // the inactive colours: a muted selection
        }
        QStyledItemDelegate::paint(painter, o, index);
        if (keys && index == table_->currentIndex()) {
            painter->save();
            QPen pen(option.palette.color(QPalette::Active, QPalette::HighlightedText));
            pen.setWidth(2);
            pen.setStyle(Qt::DotLine);
            painter->setPen(pen);
            painter->drawRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5));
            painter->restore();
        }
    }

private:
    QTableView* table_;
};

// Repaints a table whose focus changed (the item view repaints only its current cell).
class FocusRepaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The cast holds because this filter is installed only by StyleEditorTable, on tables.
            // update() queues the repaint, so by then the delegate sees the new hasFocus().
            static_cast<QAbstractItemView*>(watched)->viewport()->update();
        }
        // False lets the event go on to the table, which still has its own focus handling to do.
        return false;
    }
};

} // namespace

void StyleEditorTable(QTableView* table) {
    table->setItemDelegate(new EditorCellDelegate(table));
    table->installEventFilter(new FocusRepaint(table));
    QPalette p = table->palette();
    const QColor base = p.color(QPalette::Active, QPalette::Base);
    const QColor mark = p.color(QPalette::Active, QPalette::Highlight);
    // Halfway between the page and the highlight: still seen, plainly not the keys' place.
    const QColor muted((base.red() * 3 + mark.red()) / 4, (base.green() * 3 + mark.green()) / 4,
                       (base.blue() * 3 + mark.blue()) / 4);
    // Three parts page to one part highlight: a page channel of 255 and a highlight channel of 55
    // give (765 + 55) / 4 = 205. The ordinary text colour goes with it, as the fill is closer to
    // the page than to the highlight.
    p.setColor(QPalette::Inactive, QPalette::Highlight, muted);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::Text));
    table->setPalette(p);
}

ParamGrid::ParamGrid(const ParamGridSource& source, int nameWidth, int valueWidth, QWidget* parent)
    : QTableView(parent), model_(new ParamGridModel(source, this)) {
    // The model must be set before the column widths: until then the header has no sections to
    // resize.
    setModel(model_);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    const int rowHeight = fontMetrics().height() + 4;
    verticalHeader()->setDefaultSectionSize(rowHeight);
    // The minimum follows the default, so a style's larger minimum cannot make rows taller than
    // RowHeight() says, which HeightForRows and the drag both count on.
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
    StyleEditorTable(this);
    setAccessibleDescription(tr("Enter selects a value; plus and minus step it; the menu key "
                                "or Shift+F10 opens its list of settings"));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { emit topRowChanged(TopRow()); });
    // The scroll bar is always shown, so its room is always reserved. Names of 178 and four value
    // columns of 86 take 178 + 344 = 522 pixels, plus the bar and both frame edges.
    setFixedWidth(nameWidth + valueWidth * source.ValueColumns() +
                  verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
}

int ParamGrid::CurrentRow() const {
    return currentIndex().isValid() ? currentIndex().row() : -1;
}

int ParamGrid::CurrentColumn() const {
    return currentIndex().isValid() ? currentIndex().column() : -1;
}

// If the cell is already current, Qt reports no change and no signal follows; ChooseCurrentCell
// serves that case.
void ParamGrid::SetCurrentCell(int row, int column) {
    setCurrentIndex(model_->index(row, column));
}

void ParamGrid::ChooseCurrentCell() {
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) {
        return;
    }
    emit currentCellMoved(cur.row(), cur.column());
    if (IsValueColumn(cur.column())) {
        emit cellChosen(cur.row(), cur.column());
    }
}

void ParamGrid::RequestSetMenuHere() {
    const QModelIndex cur = currentIndex();
    // One key may come as a key and as a context-menu event: the menu is open already.
    if (!cur.isValid() || !IsValueColumn(cur.column()) ||
        QApplication::activePopupWidget() != nullptr) {
        return;
    }
    // Scrolled into view first, because the menu's position comes from the cell's visible
    // rectangle.
    scrollTo(cur);
    emit cellChosen(cur.row(), cur.column());
    emit setMenuRequested(cur.row(), cur.column(),
                          viewport()->mapToGlobal(visualRect(cur).bottomLeft()));
}

int ParamGrid::TopRow() const {
    // rowAt gives -1 when no row lies at the top edge, as in an empty grid; callers get 0 instead.
    return rowAt(0) < 0 ? 0 : rowAt(0);
}

void ParamGrid::SetTopRow(int row) {
    // Scrolling goes by item, so the bar's value is a row number. With 90 rows and 20 showing the
    // maximum is 70, and asking for row 85 shows the page that starts at 70.
    verticalScrollBar()->setValue(std::min(row, verticalScrollBar()->maximum()));
}

int ParamGrid::RowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

int ParamGrid::HeightForRows(int rows) const {
    // For example, 20 rows of 19 pixels with a frame of 1 need 380 + 2 = 382.
    return rows * RowHeight() + 2 * frameWidth();
}

void ParamGrid::keyPressEvent(QKeyEvent* event) {
    if (dragging_ && event->key() == Qt::Key_Escape) {
        // The button is still down here. Clearing the flag first makes later moves and the release
        // go to the base class, so no valueDragFinished follows the cancel.
        dragging_ = false;
        unsetCursor();
        if (dragMoved_) {
            emit valueDragCancelled();
        }
        event->accept();
        return;
    }
    const QModelIndex cur = currentIndex();
    const bool onValue = cur.isValid() && IsValueColumn(cur.column());
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        if (onValue) {
            // Chosen before the step is asked for, so the step reaches this cell's parameter even
            // if the editor had deselected it.
            emit cellChosen(cur.row(), cur.column());
            emit stepRequested(event->key() == Qt::Key_Plus ? 1 : -1);
        }
        // Accepted on a name cell too, so the key goes no further, neither to the view's
        // type-ahead search nor to the window.
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (onValue) {
            emit cellChosen(cur.row(), cur.column());
        }
        event->accept();
        return;
    case Qt::Key_F10:
        // Only Shift alone counts; F10 plain or with other modifiers goes on to the base class.
        if (event->modifiers() != Qt::ShiftModifier) {
            break;
        }
        [[fallthrough]];
    case Qt::Key_Menu:
        // From the key itself on every platform; the context-menu event some systems add for
        // it finds the menu open.
        RequestSetMenuHere();
        event->accept();
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
}

void ParamGrid::focusInEvent(QFocusEvent* event) {
    // The item view's own first cell would be a name; the keys start on the first value.
    if (!currentIndex().isValid() && model_->rowCount() > 0 &&
        event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason) {
        // Done before the base class sees the event, as it would otherwise pick a cell itself.
        // Focus from a click is left out because the press picks its own cell.
        SetCurrentCell(0, firstValueColumn_);
    }
    QTableView::focusInEvent(event);
}

void ParamGrid::contextMenuEvent(QContextMenuEvent* event) {
    // The menu key as some systems report it, besides the key itself (see keyPressEvent).
    if (event->reason() == QContextMenuEvent::Keyboard) {
        RequestSetMenuHere();
        event->accept();
        return;
    }
    QTableView::contextMenuEvent(event);
}

void ParamGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!at.isValid()) {
        QTableView::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::RightButton) {
        const bool wasCurrent = at == currentIndex();
        // The base class is not called for the right button. A newly current cell is chosen
        // through currentChanged; one that was current already causes no change, so it is chosen
        // by hand below.
        setCurrentIndex(at);
        if (IsValueColumn(at.column())) {
            if (wasCurrent) {
                emit cellChosen(at.row(), at.column());
            }
            emit setMenuRequested(at.row(), at.column(), event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    // Asked before the base class handles the press, which makes the cell current and would hide
    // the difference.
    const bool wasCurrent = at == currentIndex();
    QTableView::mousePressEvent(event); // a cell that becomes current is chosen on the way
    if (event->button() == Qt::LeftButton && IsValueColumn(at.column())) {
        if (wasCurrent) {
            emit cellChosen(at.row(), at.column());
        }
        int value = 0;
        // By now the cell is chosen, so the editor can answer from its selected parameter. Its
        // callback also has to set the range through SetDragRange, because the moves are limited
        // by dragMin_ and dragMax_.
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
        // The start is announced only when the value first differs. A press with a little shaking
        // therefore stays a plain click, with no start, finish or cancel.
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
        // A finish is sent only if a start was, so the editor gets them in pairs.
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
        if (IsValueColumn(current.column())) {
            emit cellChosen(current.row(), current.column());
        }
    }
}

} // namespace orvex
