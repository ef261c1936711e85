// frmPatchView, the patch editor: the tone, common and EFX grids over one patch-edit model, the
// shared value controls, linked sending, test note, save and export, drag and drop of patches
// and tones, undo and redo, and Compare.
#pragma once

#include "app/common/editor_host.h"
#include "app/editors/model_editor.h"
#include "app/editors/param_grid.h"
#include "engine/editing/patch_model.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QMimeData;
class QPushButton;
class QStackedLayout;

namespace orvex {

class EnvelopeView;
class ValueControls;
class VariationsPanel;
class StructureDiagram;
class ToneLabel;
class VelocityCurves;

// One grid's view of the model.
class PatchGridSource : public ParamGridSource {
public:
    PatchGridSource(const PatchModel& model, int grid) : model_(model), grid_(grid) {}
    int GridRows() const override { return model_.Rows(grid_); }
    int ValueColumns() const override { return grid_ == GridTones ? kPatchTones : 1; }
    QString RowName(int row) const override;
    QString CellText(int row, int valueColumn) const override;
    QString ColumnName(int valueColumn) const override;

private:
    const PatchModel& model_;
    int grid_;
};

class PatchView : public ModelEditor<PatchModel> {
    Q_OBJECT
public:
    // The load handler: takes a viewer number and the patch of the transfer record. When the
    // record holds no patch the user is told so, and Loaded() is false.
    PatchView(EditorHost& host, EditorLinks links = {}, QWidget* parent = nullptr);
    ~PatchView() override;

    bool Loaded() const { return loaded_; }
    int ViewerNumber() const { return InstanceNumber(); }
    const PatchModel& Model() const { return model_; }
    ParamGrid* Grid(int grid) const { return grids_[static_cast<std::size_t>(grid)]; }
    int Section() const { return section_; }

    // Shows grid 0, 1 or 2.
    void ShowSection(int section);
    // "Wave" .. "Pan" of the GOTO menu (1..7).
    void GotoToneSection(int entry);
    // The number of visible grid rows (never fewer than at opening), as the size grip sets it.
    void SetVisibleRows(int rows) { SetVisibleRowsFromGrip(rows); }

    // The drag payloads this window offers, for the drag code and the tests.
    TransferRecord PatchRecord() const;
    TransferRecord ToneRecord(int tone) const;
    // What a drop of a record does here. `overTone` is the tone label under the drop, 0 for
    // another place of the window. Returns whether it is accepted there. A tone's record carries
    // its patch's name as its label, for the question.
    bool Accepts(const TransferRecord& record, int overTone) const;
    void DropRecord(const TransferRecord& record, int overTone);

    // "Find similar": the library window lists the sounds nearest the patch as it stands.
    void FindSimilar();

    // Commits a value for the selected parameter, as every value control does.
    void CommitValue(int value, int mergeKey = 0) override;

    // A variation's state into the editor as one undo step (the steps of one `mergeKey` > 0
    // merge until EndVariation); sent as a linked edit unless the caller sends it itself.
    void PutVariation(const PatchState& state, const QString& label, int mergeKey = 0,
                      bool sendLinked = true);
    void EndVariation() { EndEdit(); }
    // Test held down or released, as the Test button does.
    void PlayTest(bool down) { OnTest(down); }
    // The Variations panel, made on first use, shown and brought to the front.
    VariationsPanel* OpenVariations();

    // A Part Viewer: opened from the performance editor, still in part mode for that part.
    bool EditsPartOf(const void* performance, int part) const override;
    ByteView PartSound() const override { return model_.Image(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

    QWidget* FocusHome() const override { return CurrentGridView(); }
    Bytes WholeImage() const override { return model_.PatchDump(); }
    QString StoredName() const override;
    void NameEntered(const QString& text) override;
    void SoundTest(bool down) override;
    void Activated() override;
    SaveResult SaveImage(std::string& lastFile, Dialogs& dialogs,
                         const std::string& caption) override;
    void StartHandleDrag() override { StartDrag(PatchRecord(), false); }
    void HandleDoubleClicked() override;
    int GripRowHeight() const override { return grids_[0]->RowHeight(); }
    void ShowRows(int rows) override;
    void ShowChange(const PatchChange& change) override;
    std::optional<MappedParam> SelectedMapped() const override;
    bool ShowMapped(const MappedParam& param) override;

private:
    void BuildControls();
    void FillAll();
    void UpdateCaption();
    void UpdateToneLabels();
    void SelectCell(int grid, int row, int column);
    void Deselect();
    void ShowGuide();
    void OnSetMenu(int row, int column, const QPoint& globalPos);
    void OnCompare(bool down);
    void StartDrag(const TransferRecord& record, bool tone);
    bool DragAccepted(const QMimeData* mime, int overTone) const;
    void LoadDropped(const TransferRecord& record);
    ParamGrid* CurrentGridView() const { return grids_[static_cast<std::size_t>(section_)]; }
    PatchParam ParamAt(int grid, int row, int column) const;

    bool loaded_ = false;
    int section_ = GridTones;
    std::optional<PatchParam> selected_;
    bool comparing_ = false;

    std::array<std::unique_ptr<PatchGridSource>, kPatchGrids> sources_;
    std::array<ParamGrid*, kPatchGrids> grids_{};
    std::array<ToneLabel*, kPatchTones> lblTones_{};
    QWidget* toneHeader_ = nullptr;
    QLabel* lblValueHeader_ = nullptr;
    QPushButton* cmdTones_ = nullptr;
    QPushButton* cmdCommon_ = nullptr;
    QPushButton* cmdEfx_ = nullptr;
    QPushButton* cmdCompare_ = nullptr;
    QPushButton* cmdVariations_ = nullptr;
    QPointer<VariationsPanel> variations_;
    QPushButton* cmdSimilar_ = nullptr;
    QMenu* mnuGoto_ = nullptr;
    QStackedLayout* guides_ = nullptr;
    QLabel* guideHint_ = nullptr;
    EnvelopeView* picEnvelope_ = nullptr;
    VelocityCurves* picCurves_ = nullptr;
    std::array<StructureDiagram*, 10> picWav_{};
};

} // namespace orvex
