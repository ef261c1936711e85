// The performance editor's model: loading, the grids' values and rules, edits and their DT1s.
#include "engine/editing/performance_model.h"

#include "engine/params/display_rules.h"
#include "engine/params/efx_types.h"
#include "engine/params/param_tables.h"
#include "engine/params/sheet.h"
#include "engine/params/value_texts.h"
#include "engine/sysex/text.h"

#include <algorithm>
#include <cstdio>

namespace orvex {

namespace {

// Keeps one performance as the image of its SysEx messages and changes it through checked edits.
// Load accepts data by kind, copies it to the image and lets Fill correct values out of range and
// prime the EFX memory. Apply runs an edit, which saves a snapshot before touching the image and
// then gathers the bytes to send and the cells to refresh. In bank mode the selected entry is
// edited in the image and goes back to the bank when another is selected or the whole bank is
// saved. Whether something is unsaved comes from comparing image and parts with their loaded
// copies, plus a flag.
constexpr int kNamePos = 10; // 1-based image position of the name
constexpr int kNameLength = 12;
constexpr std::size_t kPartDataLength = kPerfPartLength - kDt1Overhead; // 26
// Part settings dragged with their patch: one part message followed by a patch image.
// ReplacePartSettings recognises the pair by this exact size.
constexpr std::size_t kSettingsWithPatch = kPerfPartLength + kPatchLength;

// 0-based index of data offset `offset` of part `part` in the image.
constexpr std::size_t PartDataIndex(int part, int offset = 0) {
    // The part messages follow the common message back to back, each with its own header. For part
    // 2, the common message, two whole part messages and the header of the third are skipped.
    return static_cast<std::size_t>(kPerfCommonLength + part * kPerfPartLength) + kDt1DataOffset +
           static_cast<std::size_t>(offset);
}

// The part's patch reference: group type, group id, patch number (two nibbles).
constexpr int kGroupTypeOffset = 0x02;
constexpr int kGroupIdOffset = 0x03;
constexpr int kPatchNumberOffset = 0x04;
// Exclusive end: the reference is the four bytes at offsets 02h to 05h.
constexpr int kPatchNumberEnd = 0x06;

// Stands in when the constructor gets no cards. Being static, it stays valid for every model that
// points to it.
const WaveCards& NoCards() {
    static const WaveCards cards;
    return cards;
}

bool ValidPart(int part) {
    return part >= 0 && part < kPerfParts;
}

// The pattern must take exactly one int. Text beyond 31 characters would be cut.
std::string Format(const char* pattern, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, pattern, n);
    return buf;
}

std::string TrimmedImageName(ByteView image) {
    return TrimSpaces(ImageName(image, false));
}

// What Load takes without kInvalidPerformanceData.
bool Loadable(int kind, ByteView data) {
    int length = 0;
    // These tests mirror those of Load. A kind added there has to be added here as well, or
    // PlanDrop will refuse it.
    switch (kind) {
    case AreaPerformance:
        return !NormalizePerformance(data).empty();
    case AreaPerfParts: {
        Bytes performance;
        PartPatches parts;
        return SplitPerformanceDump(data, performance, parts);
    }
    case AreaPerfBank:
        return CountPerformances(static_cast<std::int64_t>(data.size()), length) > 0;
    default:
        return false;
    }
}

// Entries are counted from 1 with two digits: index 4 gives "05. " and the name.
std::string BankEntryText(int index, ByteView image) {
    return Format("%02d. ", index + 1) + ImageName(image, false);
}

// The 12 name bytes the instrument takes.
std::array<std::uint8_t, kNameLength> NameBytes(std::string_view latin1) {
    // Starting from blanks pads a short name; the loop's second condition cuts a long one at 12
    // bytes.
    std::array<std::uint8_t, kNameLength> out;
    out.fill(' ');
    for (std::size_t i = 0; i < latin1.size() && i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(latin1[i]);
        // SysEx data bytes must stay below 80h, so a Latin-1 letter such as E9h turns into a
        // question mark.
        out[i] = c < 0x80 ? c : '?';
    }
    return out;
}

} // namespace

// The cards are kept by pointer and must outlive the model. The image has its full length from the
// start, so values can be read at their positions before the first Load.
PerformanceModel::PerformanceModel(const SysExHeader& header, const WaveCards* cards)
    : header_(header), cards_(cards != nullptr ? cards : &NoCards()), image_(kPerformanceLength, 0),
      loaded_(kPerformanceLength, 0) {}

// --- Loading -----------------------------------------------------------------------------------

void PerformanceModel::Clear() {
    // Mode and image are left to the caller. Resetting `parts_` only drops this reference; a
    // snapshot that shares the parts keeps them alive.
    bank_.clear();
    bankEntries_.clear();
    bankIndex_ = 0;
    parts_.reset();
}

void PerformanceModel::LoadInvalid(Dialogs& dialogs) {
    // Refused data still replaces what was held: Load goes on to copy the zero image and fill it,
    // so a value whose range excludes 0 is then corrected and counted.
    dialogs.ShowMessage(kInvalidPerformanceData);
    Clear();
    mode_ = AreaPerformance;
    loaded_.assign(kPerformanceLength, 0);
}

PerfLoadResult PerformanceModel::Load(int kind, ByteView data, Dialogs& dialogs) {
    switch (kind) {
    case AreaPerformance: {
        Bytes perf = NormalizePerformance(data);
        if (perf.empty()) {
            LoadInvalid(dialogs);
            break;
        }
        // In bank mode a single performance takes the place of the selected entry, so the bank,
        // its index and the mode must survive. The bank's own copy follows later, in
        // SelectBankEntry or MarkSaved.
        if (mode_ != AreaPerfBank) {
            Clear();
            mode_ = AreaPerformance;
        }
        loaded_ = std::move(perf);
        break;
    }
    case AreaPerfParts: {
        Bytes perf;
        PartPatches parts;
        if (!SplitPerformanceDump(data, perf, parts)) {
            LoadInvalid(dialogs);
            break;
        }
        Clear();
        mode_ = AreaPerfParts;
        loaded_ = std::move(perf);
        // The parts are shared as const, so snapshots and `loadedParts_` can point to the same
        // object without copying it. Changes go through MutableParts.
        parts_ = std::make_shared<const PartPatches>(std::move(parts));
        break;
    }
    case AreaPerfBank: {
        int length = 0;
        int count = CountPerformances(static_cast<std::int64_t>(data.size()), length);
        if (count == 0) {
            LoadInvalid(dialogs);
            break;
        }
        Clear();
        mode_ = AreaPerfBank;
        // Entries past the limit are dropped after the message; the first kPerfBankMax are kept in
        // their order.
        if (count > kPerfBankMax) {
            count = kPerfBankMax;
            dialogs.ShowMessage(kTooManyPerformances);
        }
        const auto len = static_cast<std::size_t>(length);
        for (int n = 0; n < count; ++n) {
            bank_.push_back(
                NormalizePerformance(data.subspan(static_cast<std::size_t>(n) * len, len)));
            bankEntries_.push_back(BankEntryText(n, bank_.back()));
        }
        // The count is above 0 here, so there is a first entry, and it matches the index that
        // Clear set to 0.
        loaded_ = bank_.front();
        break;
    }
    default:
        LoadInvalid(dialogs);
        break;
    }
    // The copy comes before Fill, which corrects `image_` alone. A performance with corrected
    // values therefore differs from `loaded_` and counts as changed.
    image_ = loaded_;
    loadedParts_ = parts_;
    extraChanged_ = false;
    // Fill adds to this counter, so it has to start from 0 for new data.
    errors_ = 0;
    return PerfLoadResult{Fill()};
}

