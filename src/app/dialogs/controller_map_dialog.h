// "Controller mappings": every knob mapped to a parameter (controller, channel, editor kind,
// parameter), and removing them.
#pragma once

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace orvex {

class KnobDesk;

class ControllerMapDialog : public QDialog {
    Q_OBJECT
public:
    explicit ControllerMapDialog(KnobDesk& knobs, QWidget* parent = nullptr);

    QTableWidget* Table() const { return table_; }
    // Removes the selected rows' mappings.
    void RemoveSelected();

private:
    void Fill();

    KnobDesk& knobs_;
    QTableWidget* table_;
    QPushButton* remove_;
};

} // namespace orvex
