// The hill-climber's generations.
#include "engine/variation/hill_climb.h"

#include <algorithm>

namespace orvex {

std::vector<Bytes> BreedCandidates(std::span<const Bytes> parents,
                                   const VariationSettings& settings, VariationRandom& random,
                                   int count) {
    std::vector<Bytes> out;
    if (parents.empty()) {
        return out;
    }
    out.reserve(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
        Bytes child = parents.front();
        // Parent k replaces each unit with probability 1/(k+1): every parent ends up as likely.
        for (std::size_t k = 1; k < parents.size(); ++k) {
            // With three parents the second replaces a unit with chance 1/2 and the third with
            // 1/3. The first keeps 1/2 * 2/3 = 1/3, the second the same.
            child = CrossPatches(child, parents[k], 1.0 / static_cast<double>(k + 1),
                                 settings.locks, random);
        }
        out.push_back(MutatePatch(child, settings.amount, settings.locks, random));
    }
    return out;
}

// Puts in the first generation, and Back never removes it, so the other methods can call
// generations_.back() unchecked.
HillClimb::HillClimb(Bytes start, const VariationSettings& settings, std::uint64_t seed)
    : random_(seed) {
    Generation g;
    g.parents.push_back(std::move(start));
    g.candidates = BreedCandidates(g.parents, settings, random_);
    generations_.push_back(std::move(g));
}

bool HillClimb::Choose(int candidate, bool chosen) {
    Generation& g = generations_.back();
    if (candidate < 0 || candidate >= static_cast<int>(g.candidates.size())) {
        return false;
    }
    const auto at = std::find(g.chosen.begin(), g.chosen.end(), candidate);
    if (!chosen) {
        // Erasing keeps the order of the rest. If the first choice goes, the next one becomes the
        // front parent, which BreedCandidates starts each child from.
        if (at != g.chosen.end()) {
            g.chosen.erase(at);
        }
        return true;
    }
    // Tested before the limit, so choosing a candidate again succeeds even with three chosen and
    // never enters it twice.
    if (at != g.chosen.end()) {
        return true;
    }
    if (static_cast<int>(g.chosen.size()) >= kMaxParents) {
        return false;
    }
    g.chosen.push_back(candidate);
    return true;
}

bool HillClimb::IsChosen(int candidate) const {
    const std::vector<int>& c = generations_.back().chosen;
    return std::find(c.begin(), c.end(), candidate) != c.end();
}

bool HillClimb::Next(const VariationSettings& settings) {
    // This reference points into generations_, and the push_back below may move the elements. The
    // new generation is therefore finished first, and `current` is not used afterwards.
    const Generation& current = generations_.back();
    if (current.chosen.empty()) {
        return false;
    }
    Generation g;
    for (int c : current.chosen) {
        g.parents.push_back(current.candidates[static_cast<std::size_t>(c)]);
    }
    g.candidates = BreedCandidates(g.parents, settings, random_);
    generations_.push_back(std::move(g));
    return true;
}

bool HillClimb::Back() {
    if (generations_.size() <= 1) {
        return false;
    }
    // The random generator is not wound back, so Next with the same choices continues its sequence
    // instead of replaying the dropped generation.
    generations_.pop_back();
    return true;
}

void HillClimb::Regrow(const VariationSettings& settings) {
    Generation& g = generations_.back();
    g.candidates = BreedCandidates(g.parents, settings, random_);
    // The choices are indices into the replaced candidates; kept, they would point at different
    // images.
    g.chosen.clear();
}

} // namespace orvex
