// Extraction of whole patches, performances and rhythm sets from any file holding SysEx
// messages, by the lengths of consecutive DT1 messages of the model-6Ah family.
#pragma once

#include "engine/convert/byte_source.h"
#include "engine/sysex/bytes.h"

#include <span>

namespace orvex {

// `count` consecutive DT1 messages of `shortest`..`longest` bytes each (F0 to F7).
struct ExtractRow {
    int shortest;
    int longest;
    int count;
};

// The rows follow the JV-1080's message lengths; each row also takes messages up to 4 bytes
// longer, the lengths of the same blocks on the XP-50, XP-80 and JV-2080.
std::span<const ExtractRow> PatchExtractTable();       // common, 4 tones
std::span<const ExtractRow> PerformanceExtractTable(); // common, 16 parts
std::span<const ExtractRow> RhythmExtractTable();      // common, 64 notes
std::span<const ExtractRow> PerfPartsExtractTable();   // performance, 15 patches, rhythm set

// How many objects each extraction keeps at most.
inline constexpr int kMaxExtractedPatches = 128;
inline constexpr int kMaxExtractedPerformances = 32;
inline constexpr int kMaxExtractedRhythms = 2;
inline constexpr int kMaxExtractedPerfParts = 1;

// Scans the input for messages F0 .. F7 in pieces of 512 bytes (longer messages are not seen),
// drops stray bytes between F0 and a 41h among the next three, and collects DT1 messages of the
// 6Ah family (41 xx 6A 12) row by row: a message whose length is outside the current row drops
// what was collected; other messages are passed over. Each complete object is appended to
// `output` with its messages unchanged. Stops after `maximum` objects; returns how many.
int ExtractObjects(ByteSource& input, std::span<const ExtractRow> table, int maximum,
                   Bytes& output);
int ExtractObjects(ByteView input, std::span<const ExtractRow> table, int maximum, Bytes& output);

} // namespace orvex
