// The one editor window the patch, performance and rhythm-set editors derive from. It owns what
// every editor has: the undo and redo buttons with their shortcuts, the linked box and the
// program-wide linked setting, Send, Test and the pad, Save (Ctrl+S) and Close, the name box, the
// send LED, the drag handle, the size grip, the progress box of a paced send, placement and
// activation, value drags (one undo step; Escape takes the drag back) and the close guard. Each
// editor keeps its layout, grids and own rules; ModelEditor (model_editor.h) ties one to its
// engine model and undo history.
#pragma once

#include "app/common/editor_host.h"
#include "app/common/knob_desk.h"
#include "app/editors/drag_pictures.h"
#include "engine/editing/edit_history.h"
#include "engine/editing/editor_model.h"
#include "engine/editing/editor_save.h"
#include "engine/editing/value_rules.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRubberBand;
class QToolButton;

namespace orvex {

class EditorWindow;
class ParamGrid;
class SendLed;
class ValueControls;

// What an editor window reaches beyond its host: the tools it opens and the program-wide
// "linked" setting (the performance editor's box sets it). The shell fills them in.
struct EditorLinks {
    std::function<void()> openMidiPad;
    std::function<void()> openOrganizer; // double click on the patch handle
    std::function<bool()> linkedSetting;
    // The performance editor's box stores the setting here (and clears it when it closes).
    std::function<void(bool)> setLinkedSetting = {};
    // The patch library the variation tools store into ("" for the default one).
    std::string libraryPath = {};
    // "Find similar": the library window listing the sounds nearest a patch image (645 bytes)
    // named `name`; none without a library.
    std::function<void(ByteView image, const QString& name)> findSimilar = {};
};

// Rows the grids show when an editor opens.
inline constexpr int kEditorOpeningRows = 12;

// What tells the editors apart in the parts the base window owns.
struct EditorTraits {
    EditorKind kind = PatchEditor;
    const char* objectName = "";  // frmPatchView ...
    const char* nameBoxName = ""; // txtPatch ...
    QString nameAccessibleName;   // what a screen reader calls the name box
    int nameLength = 12;
    QString nameToolTip;
    DragPicture handlePicture = DragPicture::DragPatch;
    QString handleToolTip;
    QString linkedToolTip;
    QString sendToolTip;
    QString testToolTip;
    const char* changedQuestion = ""; // "Patch changed. Quit anyway?"
    // The whole image goes out paced, one message at a time under the progress box with this
    // text; empty: as one long message.
    QString sendingText;
    // "linked" opens as the program-wide setting (and then sends the whole image, as ticking it
    // does); the performance editor's box instead sets that setting.
    bool takesLinkedSetting = true;
    bool ownsLinkedSetting = false;
    // The size grip's floor of visible rows; 0: the window has no size grip.
    int gripFloor = 0;
};

// The entry of each editor kind (editor_traits.cpp).
EditorTraits EditorTraitsOf(EditorKind kind);

// The undo history as the buttons, the shortcuts and the tests see it.
class EditorUndo : public QObject {
    Q_OBJECT
public:
    explicit EditorUndo(EditorWindow& window);
    void undo();
    void redo();
    int count() const;
    bool isClean() const;
    void setClean();
    bool canUndo() const;
    bool canRedo() const;
    QAction* UndoAction() const { return undo_; }
    QAction* RedoAction() const { return redo_; }
    // The actions follow the history (enabled, texts).
    void Update();

private:
    EditorWindow& window_;
    QAction* undo_;
    QAction* redo_;
};

class EditorWindow : public QWidget, public KnobTarget {
    Q_OBJECT
public:
    ~EditorWindow() override;

    // --- Knobs (KnobTarget) -------------------------------------------------------------------
    MapEditor KnobEditor() const override { return static_cast<MapEditor>(traits_.kind); }
    // The parameter is made the selected one (the grid, the value controls and the picture show
    // it) and set as the value controls set it; one gesture is one undo step.
    bool TurnKnob(const MappedParam& param, int position, int gesture) override;
    void KnobGestureEnded(int gesture) override;
    void LearnEnded(const std::optional<ControllerMapping>& mapping) override;
    // "Learn controller" of the selected parameter.
    void LearnController();

    // --- The instrument in step ---------------------------------------------------------------
    // A send found the output gone: the instrument lacks what this window holds. The send LED
    // says so; when the output is back a linked window sends its whole image again, and a linked
    // edit made before that is kept (it goes out with the image).
    bool OutOfStep() const { return outOfStep_; }
    // Linked: the whole image, as Send sends it (another window had the instrument hold
    // something else).
    void SendImageLinked();
    // Linked messages another window of this editor makes (the variations panel's morph), sent
    // and kept as the editor's own are.
    void SendMessagesLinked(ByteView messages) { SendEach(messages); }

