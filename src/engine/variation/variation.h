// Sound-design operations on patch images: mutate, blend and cross, with locks by section and by
// group, and the seeded random source they draw from. Every result is a 645-byte patch image that
// keeps the patch editor's rules (row ranges, ordered key and velocity ranges, whole two-nibble
// values) and the original's name.
#pragma once

#include "engine/editing/patch_model.h"
#include "engine/sysex/bytes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

enum class VariationSection : int { Common, Efx, Tone1, Tone2, Tone3, Tone4 };
inline constexpr int kVariationSections = 6;

enum class VariationGroup : int {
    Waves,
    Pitch,
    Filter,
    Amplifier,
    Envelopes,
    Lfos,
    Controllers,
    Output,
};
inline constexpr int kVariationGroups = 8;

// What a variation may not touch. The tone switches have a lock of their own: switching a tone
// on or off changes a sound more than any other row.
struct VariationLocks {
    std::array<bool, kVariationSections> sections{};
    std::array<bool, kVariationGroups> groups{};
    bool toneSwitches = false;

    bool Section(VariationSection s) const { return sections[static_cast<std::size_t>(s)]; }
    bool Group(VariationGroup g) const { return groups[static_cast<std::size_t>(g)]; }
    void SetSection(VariationSection s, bool locked) {
        sections[static_cast<std::size_t>(s)] = locked;
    }
    void SetGroup(VariationGroup g, bool locked) { groups[static_cast<std::size_t>(g)] = locked; }
    friend bool operator==(const VariationLocks&, const VariationLocks&) = default;
};

// The locks a variation starts with: the waves and the tone switches, so that a mutation stays
// recognisable.
VariationLocks DefaultVariationLocks();

// The names of the locks, as the command line and the panel's settings spell them: "common",
// "efx", "tone1".."tone4", "waves", "pitch", "filter", "amplifier", "envelopes", "lfos",
// "controllers", "output" and "switches".
std::string_view VariationSectionName(VariationSection s);
std::string_view VariationGroupName(VariationGroup g);
inline constexpr std::string_view kToneSwitchLockName = "switches";

// A comma list of lock names (case and blanks ignored: "Tone 1" is tone1); "none" locks nothing.
// An unknown name gives none, with `error` naming it.
std::optional<VariationLocks> ParseVariationLocks(std::string_view list, std::string* error);

// How a row varies.
enum class VariationKind : std::uint8_t {
    Number, // an ordered range: steps around the value, blends by interpolation
    Choice, // named choices: a neighbouring or a random one, taken whole in a blend
};

// Rows that change only together: the EFX type with its 12 slots, and a tone's wave (source,
// group and number name one wave only together).
enum class VariationUnit : std::uint8_t { Single, EfxBlock, Wave };

// One parameter of a patch image as the variation tools see it.
struct VariationParam {
    PatchParam param;
    VariationSection section = VariationSection::Common;
    std::optional<VariationGroup> group; // none: held by its section's lock only
    bool toneSwitch = false;
    VariationKind kind = VariationKind::Number;
    VariationUnit unit = VariationUnit::Single;
};

// Every parameter of a patch: the EFX grid, the common grid, then the tone grid of tones 1-4.
std::span<const VariationParam> VariationParams();

bool IsLocked(const VariationParam& p, const VariationLocks& locks);

// A small random source with a seed: the same seed gives the same draws on every platform, so
// a seed names a variation.
class VariationRandom {
public:
    explicit VariationRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    // Uniform in [0, 1).
    double Unit();
    // Uniform in 0..n-1; 0 for n <= 1.
    int Below(int n);
    // Roughly normal, mean 0, deviation 1 (the sum of four uniform draws, rescaled).
    double Normal();

private:
    std::uint64_t state_;
};

// A changed copy of `image` (a patch image as the patch editor holds it): each unlocked
// parameter changes with probability `amount` (0..1); a numeric row by a step drawn around its
// value whose size grows with the amount, a row of named choices to a neighbouring choice or, more
// often as the amount grows, to a random one. The EFX type and its 12 slots change as one unit
// (a new type starts from its slots' defaults); a tone's wave moves to another wave of its group
// (internal groups only: which card waves exist is not known here) and keeps its source and
// group. The name and the patch category are kept. Amount 0 returns the image unchanged. An
// image that is not 645 bytes is returned unchanged.
Bytes MutatePatch(ByteView image, double amount, const VariationLocks& locks,
                  VariationRandom& random);

// A blend of two patch images at weight `w` (0..1): each numeric value a + w(b - a) rounded (half
// up), each choice, the EFX block and the wave of each tone from A below 0.5 and from B from 0.5
// up; the name is A's. Empty when either image is not 645 bytes.
Bytes BlendPatches(ByteView a, ByteView b, double w);

// A step of `amount` (0..1) from A toward B (the blend at weight `amount`) or away from it
// (each numeric value a - amount(b - a), within its range; A's choices stay). Empty when either
// image is not 645 bytes.
Bytes NudgePatch(ByteView a, ByteView b, double amount, bool towardB);

// A's image with each unlocked unit (a parameter, the EFX block, a tone's wave) taken from B with
// probability `p`; the name is A's. Empty when either image is not 645 bytes.
Bytes CrossPatches(ByteView a, ByteView b, double p, const VariationLocks& locks,
                   VariationRandom& random);

// The parameters whose values differ between two patch images, in VariationParams order.
std::vector<PatchParam> ChangedParams(ByteView from, ByteView to);

// The editor state that puts a variation into an editor as one undoable step: `image` with the
// editor's mode, and the EFX memory of the image's EFX type holding its slots, as if they had been
// set in the editor.
PatchState VariationState(const PatchState& current, const Bytes& image);

} // namespace orvex
