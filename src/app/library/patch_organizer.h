// frmPatchOrg, the Patch Organizer: a source bank and a 128-slot destination bank side by side,
// filled by opening files and reading the buffer, by dragging and by the row commands; saved,
// written to the buffer or sent to the instrument's user patches and verified.
#pragma once

#include "app/common/transfer_drag.h"
#include "app/editors/drag_pictures.h"
#include "engine/library/bank_search.h"
#include "engine/library/organizer.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QMimeData;
class QUndoStack;

namespace orvex {

class BankGrid;
class EditorHost;

class PatchOrganizer : public QWidget {
    Q_OBJECT
public:
    // Record part values that say which grid a drag of this window started from.
    static constexpr int kSourceGridPart = 1;
    static constexpr int kDestinationGridPart = 2;

    // The bank menu's entries, as mnuBank_<n>; the row menu's as mnuGrid_<n>.
    enum BankEntry : int {
        BankOpen = 0,
        BankSaveAs,
        BankSeparator, // hidden for the source
        BankReadBuffer,
        BankWriteBuffer,
        BankSend,
        BankClear,
        BankSeparator2,
        BankFind,
        BankEntries
    };
    enum GridEntry : int {
        GridSendAsTemp = 0,
        GridSeparator,
        GridClearPatch,
        GridInsertRow,
        GridDeleteRow,
        GridEntries
    };

    // The load handler: places the window, clears the status line, makes the banks and fills
    // the destination from the buffer when it holds a patch bank.
    explicit PatchOrganizer(EditorHost& host, QWidget* parent = nullptr);
    ~PatchOrganizer() override;

    Organizer& Engine() { return organizer_; }
    BankGrid* Grid(BankSide side) const;
    QMenu* BankMenu() const { return mnuBank_; }
    QMenu* RowMenu() const { return mnuGrid_; }
    QAction* BankAction(BankEntry entry) const { return bankActions_[entry]; }
    QAction* GridAction(GridEntry entry) const { return gridActions_[entry]; }

    // The menus as a right click opens them (entries shown and enabled for that bank and row),
    // popped up at `globalPos` unless it is null.
    void OpenBankMenu(BankSide side, const QPoint* globalPos = nullptr);
    void OpenRowMenu(BankSide side, int row, const QPoint* globalPos = nullptr);

    // "Find patch" for a bank: shows the find box over its file label, or closes it.
    void ToggleFind(BankSide side);
    bool Finding() const { return findSide_.has_value(); }

    // "Send bank": the destination to the user patches with progress, read back and compared.
    void SendBank();
    bool SendingBank() const { return sending_; }
    // Escape while the bank goes out: it stops after the current message, and is not verified.
    void StopSendingBank() { stopRequested_ = sending_; }

    // The destination's changes (drops, moves, clears, inserts, deletes, reads, opens) as steps
    // of one history: Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y.
    QUndoStack* UndoStack() const { return undo_; }
    void Undo();
    void Redo();

    // "Add to organizer" of another window: the patches into the destination after its last
    // patch, as a drop there (with its question when they do not all fit). False when refused.
    bool AddPatches(const std::vector<Bytes>& patches);

    // Starts a drag of the filled record; Qt's drag by default, replaced by tests (a drag runs
    // a loop of its own that an offscreen test cannot steer).
    std::function<void(QWidget* source, DumpArea kind)> startDrag = StartRecordDrag;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void BuildMenus();
    // Runs a change of the destination and, when it changed, records it for undo.
    bool Changing(const QString& text, const std::function<bool()>& change);
    void RestoreDestination(const PatchBank& state);
    void ShowBank(BankSide side);
    void ShowFileName(BankSide side);
    void RunBankEntry(BankEntry entry);
    void RunGridEntry(GridEntry entry);
    void SendAsTemp(BankSide side, int row);
    void StartRowDrag(BankSide side, int row);
    void OpenInEditor(BankSide side, int row);
    bool AcceptsDrop(const QMimeData* mime) const;
    void Drop(int row, const QMimeData* mime);
    void ReadBuffer(BankSide side);
    void WriteBuffer();
    // Asks `ask` with `row` highlighted, the highlight removed afterwards.
    bool WithHighlight(int row, const std::function<bool()>& ask);
    void CloseFind();
    void OnFindText();
    void FindNext();
    void ShowFound(int row);
    void PlaceFindBox();
    void SetHelp(const char* text);
    void VerifySentBank();
    QLabel* FileLabel(BankSide side) const;
    QLabel* TitleLabel(BankSide side) const;
    std::string Caption() const { return kOrganizerCaption; }

    EditorHost& host_;
    Organizer organizer_;
    std::optional<BankSide> menuSide_;
    int menuRow_ = -1;
    std::optional<BankSide> findSide_;
    std::optional<BankSearch> search_;
    bool sending_ = false;
    bool stopRequested_ = false;
    bool closingFind_ = false;
    // The rows of a drag from the destination.
    std::vector<int> draggedRows_;
    QUndoStack* undo_ = nullptr;

    QLabel* lblSrc_ = nullptr;
    QLabel* lblSrcFile_ = nullptr;
    QLabel* lblDst_ = nullptr;
    QLabel* lblDstFile_ = nullptr;
    BankGrid* grdSrc_ = nullptr;
    BankGrid* grdDst_ = nullptr;
    QLineEdit* txtFind_ = nullptr;
    QLabel* lblHelp_ = nullptr;
    QProgressBar* prgSend_ = nullptr;
    QMenu* mnuBank_ = nullptr;
    QMenu* mnuGrid_ = nullptr;
    std::array<QAction*, BankEntries> bankActions_{};
    std::array<QAction*, GridEntries> gridActions_{};
};

// The main window's Organizer button: opens the organizer, or brings the open one to the front.
std::function<void()> OrganizerOpener(EditorHost& host);
// The same, giving the window to the caller.
std::function<PatchOrganizer*()> OrganizerWindowOpener(EditorHost& host);

} // namespace orvex
