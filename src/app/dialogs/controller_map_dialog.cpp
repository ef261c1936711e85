// The mapping dialog.
#include "app/dialogs/controller_map_dialog.h"

#include "app/common/knob_desk.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace orvex {

// Lists the knob mappings in a table and removes the selected ones. The constructor wires the
// button, the Delete key and the desk's change signal, then calls Fill for the mappings that
// already exist. Row r of the table stands for entry r of knobs_.Map().All(), and RemoveSelected
// relies on that, so the table must not be sorted or filtered on its own. The dialog keeps a
// reference to the desk, which has to outlive it.
ControllerMapDialog::ControllerMapDialog(KnobDesk& knobs, QWidget* parent)
    : QDialog(parent), knobs_(knobs) {
    setObjectName("frmControllerMap");
    setWindowTitle(tr("Controller mappings"));
    auto* root = new QVBoxLayout(this);
    auto* hint = new QLabel(
        tr("Knobs set the parameters below. Learn one with a right click on a value in an "
           "editor."),
        this);
    hint->setWordWrap(true);
    root->addWidget(hint);
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName("tblMappings");
    table_->setHorizontalHeaderLabels(
        {tr("Controller"), tr("Channel"), tr("Editor"), tr("Parameter")});
    table_->setAccessibleName(tr("Controller mappings"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumSize(520, 220);
    root->addWidget(table_);
    hint->setBuddy(table_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // ActionRole leaves the dialog open when the button is pressed, so several removals can follow
    // each other.
    remove_ = buttons->addButton(tr("&Remove"), QDialogButtonBox::ActionRole);
    remove_->setObjectName("cmdRemove");
    remove_->setToolTip(tr("Remove the selected mappings (Delete)"));
    buttons->button(QDialogButtonBox::Close)->setObjectName("cmdClose");
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(remove_, &QPushButton::clicked, this, &ControllerMapDialog::RemoveSelected);
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { remove_->setEnabled(!table_->selectedItems().isEmpty()); });
    auto* del = new QAction(this);
    del->setShortcut(QKeySequence::Delete);
    connect(del, &QAction::triggered, this, &ControllerMapDialog::RemoveSelected);
    // A shortcut works only once its action belongs to a widget. With the default context it then
    // answers anywhere in the dialog's window, not just in the table.
    table_->addAction(del);
    connect(&knobs_, &KnobDesk::mappingsChanged, this, &ControllerMapDialog::Fill);
    Fill();
}

// Rebuilds every row from the desk's list. The table owns its items, so setRowCount deletes those
// of dropped rows and setItem deletes the one it replaces.
void ControllerMapDialog::Fill() {
    const auto& all = knobs_.Map().All();
    table_->setRowCount(static_cast<int>(all.size()));
    for (int r = 0; r < static_cast<int>(all.size()); ++r) {
        const ControllerMapping& m = all[static_cast<std::size_t>(r)];
        // Channels are stored from 0 and shown from 1: a stored 9 appears as 10.
        const QString cells[] = {QString::number(m.controller), QString::number(m.channel + 1),
                                 QString::fromStdString(MapEditorName(m.editor)),
                                 QString::fromStdString(m.name)};
        for (int c = 0; c < 4; ++c) {
            table_->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
    }
    table_->resizeColumnsToContents();
    // Set here as well because the first fill brings no selection change that would disable the
    // button.
    remove_->setEnabled(!table_->selectedItems().isEmpty());
}

void ControllerMapDialog::RemoveSelected() {
    // A selected row reports an item for each of its four cells; the set reduces them to one row
    // number.
    std::set<int> rows;
    for (const QTableWidgetItem* item : table_->selectedItems()) {
        rows.insert(item->row());
    }
    // The mappings are copied before the first removal, since row numbers go stale once the list
    // shrinks: with rows 1 and 2 selected, removing 1 would move the old 2 to 1.
    std::vector<ControllerMapping> gone;
    const auto& all = knobs_.Map().All();
    for (int r : rows) {
        if (r >= 0 && r < static_cast<int>(all.size())) {
            gone.push_back(all[static_cast<std::size_t>(r)]);
        }
    }
    for (const ControllerMapping& m : gone) {
        knobs_.Remove(m);
    }
    // Remove may have just been disabled, so the focus goes to the table to keep the keyboard
    // usable.
    table_->setFocus();
}

} // namespace orvex
