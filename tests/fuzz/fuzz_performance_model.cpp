// Fuzzes the performance-edit model: loading data of any kind and length, then edits, drops,
// undo and the file writers, checking that the image keeps its shape and every value message is
// a well-formed DT1 whose data bytes fit in seven bits.
#include "engine/editing/performance_files.h"
#include "engine/editing/performance_model.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Aborting instead of using assert keeps the checks active in builds that define NDEBUG.
void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

// Answers yes to every question, so the paths that need a confirmation run without a user.
class NoDialogs : public orvex::Dialogs {
public:
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
};

// Lengths the loader reacts to, so that short inputs reach them all.
constexpr std::size_t kLengths[] = {555, 653, 671, 1342, 14639, 14752, 14785, 21472, 22143, 0};
constexpr int kKinds[] = {3, 4, 8, 1, 12};

// Walks the messages by their reported lengths. The minimum of 11 also guarantees that pos
// advances, so a length of 0 aborts instead of looping forever. The first and last byte of each
// message are left out of the seven-bit test.
void CheckMessages(orvex::ByteView sysex) {
    for (std::size_t pos = 0; pos < sysex.size();) {
        const std::size_t n = orvex::NextMessageLength(sysex, pos);
        Check(n >= 11 && sysex[pos] == 0xF0);
        for (std::size_t k = pos + 1; k + 1 < pos + n; ++k) {
            Check(sysex[k] < 0x80);
        }
        pos += n;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const int kind = kKinds[data[0] % std::size(kKinds)];
    std::size_t length = kLengths[data[1] % std::size(kLengths)];
    // The size still counts the three control bytes here: with 10 input bytes the dump has 10
    // bytes, made of the 7 that remain and the first 3 of them again.
    if (length == 0) {
        length = size;
    }
    const std::size_t editBytes = data[2];
    data += 3;
    size -= 3;
    // The dump: the input repeated up to the length, seven bits as SysEx data are.
    orvex::Bytes dump(length);
    for (std::size_t k = 0; k < length && size > 0; ++k) {
        dump[k] = static_cast<std::uint8_t>(data[k % size] & 0x7F);
    }

    NoDialogs dialogs;
    orvex::PerformanceModel model;
    (void)model.Load(kind, dump, dialogs);
    // The load's result is ignored, because the image must have its full length whether or not the
    // dump was accepted.
    Check(model.Image().size() == static_cast<std::size_t>(orvex::kPerformanceLength));

    std::vector<orvex::PerfSnapshot> undo;
    // Each edit takes four bytes, so a count of 2 stops after offsets 0 and 4 however long the
    // input is.
    for (std::size_t at = 0; at + 4 <= std::min(size, editBytes * 4); at += 4) {
        const std::uint8_t op = data[at];
        // a and b run from -4 to 35 and v from -20 to 490, so out-of-range arguments on both sides
        // are tried.
        const int a = data[at + 1] % 40 - 4;
        const int b = data[at + 2] % 40 - 4;
        const int v = data[at + 3] * 2 - 20;
        const orvex::PerfSnapshot before = model.State();
        orvex::PerfChange change;
        switch (op % 8) {
        case 0:
            change = model.Apply(
                orvex::PerfSetValue{{static_cast<orvex::PerfGrid>(op / 8 % 3), a, b}, v});
            CheckMessages(change.send);
            break;
        case 1:
            change = model.Apply(orvex::PerfMovePart{a, b});
            break;
        case 2:
            change = model.Apply(orvex::PerfToggleReceiveMidi{a});
            CheckMessages(change.send);
            break;
        case 3:
            change = model.Apply(
                orvex::PerfSetName{std::string(reinterpret_cast<const char*>(data + at), 4)});
            CheckMessages(change.send);
            break;
        // The remainder keeps the sign of a, so the column runs from -3 to 3.
        case 4:
            (void)model.SetChoosableColumn(a % 4, b);
            break;
        case 5:
            // The state before the restore is pushed below if it was applied, so a second undo in
            // a row brings the undone state back.
            if (!undo.empty()) {
                change = model.Apply(orvex::PerfRestore{undo.back()});
                undo.pop_back();
            }
            break;
        case 6:
            (void)model.SelectBankEntry(a);
            undo.clear(); // the window's undo history belongs to one entry
            break;
        default: {
            orvex::TransferRecord record;
            record.kind = static_cast<orvex::DumpArea>(kKinds[op / 8 % std::size(kKinds)]);
            record.part = a;
            // The data comes from a part clamped to 0 to 15, but the kind and part number are
            // chosen separately and need not match it.
            record.data = model.DragPartSettings(b < 0 ? 0 : b % 16).data;
            const orvex::PerfDropPlan plan = model.PlanDrop(record, op & 0x40, true, b);
            if (plan.action == orvex::PerfDropPlan::Action::Edit) {
                change = model.Apply(plan.edit);
            }
            break;
        }
        }
        if (change.applied) {
            undo.push_back(before);
        }
        Check(model.Image().size() == static_cast<std::size_t>(orvex::kPerformanceLength));
        Check(model.VoicesLeft() >= 0 && model.VoicesLeft() <= orvex::kPerfVoices);
    }
    CheckMessages(model.SendBytes());
    CheckMessages(model.SysExFileBytes(true));
    (void)orvex::BuildPerformanceMidiFile(model);
    // The remainder visits columns 0 to 7 twice, so part 9 is asked for column 1.
    for (int part = 0; part < 16; ++part) {
        (void)model.CellText(part, part % 8);
    }
    return 0;
}
