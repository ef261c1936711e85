// orvex-tool set for rhythm sets: the rhythm-set editor's model behind the command line.
#include "engine/editing/rhythm_model.h"
#include "engine/params/param_tables.h"
#include "engine/params/sheet.h"
#include "engine/sysex/models.h"
#include "engine/sysex/text.h"
#include "tool_set.h"

#include <algorithm>

namespace orvex::tool {

namespace {

// The tool reports corrections itself; the editor's message boxes have no place here.
class SilentDialogs : public Dialogs {
public:
    // Load takes the number of corrections from the model's ErrorCount, so dropping the text loses
    // no count.
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

// A rhythm set as a fresh editor holds it: every value at Min except internal group B (the drum
// waves), named "INIT RHYTHM", addressed to part 10's temporary set.
Bytes BuildPlainRhythm(const SysExHeader& header) {
    Bytes set(kRhythmLength, 0);
    // Correcting an all-zero set is what brings each value to its minimum. It runs before the name
    // and wave groups are written, so those are laid over a set already in range.
    CorrectRhythmSet(set);
    // The trailing blank makes the name exactly twelve characters, filling bytes 9 to 20.
    const std::string name = "INIT RHYTHM ";
    std::copy(name.begin(), name.end(), set.begin() + 9);
    for (int note = 0; note < kRhythmNotes; ++note) {
        // The table gives the position for the first note, and each further note lies kNoteStride
        // bytes on: note index 3 is written at pos + 3 * kNoteStride.
        WriteImageValue(set, RhythmNoteParams[kRhythmWaveGroupRow].pos + note * kNoteStride, 1, 2);
    }
    return BuildRhythmDump(header, 0, set);
}

class RhythmSubject : public SetSubject {
public:
    RhythmSubject(const SysExHeader& header, const WaveCards& cards)
        : header_(header), model_(cards, header) {}

    std::string KindName() const override { return "rhythm set"; }
    std::string SectionList() const override { return "Common, Note 1..64"; }

    // The length is checked here because the model's Load gives this method no result to test.
    // Once the size fits, the outcome is just the count of corrected values.
    std::optional<int> Load(ByteView image, int part, std::string& error) override {
        (void)part; // a rhythm set is always part 10's
        if (image.size() != static_cast<std::size_t>(kRhythmLength)) {
            error = "not a rhythm set (" + std::to_string(image.size()) + " bytes, " +
                    std::to_string(kRhythmLength) + " expected)";
            return std::nullopt;
        }
        // The model loads transfer records, so the image is wrapped as if the main window had sent
        // it, with the channel fixed to the rhythm channel.
        const TransferRecord record =
            RecordBuilder(RecordOrigin::MainWindow, nullptr, AreaRhythm, image)
                .Channel(kRhythmChannel);
        SilentDialogs dialogs;
        model_.Load(record, dialogs);
        return model_.ErrorCount();
    }

    Bytes PlainImage() const override { return BuildPlainRhythm(header_); }

    Bytes TempRequest(int part) const override {
        (void)part;
        std::uint8_t a1 = 0, a2 = 0;
        RhythmTargetAddress(0, a1, a2);
        // The last address is a size in Roland's seven-bit form: 00 01 00 00 spans 1 x 128 x 128 =
        // 16384 addresses. It is not the byte count of the answer, which TempLength gives with its
        // framing.
        return BuildRq1(header_, Address{a1, a2, 0x00, 0x00}, Address{0x00, 0x01, 0x00, 0x00});
    }
    std::size_t TempLength() const override { return kRhythmLength; }

    std::optional<SetParamRef> Find(const std::string& section,
                                    const std::string& name) const override {
        SetParamRef p;
        if (EqualNoCase(section, "Common")) {
            // The name is the one entry of Common in a rhythm set, so other names there fail at
            // once.
            if (!EqualNoCase(name, "Name")) {
                return std::nullopt;
            }
            p.section = "Common";
            p.name = "Name";
            p.isName = true;
            return p;
        }
        // The section is compared with text built for each note, so "note 5" finds index 4 while
        // "Note 05" finds nothing.
        for (int note = 0; note < kRhythmNotes; ++note) {
            const std::string noteSection = "Note " + std::to_string(note + 1);
            if (!EqualNoCase(section, noteSection)) {
                continue;
            }
            for (int row = 0; row < kRhythmNoteRows; ++row) {
                if (EqualNoCase(RhythmModel::ParamName(row), name)) {
                    p.section = noteSection;
                    p.name = std::string(RhythmModel::ParamName(row));
                    p.row = row;
                    p.member = note;
                    return p;
                }
            }
            // The section matched but the name did not, and no later note can have the same
            // section, so the search ends.
            return std::nullopt;
        }
        return std::nullopt;
    }

    ValueRange Range(const SetParamRef& p) const override {
        // The limits come from the row alone; the note in `member` plays no part.
        const ParamDef& d = RhythmNoteParams[static_cast<std::size_t>(p.row)];
        return {d.min, d.max};
    }
    int Value(const SetParamRef& p) const override { return model_.Value(p.member, p.row); }
    std::string Text(const SetParamRef& p, int value) const override {
        return model_.ValueText(p.member, p.row, value);
    }
    std::string NameText() const override { return ImageName(model_.CurrentImage()); }

    Bytes SetValue(const SetParamRef& p, int value) override {
        // The edit names the set it applies to, and CurrentSet keeps it on the one that Load
        // filled.
        return model_.Apply(RhythmSetValue{model_.CurrentSet(), p.member, p.row, value}).send;
    }
    Bytes SetName(const std::string& latin1) override {
        RhythmSetName edit{model_.CurrentSet(), {}};
        // Blanks go in first, so a short name ends padded; a name longer than the array is cut at
        // its size.
        edit.name.fill(' ');
        for (std::size_t k = 0; k < edit.name.size() && k < latin1.size(); ++k) {
            // The cast comes before the comparison because plain char may be signed: 0xE9 would be
            // negative, fall below 0x20 and turn into a blank. As it is, 0xE9 is kept and a tab
            // (0x09) becomes a blank.
            const auto c = static_cast<std::uint8_t>(latin1[k]);
            edit.name[k] = c < 0x20 || c == 0x7F ? ' ' : c; // as the editor's name box takes it
        }
        return model_.Apply(edit).send;
    }

    Bytes FramedImage() const override {
        // A copy is framed, so asking for the image leaves the model unchanged.
        Bytes set = model_.CurrentImage();
        FrameRhythmImage(set);
        return set;
    }

    int Area() const override { return AreaRhythm; }
    void Frame(Bytes& image) const override { (void)FrameRhythmImage(image); }

private:
    SysExHeader header_;
    RhythmModel model_;
};

} // namespace

std::unique_ptr<SetSubject> MakeRhythmSetSubject(const SysExHeader& header,
                                                 const WaveCards& cards) {
    return std::make_unique<RhythmSubject>(header, cards);
}

} // namespace orvex::tool
