// orvex-tool set for patches: the patch editor's model behind the command line.
#include "engine/editing/patch_model.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/params/sheet.h"
#include "engine/sysex/models.h"
#include "engine/sysex/text.h"
#include "tool_set.h"

namespace orvex::tool {

namespace {

// A patch as a fresh editor holds it: every row at Min except wave group 1 (internal A), the
// velocity and key ranges open, the EFX slots at the Defaults of Stereo EQ, named "INIT PATCH".
Bytes BuildPlainPatch(const SysExHeader& header) {
    // A DT1 message carries 11 bytes besides its data: F0, maker, device, model, command, four
    // address bytes, checksum and F7. The data block is shorter by that much, so the finished
    // message comes out at the stored length.
    Bytes common(kPatchCommonLength - 11, 0);
    const std::string name = "INIT PATCH  ";
    std::copy(name.begin(), name.end(), common.begin());
    Bytes image = BuildDt1(header, Address{0x03, 0x00, 0x00, 0x00}, common);
    // The positions in the parameter tables run through the whole image, common message first and
    // the tone messages behind it in order. All of them must be joined before the first value is
    // written.
    for (int t = 0; t < kPatchTones; ++t) {
        // Tone blocks lie two apart in the third address byte: t = 0, 1, 2, 3 gives 0x10, 0x12,
        // 0x14, 0x16.
        const Bytes tone =
            BuildDt1(header, Address{0x03, 0x00, static_cast<std::uint8_t>(0x10 + 2 * t), 0x00},
                     Bytes(kPatchToneLength - 11, 0));
        image.insert(image.end(), tone.begin(), tone.end());
    }
    // The blocks start as zeros, which would be out of range for a row whose Min is higher, so
    // each row gets its Min explicitly.
    for (const ParamDef& d : PatchCommonParams) {
        WriteImageValue(image, d.pos, d.size, d.min);
    }
    for (const ParamDef& d : PatchEfxParams) {
        WriteImageValue(image, d.pos, d.size, d.min);
    }
    // Slot s is row s of the EFX table, so counting starts at 1 and row 0 keeps its Min. This has
    // to follow the loop above, which would reset the slots.
    for (int s = 1; s <= kEfxSlotCount; ++s) {
        WriteImageValue(image, PatchEfxParams[static_cast<std::size_t>(s)].pos, 1,
                        GetEfxTables().Def(0, s).defaultValue);
    }
    for (int t = 0; t < kPatchTones; ++t) {
        const int base = t * kToneStride;
        for (const ParamDef& d : PatchToneParams) {
            WriteImageValue(image, d.pos + base, d.size, d.min);
        }
        // The table gives the positions for the first tone; tone t lies t * kToneStride further
        // on. These three values replace the Min written just before, so they cannot move above
        // the row loop.
        WriteImageValue(image, PatchToneParams[kWaveGroupRow].pos + base, 1, 1);
        WriteImageValue(image, PatchToneParams[kVelocityUpperRow].pos + base, 1, 127);
        WriteImageValue(image, PatchToneParams[kKeyUpperRow].pos + base, 1, 127);
    }
    // Framing comes last because a DT1 checksum covers the data, and the data has changed since
    // the messages were built.
    FramePatchImage(image);
    return image;
}

// Find turns a section and a name into a SetParamRef, and Range, Value, Text and SetValue hand its
// grid, row and member to the model. The member is 1 to 4 for tones and 0 for the common grid. A
// reference to the patch name has isName set and carries no row, so it belongs with NameText and
// SetName.
class PatchSubject : public SetSubject {
public:
    PatchSubject(const SysExHeader& header, const WaveCards& cards)
        : header_(header), model_(header, cards) {}

    std::string KindName() const override { return "patch"; }
    std::string SectionList() const override { return "Common, EFX, Tone 1..4"; }

    // An empty result means the model refused the image and `error` says why. A number, 0
    // included, means the image was loaded.
    std::optional<int> Load(ByteView image, int part, std::string& error) override {
        // A part's patch is edited as the performance editor hands it over.
        const LoadResult r = model_.Load(
            image, part >= 0 ? RecordOrigin::PerformanceEditor : RecordOrigin::MainWindow,
            part >= 0 ? part : 0, 0);
        if (!r.ok()) {
            error = r.message;
            return std::nullopt;
        }
        return r.errors;
    }

