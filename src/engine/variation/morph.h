// Live morphing on the wire: a sender that hands out only what the MIDI wire can carry, always
// toward the slider's latest position, so that the instrument never lags behind the slider and
// ends holding exactly the blend shown.
#pragma once

#include "engine/editing/patch_model.h"
#include "engine/sysex/bytes.h"

#include <array>
#include <span>
#include <vector>

namespace orvex {

// The messages of a patch: the common part and tones 1..4.
inline constexpr int kMorphBlocks = 5;

// One thing to send: a parameter's single DT1, or (block 0..4) a whole message of the patch,
// the common part or tone 1..4, when that is shorter than the single messages it replaces.
struct MorphItem {
    PatchParam param;
    int block = -1;
    friend bool operator==(const MorphItem&, const MorphItem&) = default;
};

// The DT1 length of a single-parameter message, and of an item.
int ParamMessageBytes(const PatchParam& p);
int MorphItemBytes(const MorphItem& item);

class MorphSender {
public:
    // `held` is what the instrument holds when the gesture starts; the wire carries
    // `bytesPerSecond`, and no more than `aheadMs` of it is handed out beyond the present. What
    // is handed out is on its way and can no longer follow the slider, so the window is short:
    // two 5 ms turns of the sender, with a whole message still going alone on an idle wire. (A
    // window of a whole tone message, 50 ms, left a mutation's release 100 ms behind instead of
    // 80; bench/bench_variation.cpp BM_MorphSweepAtWirePace shows both.)
    MorphSender(Bytes held, double bytesPerSecond, double aheadMs = 10.0);

    // The blend at the slider's latest position; it replaces any earlier target.
    void SetTarget(Bytes blend);
    // What to send at time `nowMs` (any clock, in milliseconds, never going back): the parameters
    // whose held value differs from the target, as many as the wire has room for, taken in turn
    // so that none waits behind the others; a message block whole where that is shorter. They
    // count as held from now on. A changed EFX type goes with its 12 slots in the whole common
    // message. An idle wire always takes one item, so a narrow window still makes progress.
    std::vector<MorphItem> Take(double nowMs);

    // The instrument holds the target.
    bool Done() const;
    // What the target still needs beyond what is held, in the shortest messages (per message
    // block the single DT1s or the whole message): its wire time is the least any sender needs.
    int DueBytes() const;
    const Bytes& Held() const { return held_; }
    const Bytes& Target() const { return target_; }
    // When the wire has carried everything handed out so far.
    double WireFreeAtMs() const { return busyUntilMs_; }
    double AheadMs() const { return aheadMs_; }

private:
    bool Due(std::size_t k) const;
    std::array<int, kMorphBlocks> SingleCosts() const;

    Bytes held_;
    Bytes target_;
    double msPerByte_;
    double aheadMs_;
    double busyUntilMs_ = 0.0;
    std::size_t cursor_ = 0;
};

// The messages of `items` from the editor's model, whose image holds the target: single DT1s as
// a linked edit sends them, blocks from the whole-patch dump, both addressed to the editor's
// target.
Bytes MorphMessages(const PatchModel& model, std::span<const MorphItem> items);

} // namespace orvex
