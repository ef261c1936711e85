// Envelope lines of a rhythm note's pitch, TVF and TVA envelopes.
#include "engine/editing/rhythm_envelope.h"

#include "engine/params/param_tables.h"

namespace orvex {

// Turns one note's stored times and levels into line coordinates, and maps table rows to envelope
// kinds. RhythmNoteEnvelope finds the values through the parameter table and hands them to
// BuildEnvelope, which chains the segments; ToEnvelopeShape then reduces the lines to points.
// Nothing is kept between calls.
std::optional<RhythmEnvelopeKind> RhythmEnvelopeOfRow(int row) {
    if (row < 0 || row >= kRhythmNoteRows) {
        return std::nullopt;
    }
    switch (RhythmNoteParams[static_cast<std::size_t>(row)].envelope) {
    case ParamEnvelope::Pitch:
        return RhythmEnvelopeKind::Pitch;
    case ParamEnvelope::Tvf:
        return RhythmEnvelopeKind::Tvf;
    case ParamEnvelope::Tva:
        return RhythmEnvelopeKind::Tva;
    case ParamEnvelope::None:
        break;
    }
    return std::nullopt;
}

int RhythmEnvelopeFirstRow(RhythmEnvelopeKind kind) {
    switch (kind) {
    case RhythmEnvelopeKind::Pitch:
        return FirstRowOf(RhythmNoteParams, ParamEnvelope::Pitch);
    case RhythmEnvelopeKind::Tvf:
        return FirstRowOf(RhythmNoteParams, ParamEnvelope::Tvf);
    case RhythmEnvelopeKind::Tva:
        break;
    }
    return FirstRowOf(RhythmNoteParams, ParamEnvelope::Tva);
}

EnvelopeGeometry BuildEnvelope(RhythmEnvelopeKind kind, const std::array<int, 4>& times,
                               const std::array<int, 4>& levels) {
    EnvelopeGeometry g;
    g.kind = kind;
    const int baseline = kind == RhythmEnvelopeKind::Pitch ? 4 * 64 : 4 * 127;
    int x = 0;
    int y = baseline;
    int keyOffX = 0;
    for (int k = 0; k < 4; ++k) {
        // x still holds the end of the third segment here. Times 10, 20, 30, 40 put the segment
        // ends at 40, 120, 240 and 400, so the marker stands at 240 and the width is 400.
        if (k == 3) {
            keyOffX = x;
        }
        const int level = kind == RhythmEnvelopeKind::Tva && k == 3 ? 0 : levels[k];
        const int x2 = x + 4 * times[k];
        // y grows downwards, so the level is turned over: level 100 gives 4 * 27 = 108.
        const int y2 = 4 * (127 - level);
        g.lines[k + 1] = {x, y, x2, y2};
        x = x2;
        y = y2;
    }
    g.width = x;
    g.lines[0] = {0, baseline, x, baseline};
    g.lines[5] = {keyOffX, 0, keyOffX, kEnvelopeHeight};
    return g;
}

// Neither note nor set length is checked here; RhythmModel::Envelope replaces an invalid note
// before calling.
EnvelopeGeometry RhythmNoteEnvelope(ByteView set, int note, RhythmEnvelopeKind kind) {
    const int first = RhythmEnvelopeFirstRow(kind);
    const int shift = note * kNoteStride;
    std::array<int, 4> times{};
    std::array<int, 4> levels{};
    // The TVA has no fourth level row, so reading first + 7 would take a row that is not one of
    // its levels. levels[3] keeps its initial 0.
    const int levelCount = kind == RhythmEnvelopeKind::Tva ? 3 : 4;
    for (int k = 0; k < 4; ++k) {
        const ParamDef& t = RhythmNoteParams[static_cast<std::size_t>(first + k)];
        times[k] = ReadImageValue(set, t.pos + shift, t.size);
        if (k < levelCount) {
            const ParamDef& l = RhythmNoteParams[static_cast<std::size_t>(first + 4 + k)];
            levels[k] = ReadImageValue(set, l.pos + shift, l.size);
        }
    }
    return BuildEnvelope(kind, times, levels);
}

EnvelopeKind ToEnvelopeKind(RhythmEnvelopeKind kind) {
    switch (kind) {
    case RhythmEnvelopeKind::Pitch:
        return EnvelopeKind::Pitch;
    case RhythmEnvelopeKind::Tvf:
        return EnvelopeKind::Tvf;
    case RhythmEnvelopeKind::Tva:
        break;
    }
    return EnvelopeKind::Tva;
}

EnvelopeShape ToEnvelopeShape(const EnvelopeGeometry& g) {
    EnvelopeShape shape;
    shape.x[0] = g.lines[1].x1;
    shape.y[0] = g.lines[1].y1;
    // Each segment starts where the last one ended, so the start and four ends describe the whole
    // curve.
    for (std::size_t k = 1; k <= 4; ++k) {
        shape.x[k] = g.lines[k].x2;
        shape.y[k] = g.lines[k].y2;
    }
    shape.zeroY = g.lines[0].y1;
    shape.releaseX = g.lines[5].x1;
    return shape;
}

} // namespace orvex