    int InstanceNumber() const { return slot_ + 1; }
    EditorUndo* UndoStack() const { return undo_; }
    bool Linked() const;
    int VisibleRows() const { return visibleRows_; }
    // The image differs from its saved copy (Close asks then).
    virtual bool IsChanged() const = 0;
    // Commits a value for the selected parameter; `mergeKey` > 0 while a drag runs.
    virtual void CommitValue(int value, int mergeKey) = 0;

    // --- A part's sound, edited for the performance editor it came from ----------------------
    // Whether this window edits the sound of part `part` of the performance editor `performance`
    // (compared, never dereferenced): opened from it on that part and still holding it.
    virtual bool EditsPartOf(const void* performance, int part) const;
    // That sound as it stands (a patch image, a rhythm set).
    virtual ByteView PartSound() const { return {}; }
    // The performance editor holds this window's sound for part `part` now (null: no longer).
    // While it does, closing asks nothing: the edit is kept there.
    void SetHeldBy(QWidget* performance, int part);

signals:
    // The image changed: an edit, undo or redo, a drop.
    void imageEdited();

protected:
    EditorWindow(EditorHost& host, EditorLinks links, EditorTraits traits, QWidget* parent);

    // The performance editor a record came from, for EditsPartOf; null from anywhere else.
    static const void* PartOrigin(const TransferRecord& record);

    // --- What each editor says --------------------------------------------------------------
    // Where the keys go back to (after Test, Escape in the name box, a refused close ...).
    virtual QWidget* FocusHome() const = 0;
    // The whole image as Send sends it.
    virtual Bytes WholeImage() const = 0;
    // The name box shows this; Enter hands the typed text to NameEntered.
    virtual QString StoredName() const = 0;
    virtual void NameEntered(const QString& text) = 0;
    // Test held down (true) or released: the note on or off.
    virtual void SoundTest(bool down) = 0;
    // The window became active: its sound mode and channel to the main window.
    virtual void Activated() = 0;
    // Save: the editor's own questions, then SaveEditorFile; Saved marks the image saved.
    virtual SaveResult SaveImage(std::string& lastFile, Dialogs& dialogs,
                                 const std::string& caption) = 0;
    // The drag handle was dragged (the window fills the record and starts the drag).
    virtual void StartHandleDrag() = 0;
    // The drag handle was double-clicked.
    virtual void HandleDoubleClicked() {}
    // "linked" was ticked or cleared by the user (after the whole image went out).
    virtual void LinkedChanged(bool) {}
    // After a save.
    virtual void Saved() {}
    // The size grip: the height of one row, and showing `rows` rows.
    virtual int GripRowHeight() const { return 1; }
    virtual void ShowRows(int) {}
    // The selected value and its range (the value controls'), for "+", "-" and value drags;
    // false when none.
    bool SelectedValue(int& value, int& min, int& max) const;
    // The selected parameter as a knob maps it (of the tone, part or note it belongs to), and
    // its name for the mapping dialog.
    virtual std::optional<MappedParam> SelectedMapped() const = 0;
    virtual QString MappedName() const;
    // Makes `param` the selected parameter, showing its grid and cell; false when there is none.
    virtual bool ShowMapped(const MappedParam& param) = 0;
    // --- The history (ModelEditor implements it over the model's) ----------------------------
    virtual bool UndoStep() = 0;
    virtual bool RedoStep() = 0;
    virtual bool RollBackEdit(int mergeKey) = 0;
    virtual void EndEdit() = 0;
    virtual int HistoryCount() const = 0;
    virtual bool HistoryClean() const = 0;
    virtual void MarkHistoryClean() = 0;
    virtual bool CanUndoStep() const = 0;
    virtual bool CanRedoStep() const = 0;
    virtual QString UndoText() const = 0;
    virtual QString RedoText() const = 0;
    // The buttons follow after each step.
    void HistoryChanged();