int PerformanceModel::Fill() {
    int errors = FillParts(nullptr);
    // The type has to be valid before EfxTypeSwitch runs, because it decides the ranges and
    // defaults of the slots.
    errors += CheckValue({PerfGrid::Efx, kPerfEfxTypeRow, 0}, nullptr);
    EfxTypeSwitch(EfxType(), true, nullptr, &errors);
    // The slot rows were checked inside EfxTypeSwitch against the type's ranges, so this loop goes
    // on behind them.
    for (int row = 1 + kEfxSlotCount; row < kPatchEfxRows; ++row) {
        errors += CheckValue({PerfGrid::Efx, row, 0}, nullptr);
    }
    for (int row = 0; row < RowCount(PerfGrid::Common); ++row) {
        errors += CheckValue({PerfGrid::Common, row, 0}, nullptr);
    }
    // `errors_` adds up over the bank entries visited since Load, while the return value counts
    // this run alone.
    errors_ += errors;
    return errors;
}

int PerformanceModel::FillParts(Bytes* fixes) {
    int errors = 0;
    // Columns 0 and 1 are composed texts, not parameters. Of the parameters, those now shown in a
    // column are checked; SetChoosableColumn checks another row when it brings it in.
    for (int part = 0; part < kPerfParts; ++part) {
        for (int column = 2; column < kPartColumns; ++column) {
            errors += CheckValue(
                {PerfGrid::Parts, columns_[static_cast<std::size_t>(column)], part}, fixes);
        }
    }
    return errors;
}

// Returns 1 for a corrected value and 0 otherwise, so callers can sum the results. With a range of
// 0 to 15, a stored 20 becomes 0. The correction is sent only when `fixes` is given.
int PerformanceModel::CheckValue(const PerfParam& p, Bytes* fixes) {
    const PerfRange r = Range(p);
    const int v = Value(p);
    if (v >= r.min && v <= r.max) {
        return 0;
    }
    SetImageValue(p, r.min);
    if (fixes != nullptr) {
        AppendValueMessage(*fixes, p);
    }
    return 1;
}

// Choosing a type gives its slots the values remembered for it: at load, the values the image
// holds for the type found there, the defaults for every other type. Edits of a slot are not
// remembered, so going back to a type brings back its values from load time.
void PerformanceModel::EfxTypeSwitch(int type, bool initial, Bytes* out, int* errors) {
    const EfxTables& efx = GetEfxTables();
    // The type indexes the memory below, so one out of range leaves image and memory as they are.
    if (type < 0 || type >= kEfxTypeCount) {
        return;
    }
    // Every type is reset first, or values remembered from a performance loaded earlier would come
    // back.
    if (initial) {
        for (int t = 0; t < kEfxTypeCount; ++t) {
            for (int s = 1; s <= kEfxSlotCount; ++s) {
                efxMemory_[static_cast<std::size_t>(t)][static_cast<std::size_t>(s - 1)] =
                    efx.Def(t, s).defaultValue;
            }
        }
    }
    auto& memory = efxMemory_[static_cast<std::size_t>(type)];
    for (int s = 1; s <= kEfxSlotCount; ++s) {
        const PerfParam p{PerfGrid::Efx, s, 0};
        // A reference, so that a valid value found at load is stored in the memory itself.
        int& remembered = memory[static_cast<std::size_t>(s - 1)];
        int v = remembered;
        if (initial) {
            v = Value(p);
            if (EfxValueInRange(type, s, v)) {
                remembered = v;
            } else {
                // The memory still holds the default here, and that replaces the bad value. With a
                // range of 0 to 15 and a default of 7, a stored 90 becomes 7, not 0 as CheckValue
                // would make it.
                if (errors != nullptr) {
                    ++*errors;
                }
                v = remembered;
            }
        }
        SetImageValue(p, v);
        // Load passes null because it sends nothing; an edit gets one message per slot, built
        // after the slot is written.
        if (out != nullptr) {
            AppendValueMessage(*out, p);
        }
    }
}

// --- State -------------------------------------------------------------------------------------

ByteView PerformanceModel::PartPatch(int part) const {
    // The result is empty without parts or for a bad number. Otherwise it points into the shared
    // parts, so it must not be kept across an edit that replaces them.
    if (!parts_ || !ValidPart(part)) {
        return {};
    }
    return (*parts_)[static_cast<std::size_t>(part)];
}

bool PerformanceModel::IsChanged() const {
    // The flag covers what the comparisons below can't show, such as a change in a bank entry that
    // is no longer selected.
    if (extraChanged_ || image_ != loaded_) {
        return true;
    }
    // Parts are copied when changed, never in place: the same pointer is the same parts.
    return parts_ != loadedParts_ &&
           (parts_ == nullptr || loadedParts_ == nullptr || *parts_ != *loadedParts_);
}

PerfSnapshot PerformanceModel::State() const {
    // The image is copied and the parts are shared, which keeps an undo step small. The bank, the
    // chosen columns and the EFX memory are not part of it.
    return PerfSnapshot{image_, extraChanged_, parts_};
}

std::string PerformanceModel::Name() const {
    return ImageName(image_, false);
}

std::string PerformanceModel::TrimmedName() const {
    return TrimmedImageName(image_);
}

PartPatches& PerformanceModel::MutableParts() {
    // Copies before writing, because snapshots and `loadedParts_` may share the present object.
    // The reference stays good after the move, since only the pointer moves, but not after
    // `parts_` is replaced again.
    auto copy = std::make_shared<PartPatches>(parts_ ? *parts_ : PartPatches{});
    PartPatches& ref = *copy;
    parts_ = std::move(copy);
    return ref;
}

// --- The bank ----------------------------------------------------------------------------------

