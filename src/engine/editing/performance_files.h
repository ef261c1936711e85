// The performance editor's files: the SysEx file of each mode and the format-1 MIDI file of a
// performance with its parts, written through the atomic writer, and the editor's Save.
#pragma once

#include "engine/editing/performance_model.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"

#include <string>

namespace orvex {

inline constexpr const char* kExportMidiQuestion = "Export Performance as MIDI Format 1?";
inline constexpr const char* kPartsNotLoaded = "Parts not loaded. Can't export as Midi.";
inline constexpr const char* kSaveWholeBankQuestion = "Save the whole bank?";

// One SysEx event at tick 0 in a MIDI track: 00, F0, the length of the rest of the message (from
// the byte after F0 up to and including F7) as a variable-length quantity, then those bytes.
void AppendMidiSysExEvent(Bytes& track, ByteView message);

// The MIDI file of a performance with its parts (mode 4; empty otherwise): format 1, 17 tracks,
// 96 ticks per quarter. Track 1 holds the name "JV2080 Temporary Performance / NAME", the tempo
// map (SMPTE offset, 4/4, C major, 120 per minute) and, all at tick 0, the messages of Send as
// SysEx events; tracks 2-17 hold one part each: its patch's (part 10: rhythm set's) name and an
// All Sound Off on its channel.
Bytes BuildPerformanceMidiFile(const PerformanceModel& model);

// Writes the performance to `path`. A name ending in ".mid" (any case) is the MIDI file, in mode
// 4 after kExportMidiQuestion (No writes nothing), in any other mode refused with
// kPartsNotLoaded. Any other name gets the SysEx file (SysExFileBytes(wholeBank)). Only a
// regular file the user may write is replaced, and a failed write leaves it as it was. On
// success the model is marked saved. False, with the message shown, when nothing was written.
[[nodiscard]] bool SavePerformanceFile(PerformanceModel& model, const std::string& path,
                                       bool wholeBank, Dialogs& dialogs,
                                       const std::string& ownerCaption);

// The Save button: in bank mode kSaveWholeBankQuestion, then the save dialog titled "Save
// Performance" (" Bank" added for the whole bank) starting at `fileName` (NoFile the first
// time; it becomes the chosen file), then SavePerformanceFile. False when cancelled or failed.
[[nodiscard]] bool SavePerformance(PerformanceModel& model, std::string& fileName, Dialogs& dialogs,
                                   const std::string& ownerCaption);

} // namespace orvex
