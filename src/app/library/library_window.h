// frmLibrary, the Patch Library: every patch the user ever imported, found as he types by name,
// category, wave, source file, tag or favourite; auditioned with the arrow keys, opened in the
// patch editor with Enter, dragged to the organizer or an editor, exported as a bank, and fed by
// imports of files and folder trees that run on a worker thread.
#pragma once

#include "app/common/transfer_drag.h"
#include "app/editors/drag_pictures.h"
#include "engine/library/patch_library.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;

namespace orvex {

class EditorHost;
class LibraryResults;
class PatchOrganizer;
struct WaveCards;

inline constexpr const char* kLibraryCaption = "Patch Library";

// The "Keep every patch" setting as the window shows it: read, and set (at once, and kept).
struct KeepEveryPatchSetting {
    std::function<bool()> enabled;
    std::function<void(bool)> set;
};

class LibraryWindow : public QWidget {
    Q_OBJECT
public:
    // The window over an opened library (`cards` names card waves and may be null). Imports open
    // the same file once more on their own thread.
    LibraryWindow(EditorHost& host, std::unique_ptr<PatchLibrary> library, const WaveCards* cards,
                  KeepEveryPatchSetting keep = {});
    ~LibraryWindow() override;

    PatchLibrary& Library() { return *library_; }
    LibraryResults* Results() const { return results_; }
    QTableView* ResultView() const { return grdResults_; }

    // Runs the search the controls describe now (typing runs it a moment after the last key).
    void Search();
    // The row shown as current, -1 for none.
    int CurrentRow() const;
    // Makes `row` current and selected, as a click does, auditioning it.
    void SelectRow(int row);

    // Sends the result in `row` to the instrument's temporary patch; only with an open output
    // and while no other transfer runs. True when it went out.
    bool Audition(int row);
    // Enter: the current result in the patch editor, through the transfer record.
    bool OpenInEditor(int row);
    // "Export selection": the chosen results (at most 128) as a bank of user patches 1..n.
    void ExportSelection();
    // The list in `order` (a header click: SortBy), the current and chosen patches kept.
    void SetOrder(const LibraryOrder& order);
    void SortBy(int column);
    // Sets or clears the favourite mark of the chosen results.
    void SetFavourite(bool on);
    // The tag box's text ("pad, warm") applied to the chosen results: tags added and removed
    // against the ones the box showed.
    void ApplyTags(const QString& text);

    // The entries of the result list's context menu, as mnuResults_<n>.
    enum MenuEntry : int {
        MenuOpen = 0,
        MenuAudition,
        MenuAddToOrganizer,
        MenuFavourite,
        MenuTags,
        MenuExport,
        MenuShowFile,
        MenuRemove,
        MenuEntries
    };
    QMenu* ResultMenu() const { return mnuResults_; }
    QAction* MenuAction(MenuEntry entry) const { return menuActions_[entry]; }
    // The menu as a right click on `row` opens it (the row chosen first unless it is one of
    // the chosen), popped up at `globalPos` unless it is null.
    void OpenResultMenu(int row, const QPoint* globalPos = nullptr);
    // "Add to organizer": the chosen results after the organizer's last patch.
    bool AddToOrganizer();
    // "Remove from library": after a question, the library forgets where the chosen results
    // were found; those the program received, opened or saved stay listed with their history,
    // the others go. Files stay as they are.
    bool RemoveChosen();

    // Opens the organizer for "Add to organizer" (set by the shell; unset: the entry is off).
    std::function<PatchOrganizer*()> openOrganizer;
    // Shows a file in the desktop's file manager (its folder); replaced by tests.
    std::function<void(const std::string& path)> showFile;
    // The sounds most like the result in `row`, or like a patch image (a 645-byte patch as the
    // editors hold it), nearest first, with their distance.
    void FindSimilar(int row);
    void FindSimilarTo(ByteView image, const QString& name);
    // Each sound once at its latest sighting, newest first, with when and how it came.
    void ShowRecentlySeen();
    // The sounds that carried the name of the result in `row`, by time.
    void ShowNameHistory(int row);
    // Adds "Find similar" and "History of NAME" for the result in `row` to a context menu.
    void AddMemoryEntries(QMenu& menu, int row);
    // The current result's sightings, as the history list shows them.
    QStringList HistoryTexts() const;

    // Imports files and folder trees on the worker thread; false when one runs already.
    bool StartImport(const std::vector<std::string>& paths);
    bool Importing() const { return importing_; }
    // Asks a running import to stop; it is rolled back.
    void CancelImport();
    // The last import's report, once it has finished.
    const std::optional<ImportReport>& LastReport() const { return lastReport_; }

