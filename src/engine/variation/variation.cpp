// Mutate, blend and cross patch images through the patch editor's own value rules.
#include "engine/variation/variation.h"

#include "engine/params/display_rules.h"
#include "engine/params/efx_types.h"
#include "engine/params/internal_waves.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "engine/sysex/text.h"

#include <algorithm>
#include <cmath>

namespace orvex {

namespace {

using G = VariationGroup;

constexpr std::array<std::string_view, kVariationSections> kSectionNames{
    "common", "efx", "tone1", "tone2", "tone3", "tone4"};
constexpr std::array<std::string_view, kVariationGroups> kGroupNames{
    "waves", "pitch", "filter", "amplifier", "envelopes", "lfos", "controllers", "output"};

// The lock group of a row: the part of the sound the parameter tables tag it with, the same tags
// the sound distance compares sounds by. The EFX block, chorus and reverb (Effects) and the patch
// category (None, a label rather than a sound) are in no group: only their section's lock holds
// them.
std::optional<G> GroupOf(ParamGroup group) {
    switch (group) {
    case ParamGroup::Waves:
        return G::Waves;
    case ParamGroup::Pitch:
        return G::Pitch;
    case ParamGroup::Filter:
        return G::Filter;
    case ParamGroup::Amplifier:
        return G::Amplifier;
    case ParamGroup::Envelopes:
        return G::Envelopes;
    case ParamGroup::Lfos:
        return G::Lfos;
    case ParamGroup::Controllers:
        return G::Controllers;
    case ParamGroup::Output:
        return G::Output;
    case ParamGroup::None:
    case ParamGroup::Effects:
        break;
    }
    return std::nullopt;
}

// Named choices: the rows whose texts come from a list, except the lists of ordered amounts, and
// the rows named by structure, EFX type or wave.
bool IsChoiceRule(ValueRule rule) {
    switch (rule) {
    case ValueRule::Keyfollow:
    case ValueRule::Sensitivity:
    case ValueRule::HfDamp:
        return false;
    case ValueRule::StructureType:
    case ValueRule::EfxType:
    case ValueRule::WaveGroup:
    case ValueRule::WaveNumber:
        return true;
    default:
        return ListOfRule(rule).has_value();
    }
}

// A parameter with where it lives, so the loops below read the image without the tables.
struct Entry {
    VariationParam v;
    int pos = 0;
    int size = 1;
    int min = 0; // the row's range; EFX slots take their type's range from the image
    int max = 0;
    bool label = false;    // no part of the sound (the patch category): a mutation leaves it
    bool lowerEnd = false; // a range's lower end; the next entry is its upper end
};

Entry MakeEntry(int grid, int row, int tone) {
    Entry e;
    VariationParam& v = e.v;
    v.param = {grid, row, tone};
    const ParamDef& d = PatchRowDef(grid, row);
    e.pos = PatchParamPos(v.param);
    e.size = d.size;
    e.min = d.min;
    e.max = d.max;
    v.kind = IsChoiceRule(d.rule) ? VariationKind::Choice : VariationKind::Number;
    e.label = d.group == ParamGroup::None;
    e.lowerEnd = d.role == ParamRole::RangeLower;
    v.section =
        grid == GridEfx ? VariationSection::Efx
        : grid == GridCommon
            ? VariationSection::Common
            : static_cast<VariationSection>(static_cast<int>(VariationSection::Tone1) + tone - 1);
    // The tone switch has a lock of its own, whatever part of the sound it is tagged with.
    v.toneSwitch = grid == GridTones && d.role == ParamRole::Switch;
    if (!v.toneSwitch) {
        v.group = GroupOf(d.group);
    }
    if (d.rule == ValueRule::EfxType || d.rule == ValueRule::EfxSlot) {
        v.unit = VariationUnit::EfxBlock;
    } else if (IsWaveRow(d)) {
        v.unit = VariationUnit::Wave;
    }
    return e;
}

const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> out;
        out.reserve(std::size_t(kPatchEfxRows + kPatchCommonRows + kPatchTones * kPatchToneRows));
        for (int row = 0; row < kPatchEfxRows; ++row) {
            out.push_back(MakeEntry(GridEfx, row, 0));
        }
        for (int row = 0; row < kPatchCommonRows; ++row) {
            out.push_back(MakeEntry(GridCommon, row, 0));
        }
        for (int tone = 1; tone <= kPatchTones; ++tone) {
            for (int row = 0; row < kPatchToneRows; ++row) {
                out.push_back(MakeEntry(GridTones, row, tone));
            }
        }
        return out;
    }();
    return entries;
}

