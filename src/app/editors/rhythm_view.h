// frmRhythmView, the rhythm-set editor: the note directory and the parameter grid over one
// rhythm model, the envelope picture, the shared value controls, playing notes, copy and paste of
// notes, the set selectors of a bank, linked sending, Send, Test, Save, drag and drop of sets and
// banks, and undo and redo.
#pragma once

#include "app/common/editor_host.h"
#include "app/editors/model_editor.h"
#include "app/editors/param_grid.h"
#include "engine/editing/rhythm_model.h"

#include <QTableView>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace orvex {

class EnvelopeView;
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

class RhythmView : public ModelEditor<RhythmModel> {
    Q_OBJECT
public:
    // The load handler: takes an instance number and the set or bank of the transfer record.
    // `links`: the MIDI pad (right button on Test) and the program-wide "linked" setting.
    explicit RhythmView(EditorHost& host, EditorLinks links = {}, QWidget* parent = nullptr);
    ~RhythmView() override;

    const RhythmModel& Model() const { return model_; }
    ParamGrid* Grid() const { return grid_; }
    NoteDirectory* Directory() const { return directory_; }
    // The selected parameter row, if any.
    std::optional<int> SelectedRow() const { return selected_; }

    // What a press on a directory row does: the note becomes current; with `play` it sounds.
    void ChooseNote(int note, bool play);
    // The set selector of a bank.
    void ChooseSet(int set);
    // The note menu's items.
    void CopyNote(int note);
    void PasteNote();
    // Commits a value for the selected parameter, as every value control does.
    void CommitValue(int value, int mergeKey = 0) override;
    // Whether a drop of the record is taken here, and taking it.
    bool Accepts(const TransferRecord& record) const;
    void DropRecord(const TransferRecord& record);
    // Rows shown by both grids, as the size handle sets them.
    void SetVisibleRows(int rows) { SetVisibleRowsFromGrip(rows); }

    // Opened from the performance editor on part 10, and still holding that one set.
    bool EditsPartOf(const void* performance, int part) const override;
    ByteView PartSound() const override { return model_.CurrentImage(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    QWidget* FocusHome() const override { return grid_; }
    Bytes WholeImage() const override { return model_.SendData(); }
    QString StoredName() const override;
    void NameEntered(const QString& text) override;
    void SoundTest(bool down) override;
    void Activated() override;
    SaveResult SaveImage(std::string& lastFile, Dialogs& dialogs,
                         const std::string& caption) override;
    void StartHandleDrag() override;
    int GripRowHeight() const override { return grid_->RowHeight(); }
    void ShowRows(int rows) override;
    void ShowChange(const RhythmChange& change) override;
    void RestoreState(const RhythmState& state) override;
    std::optional<MappedParam> SelectedMapped() const override;
    QString MappedName() const override;
    bool ShowMapped(const MappedParam& param) override;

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
    // The performance editor a record of part 10's set came from.
    static const void* RhythmPartOrigin(const TransferRecord& record);
    // The one note of the current set that differs between two states, or -1.
    static int OnlyNoteChanged(const RhythmState& from, const RhythmState& to);
    void PlayNote(int note);
    void SelectRow(int row);
    void Deselect();
    void ShowEnvelope();
    void OnNotePressed(int note, Qt::MouseButton button, const QPoint& globalPos);
    void PopupNoteMenu(int note, const QPoint& globalPos);
    void OnSetMenu(int row, const QPoint& globalPos);
    Dialogs& UserDialogs();

    std::optional<int> selected_;
    bool dropHovering_ = false;

    RhythmDirectorySource dirSource_;
    RhythmParamSource paramSource_;
    NoteDirectory* directory_ = nullptr;
    ParamGrid* grid_ = nullptr;
    std::array<QLabel*, 2> lblDir_{};
    std::array<QLabel*, 2> lblNote_{};
    std::array<QLabel*, 2> lblSwitch_{};
    QLabel* lblMode_ = nullptr;
    QWidget* envelopeBox_ = nullptr;
    QLabel* envelopeHint_ = nullptr;
    EnvelopeView* picEnvelope_ = nullptr;
};

} // namespace orvex