    Bytes PlainImage() const override { return BuildPlainPatch(header_); }

    Bytes TempRequest(int part) const override {
        std::uint8_t a1 = 0, a2 = 0;
        // Target 0 is the plain temporary patch, so parts are passed as negative numbers shifted
        // by one: part 0 becomes -1 and part 15 becomes -16. Without the shift part 0 could not be
        // told from no part.
        PatchTargetAddress(part >= 0 ? -(part + 1) : 0, a1, a2);
        // Roland sizes count in 7-bit digits, so 00 01 00 00 asks for 128 * 128 = 16384 addresses.
        // That spans the third address byte from 0x00 to 0x7F and so takes in the common block and
        // the tones at 0x10 to 0x16.
        return BuildRq1(header_, Address{a1, a2, 0x00, 0x00}, Address{0x00, 0x01, 0x00, 0x00});
    }
    std::size_t TempLength() const override { return kPatchLength; }

    std::optional<SetParamRef> Find(const std::string& section,
                                    const std::string& name) const override {
        SetParamRef p;
        if (EqualNoCase(section, "Common")) {
            p.section = "Common";
            if (EqualNoCase(name, "Name")) {
                p.isName = true;
                p.name = "Name";
                return p;
            }
            return FindRow(p, GridCommon, 0, name);
        }
        if (EqualNoCase(section, "EFX")) {
            p.section = "EFX";
            // The slots go by their label for this patch's type, or as "EFX:Parameter N".
            for (int s = 1; s <= kEfxSlotCount; ++s) {
                // The numbered form is tried before the labels and works for empty slots too. The
                // reference then takes the label the slot has now, so its name can differ from the
                // one typed.
                if (EqualNoCase(name, "EFX:Parameter " + std::to_string(s))) {
                    p.grid = GridEfx;
                    p.row = s;
                    p.name = model_.RowName(GridEfx, s);
                    return p;
                }
            }
            return FindRow(p, GridEfx, 0, name);
        }
        for (int t = 1; t <= kPatchTones; ++t) {
            if (EqualNoCase(section, "Tone " + std::to_string(t))) {
                p.section = "Tone " + std::to_string(t);
                return FindRow(p, GridTones, t, name);
            }
        }
        return std::nullopt;
    }

    ValueRange Range(const SetParamRef& p) const override { return model_.Range(p.grid, p.row); }
    int Value(const SetParamRef& p) const override {
        return model_.GetParamValue({p.grid, p.row, p.member});
    }
    std::string Text(const SetParamRef& p, int value) const override {
        return model_.ParamText({p.grid, p.row, p.member}, value);
    }
    std::string NameText() const override { return ImageName(model_.Image()); }

    Bytes SetValue(const SetParamRef& p, int value) override {
        return model_.Apply(SetValueEdit{{p.grid, p.row, p.member}, value}).send;
    }
    Bytes SetName(const std::string& latin1) override {
        return model_.Apply(SetNameEdit{latin1}).send;
    }

    Bytes FramedImage() const override {
        // The copy is framed, not the model's own image, which is why this can be const.
        Bytes image = model_.Image();
        FramePatchImage(image);
        return image;
    }

    int Area() const override { return AreaPatch; }
    void Frame(Bytes& image) const override { FramePatchImage(image); }
    bool TakesPart() const override { return true; }

private:
    // `p` comes in by value with its section already set, and only a match fills in the rest. The
    // first matching row wins, ignoring case. Row names come from the loaded patch, so the same
    // EFX name may resolve differently after the type has changed.
    std::optional<SetParamRef> FindRow(SetParamRef p, int grid, int member,
                                       const std::string& name) const {
        // Unambiguous names first as they are spelled; an empty EFX slot ("EFX:") is reached
        // only as "EFX:Parameter N".
        for (int row = 0; row < model_.Rows(grid); ++row) {
            const std::string rowName = model_.RowName(grid, row);
            if (rowName != "EFX:" && EqualNoCase(rowName, name)) {
                p.grid = grid;
                p.row = row;
                p.member = member;
                p.name = rowName;
                return p;
            }
        }
        return std::nullopt;
    }

    SysExHeader header_;
    PatchModel model_;
};

} // namespace

std::unique_ptr<SetSubject> MakePatchSetSubject(const SysExHeader& header, const WaveCards& cards) {
    return std::make_unique<PatchSubject>(header, cards);
}

} // namespace orvex::tool
