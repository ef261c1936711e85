// Saving a rhythm set or bank as a SysEx file or a format-0 MIDI file.
#include "engine/editing/rhythm_model.h"

#include "engine/editing/editor_save.h"
#include "engine/files/midi_file.h"
#include "engine/sysex/models.h"

#include <algorithm>

namespace orvex {

Bytes RhythmModel::SaveData(bool wholeBank) const {
    // A single set has no sets[1], so asking for the bank then falls through to the bytes Send
    // uses, which hold the current set alone.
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
    // Sizes the copy for the sets now held, 8878 bytes for two, so the copying below stays in
    // bounds. A set not written then compares against zeros.
    if (state_.saved.size() != state_.sets.size() * kRhythmLength) {
        state_.saved.assign(state_.sets.size() * kRhythmLength, 0);
    }
    for (int set = 0; set < SetCount(); ++set) {
        // After the whole bank was written both sets are on disk, not only the current one.
        if (wholeBank || set == CurrentSet()) {
            const Bytes& image = state_.sets[static_cast<std::size_t>(set)];
            // Set index 1 lands at offset 4439, right behind the first. In a bank saved one set at
            // a time, edits to the other set still count as changed.
            std::copy(image.begin(), image.end(),
                      state_.saved.begin() + static_cast<std::ptrdiff_t>(set) * kRhythmLength);
        }
    }
}

RhythmSaveResult RhythmModel::Save(Dialogs& dialogs, const std::string& ownerCaption) {
    // A single set skips the question. Answering No doesn't cancel: it narrows the save to the
    // current set.
    const bool wholeBank = IsBank() && dialogs.AskYesNo(kRhythmAskWholeBank, ownerCaption);
    SaveRequest request;
    request.title = SaveTitle(wholeBank);
    request.midiQuestion = kRhythmAskMidi;
    // Both builders capture the same wholeBank as the title and MarkSaved, so the bytes written
    // and the copy marked saved cover the same sets.
    request.sysExFile = [this, wholeBank](Dialogs&) { return SaveData(wholeBank); };
    request.midiFile = [this, wholeBank](Dialogs& d) {
        return BuildMidiFileFromSysEx(SaveTrackName(wholeBank), SaveData(wholeBank), d);
    };
    switch (SaveEditorFile(request, lastFile_, dialogs, ownerCaption)) {
    case SaveResult::Saved:
        // Runs only after a successful write, so a cancelled or failed save leaves IsChanged as it
        // was.
        MarkSaved(wholeBank);
        return RhythmSaveResult::Saved;
    case SaveResult::Failed:
        return RhythmSaveResult::Failed;
    default:
        return RhythmSaveResult::Cancelled;
    }
}

} // namespace orvex
