// The three editor kinds and which one shows a dump-area kind of the transfer record.
#pragma once

#include "engine/sysex/models.h"

namespace orvex {

enum EditorKind : int { NoEditor = 0, PatchEditor = 1, PerformanceEditor = 2, RhythmEditor = 3 };
inline constexpr int kEditorKinds = 3;

// 1 patch; 3, 4, 8 performance; 5, 14 rhythm; every other kind has no editor.
constexpr EditorKind EditorKindFor(DumpArea area) {
    switch (area) {
    case AreaPatch:
        return PatchEditor;
    case AreaPerformance:
    case AreaPerfParts:
    case AreaPerfBank:
        return PerformanceEditor;
    case AreaRhythm:
    case AreaRhythmBank:
        return RhythmEditor;
    default:
        return NoEditor;
    }
}

} // namespace orvex