bool PerformanceModel::SyncBankEntry() {
    // Compares with the bank's copy rather than `loaded_`. On a difference only the flag and the
    // list text are updated; storing the image is left to the caller.
    if (mode_ != AreaPerfBank || bank_.empty() ||
        image_ == bank_[static_cast<std::size_t>(bankIndex_)]) {
        return false;
    }
    extraChanged_ = true;
    bankEntries_[static_cast<std::size_t>(bankIndex_)] = BankEntryText(bankIndex_, image_);
    return true;
}

bool PerformanceModel::SelectBankEntry(int index, PerfLoadResult* result) {
    if (mode_ != AreaPerfBank || index < 0 || index >= BankCount()) {
        return false;
    }
    // A change made to the entry left behind is kept in the bank and still counts as unsaved.
    SyncBankEntry();
    // Must follow SyncBankEntry, which would see no difference once the image is stored, and
    // precede the new index, or the image would overwrite the wrong entry.
    bank_[static_cast<std::size_t>(bankIndex_)] = image_;
    bankIndex_ = index;
    loaded_ = bank_[static_cast<std::size_t>(index)];
    image_ = loaded_;
    // Besides correcting values, this refills the EFX memory from the new entry, so remembered
    // slot values do not carry over between entries.
    const int errors = Fill();
    if (result != nullptr) {
        result->errors = errors;
    }
    return true;
}

// --- Values ------------------------------------------------------------------------------------

int PerformanceModel::RowCount(PerfGrid grid) {
    switch (grid) {
    case PerfGrid::Parts:
        return kPerfPartRows;
    case PerfGrid::Common:
        return PerfCommonRowCount(kTargetModel);
    case PerfGrid::Efx:
        return kPatchEfxRows;
    }
    return 0;
}

bool PerformanceModel::IsValid(const PerfParam& p) const {
    // The part number matters for the parts grid alone; the other grids ignore it.
    if (p.row < 0 || p.row >= RowCount(p.grid)) {
        return false;
    }
    return p.grid != PerfGrid::Parts || ValidPart(p.part);
}

int PerformanceModel::Pos(const PerfParam& p) const {
    // Nothing is checked here: a bad row or part would index outside the tables, so IsValid has to
    // hold first.
    const auto row = static_cast<std::size_t>(p.row);
    switch (p.grid) {
    case PerfGrid::Parts:
        return PerfPartParams[row].pos[static_cast<std::size_t>(p.part)];
    case PerfGrid::Common:
        // The table's offsets count from the name. Offset 12 gives position 22, the first byte
        // behind the 12 name bytes.
        return kNamePos + PerfCommonParams[row].offset;
    case PerfGrid::Efx:
        // The EFX block uses the patch's table, so its positions are shifted to where the block
        // lies in the performance image.
        return PatchEfxParams[row].pos + kPerfEfxPosShift;
    }
    return 0;
}

int PerformanceModel::Size(const PerfParam& p) const {
    const auto row = static_cast<std::size_t>(p.row);
    switch (p.grid) {
    case PerfGrid::Parts:
        return PerfPartParams[row].size;
    case PerfGrid::Common:
        return PerfCommonParams[row].size;
    case PerfGrid::Efx:
        return PatchEfxParams[row].size;
    }
    return 1;
}

// High byte: the third address byte (10h + part for part blocks, 00h for the common); low
// byte: the offset. The common's data start at image position 10.
std::uint16_t PerformanceModel::ParamAddress(const PerfParam& p) const {
    if (p.grid == PerfGrid::Parts) {
        return PerfPartParams[static_cast<std::size_t>(p.row)]
            .address[static_cast<std::size_t>(p.part)];
    }
    // Undoes the shift of Pos for the common and EFX rows: position 22 gives offset 0Ch.
    return static_cast<std::uint16_t>(Pos(p) - kNamePos);
}

int PerformanceModel::Value(const PerfParam& p) const {
    // A parameter that does not exist reads as 0, which spares callers such as PartChannel a check
    // of their own.
    if (!IsValid(p)) {
        return 0;
    }
    return ReadImageValue(image_, Pos(p), Size(p));
}

void PerformanceModel::SetImageValue(const PerfParam& p, int value) {
    // Writes without checking range or position; SetValue and CheckValue do that before they call
    // it.
    WriteImageValue(image_, Pos(p), Size(p), value);
}

PerfRange PerformanceModel::Range(const PerfParam& p) const {
    if (!IsValid(p)) {
        return {};
    }
    const auto row = static_cast<std::size_t>(p.row);
    switch (p.grid) {
    case PerfGrid::Parts:
        return {PerfPartParams[row].min, PerfPartParams[row].max};
    case PerfGrid::Common:
        return {PerfCommonParams[row].min, PerfCommonParams[row].max};
    case PerfGrid::Efx:
        // A slot's range belongs to the EFX type in the image, so the same row can have another
        // range after a type change. A slot the type does not use falls back to the table's range.
        if (p.row >= 1 && p.row <= kEfxSlotCount && IsEfxSlot(EfxType(), p.row)) {
            const EfxParamDef& d = GetEfxTables().Def(EfxType(), p.row);
            return {d.min, d.max};
        }
        return {PatchEfxParams[row].min, PatchEfxParams[row].max};
    }
    return {};
}

std::string PerformanceModel::Text(const PerfParam& p) const {
    return ValueText(p, Value(p));
}

std::string PerformanceModel::ValueText(const PerfParam& p, int v) const {
    if (!IsValid(p)) {
        return {};
    }
    switch (p.grid) {
    case PerfGrid::Parts:
        return PerfPartText(p.row, v);
    case PerfGrid::Common:
        return PerfCommonText(p.row, v);
    case PerfGrid::Efx:
        return EfxBlockText(p.row, v, EfxType());
    }
    return {};
}

std::vector<std::string> PerformanceModel::ListEntries(const PerfParam& p) const {
    std::vector<std::string> out;
    if (!IsValid(p)) {
        return out;
    }
    const PerfRange r = Range(p);
    // The entry at index i stands for the value r.min + i: with a range of 1 to 3, index 0 is the
    // value 1.
    for (int v = r.min; v <= r.max; ++v) {
        // Appended, not " " + text: GCC 12 misreports that form at -O3 (-Wrestrict).
        std::string entry(1, ' ');
        entry += ValueText(p, v);
        out.push_back(std::move(entry));
    }
    return out;
}

std::string PerformanceModel::RowName(PerfGrid grid, int row) const {
    if (row < 0 || row >= RowCount(grid)) {
        return {};
    }
    const auto r = static_cast<std::size_t>(row);
    switch (grid) {
    case PerfGrid::Parts:
        return std::string(PerfPartParams[r].name);
    case PerfGrid::Common:
        return std::string(PerfCommonParams[r].name);
    case PerfGrid::Efx:
        // Slot names change with the EFX type, which is why an edit of the type sets
        // efxLabelsChanged.
        if (row >= 1 && row <= kEfxSlotCount) {
            return std::string(EfxSlotLabel(EfxType(), row));
        }
        return std::string(PatchEfxParams[r].name);
    }
    return {};
}

