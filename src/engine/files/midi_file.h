// Standard MIDI File export of SysEx data (format 0, one SysEx event per message) and extraction
// of the SysEx events of a MIDI file into a plain SysEx file, plus the MIDI-file recognition rule.
#pragma once

#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvex {

// The track name the converter gives the files it writes.
inline constexpr const char* kConverterTrackName = "Veviru conversion";
// Longer track names are cut to this many bytes (the name's length is stored in one byte).
inline constexpr std::size_t kMaxTrackNameLength = 127;
// The writer looks for a message's F0 and F7 within pieces of this many bytes, so longer
// messages cannot be converted.
inline constexpr std::size_t kMidiScanPiece = 512;
// The extractor skips SysEx events that declare this many bytes or more.
inline constexpr std::uint32_t kMaxSysExPacket = 1024;
// Largest source either transformation takes; the written length and the track length are
// 32-bit numbers, and a MIDI file can be at most about twice its SysEx source.
inline constexpr std::uint64_t kMaxMidiFileSource = 0x7FFF0000;

// Shown once per conversion that left out SysEx messages longer than kMidiScanPiece bytes (the
// result counts them); the file is still written.
inline constexpr const char* kLongSysExMessage = "Long SysEx message found\nCannot handle.";

// Outcome of a transformation from or to a file.
struct MidiFileResult {
    // False when a file could not be read or written, or the source is too large; the message has
    // been shown and the destination was left as it was.
    bool ok = false;
    // Bytes in the destination file. For the extractor 0 means no complete SysEx data was found
    // (or the last message was left open); then no destination file is written and one that
    // already exists is left untouched.
    std::uint32_t bytesWritten = 0;
    // Complete SysEx messages written (a message split into packets counts once).
    std::uint32_t messages = 0;
    // Writer: messages left out for being longer than kMidiScanPiece bytes. Extractor: SysEx
    // events skipped for declaring kMaxSysExPacket bytes or more.
    std::uint32_t skipped = 0;
};

// --- Writing SysEx as a MIDI file --------------------------------------------------------------
//
// The file: header (format 0, one track, 96 ticks per quarter), a track holding the meta events
// track name, SMPTE offset, time signature 4/4, key signature C major and tempo 120, then every
// complete SysEx message of the source as a SysEx event 10 ticks after the previous one, a marker
// "End of SysEx" and the end of the track. Bytes outside F0..F7 are ignored. A message longer
// than 512 bytes (F0 and F7 included) is left out with kLongSysExMessage, and so is a message
// cut off by the end of the source.
//
// Files are streamed: the source is read, and the destination written, in windows of some
// hundred kilobytes, so memory does not grow with the file. The destination is written through a
// temporary file in its folder that replaces it only when everything was written, so a failure
// never destroys the file that was there.
// Messages on failure: "Can't read <path>: <reason>", "Can't create file <path>: <reason>",
// "Can't write <path>: <reason>", "<path> is too large to convert" (sources over
// kMaxMidiFileSource bytes; "The data are too large to convert" for data in memory),
// "Not enough memory to read <path>".

// The whole MIDI file image for SysEx bytes in memory (an empty result only when `data` is larger
// than kMaxMidiFileSource, with a message).
Bytes BuildMidiFileFromSysEx(std::string_view trackName, ByteView data, Dialogs& dialogs);

// SysEx bytes in memory (the editors' data) to a MIDI file at `destination`.
[[nodiscard]] MidiFileResult WriteSysExAsMidiFile(std::string_view trackName, ByteView data,
                                                  const std::string& destination, Dialogs& dialogs);

// A SysEx file (its whole content) to a MIDI file at `destination`. A source without a complete
// message writes nothing (bytesWritten 0; a file already at `destination` is left alone).
[[nodiscard]] MidiFileResult WriteSysExAsMidiFile(std::string_view trackName,
                                                  const std::string& sourcePath,
                                                  const std::string& destination, Dialogs& dialogs);

// --- Extracting SysEx from a MIDI file ---------------------------------------------------------
//
// Walks the chunks and events of the file (delta times, running status, meta events, SysEx events
// and F7 packets), so that an F0 byte in a delta time or a meta event is never taken for a SysEx
// event: an F0 event of 1..1023 bytes whose data end with F7 is a message; one whose data do not
// end with F7 but that is followed by an F7 packet starts a message continued by F7 packets,
// whose data are appended without their status bytes until one ends with F7. The result holds
// each message from F0 to F7, back to back. Events declaring 0 or 1024 and more bytes are
// skipped (and counted). A file whose structure is broken (no header, a chunk or event cut off,
// a status byte a MIDI file cannot hold) is scanned byte by byte instead, as ExtractSysExByScan
// does.

// The extracted bytes; empty when nothing complete was found or a split message is left open at
// the end (then nothing found before it is kept either).
Bytes ExtractSysExFromMidiData(ByteView midiFile);

// The byte scan used for files whose structure is broken: an F0 followed by a length of 1..1023
// bytes whose data end with F7 is a message; data that do not end with F7 but are followed within
// 5 bytes by an F7 start a message continued as above; packets cut off by the end are skipped.
// It takes any F0 for a SysEx status, also one in a delta time or a meta event.
Bytes ExtractSysExByScan(ByteView midiFile);

// The same from a file to a SysEx file at `destination`, written atomically as above; nothing is
// written when nothing is found. Same failure messages as the writer.
[[nodiscard]] MidiFileResult ExtractSysExFromMidiFile(const std::string& sourcePath,
                                                      const std::string& destination,
                                                      Dialogs& dialogs);

// --- Recognition -------------------------------------------------------------------------------

// True when the bytes look like a Standard MIDI File: at least 12 bytes, not F0..F7, beginning
// "MThd" 00 00 00 06 with a format of 0..2, and ending with the end-of-track event FF 2F 00.
bool IsMidiFile(ByteView content);

// The same test on a file, reading only its first 10 and last 3 bytes; false when it cannot be
// read (no message).
bool FileIsMidiFile(const std::string& path);

} // namespace orvex
