// What the three editor models have in common: the words an edit answers in, and the contract
// an editor window relies on (EditorModel). PatchModel, PerformanceModel and RhythmModel satisfy
// it; a fourth model that does can be edited by the same window framework.
#pragma once

#include "engine/sysex/bytes.h"

#include <concepts>

namespace orvex {

// What one edit (or one restored state) did, in the same words for every model. Each model's
// change adds what its own window refreshes.
struct EditResult {
    // False: the edit was refused; nothing changed and nothing is to be sent.
    bool applied = false;
    // The DT1 messages a linked editor hands to the output, in order.
    Bytes send;
    // `send` is a whole image (the editor's, or a part's rhythm set): it goes out as the
    // editor's Send sends it, with progress where the editor has it.
    bool wholeImage = false;
    // Everything shown may have changed: the window refills all it shows.
    bool refillAll = false;
    // After the edit the image differs from its saved copy.
    bool changed = false;
};

// The model contract. `State` is a whole snapshot as the undo history keeps it; restoring one
// puts the image back but never the saved copy, so undo after a save reads as changed.
template <typename M>
concept EditorModel = requires(M& m, const M& cm, const typename M::EditType& edit,
                               const typename M::StateType& state) {
    typename M::EditType;
    typename M::StateType;
    typename M::ChangeType;
    requires std::derived_from<typename M::ChangeType, EditResult>;
    { m.Apply(edit) } -> std::same_as<typename M::ChangeType>;
    { m.Restore(state) } -> std::same_as<typename M::ChangeType>;
    { cm.State() } -> std::convertible_to<typename M::StateType>;
    { cm.IsChanged() } -> std::same_as<bool>;
};

} // namespace orvex
