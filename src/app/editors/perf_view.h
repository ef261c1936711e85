// frmPerfView, the performance editor: the parts grid (a mixer of the 16 parts), the common and
// EFX grids over one performance-edit model, the shared value controls, linked sending with the
// part names asked from the instrument, the bank list, save and MIDI export, drag and drop of
// performances, part settings, patches and rhythm sets, undo and redo.
#pragma once

#include "app/common/editor_host.h"
#include "app/editors/edit_command.h"
#include "app/editors/param_grid.h"
#include "app/editors/patch_view.h"
#include "engine/editing/performance_model.h"
#include "engine/params/param_tables.h"

#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMimeData;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QUndoStack;

namespace orvex {

class PerfView;
class SendLed;
class ValueControls;

// One grid's view of the model. The parts grid shows "#" as its row names and the part name,
// channel, level, pan and the three columns of choice as its seven value columns.
class PerfGridSource : public ParamGridSource {
public:
    PerfGridSource(const PerfView& view, PerfGrid grid) : view_(view), grid_(grid) {}
    int GridRows() const override;
    int ValueColumns() const override;
    QString RowName(int row) const override;
    QString CellText(int row, int valueColumn) const override;
    QVariant CellData(int row, int column, int role) const override;
    QString ColumnName(int valueColumn) const override;
    QString RowTitle(int row) const override;

private:
    const PerfView& view_;
    PerfGrid grid_;
};

class PerfView : public QWidget {
    Q_OBJECT
public:
    using Command = EditCommand<PerfView, PerfEdit, PerfSnapshot>;
    static constexpr int kGrids = 3;

    // The load handler: takes an instance number and loads the transfer record (kind 3, 4 or 8;
    // anything else loads an all-zero performance after the user is told).
    explicit PerfView(EditorHost& host, EditorLinks links = {}, QWidget* parent = nullptr);
    ~PerfView() override;

    int InstanceNumber() const { return slot_ + 1; }
    const PerformanceModel& Model() const { return model_; }
    QUndoStack* UndoStack() const { return undo_; }
    ParamGrid* Grid(PerfGrid grid) const { return grids_[static_cast<std::size_t>(grid)]; }
    bool PartsView() const { return partsView_; }
    bool Linked() const;
    int CurrentPart() const { return currentPart_; }
    // The row the drag feedback or the test note highlights, -1 for none.
    int HighlightedRow() const { return highlightRow_; }
    // Column 1 of part k as shown: the patch's name (mode 4), the name the instrument gave while
    // linked, or the patch-source label.
    QString PartNameShown(int part) const;

    // The undo command's target.
    PerfSnapshot Snapshot() const { return model_.Snapshot(); }
    void ApplyEdit(const PerfEdit& edit);
    // An edit made now and pushed as one undo step when it changed anything.
    void PushEdit(const PerfEdit& edit);
    void RestoreState(const PerfSnapshot& state);

    void ShowParts();
    void ShowCommon();
    // Commits a value for the selected parameter, as every value control does.
    void CommitValue(int value, int dragId = 0);
    // Shows PerfPartParams row `row` in choosable column `index` (lstPara's choice).
    void ChooseColumn(int index, int row);
    // cmdBank's list: entry `index` becomes the one edited.
    void SelectBankEntry(int index);

    // The drag payloads this window offers, for the drag code and the tests.
    TransferRecord RecordOf(const PerfDrag& drag) const;
    // What a drop of `record` here would do (`partsGrid`: over the parts grid, on `row`).
    PerfDropPlan PlanDropOf(const TransferRecord& record, bool partsGrid, int row) const;
    // The drop itself, with its question; as a drag ends over a grid.
    void DropRecord(const TransferRecord& record, bool partsGrid, int row);
    // The record a drag of ours over this window carries (the session's), or nothing.
    std::optional<TransferRecord> DraggedRecord(const QMimeData* mime) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class PerfGridSource;

    void BuildControls();
    QWidget* BuildPartsPanel();
    QWidget* BuildCommonPanel();
    void FillAll();
    void FillBankList();
    void UpdateCaption();
    void UpdateVoices();
    void SetCurrentPart(int part);
    void HandleChange(const PerfChange& change);
    void RefreshPartCell(int part, int row);
    // Hands messages to the MIDI link one at a time (a linked edit).
    void Send(ByteView messages);
    // The paced send with the progress box; only while the main window is idle.
    void SendPaced(ByteView messages);
    bool OutputOpen() const;
    Session& SharedSession() const { return host_.SharedSession(); }
    void SetLinkedSetting(bool on);
    void SendWholePerformance();
    void RequestPartNames();
    void SelectCell(PerfGrid grid, int row, int column);
    void Deselect();
    void OnSetMenu(PerfGrid grid, int row, int column, const QPoint& globalPos);
    void OnStep(int step);
    void OnNameEntered();
    void OnSave();
    void OnTest(bool down);
    void OnLinkedToggled(bool on);
    void OnBankClicked();
    void OnPartDoubleClicked(int part, int column);
    void ToggleParaList(int index);
    void SetLinkedQuietly(bool on);
    void StartDrag(const PerfDrag& drag, int picture);
    void SetHighlight(int row);
    void LoadDropped(const TransferRecord& record, int kind);
    bool DragOverGrid(QDragMoveEvent* event, bool partsGrid, int row);
    std::optional<PerfParam> ParamAt(PerfGrid grid, int row, int column) const;
    ParamGrid* CurrentGridView() const;
    QString EditText(const PerfEdit& edit) const;

    EditorHost& host_;
    EditorLinks links_;
    PerformanceModel model_;
    int slot_ = 0;
    bool released_ = false;
    bool partsView_ = true;
    int currentPart_ = 0;
    int highlightRow_ = -1;
    bool testSounding_ = false;
    int dragSerial_ = 0;
    int activeDrag_ = 0;
    int paraListFor_ = -1;
    std::string lastFile_ = NoFile;
    std::optional<PerfParam> selected_;
    // The names the instrument reported for its parts while linked (modes 3 and 8).
    std::optional<std::array<QString, kPerfParts>> instrumentNames_;
    QPoint pressPos_;
    QObject* pressSource_ = nullptr;
    int pressColumn_ = -1;

    std::array<PerfGridSource*, kGrids> sources_{};
    std::array<ParamGrid*, kGrids> grids_{};
    QStackedWidget* views_ = nullptr;
    QWidget* picParms0_ = nullptr;
    QWidget* picParms1_ = nullptr;
    std::array<QLabel*, 5> lbl1_{};
    std::array<QLabel*, kChoosableColumns> lblPara_{};
    std::array<QPushButton*, kChoosableColumns> cmdPara_{};
    QListWidget* lstPara_ = nullptr;
    QListWidget* lstBank_ = nullptr;
    QPushButton* cmdBank_ = nullptr;
    QLineEdit* txtPerf_ = nullptr;
    QLabel* lblMode_ = nullptr;
    QLabel* lblVoices_ = nullptr;
    QFrame* picWait_ = nullptr;
    QProgressBar* shpBar_ = nullptr;
    QPushButton* cmdParts_ = nullptr;
    QPushButton* cmdCommon_ = nullptr;
    QPushButton* cmdSend_ = nullptr;
    QPushButton* cmdTest_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    QCheckBox* chkLinked_ = nullptr;
    QToolButton* cmdUndo_ = nullptr;
    QToolButton* cmdRedo_ = nullptr;
    QLabel* imgDrag_ = nullptr;
    SendLed* shpLed_ = nullptr;
    ValueControls* controls_ = nullptr;
    QUndoStack* undo_ = nullptr;
};

} // namespace orvex
