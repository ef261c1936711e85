// The virtual JV-2080: a deterministic model of the instrument's MIDI side. Bytes and a clock go
// in; DT1 messages with the times at which they leave the instrument come out.
//
// Use:
//   VirtualJv2080 jv;                          // factory content, patch mode, device byte 10h
//   jv.Receive(bytes, now);                    // any MIDI stream, in pieces of any size
//   for (auto& m : jv.TakeDue(now)) send(m);   // what is due by `now` (TakeAll(): everything)
//   jv.NextSendTime();                         // when to look again
// Times are microseconds on the caller's clock (any origin, never going back). The model has no
// thread and no lock: a port that feeds it from one thread and drains it from another guards it.
//
// Input is parsed as a MIDI stream: running status, real-time bytes (F8..FF) anywhere, also
// inside SysEx, SysEx of any length; a SysEx cut off by another status byte is dropped and that
// byte starts the next message. Understood:
//   DT1 (F0 41 dev 6A 12 ...)  writes into memory when the checksum is right, the device byte is
//                              the instrument's and all data land inside one block; otherwise it
//                              is ignored. A sound-mode byte outside 0..2 is not stored.
//   RQ1 (F0 41 dev 6A 11 ...)  answered with one DT1 per block (or the covered part of one) in the
//                              range, in address order; a range that covers no block gets nothing.
//   F0 7E 7F|dev 09 01/02 F7   GM System On selects GM mode; Off returns to the mode before it.
//   Bn 00 / Bn 20 then Cn pp   on the patch receive channel (not in GM mode) moves the current
//                              patch reference (system common 02..05: group type, group id,
//                              patch number high and low nibble) when the group exists:
//                                50/00 USER (0,1)      51/00..04 PRA,PRB,PRC,GM,PRE (0,3..7)
//                                52/00 data card (0,2) 54/2k,2k+1 board k = A..H (2,id), numbers
//                                                      1-128 and 129-256
//                              Every channel starts in bank 50/00. In patch mode a user patch
//                              is also copied into the temporary patch, as the panel does.
//   every channel message      recorded (notes, controllers, All Sound Off, Reset All
//                              Controllers, program changes ...) for tests to read.
#pragma once

#include "engine/instrument/memory_map.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/roland.h"

#include <array>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvex {

// The name of the instrument as a MIDI device of the program and as the sim's port.
inline constexpr std::string_view kVirtualJv2080Name = "Orvex Virtual JV-2080";

using SimTime = std::chrono::microseconds;

// MIDI 1.0 on a cable: 3,125 bytes a second.
inline constexpr SimTime kWireByteTime{320};

enum class SoundMode : std::uint8_t { Performance = 0, Patch = 1, Gm = 2 };

// The current patch: system common bytes 02..05.
struct PatchReference {
    std::uint8_t groupType = 0; // 0 internal/user/card, 2 expansion board
    std::uint8_t groupId = 1;   // 1 USER, 2 card, 3..7 presets A-C, GM, E; a board's id
    int number = 0;             // 0-based, 0..255
    friend bool operator==(const PatchReference&, const PatchReference&) = default;
};

// Expansion board slots A-H are 0..7; the data card slot is kCardSlot.
inline constexpr int kBoardSlots = 8;
inline constexpr int kCardSlot = 8;
inline constexpr int kSlotCount = 9;

// What is fitted: a group id 1..127 per slot, 0 for an empty slot. A board answers bank select
// 54h with group type 2 and its id; the card answers 52h/00 with group type 0 and id 2 whatever
// its number (the number only tells that a card is in).
struct BoardFitting {
    std::array<std::uint8_t, kSlotCount> groupId{};
    friend bool operator==(const BoardFitting&, const BoardFitting&) = default;
};

// How answers leave the instrument. At wire speed each message takes 320 us a byte; `gap` is
// the pause between the end of one message and the start of the next (Roland asks for about
// 20 ms). Unthrottled: every message is due at once, as fast as the port takes it.
struct Pacing {
    bool wireSpeed = true;
    SimTime gap = std::chrono::milliseconds(20);
    static Pacing Unthrottled() { return Pacing{false, SimTime{0}}; }
};