int PerformanceModel::EfxType() const {
    return Value({PerfGrid::Efx, kPerfEfxTypeRow, 0});
}

int PerformanceModel::PartChannel(int part) const {
    return Value({PerfGrid::Parts, kPartChannelRow, part});
}

bool PerformanceModel::ReceivesMidi(int part) const {
    return Value({PerfGrid::Parts, kReceiveMidiRow, part}) != 0;
}

int PerformanceModel::VoicesLeft() const {
    int sum = 0;
    for (int part = 0; part < kPerfParts; ++part) {
        sum += Value({PerfGrid::Parts, kVoiceReserveRow, part});
    }
    // Loaded data may reserve more voices than there are, since each part is checked alone. The
    // rest is then 0 rather than negative.
    return sum > kPerfVoices ? 0 : kPerfVoices - sum;
}

int PerformanceModel::VoiceReserveLimit(int part) const {
    // The part's own reserve is free for itself: with 5 voices left and 8 reserved here, it may go
    // up to 13. When too many are reserved in total, it can be lowered but not raised.
    return VoicesLeft() + Value({PerfGrid::Parts, kVoiceReserveRow, part});
}

// --- The parts grid ----------------------------------------------------------------------------

PerfChange PerformanceModel::SetChoosableColumn(int index, int row) {
    PerfChange change;
    if (index < 0 || index >= kChoosableColumns || row < kFirstChoosableRow ||
        row >= kPerfPartRows) {
        return change;
    }
    // Taken before the loop, so that undo also takes back the corrections. The column choice
    // itself is not in the snapshot.
    change.before = State();
    columns_[static_cast<std::size_t>(kFirstChoosableColumn + index)] = row;
    int errors = 0;
    for (int part = 0; part < kPerfParts; ++part) {
        const PerfParam p{PerfGrid::Parts, row, part};
        // A row that was not shown may never have been checked, so its corrections are made now
        // and sent to the instrument.
        errors += CheckValue(p, &change.send);
        // Each part's cell is listed, corrected or not, because the column now shows another
        // parameter.
        change.values.push_back(p);
    }
    errors_ += errors;
    change.applied = true;
    return change;
}

std::string PerformanceModel::PartNumberText(int part) const {
    if (!ValidPart(part)) {
        return {};
    }
    return ReceivesMidi(part) ? std::to_string(part + 1) : std::string(OffText);
}

std::string PerformanceModel::PartNameText(int part) const {
    if (!ValidPart(part)) {
        return {};
    }
    // Loaded parts carry their own names. Without them only the patch reference is known, so its
    // source and number are shown instead.
    if (HasParts()) {
        return TrimmedImageName(PartPatch(part));
    }
    return PatchSourceLabel(part);
}

std::string PerformanceModel::PatchSourceLabel(int part) const {
    if (!ValidPart(part)) {
        return {};
    }
    const int type = image_[PartDataIndex(part, kGroupTypeOffset)];
    const int id = image_[PartDataIndex(part, kGroupIdOffset)];
    // The number is stored as two nibbles, high one first, and counted from 0: 07h and 0Fh give 16
    // * 7 + 15 + 1 = 128.
    const int number = 16 * image_[PartDataIndex(part, kPatchNumberOffset)] +
                       image_[PartDataIndex(part, kPatchNumberOffset + 1)] + 1;
    // Valid nibbles reach 256 at most. A high byte of 10h already gives 257 or more and is shown
    // as unknown.
    if (id > 127 || number > 256) {
        return "<unknown>";
    }
    std::string group;
    auto boardOrCard = [&](int source, const char* numbered, const char* plain) {
        std::string name = WaveName(*cards_, source, id, -1);
        // OffText means that the cards have no name for this id, so a label is made from the
        // number: for source 2, id 5 gives "SR-JV80-05" and id 120 gives "EXP-120".
        if (name != OffText) {
            return name;
        }
        return id > 0 && id < 100 ? Format(numbered, id) : Format(plain, id);
    };
    switch (type) {
    case 0:
        if (id == 0 || id == 1) {
            group = "USER";
        } else if (id == 2) {
            group = "CARD";
        } else if ((id >= 3 && id <= 5) || id == 7) {
            group = "Preset-";
            // 62 + 3 is 65, the letter A, so ids 3 to 5 give A to C and 7 gives E. Id 6, where D
            // would fall, is the GM group.
            group += static_cast<char>(62 + id);
        } else if (id == 6) {
            group = "GM";
        } else {
            group = Format("Pr-%03d", id);
        }
        break;
    case 1:
        group = boardOrCard(1, "SO-PCM1-%02d", "PCM-%03d");
        break;
    case 2:
        group = boardOrCard(2, "SR-JV80-%02d", "EXP-%03d");
        break;
    default:
        group = "<unknown>";
        break;
    }
    return group + Format(" : %03d", number);
}

std::string PerformanceModel::CellText(int part, int column) const {
    if (!ValidPart(part) || column < 0 || column >= kPartColumns) {
        return {};
    }
    if (column == 0) {
        return PartNumberText(part);
    }
    if (column == 1) {
        return PartNameText(part);
    }
    // The columns behind the first two look up their row in `columns_`, so a changed column choice
    // shows here at once.
    return Text({PerfGrid::Parts, columns_[static_cast<std::size_t>(column)], part});
}

std::string PerformanceModel::CurrentPartText(int part) const {
    if (!ValidPart(part)) {
        return {};
    }
    // Part and channel are stored from 0 and shown from 1.
    return " Part " + std::to_string(part + 1) + " / Ch." + std::to_string(PartChannel(part) + 1);
}

std::string PerformanceModel::VoicesLeftText() const {
    return " Voices left:" + std::to_string(VoicesLeft());
}

// --- Messages ----------------------------------------------------------------------------------

void PerformanceModel::AppendValueMessage(Bytes& out, const PerfParam& p) const {
    const std::uint16_t a = ParamAddress(p);
    // The data come from the image, so the new value must be written before this is called. A
    // value of two nibbles goes out as one message.
    const auto at = static_cast<std::size_t>(Pos(p) - 1);
    const Bytes m = BuildDt1(
        header_,
        {0x01, 0x00, static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a & 0xFF)},
        ByteView(image_).subspan(at, static_cast<std::size_t>(Size(p))));
    out.insert(out.end(), m.begin(), m.end());
}

