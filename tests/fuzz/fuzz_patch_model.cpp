// Fuzzes the patch-edit model on arbitrary transfer data and edits: a load either refuses the
// data and keeps the image, or leaves every value inside its row's range; edits and restores
// never leave the 645-byte image, and every message they return is a whole DT1.
#include "engine/editing/patch_model.h"
#include "engine/sysex/models.h"

#include <cstdint>
#include <cstdlib>

namespace {

void CheckMessages(const orvex::Bytes& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = orvex::NextMessageLength(bytes, at);
        if (length < 12 || bytes[at] != 0xF0) {
            std::abort();
        }
        for (std::size_t k = at + 1; k + 1 < at + length; ++k) {
            if (bytes[k] & 0x80) {
                std::abort(); // a data byte with the top bit set would break the stream
            }
        }
        at += length;
    }
}

void CheckRanges(const orvex::PatchModel& m) {
    for (int grid = 0; grid < orvex::kPatchGrids; ++grid) {
        for (int row = 0; row < m.Rows(grid); ++row) {
            for (int tone = grid == orvex::GridTones ? 1 : 0;
                 tone <= (grid == orvex::GridTones ? 4 : 0); ++tone) {
                const int v = m.GetParamValue({grid, row, tone});
                const orvex::ValueRange r = m.Range(grid, row);
                if (v < r.min || v > r.max) {
                    std::abort();
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orvex::WaveCards cards;
    orvex::PatchModel model(orvex::kDefaultSysExHeader, cards);
    const orvex::Bytes before = model.Image();
    const std::size_t split = size > 8 ? 8 : size;
    const orvex::ByteView payload(data + split, size - split);
    const auto origin = static_cast<orvex::RecordOrigin>(split > 0 ? data[0] % 7 : 1);
    const orvex::LoadResult r = model.Load(payload, origin, split > 1 ? data[1] % 17 : 0, 0);
    if (!r.ok()) {
        if (model.Image() != before) {
            std::abort();
        }
        return 0;
    }
    CheckRanges(model);
    const orvex::PatchState loaded = model.State();
    // A few edits steered by the first bytes.
    for (std::size_t k = 2; k + 2 < split; k += 3) {
        const int grid = data[k] % orvex::kPatchGrids;
        const int row = data[k + 1] % model.Rows(grid);
        const int tone = grid == orvex::GridTones ? 1 + data[k + 2] % 4 : 0;
        const orvex::PatchChange c =
            model.Apply(orvex::SetValueEdit{{grid, row, tone}, data[k + 2] * 2 - 40});
        CheckMessages(c.send);
    }
    CheckMessages(
        model
            .Apply(orvex::SetNameEdit{std::string(
                payload.begin(), payload.begin() + std::min<std::size_t>(payload.size(), 20))})
            .send);
    CheckRanges(model);
    CheckMessages(model.Restore(loaded).send);
    if (model.Image().size() != static_cast<std::size_t>(orvex::kPatchLength)) {
        std::abort();
    }
    return 0;
}