// Faults for tests. Messages are counted from 0 over the SysEx messages the instrument sends
// after ArmFaults (answers and panel dumps alike). Each numbered fault fires once.
struct FaultPlan {
    std::optional<std::size_t> dropMessage;        // this message is not sent at all
    std::optional<std::size_t> corruptMessage;     // one byte of this message is changed (XOR 01h)
    std::size_t corruptOffset = 9;                 // ...this one, kept between F0 and F7
    std::optional<std::size_t> stallBeforeMessage; // the output stops before this message...
    SimTime stall{0};                              // ...for this long
    // Inside every SysEx sent, after each `realTimeEvery` bytes, one real-time byte: F8, FE, F8...
    std::size_t realTimeEvery = 0;
};

struct InstrumentOptions {
    std::uint8_t deviceByte = 0x10; // unit id 17
    int patchReceiveChannel = 0;    // 0-based
    Pacing pacing{};
    BoardFitting boards{};
};

// One message as it leaves the instrument.
struct TimedMessage {
    SimTime time{0};
    Bytes bytes;
};

// One channel message as it arrived (running status expanded; data2 is 0 for 2-byte messages).
struct ChannelEvent {
    SimTime time{0};
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

// Counts of what came in and went out, for tests and the sim's log.
struct InstrumentStats {
    std::uint64_t bytesIn = 0;
    std::uint64_t sysExIn = 0; // complete SysEx messages (F0..F7) of any kind
    std::uint64_t dt1Applied = 0;
    std::uint64_t dt1Ignored = 0; // wrong checksum, foreign device, outside one block...
    std::uint64_t rq1Answered = 0;
    std::uint64_t rq1Unanswered = 0;  // covered no block, or malformed
    std::uint64_t truncatedSysEx = 0; // cut off by a status byte
    std::uint64_t otherSysEx = 0;     // SysEx the instrument does not understand
    std::uint64_t realTimeIn = 0;
    std::uint64_t channelMessages = 0;
    std::uint64_t messagesOut = 0;
    std::uint64_t bytesOut = 0;
    std::uint64_t messagesDropped = 0; // answers that found the output queue full
};

// What the output queue holds at most: many full dumps (128,840 bytes each), so that a flood of
// requests cannot take the memory of the machine; what comes beyond is dropped, as an
// instrument's full output buffer would.
inline constexpr std::size_t kMaxQueuedOutput = std::size_t{2} << 20;

class VirtualJv2080 {
public:
    explicit VirtualJv2080(InstrumentOptions options = {});

    // Feeds received bytes; answers are scheduled from `now` on (after what is still queued).
    void Receive(ByteView bytes, SimTime now);

    // Starts a bulk dump of dump area 1..15 as if from the panel (see DumpAreaRange); it sends
    // exactly the area's JV-2080 dump size. False for an unknown area.
    bool StartPanelDump(int area, SimTime now);

    // Output: the queued messages due by `now`, all of them, or all concatenated.
    std::vector<TimedMessage> TakeDue(SimTime now);
    std::vector<TimedMessage> TakeAll();
    Bytes TakeAllBytes();
    // When the next queued message is due; nothing when the queue is empty.
    std::optional<SimTime> NextSendTime() const;
    std::size_t QueuedMessages() const { return queue_.size(); }
    // Forgets queued output and a half-received message (a port closing).
    void ClearOutput();

