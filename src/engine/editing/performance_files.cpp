// SysEx and format-1 MIDI files of the performance editor.
#include "engine/editing/performance_files.h"

#include "engine/editing/editor_save.h"

#include "engine/files/sysex_file.h"
#include "engine/params/param_tables.h"
#include "engine/sysex/models.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/text.h"

namespace orvex {

namespace {

// Builds the MIDI file bytes and drives the saving of a performance. The MIDI path writes the file
// header, one track with the tempo map and the messages of Send, then one short track per part;
// each track is collected in an event buffer first, because its chunk header needs the finished
// length. Both save functions build the same kind of request, whose callbacks produce the SysEx or
// MIDI bytes when the save routine calls them. The model is marked saved after that routine
// reports Saved, so a cancelled or failed save leaves its changed state alone.
constexpr std::uint8_t kFileHeader[] = {
    'M',  'T',  'h', 'd', 0x00, 0x00, 0x00, 0x06, // header chunk, 6 bytes
    0x00, 0x01,                                   // format 1
    0x00, 0x11,                                   // 17 tracks
    0x00, 0x60,                                   // 96 ticks per quarter note
};

// Every event starts with delta time 0. In the SMPTE offset, 60h packs rate code 3 (30 fps) with
// hour 0; the time signature's second byte is a power of two, so 04 02 means 4 over 2^2.
constexpr std::uint8_t kTempoMap[] = {
    0x00, 0xFF, 0x54, 0x05, 0x60, 0x00, 0x03, 0x00, 0x00, // SMPTE offset 30 fps, 0:00:03.00.00
    0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,       // time signature 4/4
    0x00, 0xFF, 0x59, 0x02, 0x00, 0x00,                   // key signature C major
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,             // tempo 500000 us per quarter
};

constexpr std::uint8_t kEndOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
constexpr std::uint8_t kAllSoundOff = 0x78;
// Bit 7 of a length byte means that another one follows, so 127 is the most a single byte can say.
constexpr std::size_t kMaxNameLength = 127; // its length is one byte

void Put(Bytes& out, ByteView bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Every message of the performance is below 16,384 bytes, so this is one or two bytes.
void PutVariableLength(Bytes& out, std::uint32_t value) {
    // Five groups of 7 bits give 35 bits, enough for any 32-bit value.
    std::uint8_t bytes[5];
    int n = 0;
    // The lowest group is stored first without the continuation bit, because the buffer is emptied
    // backwards. 200 is stored as 48h, 81h and written as 81 48.
    bytes[n++] = static_cast<std::uint8_t>(value & 0x7F);
    while ((value >>= 7) != 0) {
        bytes[n++] = static_cast<std::uint8_t>(0x80 | (value & 0x7F));
    }
    while (n > 0) {
        out.push_back(bytes[--n]);
    }
}

void PutTrackName(Bytes& out, std::string_view name) {
    name = name.substr(0, kMaxNameLength);
    Put(out, std::initializer_list<std::uint8_t>{0x00, 0xFF, 0x03});
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

// "MTrk", the number of bytes after the length, the events.
void PutTrack(Bytes& out, const Bytes& events) {
    // The end-of-track event counts too, so it must be in `events` before this call.
    const auto n = static_cast<std::uint32_t>(events.size());
    Put(out, std::initializer_list<std::uint8_t>{
                 'M', 'T', 'r', 'k', static_cast<std::uint8_t>(n >> 24),
                 static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
                 static_cast<std::uint8_t>(n)});
    Put(out, events);
}

// The name bytes of an image as stored, blanks at both ends removed.
std::string StoredName(ByteView image) {
    // An empty or short view gives an empty name instead of a read past its end.
    if (image.size() < 21) {
        return {};
    }
    return TrimSpaces(std::string(image.begin() + 9, image.begin() + 21));
}

} // namespace

void AppendMidiSysExEvent(Bytes& track, ByteView message) {
    // Anything that is not a SysEx message leaves the track untouched.
    if (message.size() < 2 || message.front() != kSysExStart) {
        return;
    }
    track.push_back(0x00);
    track.push_back(kSysExStart);
    PutVariableLength(track, static_cast<std::uint32_t>(message.size() - 1));
    Put(track, message.subspan(1));
}

Bytes BuildPerformanceMidiFile(const PerformanceModel& model) {
    // The header promises a track for each part, so nothing is built without them.
    if (!model.HasParts()) {
        return {};
    }
    Bytes out(std::begin(kFileHeader), std::end(kFileHeader));

    Bytes events;
    PutTrackName(events, std::string(ModelName(kTargetModel)) + " Temporary Performance / " +
                             StoredName(model.Image()));
    Put(events, kTempoMap);
    const Bytes sysex = model.SendBytes();
    for (std::size_t pos = 0; pos < sysex.size();) {
        const std::size_t n = NextMessageLength(sysex, pos);
        // A length of 0 would never advance `pos`; leaving the loop here keeps it finite.
        if (n < 2) {
            break;
        }
        AppendMidiSysExEvent(events, ByteView(sysex).subspan(pos, n));
        pos += n;
    }
    Put(events, kEndOfTrack);
    PutTrack(out, events);

    for (int part = 0; part < kPerfParts; ++part) {
        events.clear();
        PutTrackName(events, StoredName(model.PartPatch(part)));
        events.push_back(0x00);
        // The channel was checked when the grid was filled; the mask keeps the status byte a
        // controller message whatever the data hold.
        events.push_back(static_cast<std::uint8_t>(0xB0 | (model.PartChannel(part) & 0x0F)));
        events.push_back(kAllSoundOff);
        events.push_back(0x00);
        Put(events, kEndOfTrack);
        PutTrack(out, events);
    }
    return out;
}

namespace {

// The callbacks hold the model by reference, so the request must not outlive it.
SaveRequest PerformanceSaveRequest(PerformanceModel& model, bool wholeBank) {
    SaveRequest request;
    request.title = wholeBank ? "Save Performance Bank" : "Save Performance";
    request.midiQuestion = kExportMidiQuestion;
    if (!model.HasParts()) {
        request.midiRefused = kPartsNotLoaded;
    }
    request.sysExFile = [&model, wholeBank](Dialogs&) { return model.SysExFileBytes(wholeBank); };
    request.midiFile = [&model](Dialogs&) { return BuildPerformanceMidiFile(model); };
    return request;
}

} // namespace

bool SavePerformanceFile(PerformanceModel& model, const std::string& path, bool wholeBank,
                         Dialogs& dialogs, const std::string& ownerCaption) {
    if (SaveEditorFileTo(PerformanceSaveRequest(model, wholeBank), path, dialogs, ownerCaption) !=
        SaveResult::Saved) {
        return false;
    }
    model.MarkSaved(wholeBank);
    return true;
}

bool SavePerformance(PerformanceModel& model, std::string& fileName, Dialogs& dialogs,
                     const std::string& ownerCaption) {
    // The question comes up in bank mode alone; in other modes `wholeBank` is false without
    // asking.
    const bool wholeBank =
        model.Mode() == AreaPerfBank && dialogs.AskYesNo(kSaveWholeBankQuestion, ownerCaption);
    if (SaveEditorFile(PerformanceSaveRequest(model, wholeBank), fileName, dialogs, ownerCaption) !=
        SaveResult::Saved) {
        return false;
    }
    model.MarkSaved(wholeBank);
    return true;
}

} // namespace orvex
