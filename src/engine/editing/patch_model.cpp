// The patch being edited: loading with range correction, the parameter access and every edit rule.
#include "engine/editing/patch_model.h"

#include "engine/params/display_rules.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "engine/sysex/text.h"

#include <algorithm>

namespace orvex {

namespace {

constexpr int kNamePos = 10; // 1-based position of the first name byte
constexpr int kNameLength = 12;
constexpr int kToneFirstIndex = kPatchCommonLength; // 0-based start of tone 1's message
// Above this many differing parameters a restore sends the whole patch instead of single DT1s.
constexpr std::size_t kRestoreSingleLimit = 24;

bool IsEfxSlotRow(int grid, int row) {
    return grid == GridEfx && row >= 1 && row <= kEfxSlotCount;
}

} // namespace

// The row is not checked here, so callers must keep it inside the grid's table; Apply does so
// before its first lookup. A grid that is neither tones nor EFX reads the common table.
const ParamDef& PatchRowDef(int grid, int row) {
    switch (grid) {
    case GridTones:
        return PatchToneParams[static_cast<std::size_t>(row)];
    case GridEfx:
        return PatchEfxParams[static_cast<std::size_t>(row)];
    default:
        return PatchCommonParams[static_cast<std::size_t>(row)];
    }
}

// Part and channel are stored from 0 and shown from 1: part 3 on channel 3 reads " Part 4 / Ch.4".
// The leading space of the part form follows the slash that MidiTrackName puts before it.
std::string PatchTarget::ModeText() const {
    if (partMode) {
        return " Part " + std::to_string(part + 1) + " / Ch." + std::to_string(channel + 1);
    }
    return "Temp:Patch / Ch." + std::to_string(channel + 1);
}

// A row outside the tone table answers None instead of indexing it, so a caller may pass -1 when
// no row is selected.
EnvelopeKind EnvelopeOfRow(int toneRow) {
    if (toneRow < 0 || toneRow >= kPatchToneRows) {
        return EnvelopeKind::None;
    }
    switch (PatchToneParams[static_cast<std::size_t>(toneRow)].envelope) {
    case ParamEnvelope::Pitch:
        return EnvelopeKind::Pitch;
    case ParamEnvelope::Tvf:
        return EnvelopeKind::Tvf;
    case ParamEnvelope::Tva:
        return EnvelopeKind::Tva;
    case ParamEnvelope::None:
        break;
    }
    return EnvelopeKind::None;
}

int PatchParamPos(const PatchParam& p) {
    const int pos = PatchRowDef(p.grid, p.row).pos;
    return p.grid == GridTones ? pos + (p.tone - 1) * kToneStride : pos;
}

int PatchParamSize(const PatchParam& p) {
    return PatchRowDef(p.grid, p.row).size;
}

// An EFX parameter's limits depend on the effect type, so the type is read from this same image at
// the moment of the call.
ValueRange PatchParamRange(ByteView image, int grid, int row) {
    return PatchRowRange(grid, row, ReadImageValue(image, PatchEfxParams[kEfxTypeRow].pos, 1));
}

// Works on a bare image, without a model. The value is clamped to the row's own range first and
// then held against its partner, so an out-of-range request is moved to the nearest allowed value,
// not refused.
int AllowedPatchValue(ByteView image, const PatchParam& p, int value) {
    const ValueRange range = PatchParamRange(image, p.grid, p.row);
    int v = std::clamp(value, range.min, range.max);
    // A range's lower end never passes its upper end (the next row), nor the upper its lower.
    switch (PatchRowDef(p.grid, p.row).role) {
    // With the upper end at 60 in the image, asking for a lower end of 80 gives 60. This relies on
    // the table keeping the two ends in adjacent rows, lower first.
    case ParamRole::RangeLower:
        return std::min(v, ReadImageValue(image, PatchParamPos({p.grid, p.row + 1, p.tone}), 1));
    case ParamRole::RangeUpper:
        return std::max(v, ReadImageValue(image, PatchParamPos({p.grid, p.row - 1, p.tone}), 1));
    default:
        return v;
    }
}

// Renews the end byte and the checksum of each message after data bytes were changed in place. An
// image of another length is refused untouched, because the message starts would not fit it.
bool FramePatchImage(Bytes& image) {
    if (image.size() != static_cast<std::size_t>(kPatchLength)) {
        return false;
    }
    for (std::size_t k = 0; k < kPatchMessageStarts.size(); ++k) {
        const std::size_t start = kPatchMessageStarts[k];
        const std::size_t length = k == 0 ? kPatchCommonLength : kPatchToneLength;
        image[start + length - 1] = kSysExEnd;
        // The last two bytes, checksum and end byte, stay out of the sum; the first message has
        // the common length, the others the tone length.
        image[start + length - 2] = RolandChecksum(ByteView(image).subspan(start, length - 2));
    }
    return true;
}

// The wave cards are kept by address, so they must outlive the model. The three images start out
// equal, so nothing differs before the first load.
PatchModel::PatchModel(SysExHeader header, const WaveCards& cards)
    : header_(header), cards_(&cards) {
    state_.image.assign(kPatchLength, 0);
    clean_ = state_.image;
    reference_ = state_.image;
}

// The data are judged in a local image first: the three refusals return before state_ is touched,
// so the patch being edited survives a failed load. After that the load cannot be refused; bad
// values are corrected and counted in errors_.
LoadResult PatchModel::Load(ByteView data, RecordOrigin origin, int part, int channel) {
    LoadResult r;
    if (data.empty()) {
        r.status = LoadStatus::Empty;
        r.message = "There is no patch to edit: the data are empty.";
        return r;
    }
    Bytes image = NormalizePatch(data);
    if (image.empty()) {
        r.status = LoadStatus::WrongLength;
        r.message = "This is not a patch: " + std::to_string(data.size()) +
                    " bytes (a patch has 643, 644 or 645).";
        return r;
    }
    // Each message must open as a DT1 of this model. The device ID at start + 2 is not compared,
    // so a dump made under another unit number loads too.
    for (std::size_t start : kPatchMessageStarts) {
        if (image[start] != kSysExStart || image[start + 1] != kRolandId ||
            image[start + 3] != kModelId || image[start + 4] != kCmdDt1) {
            r.status = LoadStatus::NotPatchMessages;
            r.message = "This is not a patch: the data hold no patch messages.";
            return r;
        }
    }
    PatchTarget target;
    // Channels count from 0 here; one outside 0 to 15 is moved to the nearest end.
    target.channel = std::clamp(channel, 0, 15);
    // Part 10 is the rhythm part: a patch taken from it stays a patch.
    if (origin == RecordOrigin::PerformanceEditor && part >= 0 && part <= 15 && part != 9) {
        target.partMode = true;
        target.part = part;
    }
    state_.image = std::move(image);
    state_.target = target;
    // The clean copy is the data as they came: a load whose values had to be corrected is
    // not what the file holds, so closing it asks.
    clean_ = state_.image;
    // Counts corrections from three places: the name loop below, FillEfxSlots and ReadParamValid.
    errors_ = 0;
    // A name byte with the top bit set cannot travel in a DT1 (it would end the message): a
    // damaged file, corrected and counted like a value out of range.
    for (int k = 0; k < kNameLength; ++k) {
        std::uint8_t& b = state_.image[static_cast<std::size_t>(kNamePos - 1 + k)];
        if (b & 0x80) {
            b = '?';
            ++errors_;
        }
    }
    // The order in which the editor fills its grids: EFX, common, tones.
    ReadParamValid({GridEfx, kEfxTypeRow, 0});
    // The type has to be in range by now, because FillEfxSlots uses it as an index into efxMemory
    // and the effect tables.
    FillEfxSlots(true);
    for (int row = kEfxSlotCount + 1; row < kPatchEfxRows; ++row) {
        ReadParamValid({GridEfx, row, 0});
    }
    for (int row = 0; row < kPatchCommonRows; ++row) {
        ReadParamValid({GridCommon, row, 0});
    }
    for (int row = 0; row < kPatchToneRows; ++row) {
        for (int tone = 1; tone <= kPatchTones; ++tone) {
            ReadParamValid({GridTones, row, tone});
        }
    }
    // Taken after the corrections, unlike clean_: the two differ as soon as one value had to be
    // corrected.
    reference_ = state_.image;
    r.status = LoadStatus::Loaded;
    r.errors = errors_;
    return r;
}

// With readValid, the memory of each type is reset to defaults and the current type's slots are
// then taken from the image. Without it, the remembered values of the current type are written
// into the image and nothing is counted.
void PatchModel::FillEfxSlots(bool readValid) {
    const EfxTables& efx = GetEfxTables();
    const int type = EfxType();
    if (readValid) {
        for (int t = 0; t < kEfxTypeCount; ++t) {
            for (int s = 1; s <= kEfxSlotCount; ++s) {
                state_.efxMemory[t][s - 1] = efx.Def(t, s).defaultValue;
            }
        }
    }
    // A bad slot gets the default of its type, not the range minimum that ReadParamValid uses: 130
    // where the type allows 0 to 127 becomes that default and adds one error. The value goes to
    // memory and image alike, so both agree afterwards.
    for (int s = 1; s <= kEfxSlotCount; ++s) {
        const PatchParam p{GridEfx, s, 0};
        int v = state_.efxMemory[type][s - 1];
        if (readValid) {
            v = GetParamValue(p);
            if (!EfxValueInRange(type, s, v)) {
                ++errors_;
                v = efx.Def(type, s).defaultValue;
            }
            state_.efxMemory[type][s - 1] = v;
        }
        (void)SetParamValue(v, p);
    }
}

int PatchModel::GetParamValue(const PatchParam& p) const {
    return ReadImageValue(state_.image, PatchParamPos(p), PatchParamSize(p));
}

// An out-of-range value becomes the range's minimum. The message SetParamValue returns is dropped,
// since loading sends nothing.
int PatchModel::ReadParamValid(const PatchParam& p) {
    int v = GetParamValue(p);
    const ValueRange range = Range(p.grid, p.row);
    if (v < range.min || v > range.max) {
        v = range.min;
        (void)SetParamValue(v, p);
        ++errors_;
    }
    return v;
}

// The first two address bytes come from the current target, the last two from the parameter, so
// the same edit reaches either the temporary patch or a performance part.
Bytes PatchModel::Dt1(int a3, int a4, ByteView data) const {
    std::uint8_t a1 = 0, a2 = 0;
    PatchTargetAddress(state_.target.DumpTarget(), a1, a2);
    return BuildDt1(header_,
                    Address{a1, a2, static_cast<std::uint8_t>(a3), static_cast<std::uint8_t>(a4)},
                    data);
}

Bytes PatchModel::ParamMessage(const PatchParam& p) const {
    const ParamDef& d = PatchRowDef(p.grid, p.row);
    const int value = GetParamValue(p);
    Bytes data;
    // Two-byte values travel as nibbles, high one first: 130 is sent as 08 02.
    if (d.size == 2) {
        data = {static_cast<std::uint8_t>((value / 16) & 0x7F),
                static_cast<std::uint8_t>(value % 16)};
    } else {
        data = {static_cast<std::uint8_t>(value & 0x7F)};
    }
    // Address bytes hold 7 bits, so an offset from 128 on carries into the third byte, and each
    // tone takes two steps of it. Tone 2 with offset 130 goes to 0x10 + 2 + 1 = 13h, then 02h.
    if (p.grid == GridTones) {
        return Dt1(0x10 + 2 * (p.tone - 1) + d.offset / 128, d.offset % 128, data);
    }
    return Dt1(0x00, d.offset, data);
}

// Writes without a range check, so the caller must bring the value into range first. The message
// is built by reading the image back, so it carries what the image now holds.
Bytes PatchModel::SetParamValue(int value, const PatchParam& p) {
    WriteImageValue(state_.image, PatchParamPos(p), PatchParamSize(p), value);
    return ParamMessage(p);
}

int PatchModel::Rows(int grid) const {
    switch (grid) {
    case GridTones:
        return kPatchToneRows;
    case GridEfx:
        return kPatchEfxRows;
    default:
        return kPatchCommonRows;
    }
}

// An EFX slot is named by the current type, so its label goes stale when the type changes;
// efxSlotsChanged tells the window.
std::string PatchModel::RowName(int grid, int row) const {
    if (IsEfxSlotRow(grid, row)) {
        return std::string(EfxSlotLabel(EfxType(), row));
    }
    return std::string(PatchRowDef(grid, row).name);
}

ValueRange PatchRowRange(int grid, int row, int efxType) {
    // A slot the given type does not use falls through to the plain range of the parameter table.
    if (IsEfxSlotRow(grid, row) && IsEfxSlot(efxType, row)) {
        const EfxParamDef& d = GetEfxTables().Def(efxType, row);
        return {d.min, d.max};
    }
    const ParamDef& d = PatchRowDef(grid, row);
    return {d.min, d.max};
}

ValueRange PatchModel::Range(int grid, int row) const {
    return PatchRowRange(grid, row, EfxType());
}

// A tone value may need its tone's wave source and group to be put into words. Both come from the
// image, even when `value` is a candidate that has not been set.
std::string PatchModel::ParamText(const PatchParam& p, int value) const {
    switch (p.grid) {
    case GridTones: {
        const int source = GetParamValue({GridTones, kWaveSourceRow, p.tone});
        const int group = GetParamValue({GridTones, kWaveGroupRow, p.tone});
        return PatchToneText(p.row, value, source, group, *cards_);
    }
    case GridEfx:
        return EfxBlockText(p.row, value, EfxType());
    default:
        return PatchCommonText(p.row, value);
    }
}

// Entry i stands for the value range.min + i. Wave names are numbered from 1, so value 0 starts
// with " 1. ", while a wave group keeps its own number.
std::vector<std::string> PatchModel::ListEntries(const PatchParam& p) const {
    const ValueRange range = Range(p.grid, p.row);
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(range.max - range.min + 1));
    const bool numbered = p.grid == GridTones && (p.row == kWaveGroupRow || p.row == kWaveNameRow);
    for (int v = range.min; v <= range.max; ++v) {
        // Built by appending: GCC 12 misreports " " + text as an overlapping copy at -O3.
        std::string entry(1, ' ');
        if (numbered) {
            entry += std::to_string(p.row == kWaveNameRow ? v + 1 : v);
            entry += ". ";
        }
        entry += ParamText(p, v);
        out.push_back(std::move(entry));
    }
    return out;
}

