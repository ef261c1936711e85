// frmPatchView, the patch editor: the tone, common and EFX grids over one patch-edit model, the
// shared value controls, linked sending, test note, save and export, drag and drop of patches
// and tones, undo and redo, and Compare.
#pragma once

#include "app/common/editor_host.h"
#include "app/editors/edit_command.h"
#include "app/editors/param_grid.h"
#include "engine/editing/patch_model.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMimeData;
class QPushButton;
class QStackedLayout;
class QToolButton;
class QUndoStack;

namespace orvex {

class EnvelopeView;
class PatchView;
class SendLed;
class StructureDiagram;
class ToneLabel;
class ValueControls;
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

// What an editor window reaches beyond its host: the tools it opens and the program-wide
// "linked" setting (the performance editor's box sets it). The shell fills them in.
struct EditorLinks {
    std::function<void()> openMidiPad;
    std::function<void()> openOrganizer; // double click on the patch handle
    std::function<bool()> linkedSetting;
    // The performance editor's box stores the setting here (and clears it when it closes).
    std::function<void(bool)> setLinkedSetting = {};
};

class PatchView : public QWidget {
    Q_OBJECT
public:
    using Command = EditCommand<PatchView, PatchEdit, PatchState>;

    // The load handler: takes a viewer number and the patch of the transfer record. When the
    // record holds no patch the user is told so, and Loaded() is false.
    PatchView(EditorHost& host, EditorLinks links = {}, QWidget* parent = nullptr);
    ~PatchView() override;

    bool Loaded() const { return loaded_; }
    int ViewerNumber() const { return slot_ + 1; }
    const PatchModel& Model() const { return model_; }
    QUndoStack* UndoStack() const { return undo_; }
    ParamGrid* Grid(int grid) const { return grids_[static_cast<std::size_t>(grid)]; }
    int Section() const { return section_; }
    bool Linked() const;
    int VisibleRows() const { return visibleRows_; }

    // The undo command's target.
    PatchState Snapshot() const { return model_.State(); }
    void ApplyEdit(const PatchEdit& edit);
    void RestoreState(const PatchState& state);

    // Shows grid 0, 1 or 2.
    void ShowSection(int section);
    // "Wave" .. "Pan" of the GOTO menu (1..7).
    void GotoToneSection(int entry);
    // The number of visible grid rows (never fewer than at opening), as the size grip sets it.
    void SetVisibleRows(int rows);

    // The drag payloads this window offers, for the drag code and the tests.
    TransferRecord PatchRecord() const;
    TransferRecord ToneRecord(int tone) const;
    // What a drop of a record does here. `overTone` is the tone label under the drop, 0 for
    // another place of the window. Returns whether it is accepted there. A tone's record carries
    // its patch's name as its label, for the question.
    bool Accepts(const TransferRecord& record, int overTone) const;
    void DropRecord(const TransferRecord& record, int overTone);

    // Commits a value for the selected parameter, as every value control does.
    void CommitValue(int value, int dragId = 0);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildControls();
    void FillAll();
    void UpdateCaption();
    void UpdateToneLabels();
    void HandleChange(const PatchChange& change);
    void Send(ByteView messages);
    void SendWholePatch();
    void SelectCell(int grid, int row, int column);
    void Deselect();
    void ShowGuide();
    void OnSetMenu(int row, int column, const QPoint& globalPos);
    void OnStep(int step);
    void OnNameEntered();
    void OnSave();
    void OnTest(bool down);
    void OnCompare(bool down);
    void OnLinkedToggled(bool on);
    void StartDrag(const TransferRecord& record, bool tone);
    bool DragAccepted(const QMimeData* mime, int overTone) const;
    bool OutputOpen() const;
    Session& SharedSession() const { return host_.SharedSession(); }
    void ResizeByGrip(int deltaY);
    void LoadDropped(const TransferRecord& record);
    int CurrentGrid() const { return section_; }
    ParamGrid* CurrentGridView() const { return grids_[static_cast<std::size_t>(section_)]; }
    PatchParam ParamAt(int grid, int row, int column) const;

    EditorHost& host_;
    EditorLinks links_;
    PatchModel model_;
    int slot_ = 0;
    bool loaded_ = false;
    bool released_ = false;
    int section_ = GridTones;
    int visibleRows_ = 12;
    int openingRows_ = 12;
    std::string lastFile_ = NoFile;
    std::optional<PatchParam> selected_;
    int dragSerial_ = 0;
    int activeDrag_ = 0;
    bool comparing_ = false;
    bool testSounding_ = false;
    QPoint pressPos_;
    QWidget* pressSource_ = nullptr;

    std::array<PatchGridSource*, kPatchGrids> sources_{};
    std::array<ParamGrid*, kPatchGrids> grids_{};
    std::array<ToneLabel*, kPatchTones> lblTones_{};
    QWidget* toneHeader_ = nullptr;
    QLabel* lblValueHeader_ = nullptr;
    ValueControls* controls_ = nullptr;
    QLineEdit* txtPatch_ = nullptr;
    QCheckBox* chkLinked_ = nullptr;
    QPushButton* cmdSend_ = nullptr;
    QPushButton* cmdTest_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    QPushButton* cmdTones_ = nullptr;
    QPushButton* cmdCommon_ = nullptr;
    QPushButton* cmdEfx_ = nullptr;
    QPushButton* cmdCompare_ = nullptr;
    QToolButton* cmdUndo_ = nullptr;
    QToolButton* cmdRedo_ = nullptr;
    QLabel* imgDrag_ = nullptr;
    QLabel* imgSize_ = nullptr;
    SendLed* shpLed_ = nullptr;
    QMenu* mnuGoto_ = nullptr;
    QStackedLayout* guides_ = nullptr;
    QLabel* guideHint_ = nullptr;
    EnvelopeView* picEnvelope_ = nullptr;
    VelocityCurves* picCurves_ = nullptr;
    std::array<StructureDiagram*, 10> picWav_{};
    QUndoStack* undo_ = nullptr;
    int gripStartY_ = 0;
    bool gripping_ = false;
};

} // namespace orvex