void PerformanceModel::AppendNameMessage(Bytes& out) const {
    const Bytes m = BuildDt1(header_, {0x01, 0x00, 0x00, 0x00},
                             ByteView(image_).subspan(kNamePos - 1, kNameLength));
    out.insert(out.end(), m.begin(), m.end());
}

void PerformanceModel::AppendPartMessage(Bytes& out, int part) const {
    // Sends the part's whole data block from offset 0, addressed by 10h plus the part, so part 9
    // goes to 19h.
    const Bytes m = BuildDt1(header_, {0x01, 0x00, static_cast<std::uint8_t>(0x10 + part), 0x00},
                             ByteView(image_).subspan(PartDataIndex(part), kPartDataLength));
    out.insert(out.end(), m.begin(), m.end());
}

void PerformanceModel::AppendPartPatchDump(Bytes& out, int part) const {
    const ByteView patch = PartPatch(part);
    // Patches are addressed by a negative target, -1 for part 0; part 10 holds a rhythm set and
    // needs the other builder.
    const Bytes m = part == kRhythmPart ? BuildRhythmDump(header_, 0, patch)
                                        : BuildPatchDump(header_, -(part + 1), patch);
    out.insert(out.end(), m.begin(), m.end());
}

Bytes PerformanceModel::SendBytes() const {
    // The performance, which holds each part's patch reference, goes out before the patches
    // themselves. RestoreSnapshot keeps the same order.
    Bytes out = BuildPerformanceDump(header_, 0, image_);
    if (HasParts()) {
        for (int part = 0; part < kPerfParts; ++part) {
            AppendPartPatchDump(out, part);
        }
    }
    return out;
}

Bytes PerformanceModel::SysExFileBytes(bool wholeBank) const {
    if (mode_ != AreaPerfBank || !wholeBank) {
        return SendBytes();
    }
    Bytes out;
    for (int n = 0; n < BankCount(); ++n) {
        // The bank's copy of the selected entry can be behind the edits, so the image is written
        // in its place.
        const Bytes& perf = n == bankIndex_ ? image_ : bank_[static_cast<std::size_t>(n)];
        // Bank places are counted from 1 here, as target 0 is the one SendBytes uses.
        const Bytes m = BuildPerformanceDump(header_, n + 1, perf);
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

void PerformanceModel::MarkSaved(bool wholeBank) {
    // Bringing the bank's copy and list text up to date here keeps SyncBankEntry from reporting
    // the saved entry as changed later.
    if (wholeBank && mode_ == AreaPerfBank && !bank_.empty()) {
        bank_[static_cast<std::size_t>(bankIndex_)] = image_;
        bankEntries_[static_cast<std::size_t>(bankIndex_)] = BankEntryText(bankIndex_, image_);
    }
    loaded_ = image_;
    // Sharing the pointer lets IsChanged answer for the parts without comparing their bytes.
    loadedParts_ = parts_;
    extraChanged_ = false;
}

// --- Editing -----------------------------------------------------------------------------------

PerfChange PerformanceModel::Apply(const PerfEdit& edit) {
    PerfChange change = std::visit(
        [this](const auto& e) -> PerfChange {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, PerfSetValue>) {
                return SetValue(e);
            } else if constexpr (std::is_same_v<E, PerfSetName>) {
                return SetName(e);
            } else if constexpr (std::is_same_v<E, PerfToggleReceiveMidi>) {
                if (!ValidPart(e.part)) {
                    return {};
                }
                // The toggle runs as an ordinary value edit, so it gets the same snapshot, message
                // and cell refresh.
                return SetValue(
                    {{PerfGrid::Parts, kReceiveMidiRow, e.part}, ReceivesMidi(e.part) ? 0 : 1});
            } else if constexpr (std::is_same_v<E, PerfMovePart>) {
                return MovePart(e);
            } else if constexpr (std::is_same_v<E, PerfReplacePartSettings>) {
                return ReplacePartSettings(e);
            } else if constexpr (std::is_same_v<E, PerfReplacePartPatch>) {
                return ReplacePartPatch(e);
            } else if constexpr (std::is_same_v<E, PerfReplaceRhythm>) {
                return ReplaceRhythm(e);
            } else {
                // Takes PerfRestore; a new edit type needs its own branch above.
                return RestoreSnapshot(e);
            }
        },
        edit);
    // Set for a refused edit as well: `changed` tells the state of the model, `applied` whether
    // the edit was taken.
    change.changed = IsChanged();
    return change;
}

PerfChange PerformanceModel::SetValue(const PerfSetValue& e) {
    PerfChange change;
    const PerfParam& p = e.param;
    if (!IsValid(p)) {
        return change;
    }
    const PerfRange r = Range(p);
    // A value outside the table's range is refused, while the rules below adjust a valid one to
    // its neighbours.
    if (e.value < r.min || e.value > r.max) {
        return change;
    }
    int v = e.value;
    if (p.grid == PerfGrid::Parts) {
        // A range's lower end never passes its upper end (the next row), nor the upper its lower.
        switch (PerfPartParams[static_cast<std::size_t>(p.row)].role) {
        case ParamRole::VoiceReserve:
            // With 4 voices left and 5 reserved by this part, a wish for 12 is stored as 9.
            v = std::min(v, VoiceReserveLimit(p.part));
            break;
        case ParamRole::RangeLower:
            // With an upper end of 60, a lower end of 72 is stored as 60.
            v = std::min(v, Value({PerfGrid::Parts, p.row + 1, p.part}));
            break;
        case ParamRole::RangeUpper:
            v = std::max(v, Value({PerfGrid::Parts, p.row - 1, p.part}));
            break;
        default:
            break;
        }
    }
    change.before = State();
    SetImageValue(p, v);
    // Built from the image after the write, so the instrument gets the adjusted value rather than
    // the requested one.
    AppendValueMessage(change.send, p);
    change.values.push_back(p);
    if (p.grid == PerfGrid::Efx && p.row == kPerfEfxTypeRow) {
        // The type's own message is already in `send`, so the instrument changes type before it
        // gets the slots. Choosing the present type again also brings back its remembered slot
        // values.
        EfxTypeSwitch(v, false, &change.send, nullptr);
        for (int s = 1; s <= kEfxSlotCount; ++s) {
            change.values.push_back({PerfGrid::Efx, s, 0});
        }
        change.efxLabelsChanged = true;
    }
    change.applied = true;
    return change;
}

PerfChange PerformanceModel::SetName(const PerfSetName& e) {
    PerfChange change;
    // A name edit is taken whatever the text, even if it equals the present name; an empty one
    // gives twelve blanks.
    change.before = State();
    const auto bytes = NameBytes(e.latin1);
    std::copy(bytes.begin(), bytes.end(), image_.begin() + (kNamePos - 1));
    AppendNameMessage(change.send);
    change.nameChanged = true;
    change.applied = true;
    return change;
}

// Part `from` goes to place `to`; the parts between move one place towards `from`, past part
// 10, which keeps its place. Voice reserves belong to the places (they live in the common).
PerfChange PerformanceModel::MovePart(const PerfMovePart& e) {
    PerfChange change;
    // Part 10 can neither move nor be a destination, since it holds a rhythm set.
    if (!ValidPart(e.from) || !ValidPart(e.to) || e.from == e.to || e.from == kRhythmPart ||
        e.to == kRhythmPart) {
        return change;
    }
    change.before = State();
    std::vector<int> places; // every place but part 10's
    for (int k = 0; k < kPerfParts; ++k) {
        if (k != kRhythmPart) {
            places.push_back(k);
        }
    }
    std::vector<int> order = places;
    // Both indexes count places without part 10. Moving part 7 to place 10, counted from 0,
    // removes index 7 and inserts at index 9: place 7 gets part 8, place 8 gets part 10 and place
    // 10 gets part 7.
    const auto fromAt = std::find(order.begin(), order.end(), e.from) - order.begin();
    const auto toAt = std::find(places.begin(), places.end(), e.to) - places.begin();
    order.erase(order.begin() + fromAt);
    order.insert(order.begin() + toAt, e.from);

    // The loop overwrites places it still has to read from, so sources come from this copy and
    // from the old parts, which `oldParts` keeps alive when MutableParts replaces them.
    const Bytes old = image_;
    const std::shared_ptr<const PartPatches> oldParts = parts_;
    PartPatches* parts = HasParts() ? &MutableParts() : nullptr;
    for (std::size_t i = 0; i < places.size(); ++i) {
        const int place = places[i];
        const int source = order[i];
        // Only the data block is copied; each message header stays with its place, because it
        // holds that place's address.
        std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(PartDataIndex(source)),
                    kPartDataLength,
                    image_.begin() + static_cast<std::ptrdiff_t>(PartDataIndex(place)));
        if (parts != nullptr) {
            (*parts)[static_cast<std::size_t>(place)] =
                (*oldParts)[static_cast<std::size_t>(source)];
        }
        if (place != source) {
            change.partNames.push_back(place);
        }
    }
    // Set even if a later move restores the old order, so moved parts count as unsaved until a
    // save, a load or an undo resets the flag.
    extraChanged_ = true;
    FinishPartsChange(change);
    return change;
}