// Index of the first entry of each block in Entries().
constexpr std::size_t kEfxFirst = 0;
constexpr std::size_t kCommonFirst = kPatchEfxRows;
constexpr std::size_t kToneFirst = kCommonFirst + kPatchCommonRows;
constexpr std::size_t ToneEntry(int tone, int row) {
    return kToneFirst + static_cast<std::size_t>((tone - 1) * kPatchToneRows + row);
}

bool IsPatch(ByteView image) {
    return image.size() == static_cast<std::size_t>(kPatchLength);
}

int Read(ByteView image, const Entry& e) {
    return ReadImageValue(image, e.pos, e.size);
}

// A value wanted for entry `k`.
struct Wanted {
    std::size_t k;
    int value;
};

// Writes wanted values (in entry order, each entry once) through the editor's rule, in an order
// that lets an ordered pair of range ends reach its new place without being clamped on the way.
// Returns whether a value changed; the messages are then framed afresh.
bool Commit(Bytes& image, std::span<const Wanted> wanted) {
    const std::vector<Entry>& entries = Entries();
    bool changed = false;
    auto put = [&](const Entry& e, int value) {
        const int allowed = AllowedPatchValue(image, e.v.param, value);
        if (allowed != Read(image, e)) {
            WriteImageValue(image, e.pos, e.size, allowed);
            changed = true;
        }
    };
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const Entry& e = entries[wanted[i].k];
        if (!e.lowerEnd) {
            put(e, wanted[i].value);
            continue;
        }
        const Entry& upper = entries[wanted[i].k + 1];
        const int lo = wanted[i].value;
        int hi = Read(image, upper);
        if (i + 1 < wanted.size() && wanted[i + 1].k == wanted[i].k + 1) {
            hi = wanted[++i].value;
        }
        if (lo <= Read(image, upper)) {
            put(e, lo);
            put(upper, hi);
        } else {
            put(upper, hi);
            put(e, lo);
        }
    }
    if (changed) {
        (void)FramePatchImage(image);
    }
    return changed;
}

// Half up, as the blend's rounding rule says.
long RoundHalfUp(double x) {
    return static_cast<long>(std::floor(x + 0.5));
}

// A neighbouring choice, or with probability `wild` any other one.
int StepChoice(int value, int min, int max, double wild, VariationRandom& random) {
    const int n = max - min + 1;
    if (n <= 1) {
        return value;
    }
    const int at = std::clamp(value, min, max) - min;
    if (random.Unit() < wild) {
        return min + (at + 1 + random.Below(n - 1)) % n;
    }
    if (at == 0) {
        return min + 1;
    }
    if (at == n - 1) {
        return max - 1;
    }
    return random.Unit() < 0.5 ? value - 1 : value + 1;
}

// A step drawn around the value, its spread a quarter of the range at amount 1; never zero, and
// reflected at the ends so that a value at its limit still moves.
int StepNumber(int value, int min, int max, double amount, VariationRandom& random) {
    const int span = max - min;
    if (span <= 0) {
        return value;
    }
    const double spread = amount * span * 0.25;
    long step = RoundHalfUp(random.Normal() * spread);
    if (step == 0) {
        step = random.Unit() < 0.5 ? -1 : 1;
    }
    long v = value + step;
    if (v > max || v < min) {
        v = value - step;
    }
    return static_cast<int>(std::clamp<long>(v, min, max));
}

int Mix(int a, int b, double w) {
    return static_cast<int>(RoundHalfUp(a + w * (b - a)));
}

// A weight or an amount within 0..1; not a number counts as 0, so it changes nothing.
double Fraction(double x) {
    return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
}

bool UnitLocked(const Entry& e, const VariationLocks& locks) {
    return IsLocked(e.v, locks);
}

} // namespace

VariationLocks DefaultVariationLocks() {
    VariationLocks locks;
    locks.SetGroup(VariationGroup::Waves, true);
    locks.toneSwitches = true;
    return locks;
}

std::string_view VariationSectionName(VariationSection s) {
    return kSectionNames[static_cast<std::size_t>(s)];
}

std::string_view VariationGroupName(VariationGroup g) {
    return kGroupNames[static_cast<std::size_t>(g)];
}

