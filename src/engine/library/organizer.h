// The organizer without its window: the source and destination banks and every command of the
// bank and row menus and of drag and drop, with the questions and messages they show, and the
// texts of the window.
#pragma once

#include "engine/library/patch_bank.h"
#include "engine/sysex/dialogs.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/sysex_buffer.h"

#include <span>
#include <string>

namespace orvex {

// Caption of the window, and the owner caption of its questions.
inline constexpr const char* kOrganizerCaption = "Patch Organizer";

// Labels.
inline constexpr const char* kSourceTitle = "Source File:";
inline constexpr const char* kDestinationTitle = "Destination File:";
inline constexpr const char* kFindTitle = "Find:";

// Bank menu (mnuBank) and row menu (mnuGrid) entries.
inline constexpr const char* kMenuOpen = "Open";
inline constexpr const char* kMenuSaveAs = "Save as...";
inline constexpr const char* kMenuReadBuffer = "Read from buffer";
inline constexpr const char* kMenuWriteBuffer = "Write to buffer";
inline constexpr const char* kMenuClearBank = "Clear bank";
inline constexpr const char* kMenuFindPatch = "Find patch";
inline constexpr const char* kMenuSendBank = "Send bank";
inline constexpr const char* kMenuSendAsTemp = "Send as Temp";
inline constexpr const char* kMenuClearPatch = "Clear patch";
inline constexpr const char* kMenuInsertRow = "Insert row";
inline constexpr const char* kMenuDeleteRow = "Delete row";

// Status line (lblHelp).
inline constexpr const char* kHelpDestinationGrid = "Click and drag to move, right click for menu";
inline constexpr const char* kHelpSourceGrid = "Click and drag to copy, right click for menu";
inline constexpr const char* kHelpDestinationFile = "Click to save, right click for menu";
inline constexpr const char* kHelpSourceFile = "Click to open, right click for menu";
inline constexpr const char* kHelpFind = "Esc: quit, Ret: find next";
inline constexpr const char* kHelpSaving = "Saving bank...";

// File dialog titles.
inline constexpr const char* kOpenBankTitle = "Open Bank";
inline constexpr const char* kSaveBankTitle = "Save Bank";

// Questions.
inline constexpr const char* kAskClearBank = "Bank not saved. Clear anyway?";
inline constexpr const char* kAskContinue = "Bank not saved. Continue?";
inline constexpr const char* kAskQuit = "Bank not saved. Quit anyway?";

// "Clear patch 5?" and "Remove patch 5?" for the 0-based row 4.
std::string ClearPatchQuestion(int row);
std::string RemovePatchQuestion(int row);
// "Replace patch 7", a line feed, "with " and the trimmed name, "?" for a drop on row 6.
std::string ReplacePatchQuestion(int row, const std::string& name);
// The tooltip of a row whose patch another row repeats, "Same as patch 9" when the names are
// equal too, else "... apart from the name".
std::string DuplicateText(int otherRow, bool sameName = false);
// The question before `count` patches land on rows `first`..`first + fits - 1` (0-based):
// "Replace patches 10 to 13?" over patches, "Fill patches ..." over empty rows, with how many of
// them do not fit on a second line; empty when nothing needs asking.
std::string DropQuestion(int first, int fits, int count, bool occupied);

enum class BankSide { Source, Destination };

class Organizer {
public:
    // `header` frames the patches it saves, writes and sends.
    Organizer(Dialogs& dialogs, const SysExHeader& header);

    PatchBank& Source() { return source_; }
    PatchBank& Destination() { return destination_; }
    const PatchBank& Source() const { return source_; }
    const PatchBank& Destination() const { return destination_; }
    PatchBank& Bank(BankSide side) { return side == BankSide::Source ? source_ : destination_; }

    // --- Bank menu ---------------------------------------------------------------------------

    // "Open": for a dirty destination asks kAskContinue first; then the "Open Bank" dialog and
    // the load (LoadBankFile). False when cancelled or failed; the bank is unchanged then.
    bool Open(BankSide side);
    // Loads a file without dialog (a file dropped on the window, the command line).
    bool OpenFile(BankSide side, const std::string& path);
    // "Read from buffer": for a dirty destination asks kAskContinue first. `bufferFileName` is
    // the buffer's file or NoFile; a destination read from a buffer without file is dirty.
    bool ReadFromBuffer(BankSide side, const SysExBuffer& buffer,
                        const std::string& bufferFileName);
    // "Save as..." (or a click on the destination's file label): "No data to save!" for an
    // empty bank, else the "Save Bank" dialog and SaveBankFile.
    bool SaveAs();
    // "Write to buffer": "No data to write!" for an empty bank; else the buffer is replaced by
    // the re-addressed bank and `bufferFileName` gets the name the main window is to show: the
    // bank's file, or NoFile while the bank is dirty. The dirty flag stays.
    bool WriteToBuffer(SysExBuffer& buffer, std::string& bufferFileName);
    // "Clear bank": asks kAskClearBank when dirty.
    bool ClearBank();

    // Enabling: "Read from buffer" while the buffer holds a patch or a patch bank; the window
    // fills the destination at opening when it holds a patch bank.
    static bool BufferHoldsPatches(const SysExBuffer& buffer);
    static bool BufferHoldsPatchBank(const SysExBuffer& buffer);

    // --- Row menu (destination) --------------------------------------------------------------

    // "Clear patch": asks ClearPatchQuestion when the row holds a patch; false when No.
    bool ClearPatch(int row);
    // Several selected rows: one question naming them ("Clear patch 5?" for one patch,
    // "Clear 3 patches?" for more) when any holds a patch.
    bool ClearPatches(std::span<const int> rows);
    // "Insert row", enabled while the last slot is empty (PatchBank::CanInsertRow).
    bool InsertRow(int row);
    // "Delete row": asks RemovePatchQuestion when the row holds a patch; an empty row goes at
    // once.
    bool DeleteRow(int row);

    // --- Drag and drop onto the destination --------------------------------------------------

    // A drag from the destination itself moves the rows (no question).
    void MoveRows(std::span<const int> fromRows, int to);
    // Any other patch is copied in; onto a row that holds a patch only after
    // ReplacePatchQuestion is answered Yes. False when refused or not a patch.
    bool DropPatch(int row, ByteView patch);
    // Several patches into consecutive rows from `row` on, after one question (DropQuestion)
    // when any of those rows holds a patch or some do not fit before the end of the bank.
    bool DropPatches(int row, std::span<const Bytes> patches);

    // --- Closing -----------------------------------------------------------------------------

    // True when the window may close: the destination is clean or kAskQuit was answered Yes.
    bool MayClose();

private:
    bool Ask(const std::string& question);
    bool MayReplaceDestination(BankSide side);

    Dialogs& dialogs_;
    SysExHeader header_;
    PatchBank source_{PatchBank::Role::Source};
    PatchBank destination_{PatchBank::Role::Destination};
};

} // namespace orvex
