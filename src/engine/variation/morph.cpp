// The morph sender's pacing.
#include "engine/variation/morph.h"

#include "engine/params/efx_types.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "engine/variation/variation.h"

#include <algorithm>
#include <array>

namespace orvex {

namespace {

// The lengths include framing: 85 + 4 * 140 = 645, the whole patch.
std::size_t BlockLength(int block) {
    return block == 0 ? kPatchCommonLength : kPatchToneLength;
}

// A tone parameter's tone number serves directly as its block, so it must be 1..4; everything
// else, EFX included, belongs to the common message, block 0.
int BlockOf(const PatchParam& p) {
    return p.grid == GridTones ? p.tone : 0;
}

// Parameter positions count from 1, hence the - 1. Nothing is bounds-checked here: both images
// must be whole patches, which Take and DueBytes ensure by testing the length of held_ before they
// reach Due.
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

int MorphItemBytes(const MorphItem& item) {
    return item.block >= 0 ? static_cast<int>(BlockLength(item.block))
                           : ParamMessageBytes(item.param);
}

// target_ is copied from held_ after the move, which relies on held_ being declared first. Both
// start equal, so nothing is due until SetTarget. At 3125 bytes per second a byte takes 0.32 ms;
// rates below 1 count as 1, avoiding a division by zero.
MorphSender::MorphSender(Bytes held, double bytesPerSecond, double aheadMs)
    : held_(std::move(held)), target_(held_), msPerByte_(1000.0 / std::max(bytesPerSecond, 1.0)),
      aheadMs_(aheadMs) {}

void MorphSender::SetTarget(Bytes blend) {
    // A blend of another length is ignored and the earlier target stays, so held_ and target_ keep
    // equal lengths, as the comparisons and copies need.
    if (blend.size() == held_.size()) {
        target_ = std::move(blend);
    }
}

bool MorphSender::Due(std::size_t k) const {
    return !SameValue(held_, target_, VariationParams()[k].param);
}

std::array<int, kMorphBlocks> MorphSender::SingleCosts() const {
    // What the due parameters of each block cost as single messages. A new EFX type brings its
    // 12 slots, as the editor sends them (the instrument may reset them when the type changes);
    // that is always longer than the common message, which therefore goes whole.
    std::array<int, kMorphBlocks> singles{};
    const std::span<const VariationParam> params = VariationParams();
    bool typeDue = false; // the type comes before its slots
    for (std::size_t k = 0; k < params.size(); ++k) {
        const PatchParam& p = params[k].param;
        const bool due = Due(k);
        if (p.grid == GridEfx && p.row == kEfxTypeRow) {
            typeDue = due;
        }
        // Slots count here even when their values are unchanged. At 12 bytes per one-byte slot,
        // twelve cost 144, above the common message's 85, which makes Take choose the whole
        // message.
        if (due || (typeDue && p.grid == GridEfx && p.row <= kEfxSlotCount)) {
            singles[static_cast<std::size_t>(BlockOf(p))] += ParamMessageBytes(p);
        }
    }
    return singles;
}

int MorphSender::DueBytes() const {
    if (held_.size() != static_cast<std::size_t>(kPatchLength)) {
        return 0;
    }
    int bytes = 0;
    const std::array<int, kMorphBlocks> singles = SingleCosts();
    for (int block = 0; block < kMorphBlocks; ++block) {
        // Eleven one-byte changes in a tone cost 132 and stay single; a twelfth makes 144, so the
        // whole message at 140 is counted.
        bytes += std::min(singles[static_cast<std::size_t>(block)],
                          static_cast<int>(BlockLength(block)));
    }
    return bytes;
}

std::vector<MorphItem> MorphSender::Take(double nowMs) {
    std::vector<MorphItem> out;
    const std::span<const VariationParam> params = VariationParams();
    if (held_.size() != static_cast<std::size_t>(kPatchLength)) {
        return out;
    }
    std::array<int, kMorphBlocks> singles = SingleCosts();
    // Time the wire spent idle is not saved up: sending starts at the present or when earlier
    // items are through, whichever is later.
    double busy = std::max(busyUntilMs_, nowMs);
    auto room = [&](int bytes) {
        // The first test admits one item of any length on an idle wire; the second needs the item
        // to end inside the window. At 0.32 ms per byte and a 10 ms window, a tone message sent at
        // 0 ends at 44.8 ms, and a 12-byte message fits again from 38.64 ms.
        return busy <= nowMs || busy + bytes * msPerByte_ <= nowMs + aheadMs_;
    };
    const std::size_t n = params.size();
    // The start is fixed for this round while cursor_ moves on behind each item sent. When room
    // runs out, the next call therefore begins with the parameter that was refused.
    const std::size_t start = cursor_;
    for (std::size_t step = 0; step < n; ++step) {
        const std::size_t k = (start + step) % n;
        if (!Due(k)) {
            continue;
        }
        const PatchParam& p = params[k].param;
        const int block = BlockOf(p);
        const auto length = static_cast<int>(BlockLength(block));
        if (singles[static_cast<std::size_t>(block)] > length) {
            // The whole message is shorter than its changes one by one.
            if (!room(length)) {
                break;
            }
            busy += length * msPerByte_;
            const std::size_t first = kPatchMessageStarts[static_cast<std::size_t>(block)];
            // Only the data bytes are copied, 85 - 11 = 74 for the common message, leaving the
            // framing in held_ alone. The block's other parameters then match the target and are
            // skipped for the rest of the round.
            std::copy_n(target_.begin() + static_cast<std::ptrdiff_t>(first + kDt1DataOffset),
                        BlockLength(block) - kDt1Overhead,
                        held_.begin() + static_cast<std::ptrdiff_t>(first + kDt1DataOffset));
            singles[static_cast<std::size_t>(block)] = 0;
            out.push_back({p, block});
            cursor_ = (k + 1) % n;
            continue;
        }
        const int cost = ParamMessageBytes(p);
        if (!room(cost)) {
            break;
        }
        busy += cost * msPerByte_;
        CopyValue(target_, held_, p);
        // The remaining cost only falls, so a block begun with single messages is not also sent
        // whole in this call. The next call works the costs out afresh.
        singles[static_cast<std::size_t>(block)] -= cost;
        out.push_back({p, -1});
        cursor_ = (k + 1) % n;
    }
    busyUntilMs_ = busy;
    return out;
}

bool MorphSender::Done() const {
    return ChangedParams(held_, target_).empty();
}

// Items carry no values; these are read from the model now. Call this before the model moves on
// from the target given to Take, or held_ will record values that were not sent.
Bytes MorphMessages(const PatchModel& model, std::span<const MorphItem> items) {
    Bytes out;
    Bytes dump;
    for (const MorphItem& item : items) {
        if (item.block < 0) {
            const Bytes m = model.ParamMessage(item.param);
            out.insert(out.end(), m.begin(), m.end());
            continue;
        }
        // The dump is built at the first block item and reused for later ones; single parameters
        // alone never need it.
        if (dump.empty()) {
            dump = model.PatchDump();
        }
        const auto first =
            dump.begin() + static_cast<std::ptrdiff_t>(kPatchMessageStarts[static_cast<std::size_t>(
                               std::clamp(item.block, 0, kMorphBlocks - 1))]);
        // Here the message is taken with its framing, since these bytes go out as they are.
        out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(BlockLength(item.block)));
    }
    return out;
}

} // namespace orvex