int PatchModel::EfxType() const {
    return GetParamValue({GridEfx, kEfxTypeRow, 0});
}

std::string PatchModel::NameBytes() const {
    return std::string(state_.image.begin() + (kNamePos - 1),
                       state_.image.begin() + (kNamePos - 1 + kNameLength));
}

std::string PatchModel::TrimmedName() const {
    return TrimSpaces(NameBytes());
}

// Returns the complete message, framing included, in the length ReplaceToneEdit asks for, so the
// result for one tone can be put in another's place.
Bytes PatchModel::ToneMessage(int tone) const {
    if (tone < 1 || tone > kPatchTones) {
        return {};
    }
    const auto start = state_.image.begin() + kToneFirstIndex + (tone - 1) * kToneStride;
    return Bytes(start, start + kPatchToneLength);
}

// A refused edit returns before the image is touched, with applied still false. The others change
// the image, collect the messages and the cells to redraw, and meet at the end, where IsChanged
// sees the finished image.
PatchChange PatchModel::Apply(const PatchEdit& edit) {
    PatchChange change;
    if (const auto* e = std::get_if<SetValueEdit>(&edit)) {
        const PatchParam p = e->param;
        // Must come before the lookups below, which index the tables with grid, row and tone
        // unchecked.
        if (p.grid < 0 || p.grid >= kPatchGrids || p.row < 0 || p.row >= Rows(p.grid) ||
            (p.grid == GridTones && (p.tone < 1 || p.tone > kPatchTones))) {
            return change;
        }
        const int v = AllowedPatchValue(state_.image, p, e->value);
        change.send = SetParamValue(v, p);
        change.cells.push_back(p);
        if (p.grid == GridTones) {
            change.toneLabelsChanged = PatchRowDef(p.grid, p.row).role == ParamRole::Switch;
            // These rows are listed for redrawing only: their stored values stay and no message is
            // sent for them.
            for (const int row : RowsFollowing(PatchToneParams, p.row)) {
                change.cells.push_back({GridTones, row, p.tone});
            }
        } else if (p.grid == GridEfx) {
            // Read after the write above, so for the type row this is already the new type and the
            // memory below is the right one.
            const int type = EfxType();
            if (p.row == kEfxTypeRow) {
                // The type, then its 12 parameters as last used in this editor.
                for (int s = 1; s <= kEfxSlotCount; ++s) {
                    const PatchParam slot{GridEfx, s, 0};
                    // The slot messages follow the type's own message in `send`. Going from type 2
                    // to type 5 and back brings type 2's last values back, not its defaults.
                    const Bytes m = SetParamValue(state_.efxMemory[type][s - 1], slot);
                    change.send.insert(change.send.end(), m.begin(), m.end());
                    change.cells.push_back(slot);
                }
                change.efxSlotsChanged = true;
            } else if (IsEfxSlotRow(p.grid, p.row)) {
                state_.efxMemory[type][p.row - 1] = v;
            }
        }
    } else if (const auto* n = std::get_if<SetNameEdit>(&edit)) {
        // Cut or padded to exactly 12 bytes, so a short name overwrites the tail of a longer one:
        // "Lead" is stored with eight spaces after it.
        std::string name = n->latin1.substr(0, kNameLength);
        name.resize(kNameLength, ' ');
        Bytes data(name.begin(), name.end());
        for (std::uint8_t& b : data) {
            if (b < 0x20 || b > 0x7E) {
                b = '?'; // a DT1 carries 7-bit data, and the instrument shows ASCII only
            }
        }
        std::copy(data.begin(), data.end(), state_.image.begin() + (kNamePos - 1));
        change.send = Dt1(0x00, 0x00, data);
        change.nameChanged = true;
    } else if (const auto* t = std::get_if<ReplaceToneEdit>(&edit)) {
        // The length must match exactly, since the copy below trusts it for its bounds.
        if (t->tone < 1 || t->tone > kPatchTones ||
            t->message.size() != static_cast<std::size_t>(kPatchToneLength)) {
            return change;
        }
        // The data bytes only: the tone keeps its own place's framing.
        const auto dest = state_.image.begin() + kToneFirstIndex + (t->tone - 1) * kToneStride;
        // Leaving out the last two bytes skips the checksum and end byte, and the offset skips
        // header and address. A message taken from tone 1 can thus land in tone 4 without bringing
        // tone 1's address along.
        std::copy(t->message.begin() + kDt1DataOffset, t->message.end() - 2, dest + kDt1DataOffset);
        for (int row = 0; row < kPatchToneRows; ++row) {
            change.cells.push_back({GridTones, row, t->tone});
        }
        change.toneLabelsChanged = true;
        change.send = PatchDump();
        change.wholeImage = true;
    }
    change.applied = true;
    change.changed = IsChanged();
    return change;
}

