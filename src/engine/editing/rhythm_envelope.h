// The envelope picture of a rhythm note as plain lines: the pitch, TVF and TVA envelopes drawn
// from a note's times and levels, in picture units where a value v spans 4 x v.
#pragma once

#include "engine/editing/patch_model.h"
#include "engine/sysex/bytes.h"

#include <array>
#include <optional>

namespace orvex {

enum class RhythmEnvelopeKind { Pitch = 0, Tvf = 1, Tva = 2 };

// The envelope a RhythmNoteParams row belongs to (its times and levels, as the table tags
// them), and the envelope's first row (time T1; the levels start four rows later).
std::optional<RhythmEnvelopeKind> RhythmEnvelopeOfRow(int row);
int RhythmEnvelopeFirstRow(RhythmEnvelopeKind kind);

// Picture height in its units: a level runs from 127 (y = 0) down to 0 (y = 508).
inline constexpr int kEnvelopeHeight = 4 * 127;

struct EnvelopeLine {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    bool operator==(const EnvelopeLine&) const = default;
};

// lines[0] is the baseline (centre level 64 for pitch, level 0 otherwise) from x = 0 to the end
// of the last segment; lines[1..4] the four segments, each starting where the previous ended, the
// first at x = 0 on the baseline; lines[5] the key-off marker, vertical over the whole height at
// the start of the fourth segment. `width` is where the fourth segment ends.
struct EnvelopeGeometry {
    RhythmEnvelopeKind kind = RhythmEnvelopeKind::Pitch;
    std::array<EnvelopeLine, 6> lines{};
    int width = 0;
    bool operator==(const EnvelopeGeometry&) const = default;
};

// From the four times and four levels as stored (the TVA has only three levels; its fourth
// segment ends at level 0 whatever levels[3] holds).
EnvelopeGeometry BuildEnvelope(RhythmEnvelopeKind kind, const std::array<int, 4>& times,
                               const std::array<int, 4>& levels);

// The envelope of `note` (0-63) of a 4439-byte rhythm image.
EnvelopeGeometry RhythmNoteEnvelope(ByteView set, int note, RhythmEnvelopeKind kind);

// The same envelope as the editors' envelope picture (EnvelopeView) takes it: the start and the
// ends of the four segments, the baseline and the key-off point.
EnvelopeKind ToEnvelopeKind(RhythmEnvelopeKind kind);
EnvelopeShape ToEnvelopeShape(const EnvelopeGeometry& geometry);

} // namespace orvex
