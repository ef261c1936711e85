// One bank of the organizer: its slots of normalised patch images, file name and dirty flag, and
// the row operations on it (clear, insert, delete, move by drag, copy in), duplicates and the
// re-addressed image the bank saves as.
#pragma once

#include "engine/library/patch_scan.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"
#include "engine/sysex/roland.h"

#include <span>
#include <string>
#include <vector>

namespace orvex {

class PatchBank {
public:
    // The destination always has 128 slots; the source as many as were loaded (one empty row
    // before anything is).
    enum class Role { Source, Destination };

    explicit PatchBank(Role role);

    Role GetRole() const { return role_; }
    bool IsDestination() const { return role_ == Role::Destination; }

    int Rows() const { return static_cast<int>(slots_.size()); }
    // False for an empty slot and for a row outside the bank.
    bool HasPatch(int row) const;
    // The 645-byte image; empty for an empty slot or a row outside the bank.
    const Bytes& Image(int row) const;
    // The 12 characters of the name as the grid shows them (Latin-1 as UTF-8); "" when empty.
    std::string Name(int row) const;
    // The name without blanks around it.
    std::string TrimmedName(int row) const;
    // The highest row holding a patch, or -1.
    int LastUsed() const;
    int PatchCount() const;

    // The file the bank came from or was saved to, or NoFile.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& fileName) { fileName_ = fileName; }
    // "Bank not saved": set by every drop and row command and by reading a buffer that has no
    // file; cleared by loading a file, saving and clearing the bank. Only the destination uses it.
    bool Dirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }

    // Replaces the content by `images` (at most 128 are taken; each normalised, and empty when
    // it is not a patch): the source gets that many rows (at least one), the destination's
    // remaining slots become empty.
    void Fill(std::vector<Bytes> images, const std::string& fileName, bool dirty);

    // --- Row commands (destination) ---------------------------------------------------------
    // Each marks the bank dirty; rows outside the bank change nothing.

    // Every slot empty, the file name NoFile, the dirty flag cleared.
    void ClearBank();
    void ClearSlot(int row);
    // Several selected rows at once.
    void ClearRows(std::span<const int> rows);
    // Enabled while the last slot is empty, as insertion pushes it out of the bank.
    bool CanInsertRow() const;
    // Rows `row`..126 move down one slot and `row` becomes empty; false when not enabled.
    bool InsertRow(int row);
    // Rows below move up one slot and the last slot becomes empty.
    void DeleteRow(int row);
    // A drag within the bank from row `from` onto row `to`: the rows between shift one towards
    // `from` and the patch lands in `to`.
    void MoveRow(int from, int to);
    // The same for several selected rows: they keep their order, the first lands in `to` (or as
    // far down as the block fits) and the other rows close up around them.
    void MoveRows(std::span<const int> rows, int to);
    // Copies a dropped patch (one patch dump of any model, or an image) into `row`; false, with
    // nothing changed, when the bytes are not one patch.
    bool CopyIn(int row, ByteView patch);
    // Several dropped patches into consecutive rows from `row`; those past the last row are left
    // out (CopyInFits says how many are taken). False, with nothing changed, when any of them is
    // not a patch.
    bool CopyIn(int row, std::span<const Bytes> patches);
    // How many of `count` patches dropped on `row` fit from there to the last row.
    int CopyInFits(int row, int count) const;

    // --- Duplicates --------------------------------------------------------------------------

    // For every row, another row whose patch equals it in everything but the name (the first
    // such row), or -1.
    std::vector<int> Duplicates() const;

    // --- Saving ------------------------------------------------------------------------------

    // The bank as it is saved and written to the buffer: for every slot up to the last that holds
    // a patch, the patch re-addressed to user patch slot + 1; empty slots add nothing. The
    // re-addressed images are stored back in their slots. Empty when the bank holds no patch.
    Bytes Readdress(const SysExHeader& header);

private:
    bool ValidRow(int row) const { return row >= 0 && row < Rows(); }

    Role role_;
    std::vector<Bytes> slots_;
    std::string fileName_ = NoFile;
    bool dirty_ = false;
};

// The first 12 characters of a patch's name at image positions 10-21 as shown (Latin-1 as
// UTF-8, control bytes as blanks); "" for bytes too short to hold one.
std::string PatchName(ByteView patch);

// Loads the patches of a file into the bank (any file FindPatches takes). Messages: "Can't read
// <path>" for a file that is missing, a folder or unreadable; "Not a valid patch group!" when
// it holds no whole patch (an empty file too; the damaged ones are named on a second line);
// "More than 128 patches, extra ignored." (the first 128 are loaded); after loading, the
// damaged patches left out, whose slots stay empty (DamageSummary). A failed load changes
// nothing; a successful one clears the dirty flag.
[[nodiscard]] bool LoadBankFile(PatchBank& bank, const std::string& path, Dialogs& dialogs);

// The same for bytes in memory (the SysEx buffer) under `fileName`; the destination is left
// dirty when `fileName` is NoFile.
[[nodiscard]] bool LoadBankBytes(PatchBank& bank, ByteView content, const std::string& fileName,
                                 Dialogs& dialogs);

// Saves the bank to `path` through a temporary file that replaces it only when all was written.
// "No data to save!" when the bank holds no patch; the writer's messages when it fails. On
// success the bank takes the path as its file name and is clean; on failure both stay.
[[nodiscard]] bool SaveBankFile(PatchBank& bank, const std::string& path, const SysExHeader& header,
                                Dialogs& dialogs);

} // namespace orvex
