// The organizer's commands and questions.
#include "engine/library/organizer.h"

#include "engine/sysex/models.h"
#include "engine/sysex/text.h"

#include <algorithm>
#include <vector>

namespace orvex {

std::string ClearPatchQuestion(int row) {
    return "Clear patch " + std::to_string(row + 1) + "?";
}

std::string RemovePatchQuestion(int row) {
    return "Remove patch " + std::to_string(row + 1) + "?";
}

std::string ReplacePatchQuestion(int row, const std::string& name) {
    return "Replace patch " + std::to_string(row + 1) + "\nwith " + name + "?";
}

// The row comes from PatchBank::Duplicates, whose -1 for a row without a twin must be filtered out
// by the caller: it would read as "patch 0" here.
std::string DuplicateText(int otherRow, bool sameName) {
    return "Same as patch " + std::to_string(otherRow + 1) +
           (sameName ? "" : " apart from the name");
}

// Both conditions matter: a drop that covers nothing and fits whole yields an empty string, which
// DropPatches takes as permission to go on. For first 125, fits 3, count 5 over empty rows the
// text is "Fill patches 126 to 128?" and, on the next line, "2 of the 5 patches do not fit and are
// left out."
std::string DropQuestion(int first, int fits, int count, bool occupied) {
    const int left = count - fits;
    if (!occupied && left <= 0) {
        return {};
    }
    // `first + fits` is already the 1-based number of the last row filled, since its 0-based index
    // is `first + fits - 1`.
    std::string q = (occupied ? "Replace patches " : "Fill patches ") + std::to_string(first + 1) +
                    " to " + std::to_string(first + fits) + "?";
    if (left > 0) {
        q += "\n" + std::to_string(left) + " of the " + std::to_string(count) +
             (left == 1 ? " patches does" : " patches do") + " not fit and " +
             (left == 1 ? "is" : "are") + " left out.";
    }
    return q;
}

// The dialogs are held by reference and must outlive the organizer; the header is copied, so later
// changes to the caller's header don't reach it.
Organizer::Organizer(Dialogs& dialogs, const SysExHeader& header)
    : dialogs_(dialogs), header_(header) {}

bool Organizer::Ask(const std::string& question) {
    return dialogs_.AskYesNo(question, kOrganizerCaption);
}

// The short-circuit order decides when a question appears: the source side passes at once, a clean
// destination too, and only a dirty destination reaches Ask.
bool Organizer::MayReplaceDestination(BankSide side) {
    return side == BankSide::Source || !destination_.Dirty() || Ask(kAskContinue);
}

bool Organizer::Open(BankSide side) {
    if (!MayReplaceDestination(side)) {
        return false;
    }
    // MIDI files are offered too: banks are often shared as .mid.
    const std::string path = dialogs_.SelectFile(kOpenBankTitle, Bank(side).FileName(),
                                                 DialogMode::Open, FileKindSet::SysExMidi);
    if (path == NoFile) {
        return false;
    }
    return OpenFile(side, path);
}

// Raises no question about unsaved changes; Open settles that before its file dialog and then
// comes here.
bool Organizer::OpenFile(BankSide side, const std::string& path) {
    return LoadBankFile(Bank(side), path, dialogs_);
}

bool Organizer::ReadFromBuffer(BankSide side, const SysExBuffer& buffer,
                               const std::string& bufferFileName) {
    if (!MayReplaceDestination(side)) {
        return false;
    }
    return LoadBankBytes(Bank(side), buffer.Data(), bufferFileName, dialogs_);
}

bool Organizer::SaveAs() {
    // Checked ahead of the dialog so that nobody picks a file name for a bank that has nothing to
    // save.
    if (destination_.LastUsed() < 0) {
        dialogs_.ShowMessage("No data to save!");
        return false;
    }
    const std::string path = dialogs_.SelectFile(kSaveBankTitle, destination_.FileName(),
                                                 DialogMode::Save, FileKindSet::SysEx);
    if (path == NoFile) {
        return false;
    }
    return SaveBankFile(destination_, path, header_, dialogs_);
}

bool Organizer::WriteToBuffer(SysExBuffer& buffer, std::string& bufferFileName) {
    // Built before the buffer is touched, so an empty bank leaves the buffer's old content in
    // place. Readdress also rewrites the bank's own images with the new header and slot numbers.
    const Bytes bank = destination_.Readdress(header_);
    if (bank.empty()) {
        dialogs_.ShowMessage("No data to write!");
        return false;
    }
    buffer.Clear();
    if (!buffer.Append(bank, dialogs_)) {
        return false;
    }
    // A dirty bank no longer matches the file it came from, so that file's name must not be
    // attached to the buffer.
    bufferFileName = destination_.Dirty() ? std::string(NoFile) : destination_.FileName();
    return true;
}

bool Organizer::ClearBank() {
    if (destination_.Dirty() && !Ask(kAskClearBank)) {
        return false;
    }
    destination_.ClearBank();
    return true;
}

// Goes by the number of bytes alone. The content is searched only when ReadFromBuffer loads it,
// which can still fail with a message. The model found on the way is not needed.
bool Organizer::BufferHoldsPatches(const SysExBuffer& buffer) {
    int model = 0;
    const int area = IdentifyDumpArea(buffer.Size(), model);
    return area == AreaPatch || area == AreaPatchBank;
}

bool Organizer::BufferHoldsPatchBank(const SysExBuffer& buffer) {
    int model = 0;
    return IdentifyDumpArea(buffer.Size(), model) == AreaPatchBank;
}

bool Organizer::ClearPatch(int row) {
    if (destination_.HasPatch(row) && !Ask(ClearPatchQuestion(row))) {
        return false;
    }
    destination_.ClearSlot(row);
    return true;
}

// Collects the distinct rows that hold a patch, because the question counts patches, not selected
// rows. With rows 4, 4 and 7 selected and 7 empty, `full` is {4} and the question is "Clear patch
// 5?". When the selection has no patch, neither question is asked.
bool Organizer::ClearPatches(std::span<const int> rows) {
    std::vector<int> full;
    for (int r : rows) {
        if (destination_.HasPatch(r) && std::find(full.begin(), full.end(), r) == full.end()) {
            full.push_back(r);
        }
    }
    if (full.size() == 1 && !Ask(ClearPatchQuestion(full.front()))) {
        return false;
    }
    if (full.size() > 1 && !Ask("Clear " + std::to_string(full.size()) + " patches?")) {
        return false;
    }
    destination_.ClearRows(rows);
    return true;
}

bool Organizer::InsertRow(int row) {
    return destination_.InsertRow(row);
}

bool Organizer::DeleteRow(int row) {
    if (destination_.HasPatch(row) && !Ask(RemovePatchQuestion(row))) {
        return false;
    }
    destination_.DeleteRow(row);
    return true;
}

// For one row `to` is the row it ends on; for a block it is where the block starts once the moved
// rows are taken out, pulled back if the block would run past the end.
void Organizer::MoveRows(std::span<const int> fromRows, int to) {
    if (fromRows.size() == 1) {
        destination_.MoveRow(fromRows.front(), to);
    } else {
        destination_.MoveRows(fromRows, to);
    }
}

bool Organizer::DropPatch(int row, ByteView patch) {
    if (!IsPatchImage(patch)) {
        return false; // not a patch: no question about it
    }
    // A row outside the bank counts as holding no patch, so it raises no question and is turned
    // down by CopyIn.
    if (destination_.HasPatch(row) &&
        !Ask(ReplacePatchQuestion(row, TrimSpaces(PatchName(patch))))) {
        return false;
    }
    return destination_.CopyIn(row, patch);
}

bool Organizer::DropPatches(int row, std::span<const Bytes> patches) {
    // A single patch takes the other path so that its question can give the patch's name.
    if (patches.size() == 1) {
        return DropPatch(row, patches.front());
    }
    // All or nothing: one image that is not a patch refuses the whole drop before any question is
    // shown.
    if (patches.empty() || !std::all_of(patches.begin(), patches.end(),
                                        [](const Bytes& p) { return IsPatchImage(p); })) {
        return false;
    }
    const int count = static_cast<int>(patches.size());
    const int fits = destination_.CopyInFits(row, count);
    if (fits == 0) {
        return false;
    }
    bool occupied = false;
    // Looks only at the rows that will be overwritten; patches beyond the end of the bank touch
    // nothing.
    for (int r = row; r < row + fits; ++r) {
        occupied = occupied || destination_.HasPatch(r);
    }
    const std::string question = DropQuestion(row, fits, count, occupied);
    if (!question.empty() && !Ask(question)) {
        return false;
    }
    // CopyIn gets the full list and works out the same fit again, so the rows written are those
    // the question named.
    return destination_.CopyIn(row, patches);
}

bool Organizer::MayClose() {
    return !destination_.Dirty() || Ask(kAskQuit);
}

} // namespace orvex