    // --- What the base does for every editor -------------------------------------------------
    // The end of a load: placed beside the main window (`first` for instance 1, the lower right
    // corner for instance 2), "linked" as the program-wide setting (when `mayLink`), activation
    // on from now on.
    void FinishOpening(Placement first, bool mayLink = true);
    // Places the window without the host (the performance editor centres itself).
    void FinishOpeningAt(const QPoint& topLeft, bool mayLink = true);
    // A linked editor sends what an edit returned: single messages as they are, a whole image
    // as Send does. Nothing when unlinked or refused.
    void SendLinked(const EditResult& change);
    // Single messages, one after the other (while the output is open).
    void SendEach(ByteView messages);
    // A whole image: paced with the progress box (only while the main window is idle), or one
    // long message.
    void SendWhole(ByteView image);
    void SetLinkedQuietly(bool on);
    bool OutputOpen() const;
    // The test note down or up, as Test held does (the LED, the keys back home after).
    void OnTest(bool down);
    void OnStep(int step);
    void OnSave();
    // A value grid's drags and steps come to the window.
    void WatchGrid(ParamGrid* grid);
    // The SET menu of the selected parameter with the knob entries under its values: "Learn
    // controller", "Forget controller" and "Controller mappings...".
    void PopupValueMenu(const std::vector<SetMenuItem>& items, const QPoint& globalPos);
    // Follows a left-button press on `source` to the start of a drag: true once the mouse moved
    // far enough with the button held (the caller then starts its drag).
    bool DragStarts(QObject* source, QEvent* event);
    // Rows shown, as the size grip sets them (never below the grip's floor).
    void SetVisibleRowsFromGrip(int rows);
    Session& SharedSession() const { return host_.SharedSession(); }

    // --- Layout helpers: the shared controls in the same places in every editor --------------
    // The window's layout: it keeps the size of its contents (the grip changes the rows shown).
    QVBoxLayout* MakeRootLayout(int bottomMargin);
    // A row of the drag handle, the name box, `afterName`, and "linked".
    QHBoxLayout* MakeNameRow(std::initializer_list<QWidget*> afterName);
    // Undo, redo, Send, Test, `afterTest`, Save and Close, at the end of `row`.
    void AddButtons(QHBoxLayout* row, std::initializer_list<QWidget*> afterTest);
    // The size grip at the bottom right.
    void AddSizeGrip(QVBoxLayout* root);
    // Tab order: name, linked, `beforeButtons`, the buttons with `afterTest`, `afterButtons`, and
    // the value list's button last.
    void SetStandardTabOrder(std::initializer_list<QWidget*> beforeButtons,
                             std::initializer_list<QWidget*> afterTest,
                             std::initializer_list<QWidget*> afterButtons);
    void ShowEditorMessage(const std::string& text);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    EditorHost& host_;
    EditorLinks links_;
    const EditorTraits traits_;
    int slot_ = 0;
    bool opened_ = false; // loaded: activation and the close question apply
    int visibleRows_ = kEditorOpeningRows;
    int activeDrag_ = 0;           // the merge key of the value drag that runs, 0 for none
    const void* partOf_ = nullptr; // the performance editor the sound came from (PartOrigin)
    std::string lastFile_ = NoFile;

    QLineEdit* txtName_ = nullptr;
    QCheckBox* chkLinked_ = nullptr;
    QPushButton* cmdSend_ = nullptr;
    QPushButton* cmdTest_ = nullptr;
    QPushButton* cmdSave_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    QToolButton* cmdUndo_ = nullptr;
    QToolButton* cmdRedo_ = nullptr;
    QLabel* imgDrag_ = nullptr;
    QLabel* imgSize_ = nullptr; // null without a size grip
    SendLed* shpLed_ = nullptr;
    // hscParm, lstParms and their labels; the editor lays them out (MakeLayout).
    ValueControls* controls_ = nullptr;
    QFrame* picWait_ = nullptr; // null without a paced send
    QProgressBar* shpBar_ = nullptr;

private:
    friend class EditorUndo;

    void OnLinkedToggled(bool on);
    void Release();
    // After a send: `code` kMidiErrPortGone marks the window out of step, 0 of a whole image
    // brings it back; other failures have been said and change nothing.
    void AfterSend(int code, bool wholeImage);
    void OnPortEvent(const PortEvent& event);
    int GripRows(int globalY) const;

    EditorUndo* undo_ = nullptr;
    QObject* nameFilter_ = nullptr;
    bool released_ = false;
    bool testSounding_ = false;
    bool sendOnShow_ = false;
    bool outOfStep_ = false;
    int dragSerial_ = 0;
    QObject* pressSource_ = nullptr;
    QPoint pressPos_;
    bool gripping_ = false;
    int gripStartY_ = 0;
    QRubberBand* sizeFrame_ = nullptr;
    QPointer<QWidget> heldBy_;
    int heldPart_ = 0;
    std::map<int, int> knobKeys_; // knob gesture -> the merge key of its undo step
    QString learnLabel_;          // the name label's text while a knob is learned for it
    QString learnName_;           // and its text before
};

} // namespace orvex
