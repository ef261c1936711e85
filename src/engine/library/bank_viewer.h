// The bank viewer's list of the patches in the buffer, their entry texts, and the arithmetic of
// its newspaper layout: rows per column, columns, where an entry is drawn and which one a click
// selects.
#pragma once

#include "engine/sysex/bytes.h"

#include <string>
#include <vector>

namespace orvex {

inline constexpr const char* kBankViewerCaption = "Patch Bank Viewer";
inline constexpr const char* kSendAsTemp = "Send as Temp";
// The cell is as wide as this text and as high as "|" in the window's font.
inline constexpr const char* kViewerCellWidthText = " 128. OOOOOOOOOOOO ";
inline constexpr const char* kViewerCellHeightText = "|";
// Characters of an entry: " 001. " and the 12 of the name.
inline constexpr int kViewerEntryLength = 18;

class BankViewerList {
public:
    BankViewerList() = default;
    // The patches of the buffer as the organizer finds them (FindPatches), at most 128: a
    // damaged patch is an empty slot, and every later patch keeps its number.
    explicit BankViewerList(ByteView buffer);

    int Count() const { return static_cast<int>(images_.size()); }
    // Index of the last entry; -1 when there is none.
    int Last() const { return Count() - 1; }
    bool HasPatch(int entry) const;
    // The 645-byte image; empty for an empty slot or an entry outside the list.
    const Bytes& Image(int entry) const;
    // " 001. " and the 12-character name, or 12 blanks for an empty slot.
    std::string EntryText(int entry) const;
    // The selection label's text: the entry text with every "&" doubled, so the label shows
    // it as written instead of taking it for a mnemonic.
    std::string SelectionText(int entry) const;

    int Selected() const { return selected_; }
    void Select(int entry);

private:
    std::vector<Bytes> images_;
    int selected_ = 0;
};

// Pixel arithmetic of the layout, for cells of `cellWidth` x `cellHeight`.
struct ViewerLayout {
    int cellWidth = 1;
    int cellHeight = 1;
    int rows = 1;    // entries per column
    int columns = 1; // last \ rows + 1

    // The layout for `count` entries in a surface `availableHeight` high (the height above the
    // scroll bar, taken as at least two cells).
    static ViewerLayout For(int count, int availableHeight, int cellWidth, int cellHeight);

    int SurfaceWidth() const { return columns * cellWidth; }
    // The scroll bar moves one column a step.
    int ScrollMaximum() const { return columns - 1; }
    int ScrollOffset(int value) const { return value * cellWidth; }
    // Where entry k is drawn: column k \ rows, row k Mod rows.
    int EntryX(int entry) const { return entry / rows * cellWidth; }
    int EntryY(int entry) const { return entry % rows * cellHeight; }
    // The entry a press at (x, y) on the surface selects; a press below the last entry of the
    // last column selects the last entry. -1 when `last` is -1.
    int EntryAt(int x, int y, int last) const;
};

} // namespace orvex