Bytes PatchModel::PatchDump() const {
    return BuildPatchDump(header_, state_.target.DumpTarget(), state_.image);
}

std::string PatchModel::MidiTrackName() const {
    return std::string(ModelName(kTargetModel)) + " Patch /" + state_.target.ModeText() + " / " +
           TrimmedName();
}

PatchChange PatchModel::Finished(PatchChange& change) const {
    change.applied = true;
    change.changed = IsChanged();
    return change;
}

// Swaps the snapshot in first, then compares the old image with the new one to send just the
// differences. Target and effect memory come back with it; clean_ is left alone.
PatchChange PatchModel::Restore(const PatchState& state) {
    PatchChange change;
    const PatchState old = state_;
    state_ = state;
    // Comparing images of unequal size could read past the end of one, so the whole patch goes out
    // instead.
    if (old.image.size() != state_.image.size()) {
        change.refillAll = true;
        change.send = PatchDump();
        change.wholeImage = true;
        return Finished(change);
    }
    // Compares the stored bytes, not decoded values, over the parameter's one or two positions.
    auto differs = [&](const PatchParam& p) {
        const int pos = PatchParamPos(p) - 1;
        const int size = PatchParamSize(p);
        return !std::equal(old.image.begin() + pos, old.image.begin() + pos + size,
                           state_.image.begin() + pos);
    };
    const bool nameDiffers = !std::equal(old.image.begin() + (kNamePos - 1),
                                         old.image.begin() + (kNamePos - 1 + kNameLength),
                                         state_.image.begin() + (kNamePos - 1));
    if (nameDiffers) {
        change.nameChanged = true;
        const std::string name = NameBytes();
        const Bytes m = Dt1(0x00, 0x00, Bytes(name.begin(), name.end()));
        change.send.insert(change.send.end(), m.begin(), m.end());
    }
    // The grids go in the order Load fills them. Common and EFX rows are visited once with tone 0,
    // tone rows once for each of the tones 1 to 4.
    for (int grid : {GridEfx, GridCommon, GridTones}) {
        for (int row = 0; row < Rows(grid); ++row) {
            for (int tone = grid == GridTones ? 1 : 0; tone <= (grid == GridTones ? 4 : 0);
                 ++tone) {
                const PatchParam p{grid, row, tone};
                if (differs(p)) {
                    change.cells.push_back(p);
                    const Bytes m = ParamMessage(p);
                    change.send.insert(change.send.end(), m.begin(), m.end());
                    if (grid == GridTones && row == kToneSwitchRow) {
                        change.toneLabelsChanged = true;
                    }
                    if (grid == GridEfx && row == kEfxTypeRow) {
                        change.efxSlotsChanged = true;
                    }
                }
            }
        }
    }
    const bool targetChanged = old.target.partMode != state_.target.partMode ||
                               old.target.part != state_.target.part ||
                               old.target.channel != state_.target.channel;
    // Assigning the dump drops the single messages gathered so far: 24 differing cells go out one
    // by one, 25 as one image. A changed target needs the dump at any count, because the
    // differences say nothing about what the new address holds.
    if (targetChanged || change.cells.size() > kRestoreSingleLimit) {
        change.refillAll = true;
        change.toneLabelsChanged = true;
        change.efxSlotsChanged = true;
        change.send = PatchDump();
        change.wholeImage = true;
    }
    return Finished(change);
}

