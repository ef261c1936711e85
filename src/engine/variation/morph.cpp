// The morph sender's pacing.
#include "engine/variation/morph.h"

#include "engine/params/efx_types.h"
#include "engine/sysex/roland.h"
#include "engine/variation/variation.h"

#include <algorithm>

namespace orvex {

namespace {

bool SameValue(ByteView a, ByteView b, const PatchParam& p) {
    const int pos = PatchParamPos(p) - 1;
    const int size = PatchParamSize(p);
    return std::equal(a.begin() + pos, a.begin() + pos + size, b.begin() + pos);
}

void CopyValue(ByteView from, Bytes& to, const PatchParam& p) {
    const int pos = PatchParamPos(p) - 1;
    std::copy_n(from.begin() + pos, PatchParamSize(p), to.begin() + pos);
}

} // namespace

int ParamMessageBytes(const PatchParam& p) {
    return static_cast<int>(kDt1Overhead) + PatchParamSize(p);
}

MorphSender::MorphSender(Bytes held, double bytesPerSecond, double aheadMs)
    : held_(std::move(held)), target_(held_), msPerByte_(1000.0 / bytesPerSecond),
      aheadMs_(aheadMs), forced_(VariationParams().size(), false) {}

void MorphSender::SetTarget(Bytes blend) {
    if (blend.size() == held_.size()) {
        target_ = std::move(blend);
    }
}

bool MorphSender::Due(std::size_t k) const {
    return forced_[k] || !SameValue(held_, target_, VariationParams()[k].param);
}

std::vector<PatchParam> MorphSender::Take(double nowMs) {
    std::vector<PatchParam> out;
    const std::span<const VariationParam> params = VariationParams();
    if (held_.size() != static_cast<std::size_t>(kPatchLength)) {
        return out;
    }
    double busy = std::max(busyUntilMs_, nowMs);
    const std::size_t n = params.size();
    const std::size_t start = cursor_;
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t k = (start + step) % n;
        if (!Due(k)) {
            continue;
        }
        const PatchParam& p = params[k].param;
        const double cost = ParamMessageBytes(p) * msPerByte_;
        // Never more on the wire than `aheadMs` beyond now; an idle wire takes one message
        // whatever the window, so a narrow window still makes progress.
        if (busy > nowMs && busy + cost > nowMs + aheadMs_) {
            break;
        }
        busy += cost;
        CopyValue(target_, held_, p);
        forced_[k] = false;
        out.push_back(p);
        cursor_ = (k + 1) % n;
        if (p.grid == GridEfx && p.row == kEfxTypeRow) {
            // The instrument may reset the slots when the type changes: send all 12 after it.
            for (int s = 1; s <= kEfxSlotCount; ++s) {
                forced_[k + static_cast<std::size_t>(s)] = true;
            }
        }
    }
    busyUntilMs_ = busy;
    return out;
}

bool MorphSender::Done() const {
    for (std::size_t k = 0; k < forced_.size(); ++k) {
        if (Due(k)) {
            return false;
        }
    }
    return true;
}

} // namespace orvex
