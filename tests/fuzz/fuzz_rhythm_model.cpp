// Fuzzes the rhythm model with records of any kind and data, then edits, pastes and drops made
// from the input: the sets keep their length, every value stays in range, and what it sends and
// saves is whole messages.
#include "engine/editing/rhythm_model.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Answers no to every question, so loads and drops take the declined path wherever they ask.
class QuietDialogs : public orvex::Dialogs {
public:
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

// Reads each value straight from the set's bytes, at the parameter's position plus one stride per
// note, and compares it with the table's limits. Called after the load and after each edit, so a
// failure points at the step that caused it.
void CheckModel(const orvex::RhythmModel& model) {
    Check(model.SetCount() == 1 || model.SetCount() == 2);
    Check(model.State().saved.size() == 4439u * static_cast<std::size_t>(model.SetCount()));
    for (const orvex::Bytes& set : model.State().sets) {
        Check(set.size() == 4439);
        for (int note = 0; note < orvex::kRhythmNotes; ++note) {
            for (int row = 0; row < orvex::kRhythmNoteRows; ++row) {
                const orvex::ParamDef& d = orvex::RhythmNoteParams[static_cast<std::size_t>(row)];
                const int v = orvex::ReadImageValue(set, d.pos + note * orvex::kNoteStride, d.size);
                Check(v >= d.min && v <= d.max);
            }
        }
    }
    Check(model.SendData().size() == 4439);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    static const orvex::WaveCards cards;
    QuietDialogs dialogs;
    orvex::RhythmModel model(cards);
    orvex::TransferRecord record;
    record.kind = static_cast<orvex::DumpArea>(data[0] % 16);
    record.channel = data[1];
    // At most seven edits are made. Their bytes are also the record's data, as nothing is taken
    // off the input for them.
    const std::size_t edits = data[2] % 8;
    data += 3;
    size -= 3;
    record.data.assign(data, data + size);
    model.Load(record, dialogs);
    CheckModel(model);

    // Edits taken from the input's bytes, refused or applied, each undone at the end.
    std::vector<orvex::RhythmEdit> undos;
    for (std::size_t k = 0; k + 4 <= size && k / 4 < edits; k += 4) {
        const int set = data[k] & 1;
        // Notes up to 69, rows up to 59 and values from -10 to 500 are asked for, so the model
        // must also cope with requests outside its tables.
        model.SelectNote(data[k + 1] % 70);
        const int row = data[k + 2] % 60;
        const int value = data[k + 3] * 2 - 10;
        const orvex::RhythmState before = model.State();
        orvex::RhythmChange c;
        // The top three bits choose the action and 4 to 7 all mean a drop, while the low bits stay
        // free for the set and the drop's kind: 0x82 drops the data as a rhythm bank.
        switch (data[k] >> 5) {
        case 0:
            c = model.Apply(orvex::RhythmSetValue{set, model.CurrentNote(), row, value});
            break;
        case 1:
            // The name is all the input before this edit, so it is empty for the first edit and
            // grows by four bytes with each later one.
            c = model.Apply(model.NameEdit(std::string(data, data + k)));
            break;
        case 2:
            // Without a paste edit, c stays as constructed and nothing is recorded for undo.
            if (auto paste = model.PasteEdit(model.CopyNote(row % 64))) {
                c = model.Apply(*paste);
            }
            break;
        case 3:
            c = model.SelectSet(set);
            break;
        default: {
            orvex::TransferRecord drop = record;
            drop.kind = (data[k] & 2) ? orvex::AreaRhythmBank : orvex::AreaRhythm;
            if (auto state = model.DropState(drop, dialogs)) {
                c = model.Apply(*state);
            }
            break;
        }
        }
        // An applied change may send nothing; the empty test must come first because front and
        // back need at least one byte.
        Check(!c.applied || c.send.empty() || (c.send.front() == 0xF0 && c.send.back() == 0xF7));
        if (c.applied) {
            undos.push_back(before);
        }
        CheckModel(model);
    }
    // Newest first, so each state is restored over the one its edit produced; a refused restore
    // aborts.
    for (auto it = undos.rbegin(); it != undos.rend(); ++it) {
        Check(model.Apply(*it).applied);
    }
    CheckModel(model);
    const orvex::Bytes bank = model.SaveData(true);
    // One set gives 4439 bytes, two give 8878.
    Check(bank.size() == 4439u * static_cast<std::size_t>(model.SetCount()));
    return 0;
}