std::optional<VariationLocks> ParseVariationLocks(std::string_view list, std::string* error) {
    VariationLocks locks;
    if (EqualNoCase(TrimWhitespace(list), "none")) {
        return locks;
    }
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view given = TrimWhitespace(list.substr(start, comma - start));
        // "Tone 1" as the editor's sections are written is tone1.
        std::string name;
        for (const char c : given) {
            if (c != ' ') {
                name.push_back(c);
            }
        }
        bool known = false;
        for (int s = 0; s < kVariationSections; ++s) {
            if (EqualNoCase(name, kSectionNames[static_cast<std::size_t>(s)])) {
                locks.sections[static_cast<std::size_t>(s)] = true;
                known = true;
            }
        }
        for (int g = 0; g < kVariationGroups; ++g) {
            if (EqualNoCase(name, kGroupNames[static_cast<std::size_t>(g)])) {
                locks.groups[static_cast<std::size_t>(g)] = true;
                known = true;
            }
        }
        if (EqualNoCase(name, kToneSwitchLockName)) {
            locks.toneSwitches = true;
            known = true;
        }
        if (!known) {
            if (error != nullptr) {
                *error = name.empty() ? std::string("An empty name in the lock list.")
                                      : "No such lock: \"" + std::string(given) + "\".";
            }
            return std::nullopt;
        }
        start = comma + 1;
    }
    return locks;
}

std::span<const VariationParam> VariationParams() {
    static const std::vector<VariationParam> params = [] {
        std::vector<VariationParam> out;
        for (const Entry& e : Entries()) {
            out.push_back(e.v);
        }
        return out;
    }();
    return params;
}

bool IsLocked(const VariationParam& p, const VariationLocks& locks) {
    if (locks.Section(p.section)) {
        return true;
    }
    if (p.toneSwitch) {
        return locks.toneSwitches;
    }
    if (p.unit == VariationUnit::Wave) {
        return locks.Group(VariationGroup::Waves);
    }
    return p.group && locks.Group(*p.group);
}

std::uint64_t VariationRandom::Next() {
    // splitmix64: small, fast, and the same sequence everywhere.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double VariationRandom::Unit() {
    return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

int VariationRandom::Below(int n) {
    if (n <= 1) {
        return 0;
    }
    return static_cast<int>((Next() >> 32) * static_cast<std::uint64_t>(n) >> 32);
}

double VariationRandom::Normal() {
    // Four uniforms: mean 2, variance 1/3; scaled to deviation 1.
    const double sum = Unit() + Unit() + Unit() + Unit();
    return (sum - 2.0) * std::sqrt(3.0);
}

Bytes MutatePatch(ByteView image, double amount, const VariationLocks& locks,
                  VariationRandom& random) {
    Bytes out(image.begin(), image.end());
    amount = Fraction(amount);
    if (!IsPatch(image) || amount <= 0.0) {
        return out;
    }
    const std::vector<Entry>& entries = Entries();
    const EfxTables& efx = GetEfxTables();
    std::vector<Wanted> wanted;
    wanted.reserve(static_cast<std::size_t>(static_cast<double>(entries.size()) * amount) + 16);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        const PatchParam& p = e.v.param;
        if (e.v.unit == VariationUnit::EfxBlock) {
            if (p.row != kEfxTypeRow || UnitLocked(e, locks) || random.Unit() >= amount) {
                continue;
            }
            const int oldType = Read(image, e);
            int type = oldType;
            if (random.Unit() < amount) {
                type = StepChoice(type, e.min, e.max, amount, random);
            }
            if (type != oldType) {
                wanted.push_back({k, type});
            }
            for (int s = 1; s <= kEfxSlotCount; ++s) {
                const std::size_t slot = kEfxFirst + static_cast<std::size_t>(s);
                if (!IsEfxSlot(type, s)) {
                    continue;
                }
                // A type the patch did not use starts from its defaults, as in the editor.
                const EfxParamDef& d = efx.Def(type, s);
                int v = type == oldType ? Read(image, entries[slot]) : d.defaultValue;
                if (random.Unit() < amount) {
                    v = StepNumber(v, d.min, d.max, amount, random);
                }
                if (type != oldType || v != Read(image, entries[slot])) {
                    wanted.push_back({slot, v});
                }
            }
            k += kEfxSlotCount;
            continue;
        }
        if (UnitLocked(e, locks) || e.label) {
            continue;
        }
        if (e.v.unit == VariationUnit::Wave) {
            // The source and group stay: another wave of the same internal group.
            if (p.row != kWaveNameRow || random.Unit() >= amount) {
                continue;
            }
            const int source = Read(image, entries[ToneEntry(p.tone, kWaveSourceRow)]);
            const int group = Read(image, entries[ToneEntry(p.tone, kWaveGroupRow)]);
            if (source != 0 || group < kInternalGroupFirst || group > kInternalGroupLast) {
                continue;
            }
            const int count = group == 1 ? kInternalWaveCountA : kInternalWaveCountB;
            wanted.push_back({k, StepChoice(Read(image, e), 0, count - 1, amount, random)});
            continue;
        }
        if (random.Unit() >= amount) {
            continue;
        }
        const int v = Read(image, e);
        wanted.push_back({k, e.v.kind == VariationKind::Choice
                                 ? StepChoice(v, e.min, e.max, amount, random)
                                 : StepNumber(v, e.min, e.max, amount, random)});
    }
    (void)Commit(out, wanted);
    return out;
}

