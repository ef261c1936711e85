// Saving a rhythm set or bank as a SysEx file or a format-0 MIDI file.
#include "engine/editing/rhythm_model.h"

#include "engine/files/midi_file.h"
#include "engine/files/sysex_file.h"
#include "engine/sysex/models.h"

#include <algorithm>
#include <cctype>

namespace orvex {

namespace {

// Save asks what to write and where, builds the bytes, writes them and then records what reached
// the disk. The answer about the whole bank is taken once and handed to the title, the data, the
// track name and MarkSaved, so that they all mean the same sets. The file name alone picks the
// format: a path ending in .mid, in upper or lower case, gives a MIDI file, another name gives raw
// SysEx.
bool EndsWithMid(const std::string& path) {
    if (path.size() < 4) {
        return false;
    }
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return tail == ".MID";
}

} // namespace

Bytes RhythmModel::SaveData(bool wholeBank) const {
    // Without a bank the request for both sets is ignored and SendData supplies the bytes.
    if (wholeBank && IsBank()) {
        Bytes data = BuildRhythmDump(header_, 1, state_.sets[0]);
        const Bytes second = BuildRhythmDump(header_, 2, state_.sets[1]);
        data.insert(data.end(), second.begin(), second.end());
        return data;
    }
    return SendData();
}

std::string RhythmModel::SaveTitle(bool wholeBank) {
    return wholeBank ? "Save Rhythm Bank" : "Save Rhythm Set";
}

std::string RhythmModel::SaveTrackName(bool wholeBank) const {
    std::string name(ModelName(kTargetModel));
    name += ' ';
    if (wholeBank) {
        name += "Rhythm Bank";
    } else {
        name += "Rhythm Set / ";
        name += "Part 10 / ";
        name += Name();
    }
    return name;
}

void RhythmModel::MarkSaved(bool wholeBank) {
    // The saved images lie end to end, set n starting at n * kRhythmLength. A buffer of another
    // size is replaced by zeros first, so that the copies below stay inside it.
    if (state_.saved.size() != state_.sets.size() * kRhythmLength) {
        state_.saved.assign(state_.sets.size() * kRhythmLength, 0);
    }
    for (int set = 0; set < SetCount(); ++set) {
        // After the whole bank was written both sets are on disk, not only the current one.
        if (wholeBank || set == CurrentSet()) {
            const Bytes& image = state_.sets[static_cast<std::size_t>(set)];
            std::copy(image.begin(), image.end(),
                      state_.saved.begin() + static_cast<std::ptrdiff_t>(set) * kRhythmLength);
        }
    }
}

RhythmSaveResult RhythmModel::Save(Dialogs& dialogs, const std::string& ownerCaption) {
    const bool wholeBank = IsBank() && dialogs.AskYesNo(kRhythmAskWholeBank, ownerCaption);
    const std::string file = dialogs.SelectFile(SaveTitle(wholeBank), lastFile_, DialogMode::Save,
                                                FileKindSet::SysExMidi);
    if (file == NoFile || file.empty()) {
        return RhythmSaveResult::Cancelled;
    }
    // Remembered before the MIDI question, so declining that still leaves this name to be offered
    // by the next dialog.
    lastFile_ = file;
    const bool midi = EndsWithMid(file);
    if (midi && !dialogs.AskYesNo(kRhythmAskMidi, ownerCaption)) {
        return RhythmSaveResult::Cancelled;
    }
    const Bytes data = SaveData(wholeBank);
    const bool written =
        midi ? WriteSysExAsMidiFile(SaveTrackName(wholeBank), data, file, dialogs).ok
             : SaveBytesAtomically(data, file, dialogs);
    if (!written) {
        return RhythmSaveResult::Failed;
    }
    // Reached only after a successful write; a cancelled or failed save leaves state_.saved as it
    // was.
    MarkSaved(wholeBank);
    return RhythmSaveResult::Saved;
}

} // namespace orvex