    // Settings.
    void SetPacing(const Pacing& pacing) { options_.pacing = pacing; }
    const Pacing& GetPacing() const { return options_.pacing; }
    void SetGap(SimTime gap) { options_.pacing.gap = gap; }
    void SetPatchReceiveChannel(int channel) { options_.patchReceiveChannel = channel & 0x0F; }
    void SetDeviceByte(std::uint8_t device) { options_.deviceByte = device & 0x7F; }
    std::uint8_t DeviceByte() const { return options_.deviceByte; }
    // A group id above 127 cannot go out in a data byte: it leaves the slot empty.
    void FitBoards(const BoardFitting& boards);
    // groupId 0 empties the slot; a slot outside 0..8 is ignored.
    void FitBoard(int slot, std::uint8_t groupId);
    const BoardFitting& Boards() const { return options_.boards; }
    void ArmFaults(const FaultPlan& plan);
    void ClearFaults() { ArmFaults(FaultPlan{}); }
    // One line per understood or rejected message, for the sim's --log. Off when empty.
    void SetLog(std::function<void(std::string_view)> log) { log_ = std::move(log); }

    // State.
    SoundMode Mode() const;
    PatchReference CurrentPatch() const;
    // Data of the block at exactly `blockAddress`; empty when no block starts there.
    ByteView Block(const Address& blockAddress) const;
    // One data byte; nothing when the address lies in no block.
    std::optional<std::uint8_t> ReadByte(const Address& address) const;
    // All block data in address order (Jv2080MemoryBytes() bytes).
    const Bytes& MemoryImage() const { return memory_; }
    // Back to the generated factory content and patch mode; settings and boards stay.
    void ResetMemory();

    // What came in on the channels: the last kMaxEvents channel messages.
    static constexpr std::size_t kMaxEvents = 65536;
    const std::deque<ChannelEvent>& ChannelEvents() const { return events_; }
    void ClearChannelEvents() { events_.clear(); }
    bool NoteSounding(int channel, int key) const;
    const InstrumentStats& Stats() const { return stats_; }

private:
    void HandleByte(std::uint8_t b, SimTime now);
    void HandleSysEx(SimTime now);
    void HandleChannelMessage(SimTime now);
    void HandleDt1(SimTime now);
    void HandleRq1(SimTime now);
    void HandleUniversal();
    void ProgramChange(int channel, int program);
    void AnswerRange(LinearAddress start, LinearAddress end, SimTime now);
    void Emit(Bytes message, SimTime now);
    void Log(std::string_view line) const;

    InstrumentOptions options_;
    Bytes memory_;
    SoundMode modeBeforeGm_ = SoundMode::Patch;

    // Parser state.
    static constexpr std::size_t kMaxSysEx = 1024; // longer SysEx cannot be a valid DT1 or RQ1
    std::array<std::uint8_t, kMaxSysEx> sysEx_{};
    std::size_t sysExLength_ = 0;
    bool inSysEx_ = false;
    bool sysExOverlong_ = false;
    std::uint8_t runningStatus_ = 0;
    std::uint8_t data_[2]{};
    int dataCount_ = 0;
    int dataNeeded_ = 0;

    std::array<std::uint8_t, 16> bankMsb_{};
    std::array<std::uint8_t, 16> bankLsb_{};
    std::array<std::bitset<128>, 16> sounding_{};
    std::deque<ChannelEvent> events_;

    // Output.
    std::deque<TimedMessage> queue_;
    std::size_t queuedBytes_ = 0;
    bool dropping_ = false; // said once per spell of a full queue
    SimTime busyUntil_{0};
    FaultPlan faults_{};
    std::size_t outCount_ = 0;
    InstrumentStats stats_{};
    std::function<void(std::string_view)> log_;
};

// Text of the sim's options. Boards: comma-separated SLOT=ID with SLOT one of A..H or "card"
// (either case) and ID 1..127, or 0 to leave the slot empty; "card" alone fits a card as
// "card=1"; "" or "none" fits nothing. Example "A=2,B=5,card=1". On error `error` says why and
// `out` is untouched.
bool ParseBoards(std::string_view text, BoardFitting& out, std::string& error);
// The same syntax back ("A=2,B=5,card=1"; "none" when nothing is fitted).
std::string FormatBoards(const BoardFitting& boards);
// A dump area by number ("1".."15") or name ("patch bank", "perf.bank", either case; '-' or '_'
// may stand for the blank: "patch-bank"). 0 when it names no area.
int ParseDumpArea(std::string_view text);

} // namespace orvex