namespace {

// The blend at any weight from -1 to 1: below 0 it moves away from B, which keeps A's choices.
Bytes BlendAt(ByteView a, ByteView b, double w) {
    if (!IsPatch(a) || !IsPatch(b)) {
        return {};
    }
    const bool fromB = w >= 0.5;
    const std::vector<Entry>& entries = Entries();
    std::vector<Wanted> wanted;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        const int va = Read(a, e);
        const int vb = Read(b, e);
        const bool whole = e.v.unit != VariationUnit::Single || e.v.kind == VariationKind::Choice;
        const int v = whole ? (fromB ? vb : va) : Mix(va, vb, w);
        if (v != va) {
            wanted.push_back({k, v});
        }
    }
    Bytes out(a.begin(), a.end());
    (void)Commit(out, wanted);
    return out;
}

} // namespace

Bytes BlendPatches(ByteView a, ByteView b, double w) {
    return BlendAt(a, b, Fraction(w));
}

Bytes NudgePatch(ByteView a, ByteView b, double amount, bool towardB) {
    const double w = Fraction(amount);
    return BlendAt(a, b, towardB ? w : -w);
}

Bytes CrossPatches(ByteView a, ByteView b, double p, const VariationLocks& locks,
                   VariationRandom& random) {
    if (!IsPatch(a) || !IsPatch(b)) {
        return {};
    }
    const std::vector<Entry>& entries = Entries();
    std::vector<Wanted> wanted;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Entry& e = entries[k];
        // A unit is decided at its first row and taken whole.
        std::size_t rows = 1;
        if (e.v.unit == VariationUnit::EfxBlock) {
            rows = kEfxSlotCount + 1;
        } else if (e.v.unit == VariationUnit::Wave) {
            rows = kWaveNameRow - kWaveSourceRow + 1;
        }
        if (!UnitLocked(e, locks) && random.Unit() < p) {
            for (std::size_t r = k; r < k + rows; ++r) {
                const int v = Read(b, entries[r]);
                if (v != Read(a, entries[r])) {
                    wanted.push_back({r, v});
                }
            }
        }
        k += rows - 1;
    }
    Bytes out(a.begin(), a.end());
    (void)Commit(out, wanted);
    return out;
}

std::vector<PatchParam> ChangedParams(ByteView from, ByteView to) {
    std::vector<PatchParam> out;
    if (!IsPatch(from) || !IsPatch(to)) {
        return out;
    }
    for (const Entry& e : Entries()) {
        if (Read(from, e) != Read(to, e)) {
            out.push_back(e.v.param);
        }
    }
    return out;
}

PatchState VariationState(const PatchState& current, const Bytes& image) {
    PatchState state = current;
    state.image = image;
    const int type = ReadImageValue(image, PatchEfxParams[kEfxTypeRow].pos, 1);
    if (type >= 0 && type < kEfxTypeCount) {
        for (int s = 1; s <= kEfxSlotCount; ++s) {
            state.efxMemory[static_cast<std::size_t>(type)][static_cast<std::size_t>(s - 1)] =
                ReadImageValue(image, PatchEfxParams[static_cast<std::size_t>(s)].pos, 1);
        }
    }
    return state;
}

} // namespace orvex
