// orvex-tool set for performances: the performance editor's model behind the command line.
#include "engine/editing/performance_model.h"
#include "engine/instrument/memory_map.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/params/sheet.h"
#include "engine/sysex/models.h"
#include "engine/sysex/text.h"
#include "tool_set.h"

namespace orvex::tool {

namespace {

// Collects what the model would show, so a refused object becomes the command's message.
class QuietDialogs : public Dialogs {
public:
    // Messages are kept in the order they arrive, and Load reports the first of them.
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    // The answer is no without a prompt, so a load that asks something goes on as if the user had
    // declined.
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> messages;
};

// A performance as a fresh editor would start from it: every row at Min except part k on channel
// k receiving MIDI at volume 100, centred, over the whole keyboard, tempo 120, the EFX slots at
// the Defaults of Stereo EQ, named "INIT PERFORM".
Bytes BuildPlainPerformance(const SysExHeader& header) {
    Bytes image = BuildPerformanceDump(header, 0, Bytes(kPerformanceLength, 0));
    const std::string name = "INIT PERFORM";
    // The name fills bytes 9 to 20: exactly twelve characters with no terminator. A longer literal
    // would run into the values that follow.
    std::copy(name.begin(), name.end(), image.begin() + 9);
    // The minimums go in first because the tempo written below overwrites one of these rows; the
    // other order would lose it.
    for (const PerfCommonDef& d : PerfCommonRows(kTargetModel)) {
        WriteImageValue(image, 10 + d.offset, d.size, d.min);
    }
    WriteImageValue(image, 10 + PerfCommonParams[1].offset, PerfCommonParams[1].size, 120);
    // Slots count from 1 and index the patch's EFX table directly. Its positions are those of a
    // patch, so kPerfEfxPosShift moves each one to where a performance keeps the same slot.
    for (int s = 1; s <= kEfxSlotCount; ++s) {
        WriteImageValue(image, PatchEfxParams[static_cast<std::size_t>(s)].pos + kPerfEfxPosShift,
                        1, GetEfxTables().Def(0, s).defaultValue);
    }
    // Each part row carries its own table of positions, one per part, so no stride is computed
    // here.
    auto set = [&](int row, int part, int value) {
        const PerfPartDef& d = PerfPartParams[static_cast<std::size_t>(row)];
        WriteImageValue(image, d.pos[static_cast<std::size_t>(part)], d.size, value);
    };
    // The channel is stored counting from 0: part index 0 gets 0 and index 15 gets 15. Part rows
    // not named here get no write and rest on the zero-filled body the image was built from.
    for (int part = 0; part < kPerfParts; ++part) {
        set(kPartChannelRow, part, part);
        set(1, part, 100);
        set(2, part, 64);
        set(kKeyRangeUpperRow, part, 127);
        set(kReceiveMidiRow, part, 1);
    }
    // Framing comes last, because the values above were written straight into the image and a
    // Roland message carries a checksum over its address and data.
    FramePerformanceImage(image);
    return image;
}

class PerformanceSubject : public SetSubject {
public:
    PerformanceSubject(const SysExHeader& header, const WaveCards& cards)
        : header_(header), model_(header, &cards) {}

    std::string KindName() const override { return "performance"; }
    std::string SectionList() const override { return "Common, EFX, Part 1..16"; }

    // A part is refused before the model is touched. After that, one message from the model is
    // enough to count as a refusal, and the number of corrections is then dropped in favour of the
    // text.
    std::optional<int> Load(ByteView image, int part, std::string& error) override {
        if (part >= 0) {
            error = "a performance has no --part";
            return std::nullopt;
        }
        QuietDialogs dialogs;
        const PerfLoadResult r = model_.Load(AreaPerformance, image, dialogs);
        if (!dialogs.messages.empty()) {
            error = dialogs.messages.front();
            return std::nullopt;
        }
        return r.errors;
    }

    Bytes PlainImage() const override { return BuildPlainPerformance(header_); }

    Bytes TempRequest(int) const override {
        Address start{}, size{};
        DumpAreaRange(AreaPerformance, start, size);
        return BuildRq1(header_, start, size);
    }
    std::size_t TempLength() const override { return kPerformanceLength; }

    // The name is matched first because it belongs to no grid. Other names are looked up with the
    // EFX type the model holds now, so a reference to an EFX row should be found again after an
    // edit that changes the type.
    std::optional<SetParamRef> Find(const std::string& section,
                                    const std::string& name) const override {
        SetParamRef ref;
        if (EqualNoCase(section, "Common") && EqualNoCase(name, "Name")) {
            ref.section = "Common";
            ref.name = "Name";
            ref.isName = true;
            return ref;
        }
        const auto p = FindPerfParam(section, name, model_.EfxType());
        if (!p) {
            return std::nullopt;
        }
        ref.grid = static_cast<int>(p->grid);
        ref.row = p->row;
        ref.member = p->part;
        // The reference takes the model's own spelling of the row, not what the user typed, so
        // messages agree with the printed sheet.
        ref.name = model_.RowName(p->grid, p->row);
        switch (p->grid) {
        case PerfGrid::Parts:
            // Parts are held from 0 and printed from 1: member 4 becomes "Part 5".
            ref.section = "Part " + std::to_string(p->part + 1);
            break;
        case PerfGrid::Common:
            ref.section = "Common";
            break;
        case PerfGrid::Efx:
            ref.section = "EFX";
            break;
        }
        return ref;
    }

    ValueRange Range(const SetParamRef& p) const override {
        const PerfRange r = model_.Range(Param(p));
        return {r.min, r.max};
    }
    int Value(const SetParamRef& p) const override { return model_.Value(Param(p)); }
    std::string Text(const SetParamRef& p, int value) const override {
        return model_.ValueText(Param(p), value);
    }
    std::string NameText() const override { return ImageName(model_.Image()); }

    // The value goes to the model unchecked, so a caller that wants to refuse a bad one compares
    // it with Range first.
    Bytes SetValue(const SetParamRef& p, int value) override {
        return model_.Apply(PerfSetValue{Param(p), value}).send;
    }
    Bytes SetName(const std::string& latin1) override {
        return model_.Apply(PerfSetName{latin1}).send;
    }

    Bytes FramedImage() const override {
        // The framing works on a copy, which leaves the model's image as the edits made it.
        Bytes image = model_.Image();
        FramePerformanceImage(image);
        return image;
    }

    int Area() const override { return AreaPerformance; }
    void Frame(Bytes& image) const override { FramePerformanceImage(image); }

private:
    // This undoes the packing done in Find. A name reference has grid, row and member all at 0,
    // which would pass here as an ordinary parameter, so callers must test isName first.
    static PerfParam Param(const SetParamRef& p) {
        return PerfParam{static_cast<PerfGrid>(p.grid), p.row, p.member};
    }

    SysExHeader header_;
    PerformanceModel model_;
};

} // namespace

std::unique_ptr<SetSubject> MakePerformanceSetSubject(const SysExHeader& header,
                                                      const WaveCards& cards) {
    return std::make_unique<PerformanceSubject>(header, cards);
}

} // namespace orvex::tool
