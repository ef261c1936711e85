// The record through which windows hand dumps to each other, and the program-wide transfer lock.
#pragma once

#include "engine/sysex/bytes.h"
#include "engine/sysex/models.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvex {

// The one lock of the program: every sender checks for Idle before it starts.
enum class TransferMode : int {
    Sending = 1,
    Receiving = 2,
    Idle = 3,
    WaitingForAnswer = 4,
    EditorSending = 5,
};

// Who filled the TransferRecord.
enum class RecordOrigin : int {
    None = 0,
    MainWindow = 1,
    PatchEditor = 2,
    Organizer = 3, // also the bank viewer opening an editor by double click
    PerformanceEditor = 4,
    RhythmEditor = 5,
    BankViewerDrag = 6,
};

// Filled by a sender before a drag or before opening an editor, read by the receiver; it keeps
// its values until the next sender overwrites them.
struct TransferRecord {
    RecordOrigin origin = RecordOrigin::None;
    const void* originWindow = nullptr; // compared, never dereferenced
    int part = 0;                       // part or note index, or the grid a drag starts from
    int channel = 0;                    // 0..15, or the sender's set index for a rhythm note
    DumpArea kind = AreaEmpty;          // what the payload is
    std::string label;                  // paste caption of a copied rhythm note
    Bytes data;                         // whole SysEx messages as they stand in the buffer
    // A drag of several patches: all of them in order, the first also in `data` (a window that
    // takes one patch takes that). Empty for a payload of one.
    std::vector<Bytes> patches;
};

// A record in one expression, with what every sender must say given at once: who fills it, its
// kind and its payload; part, channel and label as the kind needs them (0, 0, none otherwise).
//   TransferRecord r = RecordBuilder(RecordOrigin::PatchEditor, this, AreaPatch, image)
//                          .Channel(channel);
class RecordBuilder {
public:
    RecordBuilder(RecordOrigin origin, const void* window, DumpArea kind, ByteView data) {
        r_.origin = origin;
        r_.originWindow = window;
        r_.kind = kind;
        r_.data.assign(data.begin(), data.end());
    }
    RecordBuilder& Part(int part) {
        r_.part = part;
        return *this;
    }
    RecordBuilder& Channel(int channel) {
        r_.channel = channel;
        return *this;
    }
    RecordBuilder& Label(std::string label) {
        r_.label = std::move(label);
        return *this;
    }
    operator TransferRecord() const& { return r_; }
    operator TransferRecord() && { return std::move(r_); }

private:
    TransferRecord r_;
};

// Length of the complete message that starts at `pos`: up to and including the next F7.
// 0 when no F7 follows, so trailing bytes without an end are never sent.
inline std::size_t NextMessageLength(ByteView bytes, std::size_t pos) {
    for (std::size_t i = pos; i < bytes.size(); ++i) {
        if (bytes[i] == 0xF7) {
            return i - pos + 1;
        }
    }
    return 0;
}

} // namespace orvex