PerfChange PerformanceModel::ReplacePartSettings(const PerfReplacePartSettings& e) {
    PerfChange change;
    if (!ValidPart(e.part) || e.data.size() < static_cast<std::size_t>(kPerfPartLength)) {
        return change;
    }
    change.before = State();
    // The header of the given message is skipped because it carries the address of the part it
    // came from.
    std::copy_n(e.data.begin() + kDt1DataOffset, kPartDataLength,
                image_.begin() + static_cast<std::ptrdiff_t>(PartDataIndex(e.part)));
    // Part 10 takes a rhythm set, never a patch.
    if (HasParts() && e.data.size() == kSettingsWithPatch && e.part != kRhythmPart) {
        MutableParts()[static_cast<std::size_t>(e.part)].assign(e.data.begin() + kPerfPartLength,
                                                                e.data.end());
    }
    change.partNames.push_back(e.part);
    extraChanged_ = true;
    FinishPartsChange(change);
    return change;
}

void PerformanceModel::FinishPartsChange(PerfChange& change) {
    // The copied settings may hold bad values. They are corrected before SendBytes, so the whole
    // dump already contains the corrections and no single messages are needed.
    errors_ += FillParts(nullptr);
    change.send = SendBytes();
    change.wholeImage = true;
    // Without loaded parts the model knows no patch names, so the window has to ask the instrument
    // for them.
    change.askPartNames = !HasParts();
    change.partsRefilled = true;
    change.applied = true;
}

PerfChange PerformanceModel::ReplacePartPatch(const PerfReplacePartPatch& e) {
    PerfChange change;
    if (!HasParts() || !ValidPart(e.part) || e.part == kRhythmPart) {
        return change;
    }
    Bytes patch = NormalizePatch(e.patch);
    // Checked before the snapshot and the write, so refused data leaves parts and flag untouched.
    if (patch.empty()) {
        return change;
    }
    change.before = State();
    MutableParts()[static_cast<std::size_t>(e.part)] = std::move(patch);
    // The dump reads the stored part, so it has to follow the assignment.
    AppendPartPatchDump(change.send, e.part);
    change.partNames.push_back(e.part);
    extraChanged_ = true;
    change.applied = true;
    return change;
}

PerfChange PerformanceModel::TakePartPatch(int part, ByteView patch) {
    const ByteView now = PartPatch(part);
    // Taking the same sound again gives an empty result with nothing applied.
    if (std::equal(now.begin(), now.end(), patch.begin(), patch.end())) {
        return {};
    }
    // Both replace functions set this flag. Its old value is kept and put back, so that other
    // unsaved changes still count and this one is judged by comparison.
    const bool extraChanged = extraChanged_;
    Bytes sound(patch.begin(), patch.end());
    PerfChange change = part == kRhythmPart ? ReplaceRhythm({std::move(sound)})
                                            : ReplacePartPatch({part, std::move(sound)});
    // Read from the parts from now on (IsChanged), so that the saved sound again is no change.
    extraChanged_ = extraChanged;
    change.send.clear();
    change.wholeImage = false;
    change.changed = IsChanged();
    return change;
}

PerfChange PerformanceModel::ReplaceRhythm(const PerfReplaceRhythm& e) {
    PerfChange change;
    if (!HasParts() || e.rhythm.size() != static_cast<std::size_t>(kRhythmLength)) {
        return change;
    }
    change.before = State();
    MutableParts()[kRhythmPart] = e.rhythm;
    AppendPartPatchDump(change.send, kRhythmPart);
    // A rhythm set is flagged as a long send, unlike a single patch; RestoreSnapshot does the same
    // for part 10.
    change.wholeImage = true;
    change.partNames.push_back(kRhythmPart);
    extraChanged_ = true;
    change.applied = true;
    return change;
}