    // The file choice of "Import files" (folder false) and "Import folder" (true); Qt's dialogs
    // by default, replaced by tests. Empty: the user cancelled.
    std::function<std::vector<std::string>(bool folder)> choosePaths;
    // Starts a drag of the filled record; Qt's drag by default, replaced by tests (a drag runs
    // a loop of its own that an offscreen test cannot steer).
    std::function<void(QWidget* source, DumpArea kind)> startDrag = StartRecordDrag;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct ImportState;

    void BuildControls();
    void BuildMemoryControls(QLayout* outer);
    void ShowHistory();
    void ShowListed(const std::vector<LibraryRow>& rows, const QString& header,
                    std::vector<QString> extra, const QString& what);
    void FillTagList();
    LibraryQuery QueryFromControls() const;
    void ShowFailure(const QString& error);
    void ShowCount();
    void ShowCurrent();
    void ShowDetails(const std::optional<LibraryRow>& row);
    void BuildMenu();
    void RunMenuEntry(MenuEntry entry);
    void SetCurrentQuietly(int row);
    void RunAgainKeeping(std::int64_t id);
    // The current patch, its row and the chosen patches, to show again after the list changed.
    struct Shown {
        std::int64_t current = -1;
        int row = -1;
        std::vector<std::int64_t> chosen;
    };
    Shown WhatIsShown(std::int64_t id) const;
    void ShowAgain(const Shown& shown);
    Shown replacing_;
    std::vector<LibraryRow> ChosenRows() const;
    // Puts one patch image in the transfer record for an editor or a drop to take.
    void HandOver(Bytes image);
    void StartRowDrag(int row);
    void OnCurrentChanged();
    void PollImport();
    void FinishImport();
    void ShowReport(const ImportReport& report);
    std::vector<std::string> AskPaths(bool folder);
    std::string Caption() const { return kLibraryCaption; }

    EditorHost& host_;
    std::unique_ptr<PatchLibrary> library_;
    const WaveCards* cards_;
    LibraryResults* results_ = nullptr;
    // Set while the view's current row is moved by the window itself (no audition then).
    bool quiet_ = false;
    QStringList shownTags_;
    QPoint pressPos_;
    int pressRow_ = -1;
    bool selectOnRelease_ = false;
    bool replayingPress_ = false;
    bool choosing_ = false;

    bool importing_ = false;
    std::shared_ptr<ImportState> import_;
    std::thread worker_;
    std::optional<ImportReport> lastReport_;

    QTimer tmrSearch_{this};
    QTimer tmrAudition_{this};
    QTimer tmrImport_{this};

    KeepEveryPatchSetting keep_;
    QCheckBox* chkKeepEvery_ = nullptr;
    QPushButton* cmdRecent_ = nullptr;
    QListWidget* lstHistory_ = nullptr;

    QLineEdit* txtSearch_ = nullptr;
    QComboBox* lstCategory_ = nullptr;
    QLineEdit* txtWave_ = nullptr;
    QLineEdit* txtSource_ = nullptr;
    QComboBox* lstTag_ = nullptr;
    QCheckBox* chkFavourites_ = nullptr;
    QTableView* grdResults_ = nullptr;
    QCheckBox* chkFavourite_ = nullptr;
    QCheckBox* chkFavouritesFirst_ = nullptr;
    QLineEdit* txtTags_ = nullptr;
    QLabel* lblCount_ = nullptr;
    QLabel* lblStatus_ = nullptr;
    QProgressBar* prgImport_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QFrame* picReport_ = nullptr;
    QLabel* lblReport_ = nullptr;
    QListWidget* lstReport_ = nullptr;
    QLabel* lblDetails_ = nullptr;
    QMenu* mnuResults_ = nullptr;
    std::array<QAction*, MenuEntries> menuActions_{};
    QPushButton* cmdHideReport_ = nullptr;
    QPushButton* cmdImportFiles_ = nullptr;
    QPushButton* cmdImportFolder_ = nullptr;
    QPushButton* cmdExport_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
};

// The status line of a running import ("1,234 patches in 3 of 10 files: bank.syx"); without a
// file yet, nothing after the count of files.
QString ImportProgressText(const ImportProgress& progress);

// The main window's Library button and the patch editor's "Find similar": opens the library at
// `path` ("" for the default file) on first use, or brings the open window to the front, and
// gives the window. A library that cannot be opened is named with the reason, nothing opens,
// and the result is null. One opener stands for one window.
std::function<LibraryWindow*()> LibraryOpener(EditorHost& host, const std::string& path,
                                              const WaveCards* cards,
                                              KeepEveryPatchSetting keep = {},
                                              std::function<PatchOrganizer*()> openOrganizer = {});

} // namespace orvex
