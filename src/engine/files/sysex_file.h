// Loading and saving the SysEx buffer as a raw SysEx file: the buffer's bytes, nothing more.
#pragma once

#include "engine/sysex/dialogs.h"
#include "engine/sysex/sysex_buffer.h"

#include <cstddef>
#include <string>

namespace orvex {

// Replaces the buffer by the whole file. Messages: "Input file is empty" and, for a file that
// does not exist or is a folder, "Can't read <path>" (buffer unchanged); "Not enough memory to
// load file" and "Can't read <path>" for a file that cannot be opened or read (buffer left empty).
[[nodiscard]] bool BufferLoad(SysExBuffer& buffer, const std::string& path, Dialogs& dialogs);

// Writes the whole buffer; an empty buffer writes nothing and succeeds. The bytes go to a
// temporary file in the target's folder that is renamed over the target, so a failed save never
// destroys the file that was there. Messages: "Can't create file <path>", "Write Error".
[[nodiscard]] bool BufferSave(const SysExBuffer& buffer, const std::string& path, Dialogs& dialogs);

// What BufferLoadFile put into the buffer.
struct FileLoad {
    bool loaded = false;      // the buffer holds what the file gave
    bool midiFile = false;    // it was a Standard MIDI File: its SysEx messages were taken
    std::size_t messages = 0; // how many SysEx messages the MIDI file carried
};

// What Open and a dropped file load: a SysEx file as BufferLoad reads it, or the SysEx messages
// of a Standard MIDI File as the converter's "extract SysEx" takes them out (its raw bytes are
// no SysEx to send). The buffer changes only when something was loaded: a file that cannot be
// read (BufferLoad's messages) and a MIDI file without SysEx ("Sorry, no SysEx data found.")
// leave it as it was.
[[nodiscard]] FileLoad BufferLoadFile(SysExBuffer& buffer, const std::string& path,
                                      Dialogs& dialogs);

// The same atomic write for any byte string, for callers that save other data.
[[nodiscard]] bool SaveBytesAtomically(ByteView bytes, const std::string& path, Dialogs& dialogs);

} // namespace orvex