// Sends what differs from the state now: each parameter whose bytes differ as one DT1 (both
// nibbles of a two-byte value together), a part whose patch reference differs as its whole
// message, and every part patch that differs as its dump.
PerfChange PerformanceModel::RestoreSnapshot(const PerfRestore& e) {
    PerfChange change;
    const PerfSnapshot& to = e.state;
    // A snapshot from another mode can't be restored: its image must have the full length, and it
    // must have parts exactly when the model has them.
    if (to.image.size() != static_cast<std::size_t>(kPerformanceLength) ||
        (to.parts != nullptr) != HasParts()) {
        return change;
    }
    change.before = State();
    // The old image is kept because the helpers below compare it with `image_`, which already
    // holds the restored state.
    const Bytes from = image_;
    const std::shared_ptr<const PartPatches> fromParts = parts_;
    image_ = to.image;
    parts_ = to.parts;
    // Restoring the flag with the data lets an undo back to the saved state read as unchanged.
    extraChanged_ = to.extraChanged;

    auto differs = [&](const PerfParam& p) {
        const auto at = static_cast<std::size_t>(Pos(p) - 1);
        const auto n = static_cast<std::size_t>(Size(p));
        return !std::equal(from.begin() + static_cast<std::ptrdiff_t>(at),
                           from.begin() + static_cast<std::ptrdiff_t>(at + n),
                           image_.begin() + static_cast<std::ptrdiff_t>(at));
    };
    auto send = [&](const PerfParam& p) {
        // Messages are built from `image_`, so they carry the restored values.
        if (differs(p)) {
            AppendValueMessage(change.send, p);
            change.values.push_back(p);
        }
    };
    if (!std::equal(from.begin() + (kNamePos - 1), from.begin() + (kNamePos - 1 + kNameLength),
                    image_.begin() + (kNamePos - 1))) {
        AppendNameMessage(change.send);
        change.nameChanged = true;
    }
    for (int row = 0; row < RowCount(PerfGrid::Common); ++row) {
        send({PerfGrid::Common, row, 0});
    }
    change.efxLabelsChanged = differs({PerfGrid::Efx, kPerfEfxTypeRow, 0});
    for (int row = 0; row < kPatchEfxRows; ++row) {
        send({PerfGrid::Efx, row, 0});
    }
    for (int part = 0; part < kPerfParts; ++part) {
        // Voice reserves are shown in the parts grid but stored in the common, so they go out here
        // and are skipped in the loop over the part rows.
        send({PerfGrid::Parts, kVoiceReserveRow, part});
    }
    for (int part = 0; part < kPerfParts; ++part) {
        const auto ref = static_cast<std::ptrdiff_t>(PartDataIndex(part, kGroupTypeOffset));
        const auto refEnd = static_cast<std::ptrdiff_t>(PartDataIndex(part, kPatchNumberEnd));
        const bool newPatch =
            !std::equal(from.begin() + ref, from.begin() + refEnd, image_.begin() + ref);
        if (newPatch) {
            // This message carries all of the part's settings, so the rows below are only listed
            // for refresh and not sent again.
            AppendPartMessage(change.send, part);
            change.partNames.push_back(part);
            change.askPartNames = !HasParts();
        }
        for (int row = 0; row < kPerfPartRows; ++row) {
            if (row == kVoiceReserveRow) {
                continue;
            }
            const PerfParam p{PerfGrid::Parts, row, part};
            if (newPatch) {
                if (differs(p)) {
                    change.values.push_back(p);
                }
            } else {
                send(p);
            }
        }
    }
    // The same pointer means the same parts, which saves comparing all the patches when only the
    // image differs.
    if (fromParts != parts_ && fromParts && parts_) {
        for (int part = 0; part < kPerfParts; ++part) {
            const auto k = static_cast<std::size_t>(part);
            if ((*fromParts)[k] != (*parts_)[k]) {
                AppendPartPatchDump(change.send, part);
                change.partNames.push_back(part);
                change.wholeImage = change.wholeImage || part == kRhythmPart;
            }
        }
    }
    // A part is listed twice when both its reference and its patch differ. Sorting comes first
    // because unique only removes neighbours: 2, 5, 2 becomes 2, 5.
    std::sort(change.partNames.begin(), change.partNames.end());
    change.partNames.erase(std::unique(change.partNames.begin(), change.partNames.end()),
                           change.partNames.end());
    change.applied = true;
    return change;
}

// --- Dragging and dropping ---------------------------------------------------------------------

PerfDrag PerformanceModel::DragPerformance() const {
    PerfDrag drag;
    drag.kind = HasParts() ? AreaPerfParts : AreaPerformance;
    drag.data = image_;
    if (HasParts()) {
        // The patches follow the performance image in part order, part 10's rhythm set included.
        for (const Bytes& patch : *parts_) {
            drag.data.insert(drag.data.end(), patch.begin(), patch.end());
        }
    }
    return drag;
}

PerfDrag PerformanceModel::DragPartSettings(int part) const {
    PerfDrag drag;
    if (!ValidPart(part)) {
        return drag;
    }
    drag.kind = AreaPerfPart;
    drag.part = part;
    drag.channel = PartChannel(part);
    // Starts at the message header, unlike PartDataIndex, because ReplacePartSettings skips the
    // header itself.
    const auto at = image_.begin() + static_cast<std::ptrdiff_t>(kPerfCommonLength) +
                    static_cast<std::ptrdiff_t>(part) * kPerfPartLength;
    drag.data.assign(at, at + kPerfPartLength);
    if (HasParts()) {
        const ByteView patch = PartPatch(part);
        drag.data.insert(drag.data.end(), patch.begin(), patch.end());
    }
    return drag;
}

PerfDrag PerformanceModel::DragPartPatch(int part) const {
    PerfDrag drag;
    if (!HasParts() || !ValidPart(part)) {
        return drag;
    }
    drag.kind = part == kRhythmPart ? AreaRhythm : AreaPatch;
    drag.part = part;
    drag.channel = PartChannel(part);
    const ByteView patch = PartPatch(part);
    drag.data.assign(patch.begin(), patch.end());
    return drag;
}

