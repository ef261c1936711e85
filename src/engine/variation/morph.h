// Live morphing on the wire: which parameters a new slider position changes, and a sender that
// hands out only what the MIDI wire can carry, always toward the latest position, so that the
// instrument never lags behind the slider and ends holding exactly the blend shown.
#pragma once

#include "engine/editing/patch_model.h"
#include "engine/sysex/bytes.h"

#include <vector>

namespace orvex {

// The DT1 length of a single-parameter message.
int ParamMessageBytes(const PatchParam& p);

class MorphSender {
public:
    // `held` is what the instrument holds when the gesture starts; the wire carries
    // `bytesPerSecond`, and no more than `aheadMs` of it is handed out beyond the present.
    MorphSender(Bytes held, double bytesPerSecond, double aheadMs = 20.0);

    // The blend at the slider's latest position; it replaces any earlier target.
    void SetTarget(Bytes blend);
    // The parameters to send at time `nowMs` (any clock, in milliseconds, never going back): those
    // whose held value differs from the target, as many as the wire has room for, taken in turn
    // so that none waits behind the others. They count as held from now on. A changed EFX type
    // is followed by its 12 slots, as the editor sends them.
    std::vector<PatchParam> Take(double nowMs);

    // The instrument holds the target.
    bool Done() const;
    const Bytes& Held() const { return held_; }
    const Bytes& Target() const { return target_; }
    // When the wire has carried everything handed out so far.
    double WireFreeAtMs() const { return busyUntilMs_; }
    double AheadMs() const { return aheadMs_; }

private:
    bool Due(std::size_t k) const;

    Bytes held_;
    Bytes target_;
    double msPerByte_;
    double aheadMs_;
    double busyUntilMs_ = 0.0;
    std::size_t cursor_ = 0;
    std::vector<bool> forced_; // slots to send again after a type change
};

} // namespace orvex
