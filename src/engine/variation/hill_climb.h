// The hill-climber: generations of 16 candidates grown from one to three chosen parents, kept so
// that Back returns to the previous generation with the choices made in it.
#pragma once

#include "engine/variation/variation.h"

#include <cstdint>
#include <span>
#include <vector>

namespace orvex {

inline constexpr int kGenerationSize = 16;
inline constexpr int kMaxParents = 3;

// How far a variation goes and what it keeps.
struct VariationSettings {
    double amount = 0.2;
    VariationLocks locks = DefaultVariationLocks();
};

// One generation: the images it grew from, its candidates, and the candidates chosen from it as
// parents of the next, in the order they were chosen.
struct Generation {
    std::vector<Bytes> parents;
    std::vector<Bytes> candidates;
    std::vector<int> chosen;
};

// Candidates grown from `parents` (1..3 patch images): each unit from one parent, every parent
// as likely (locked units from the first), then mutated at the settings. The names are the first
// parent's. Empty without parents.
std::vector<Bytes> BreedCandidates(std::span<const Bytes> parents,
                                   const VariationSettings& settings, VariationRandom& random,
                                   int count = kGenerationSize);

class HillClimb {
public:
    // The first generation, grown from `start` alone.
    HillClimb(Bytes start, const VariationSettings& settings, std::uint64_t seed);

    const Generation& Current() const { return generations_.back(); }
    // Generations kept: 1 at the start.
    int Depth() const { return static_cast<int>(generations_.size()); }

    // Chooses a candidate of the current generation as a parent of the next, or leaves it out.
    // False (nothing changed) for a candidate that does not exist, or a fourth parent.
    bool Choose(int candidate, bool chosen);
    bool IsChosen(int candidate) const;

    // A new generation from the chosen candidates; false when none is chosen.
    bool Next(const VariationSettings& settings);
    // Back to the previous generation, its choices as they were; false at the first.
    bool Back();
    // New candidates for the current generation from its own parents (choices cleared).
    void Regrow(const VariationSettings& settings);

private:
    std::vector<Generation> generations_;
    VariationRandom random_;
};

} // namespace orvex