// Only plans: the model stays as it is, and the caller asks the question and applies the edit. A
// drop that is not possible returns the plan with its default action.
PerfDropPlan PerformanceModel::PlanDrop(const TransferRecord& record, bool fromThisWindow,
                                        bool partsView, int targetRow) const {
    PerfDropPlan plan;
    const ByteView data = record.data;
    switch (record.kind) {
    case AreaPerformance:
    case AreaPerfParts:
    case AreaPerfBank:
        // Data that would not load is refused here: loading it would replace what the window
        // holds (a whole bank, perhaps) by an empty performance.
        if (fromThisWindow || !Loadable(record.kind, data)) {
            return plan;
        }
        plan.action = PerfDropPlan::Action::LoadPerformance;
        plan.loadKind = record.kind;
        // The question is asked only where a bank entry would be replaced by a single performance.
        if (mode_ == AreaPerfBank && record.kind == AreaPerformance) {
            plan.question = "Replace performance " + std::to_string(bankIndex_ + 1) + "\nwith " +
                            TrimmedImageName(data) + "?";
        }
        return plan;
    case AreaPatch:
        if (!partsView || !HasParts() || !ValidPart(targetRow) || targetRow == kRhythmPart ||
            (fromThisWindow && targetRow == record.part) || NormalizePatch(data).empty()) {
            return plan;
        }
        plan.action = PerfDropPlan::Action::Edit;
        plan.highlightRow = targetRow;
        plan.question = "Replace part " + std::to_string(targetRow + 1) + "\nwith " +
                        TrimmedImageName(data) + "?";
        plan.edit = PerfReplacePartPatch{targetRow, record.data};
        return plan;
    case AreaRhythm:
        if (fromThisWindow || !partsView || !HasParts() ||
            data.size() != static_cast<std::size_t>(kRhythmLength)) {
            return plan;
        }
        plan.action = PerfDropPlan::Action::Edit;
        // A rhythm set goes to part 10 wherever it is dropped, so `targetRow` is not looked at.
        plan.highlightRow = kRhythmPart;
        plan.question = "Replace part 10\nwith " + TrimmedImageName(data) + "?";
        plan.edit = PerfReplaceRhythm{record.data};
        return plan;
    case AreaPerfPart: {
        const int source = record.part;
        if (!partsView || !ValidPart(targetRow) || !ValidPart(source) ||
            data.size() < static_cast<std::size_t>(kPerfPartLength)) {
            return plan;
        }
        if (fromThisWindow && source == targetRow) {
            return plan;
        }
        // Part 10's settings fit only part 10, so they are accepted from another window on the
        // same row and refused in every other pairing.
        if (source != targetRow && (source == kRhythmPart || targetRow == kRhythmPart)) {
            return plan;
        }
        plan.action = PerfDropPlan::Action::Edit;
        plan.highlightRow = targetRow;
        // Within the window a drop moves the part without a question, since nothing is lost; from
        // another window it overwrites settings and asks first.
        if (fromThisWindow) {
            plan.edit = PerfMovePart{source, targetRow};
        } else {
            plan.question = "Replace settings of part " + std::to_string(targetRow + 1) + "?";
            plan.edit = PerfReplacePartSettings{targetRow, record.data};
            plan.resendWhenDeclined = true;
        }
        return plan;
    }
    default:
        return plan;
    }
}

// --- Part names from the instrument ------------------------------------------------------------

Bytes PartNameRequests(const SysExHeader& header) {
    Bytes out;
    for (int k = 0; k < kPerfParts; ++k) {
        // One request per part for the 12 name bytes at the start of its patch.
        // PartNamesFromAnswer expects the answers in the same order.
        const Bytes m = BuildRq1(header, {0x02, static_cast<std::uint8_t>(k), 0x00, 0x00},
                                 {0x00, 0x00, 0x00, kNameLength});
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

std::optional<std::array<std::string, 16>> PartNamesFromAnswer(ByteView answer) {
    constexpr std::size_t kMessage = kPartNameAnswerLength / kPerfParts;
    // Either all the answers are there or none is used; a partial one gives no names.
    if (answer.size() != kPartNameAnswerLength) {
        return std::nullopt;
    }
    std::array<std::string, 16> names;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const ByteView m = answer.subspan(k * kMessage, kMessage);
        // Byte 2, the device id, is not compared. Byte 6 must equal the part's index, so answers
        // that are out of order or damaged reject the whole set.
        if (m[0] != kSysExStart || m[1] != kRolandId || m[3] != kModelId || m[4] != kCmdDt1 ||
            m[5] != 0x02 || m[6] != k || m[7] != 0 || m[8] != 0 || m[kMessage - 1] != kSysExEnd ||
            RolandChecksum(m.first(kMessage - 2)) != m[kMessage - 2]) {
            return std::nullopt;
        }
        // The name lies behind the message header as in an image, so the same reader works for
        // both.
        names[k] = TrimmedImageName(m);
    }
    return names;
}

bool FramePerformanceImage(Bytes& image) {
    if (image.size() != static_cast<std::size_t>(kPerformanceLength)) {
        return false;
    }
    auto frame = [&](std::size_t start, std::size_t length) {
        const ByteView message = ByteView(image).subspan(start, length);
        // The checksum covers the message up to the byte before it, so it is computed over all but
        // the last two bytes.
        image[start + length - 2] = RolandChecksum(message.first(length - 2));
        image[start + length - 1] = kSysExEnd;
    };
    frame(0, kPerfCommonLength);
    for (int part = 0; part < kPerfParts; ++part) {
        frame(static_cast<std::size_t>(kPerfCommonLength + part * kPerfPartLength),
              kPerfPartLength);
    }
    return true;
}

std::optional<PerfParam> FindPerfParam(std::string_view section, std::string_view name,
                                       int efxType) {
    if (EqualNoCase(section, "Common")) {
        for (int row = 0; row < PerformanceModel::RowCount(PerfGrid::Common); ++row) {
            if (EqualNoCase(PerfCommonParams[static_cast<std::size_t>(row)].name, name)) {
                return PerfParam{PerfGrid::Common, row, 0};
            }
        }
        return std::nullopt;
    }
    if (EqualNoCase(section, "EFX")) {
        for (int row = 0; row < kPatchEfxRows; ++row) {
            const bool slot = row >= 1 && row <= kEfxSlotCount;
            // An empty slot's label is only "EFX:"; it is reached by the table's row name.
            const std::string_view label = slot ? EfxSlotLabel(efxType, row) : std::string_view{};
            // Labels depend on the EFX type given, so the same name can lead to different rows.
            // Rows are tried in order and the first match wins.
            if ((slot && label != "EFX:" && EqualNoCase(label, name)) ||
                EqualNoCase(PatchEfxParams[static_cast<std::size_t>(row)].name, name)) {
                return PerfParam{PerfGrid::Efx, row, 0};
            }
        }
        return std::nullopt;
    }
    constexpr std::string_view kPart = "Part ";
    // The size test also ensures that something follows the prefix, so `number.front()` below is
    // valid.
    if (section.size() > kPart.size() && EqualNoCase(section.substr(0, kPart.size()), kPart)) {
        const std::string_view number = section.substr(kPart.size());
        int part = 0;
        // One or two digits without a leading zero: "Part 7" is found, "Part 07" and "Part 100"
        // are not.
        if (number.size() > 2 || number.front() == '0') {
            return std::nullopt;
        }
        for (const char c : number) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            part = part * 10 + (c - '0');
        }
        if (part < 1 || part > kPerfParts) {
            return std::nullopt;
        }
        for (int row = 0; row < kPerfPartRows; ++row) {
            if (EqualNoCase(PerfPartParams[static_cast<std::size_t>(row)].name, name)) {
                // Sections count parts from 1 and the model from 0, so "Part 16" gives part 15.
                return PerfParam{PerfGrid::Parts, row, part - 1};
            }
        }
    }
    return std::nullopt;
}

} // namespace orvex