// Turns four times and the levels into five points, 4 units per step. Level 127 lies at y 0 and
// level 0 at 508; the pitch envelope's zero line, level 64, lies at 252.
EnvelopeShape PatchModel::Envelope(EnvelopeKind kind, int tone) const {
    EnvelopeShape shape;
    int firstT = 0, levels = 4, zeroLevel = 0;
    switch (kind) {
    case EnvelopeKind::Pitch:
        firstT = FirstRowOf(PatchToneParams, ParamEnvelope::Pitch);
        zeroLevel = 64;
        break;
    case EnvelopeKind::Tvf:
        firstT = FirstRowOf(PatchToneParams, ParamEnvelope::Tvf);
        break;
    case EnvelopeKind::Tva:
        firstT = FirstRowOf(PatchToneParams, ParamEnvelope::Tva);
        levels = 3; // the fourth stage of the TVA ends at level 0
        break;
    case EnvelopeKind::None:
        return shape;
    }
    auto yOf = [](int level) { return 4 * (127 - level); };
    shape.zeroY = yOf(zeroLevel);
    shape.x[0] = 0;
    shape.y[0] = shape.zeroY;
    for (int i = 1; i <= 4; ++i) {
        const int t = GetParamValue({GridTones, firstT + i - 1, tone});
        // Four time rows come first and the level rows follow, hence the + 4. The TVA's fourth
        // level is set to 0 without a read, because no such row belongs to it.
        const int level = i <= levels ? GetParamValue({GridTones, firstT + 4 + i - 1, tone}) : 0;
        shape.x[i] = shape.x[i - 1] + 4 * t;
        shape.y[i] = yOf(level);
    }
    // Times add up from left to right: 10, 20, 30 and 40 give x = 40, 120, 240 and 400, so the
    // release stage starts at 240.
    shape.releaseX = shape.x[3];
    return shape;
}

} // namespace orvex
