// frmRhythmView, the rhythm-set editor: the note directory and the parameter grid over one
// rhythm model, the envelope picture, the shared value controls, playing notes, copy and paste of
// notes, the set selectors of a bank, linked sending, Send, Test, Save, drag and drop of sets and
// banks, and undo and redo.
#pragma once

#include "app/common/editor_host.h"
#include "app/editors/edit_command.h"
#include "app/editors/param_grid.h"
#include "app/editors/patch_view.h"
#include "engine/editing/rhythm_model.h"

#include <QTableView>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRubberBand;
class QToolButton;
class QUndoStack;

namespace orvex {

class EnvelopeView;
class SendLed;
class ValueControls;

// The directory's rows: the note's name (B1..D7) and its wave.
class RhythmDirectorySource : public ParamGridSource {
public:
    explicit RhythmDirectorySource(const RhythmModel& model) : model_(model) {}
    int GridRows() const override { return kRhythmNotes; }
    int ValueColumns() const override { return 1; }
    QString RowName(int row) const override;
    QString CellText(int row, int valueColumn) const override;

private:
    const RhythmModel& model_;
};

// The parameter grid's rows: the 57 parameters of the current note.
class RhythmParamSource : public ParamGridSource {
public:
    explicit RhythmParamSource(const RhythmModel& model) : model_(model) {}
    int GridRows() const override { return kRhythmNoteRows; }
    int ValueColumns() const override { return 1; }
    QString RowName(int row) const override;
    QString CellText(int row, int valueColumn) const override;
    // The texts of the current note, built once per note switch rather than per painted cell.
    void Refill();
    void RefreshRow(int row);

private:
    const RhythmModel& model_;
    std::vector<QString> texts_;
};

// grdDir: whole rows are selected; a press of either button on a note reports it (the left
// button plays it, the right one opens the note menu), and moving with the keys reports every
// note reached, so a kit can be auditioned from the keyboard.
class NoteDirectory : public QTableView {
    Q_OBJECT
public:
    NoteDirectory(const ParamGridSource& source, QWidget* parent = nullptr);
    ParamGridModel* GridModel() const { return model_; }
    int RowHeight() const;
    int HeightForRows(int rows) const;
    // Highlights `note` across both columns without reporting it.
    void ShowNote(int note);

signals:
    void notePressed(int note, Qt::MouseButton button, const QPoint& globalPos);
    void noteKeyed(int note);
    // Space plays the current note again; the menu key opens its note menu.
    void replayRequested(int note);
    void menuRequested(int note, const QPoint& globalPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ParamGridModel* model_;
};

class RhythmView : public QWidget {
    Q_OBJECT
public:
    using Command = EditCommand<RhythmView, RhythmEdit, RhythmState>;

    // The load handler: takes an instance number and the set or bank of the transfer record.
    // `links`: the MIDI pad (right button on Test) and the program-wide "linked" setting.
    explicit RhythmView(EditorHost& host, EditorLinks links = {}, QWidget* parent = nullptr);
    ~RhythmView() override;

    int InstanceNumber() const { return slot_ + 1; }
    const RhythmModel& Model() const { return model_; }
    QUndoStack* UndoStack() const { return undo_; }
    ParamGrid* Grid() const { return grid_; }
    NoteDirectory* Directory() const { return directory_; }
    bool Linked() const;
    int VisibleRows() const { return visibleRows_; }
    // The selected parameter row, if any.
    std::optional<int> SelectedRow() const { return selected_; }

    // The undo command's target.
    RhythmState Snapshot() const { return model_.State(); }
    void ApplyEdit(const RhythmEdit& edit);
    void RestoreState(const RhythmState& state);

    // What a press on a directory row does: the note becomes current; with `play` it sounds.
    void ChooseNote(int note, bool play);
    // The set selector of a bank.
    void ChooseSet(int set);
    // The note menu's items.
    void CopyNote(int note);
    void PasteNote();
    // Commits a value for the selected parameter, as every value control does.
    void CommitValue(int value, int dragId = 0);
    // Whether a drop of the record is taken here, and taking it.
    bool Accepts(const TransferRecord& record) const;
    void DropRecord(const TransferRecord& record);
    // Rows shown by both grids (never fewer than at opening), as the size handle sets them.
    void SetVisibleRows(int rows);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();
    void FillAll();
    void RefillGrid();
    void RefillNote();
    void ShowName();
    void UpdateCaption();
    void UpdateMode();
    void UpdateSwitches();
    void UpdateSwitchHeader();
    void HandleChange(const RhythmChange& change);
    // The one note of the current set that differs between two states, or -1.
    static int OnlyNoteChanged(const RhythmState& from, const RhythmState& to);
    void Send(ByteView messages);
    void SendSet();
    void PlayNote(int note);
    void SelectRow(int row);
    void Deselect();
    void ShowEnvelope();
    void OnNotePressed(int note, Qt::MouseButton button, const QPoint& globalPos);
    void PopupNoteMenu(int note, const QPoint& globalPos);
    void OnSetMenu(int row, const QPoint& globalPos);
    void OnStep(int step);
    void OnNameEntered();
    void OnSave();
    void OnTest(bool down);
    void OnLinkedToggled(bool on);
    void StartDrag();
    void SetLinkedQuietly(bool on);
    void GripMoved(int globalY);
    void GripReleased(int globalY);
    Dialogs& UserDialogs();
    int RowsForGrip(int globalY) const;

    EditorHost& host_;
    EditorLinks links_;
    RhythmModel model_;
    int slot_ = 0;
    bool released_ = false;
    bool loaded_ = false;
    int visibleRows_ = 12;
    int openingRows_ = 12;
    std::optional<int> selected_;
    int dragSerial_ = 0;
    int activeDrag_ = 0;
    bool testSounding_ = false;
    bool dropHovering_ = false;
    QPoint pressPos_;
    bool dragPressed_ = false;
    int gripStartY_ = 0;
    bool gripping_ = false;

    RhythmDirectorySource dirSource_;
    RhythmParamSource paramSource_;
    NoteDirectory* directory_ = nullptr;
    ParamGrid* grid_ = nullptr;
    std::array<QLabel*, 2> lblDir_{};
    std::array<QLabel*, 2> lblNote_{};
    std::array<QLabel*, 2> lblSwitch_{};
    QLabel* lblMode_ = nullptr;
    ValueControls* controls_ = nullptr;
    QLineEdit* txtRhythm_ = nullptr;
    QCheckBox* chkLinked_ = nullptr;
    QPushButton* cmdSend_ = nullptr;
    QPushButton* cmdTest_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    QToolButton* cmdUndo_ = nullptr;
    QToolButton* cmdRedo_ = nullptr;
    QLabel* imgDrag_ = nullptr;
    QLabel* imgSize_ = nullptr;
    QRubberBand* sizeFrame_ = nullptr;
    SendLed* shpLed_ = nullptr;
    QWidget* envelopeBox_ = nullptr;
    QLabel* envelopeHint_ = nullptr;
    EnvelopeView* picEnvelope_ = nullptr;
    QFrame* picWait_ = nullptr;
    QProgressBar* shpBar_ = nullptr;
    QUndoStack* undo_ = nullptr;
};

} // namespace orvex
