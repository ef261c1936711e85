// frmPerfView, the performance editor: the parts grid (a mixer of the 16 parts), the common and
// EFX grids over one performance-edit model, the shared value controls, linked sending with the
// part names asked from the instrument, the bank list, save and MIDI export, drag and drop of
// performances, part settings, patches and rhythm sets, undo and redo.
#pragma once

#include "app/common/editor_host.h"
#include "app/editors/model_editor.h"
#include "app/editors/param_grid.h"
#include "engine/editing/performance_model.h"
#include "engine/params/param_tables.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMimeData;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace orvex {

class PatchView;

class PerfView;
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

class PerfView : public ModelEditor<PerformanceModel> {
    Q_OBJECT
public:
    static constexpr int kGrids = 3;

    // The load handler: takes an instance number and loads the transfer record (kind 3, 4 or 8;
    // anything else loads an all-zero performance after the user is told).
    explicit PerfView(EditorHost& host, EditorLinks links = {}, QWidget* parent = nullptr);
    ~PerfView() override;

    const PerformanceModel& Model() const { return model_; }
    ParamGrid* Grid(PerfGrid grid) const { return grids_[static_cast<std::size_t>(grid)]; }
    bool PartsView() const { return partsView_; }
    int CurrentPart() const { return currentPart_; }
    // The row the drag feedback or the test note highlights, -1 for none.
    int HighlightedRow() const { return highlightRow_; }
    // Column 1 of part k as shown: the patch's name (mode 4), the name the instrument gave while
    // linked, or the patch-source label.
    QString PartNameShown(int part) const;

    void ShowParts();
    void ShowCommon();
    // Commits a value for the selected parameter, as every value control does.
    void CommitValue(int value, int mergeKey = 0) override;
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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    QWidget* FocusHome() const override { return CurrentGridView(); }
    Bytes WholeImage() const override { return model_.SendBytes(); }
    QString StoredName() const override;
    void NameEntered(const QString& text) override;
    void SoundTest(bool down) override;
    void Activated() override;
    SaveResult SaveImage(std::string& lastFile, Dialogs& dialogs,
                         const std::string& caption) override;
    void StartHandleDrag() override;
    void LinkedChanged(bool on) override;
    void Saved() override { FillBankList(); }
    void ShowChange(const PerfChange& change) override;
    void RestoreState(const PerfSnapshot& state) override;
    std::optional<MappedParam> SelectedMapped() const override;
    bool ShowMapped(const MappedParam& param) override;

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
    void RefreshPartCell(int part, int row);
    void RequestPartNames();
    // What ticking "linked" sends: the whole performance, then the part names are asked.
    void SendAsLinked();
    void SelectCell(PerfGrid grid, int row, int column);
    void Deselect();
    void OnSetMenu(PerfGrid grid, int row, int column, const QPoint& globalPos);
    void OnBankClicked();
    void OnPartDoubleClicked(int part, int column);
    void ToggleParaList(int index);
    void StartDrag(const PerfDrag& drag, int picture);
    void SetHighlight(int row);
    void LoadDropped(const TransferRecord& record, int kind);
    // The editors opened on a part's sound (a Part Viewer on its patch, the rhythm-set editor on
    // part 10's set): what they edit is that part's sound here, taken outside this window's undo
    // steps. An edit of this window that gives the part another sound, or another performance,
    // ends the link; so does the editor leaving the part.
    void LinkPartEditors(int part);
    void TakePartPatch(EditorWindow* viewer, int part);
    void Unlink(EditorWindow* viewer);
    void ForgetPartEditors();
    bool DragOverGrid(QDragMoveEvent* event, bool partsGrid, int row);
    std::optional<PerfParam> ParamAt(PerfGrid grid, int row, int column) const;
    ParamGrid* CurrentGridView() const;
    QString EditText(const PerfEdit& edit) const;

    bool partsView_ = true;
    int currentPart_ = 0;
    int reportedChannel_ = -1; // the current part's channel as the main window was last told
    struct PartEditorLink {
        QPointer<EditorWindow> viewer;
        int part = 0;
        Bytes taken; // the part's patch here as last taken from the viewer
    };
    std::vector<PartEditorLink> partEditors_;
    bool ownChange_ = true; // ShowChange shows an edit of this window (not a viewer's, not undo)
    int highlightRow_ = -1;
    int paraListFor_ = -1;
    std::optional<PerfParam> selected_;
    // The names the instrument reported for its parts while linked (modes 3 and 8).
    std::optional<std::array<QString, kPerfParts>> instrumentNames_;
    int pressColumn_ = -1;

    std::array<std::unique_ptr<PerfGridSource>, kGrids> sources_;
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
    QLabel* lblMode_ = nullptr;
    QLabel* lblVoices_ = nullptr;
    QPushButton* cmdParts_ = nullptr;
    QPushButton* cmdCommon_ = nullptr;
};

} // namespace orvex
