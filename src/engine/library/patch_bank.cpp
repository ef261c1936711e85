// The organizer's bank: slots, row operations, duplicates, re-addressing, loading and saving.
#include "engine/library/patch_bank.h"

#include "engine/convert/byte_source.h"
#include "engine/files/sysex_file.h"
#include "engine/params/sheet.h"
#include "engine/sysex/models.h"
#include "engine/sysex/text.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>

namespace orvex {

namespace {

// Image returns a reference, so a row outside the bank needs an empty image that outlives the
// call.
const Bytes kNoImage;

// Image positions 10-21 (1-based) hold the name; the rest of the common data follows it.
constexpr std::size_t kNameStart = kDt1DataOffset;
constexpr std::size_t kNameLength = 12;

// What makes two patches the same apart from their names: the data of the common message after
// the name and the data of the four tones (framing, addresses and checksums left out).
std::string DataKey(const Bytes& image) {
    std::string key;
    key.reserve(kPatchLength);
    const auto add = [&](std::size_t from, std::size_t to) {
        key.append(reinterpret_cast<const char*>(image.data()) + from, to - from);
    };
    // The two bytes cut off the end of each message are its checksum and the closing F7. The
    // checksum has to go because it also covers the address and the name, and would make otherwise
    // equal patches differ.
    add(kNameStart + kNameLength, kPatchCommonLength - 2);
    for (std::size_t t = 0; t < 4; ++t) {
        const std::size_t start = kPatchCommonLength + t * kPatchToneLength;
        add(start + kDt1DataOffset, start + kPatchToneLength - 2);
    }
    return key;
}

// Turns a selection into ascending, distinct rows inside the bank: {5, 2, 5, -1} becomes {2, 5}.
// MoveRows depends on this order for its single pass.
std::vector<int> SortedRows(std::span<const int> rows, int rowCount) {
    std::vector<int> out;
    for (int r : rows) {
        if (r >= 0 && r < rowCount) {
            out.push_back(r);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

} // namespace

// The size check keeps a view too short to contain the whole name from being read; it gives an
// empty name instead.
std::string PatchName(ByteView patch) {
    if (patch.size() < kNameStart + kNameLength) {
        return {};
    }
    return ImageName(patch, false);
}

// A destination has its full number of slots from the start, while a source begins with one empty
// slot and takes its size from what Fill loads.
PatchBank::PatchBank(Role role) : role_(role), slots_(role == Role::Destination ? kBankSlots : 1) {}

bool PatchBank::HasPatch(int row) const {
    return ValidRow(row) && !slots_[static_cast<std::size_t>(row)].empty();
}

const Bytes& PatchBank::Image(int row) const {
    return ValidRow(row) ? slots_[static_cast<std::size_t>(row)] : kNoImage;
}

std::string PatchBank::Name(int row) const {
    return HasPatch(row) ? PatchName(Image(row)) : std::string();
}

std::string PatchBank::TrimmedName(int row) const {
    return TrimSpaces(Name(row));
}

// Returns -1 for a bank without patches, which SaveAs tests for and which makes the loop in
// Readdress run zero times.
int PatchBank::LastUsed() const {
    for (int row = Rows() - 1; row >= 0; --row) {
        if (HasPatch(row)) {
            return row;
        }
    }
    return -1;
}

int PatchBank::PatchCount() const {
    return static_cast<int>(
        std::count_if(slots_.begin(), slots_.end(), [](const Bytes& s) { return !s.empty(); }));
}

// Takes the images by value so they can be trimmed and normalized before they replace the slots. A
// destination is padded to its fixed size; a source keeps the loaded count but at least one slot,
// so there is always a last row to look at.
void PatchBank::Fill(std::vector<Bytes> images, const std::string& fileName, bool dirty) {
    if (images.size() > static_cast<std::size_t>(kBankSlots)) {
        images.resize(kBankSlots);
    }
    if (IsDestination()) {
        images.resize(kBankSlots);
    } else if (images.empty()) {
        images.resize(1);
    }
    // Anything that is not a patch image becomes an empty slot at the same index, so the patches
    // after it keep their positions.
    for (Bytes& image : images) {
        image = IsPatchImage(image) ? NormalizePatch(image) : Bytes();
    }
    slots_ = std::move(images);
    fileName_ = fileName;
    dirty_ = dirty;
}

// The slots are emptied but not removed, so the row count stays. The bank ends up clean and
// without a file, hence no question about unsaved changes follows.
void PatchBank::ClearBank() {
    for (Bytes& s : slots_) {
        s.clear();
    }
    fileName_ = NoFile;
    dirty_ = false;
}

void PatchBank::ClearSlot(int row) {
    if (!ValidRow(row)) {
        return;
    }
    slots_[static_cast<std::size_t>(row)].clear();
    dirty_ = true;
}

void PatchBank::ClearRows(std::span<const int> rows) {
    const std::vector<int> valid = SortedRows(rows, Rows());
    for (int r : valid) {
        slots_[static_cast<std::size_t>(r)].clear();
    }
    // A selection with no row inside the bank changes nothing and must not make the bank dirty.
    if (!valid.empty()) {
        dirty_ = true;
    }
}

// Inserting pushes the last slot out of its place, so that slot has to be empty or a patch would
// be displaced.
bool PatchBank::CanInsertRow() const {
    return !HasPatch(Rows() - 1);
}

bool PatchBank::InsertRow(int row) {
    if (!ValidRow(row) || !CanInsertRow()) {
        return false;
    }
    // The empty last slot comes round to `row`; everything from `row` on moves down one.
    std::rotate(slots_.begin() + row, slots_.end() - 1, slots_.end());
    dirty_ = true;
    return true;
}

// The slot is emptied first and then rotated to the end, so the rows below move up one and the row
// count stays the same. Deleting row 1 of A B C D gives A C D and an empty slot.
void PatchBank::DeleteRow(int row) {
    if (!ValidRow(row)) {
        return;
    }
    slots_[static_cast<std::size_t>(row)].clear();
    std::rotate(slots_.begin() + row, slots_.begin() + row + 1, slots_.end());
    dirty_ = true;
}

// Rotates only the span between the two rows, so the rows outside it stay put. Moving row 1 to 3
// in A B C D E gives A C D B E; moving row 3 to 1 gives A D B C E.
void PatchBank::MoveRow(int from, int to) {
    if (!ValidRow(from) || !ValidRow(to)) {
        return;
    }
    if (from < to) {
        std::rotate(slots_.begin() + from, slots_.begin() + from + 1, slots_.begin() + to + 1);
    } else if (from > to) {
        std::rotate(slots_.begin() + to, slots_.begin() + from, slots_.begin() + from + 1);
    }
    dirty_ = true;
}

// Splits the slots into the moved block and the rest, then puts the block back in one piece. The
// block keeps bank order, whatever order the rows were selected in. Moving rows 1 and 3 to 2 in A
// B C D E leaves A C E as the rest and gives A C B D E.
void PatchBank::MoveRows(std::span<const int> rows, int to) {
    const std::vector<int> moved = SortedRows(rows, Rows());
    if (moved.empty() || !ValidRow(to)) {
        return;
    }
    std::vector<Bytes> block;
    std::vector<Bytes> rest;
    block.reserve(moved.size());
    rest.reserve(slots_.size());
    std::size_t next = 0;
    for (int r = 0; r < Rows(); ++r) {
        if (next < moved.size() && moved[next] == r) {
            block.push_back(std::move(slots_[static_cast<std::size_t>(r)]));
            ++next;
        } else {
            rest.push_back(std::move(slots_[static_cast<std::size_t>(r)]));
        }
    }
    // `to` can lie beyond the shortened rest: moving rows 0 and 1 of five to row 4 leaves three
    // others, so the block goes in at 3 and ends on the last row.
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(to), rest.size());
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at),
                std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    slots_ = std::move(rest);
    dirty_ = true;
}

bool PatchBank::CopyIn(int row, ByteView patch) {
    const Bytes one[1] = {Bytes(patch.begin(), patch.end())};
    return CopyIn(row, std::span<const Bytes>(one));
}

// Counts the patches that fit from `row` to the end: 5 patches at row 125 of a 128-row bank give
// 3. A row outside the bank gives 0.
int PatchBank::CopyInFits(int row, int count) const {
    return ValidRow(row) ? std::max(0, std::min(count, Rows() - row)) : 0;
}

bool PatchBank::CopyIn(int row, std::span<const Bytes> patches) {
    if (!ValidRow(row) || patches.empty()) {
        return false;
    }
    // All patches are checked and normalized in a separate list first, so a bad one among them
    // returns false with the slots and the dirty flag as they were.
    std::vector<Bytes> images;
    images.reserve(patches.size());
    for (const Bytes& p : patches) {
        if (!IsPatchImage(p)) {
            return false;
        }
        images.push_back(NormalizePatch(p));
        if (images.back().empty()) {
            return false;
        }
    }
    // Patches past the last row are dropped and the result is still true; a caller that wants to
    // warn about them asks CopyInFits beforehand, as DropPatches does.
    const auto fits = static_cast<std::size_t>(CopyInFits(row, static_cast<int>(images.size())));
    for (std::size_t k = 0; k < fits; ++k) {
        slots_[static_cast<std::size_t>(row) + k] = std::move(images[k]);
    }
    dirty_ = true;
    return true;
}

// Gives each row the index of another row with the same sound data, or -1 if it is empty or has no
// twin. Names are not compared here. If rows 2, 5 and 9 match, the results are 5, 2 and 2. The
// map's order has no effect, since each row belongs to one group only.
std::vector<int> PatchBank::Duplicates() const {
    std::vector<int> result(slots_.size(), -1);
    std::unordered_map<std::string, std::vector<int>> byData;
    for (int r = 0; r < Rows(); ++r) {
        if (HasPatch(r)) {
            // Rows are visited in ascending order, so `rows[0]` is the topmost of its group.
            byData[DataKey(slots_[static_cast<std::size_t>(r)])].push_back(r);
        }
    }
    for (const auto& [key, rows] : byData) {
        if (rows.size() < 2) {
            continue;
        }
        // The first of a group names the second; every other one names the first.
        result[static_cast<std::size_t>(rows[0])] = rows[1];
        for (std::size_t k = 1; k < rows.size(); ++k) {
            result[static_cast<std::size_t>(rows[k])] = rows[0];
        }
    }
    return result;
}

// Rebuilds each stored patch for its slot and joins them into one dump. This changes the bank's
// own images, not just the copy returned. The dirty flag stays as it is, and a bank without
// patches gives an empty result, which callers use as their test for "no data".
Bytes PatchBank::Readdress(const SysExHeader& header) {
    const int last = LastUsed();
    Bytes out;
    out.reserve(static_cast<std::size_t>(last + 1) * kPatchLength);
    for (int slot = 0; slot <= last; ++slot) {
        Bytes& image = slots_[static_cast<std::size_t>(slot)];
        if (image.empty()) {
            // An empty slot adds no bytes but still uses up its number: with patches in slots 0
            // and 2, the dump addresses them as 1 and 3.
            continue;
        }
        image = BuildPatchDump(header, slot + 1, image);
        out.insert(out.end(), image.begin(), image.end());
    }
    return out;
}

namespace {

// What a load left out, as one sentence: "1 damaged patch left out: 50 (wrong checksum).".
std::string DamageSentence(const FoundPatches& found) {
    std::string text = DamageSummary(found);
    if (!text.empty()) {
        // toupper is defined only for unsigned char values and EOF, so a negative char must be
        // cast first.
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        text += '.';
    }
    return text;
}

// The shared end of both loaders. With no whole patch found it reports why and returns before
// Fill, so the bank keeps its old content, file name and dirty flag.
bool FillFromFound(PatchBank& bank, const FoundPatches& found, const std::string& fileName,
                   bool dirty, Dialogs& dialogs) {
    const std::string damage = DamageSentence(found);
    if (found.WholeCount() == 0) {
        dialogs.ShowMessage(damage.empty() ? std::string("Not a valid patch group!")
                                           : "Not a valid patch group!\n" + damage);
        return false;
    }
    if (found.extraIgnored) {
        dialogs.ShowMessage("More than 128 patches, extra ignored.");
    }
    // Damaged patches keep their slots, empty, so every later patch keeps its own.
    bank.Fill(found.images, fileName, dirty);
    if (!damage.empty()) {
        dialogs.ShowMessage(damage);
    }
    return true;
}

} // namespace

bool LoadBankFile(PatchBank& bank, const std::string& path, Dialogs& dialogs) {
    FileSource source;
    if (!source.Open(path)) {
        dialogs.ShowMessage("Can't read " + path);
        return false;
    }
    const FoundPatches found = FindPatches(source);
    // A read that breaks off midway is treated like a file that would not open; the patches found
    // up to then are not loaded.
    if (found.readFailed) {
        dialogs.ShowMessage("Can't read " + path);
        return false;
    }
    return FillFromFound(bank, found, path, false, dialogs);
}

bool LoadBankBytes(PatchBank& bank, ByteView content, const std::string& fileName,
                   Dialogs& dialogs) {
    // Without a file name the content exists in no file the bank knows of, so the bank starts out
    // dirty and the questions about unsaved changes apply to it.
    return FillFromFound(bank, FindPatches(content), fileName, fileName == NoFile, dialogs);
}

bool SaveBankFile(PatchBank& bank, const std::string& path, const SysExHeader& header,
                  Dialogs& dialogs) {
    const Bytes image = bank.Readdress(header);
    if (image.empty()) {
        dialogs.ShowMessage("No data to save!");
        return false;
    }
    if (!SaveBytesAtomically(image, path, dialogs)) {
        return false;
    }
    // The new name and the clean state are set only after the write has succeeded; a failed save
    // leaves the bank dirty if it was, under its former name.
    bank.SetFileName(path);
    bank.SetDirty(false);
    return true;
}

} // namespace orvex
