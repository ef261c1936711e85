// The virtual JV-2080: MIDI stream parser, memory, RQ1 answers, DT1 writes, patch selection,
// output pacing and fault injection.
#include "engine/instrument/virtual_jv2080.h"

#include "engine/instrument/factory_content.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orvex {

namespace {

// Offsets into the memory image. The system block comes first, at address 0, so for its bytes
// offset and address are the same number; HandleDt1 relies on this to notice a write to the mode.
constexpr std::size_t kModeByte = 0;
constexpr std::size_t kPatchRefByte = 2;

// Blocks of the temporary patch (patch mode) and of user patch 1.
constexpr LinearAddress kTempPatch = ToLinear(Address{0x03, 0x00, 0x00, 0x00});
constexpr LinearAddress kUserPatch1 = ToLinear(Address{0x11, 0x00, 0x00, 0x00});

// Four 7-bit bytes take 11 characters plus the terminator, which fits the 16 of `text`.
std::string Hex(const Address& a) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", a[0], a[1], a[2], a[3]);
    return text;
}

// Splits the number into 7-bit bytes first, so 128 prints as 00 00 01 00 and not as 00 00 00 80.
std::string Hex(std::uint32_t linear) {
    return Hex(FromLinear(linear));
}

} // namespace

// Brings the options into MIDI range before anything uses them: the device byte goes out as a data
// byte and the channel is compared with the 0..15 of a status byte. ResetMemory has to run before
// any message is handled, because Mode reads memory_.
VirtualJv2080::VirtualJv2080(InstrumentOptions options) : options_(options) {
    options_.deviceByte &= 0x7F;
    options_.patchReceiveChannel &= 0x0F;
    FitBoards(options.boards);
    ResetMemory();
}

// Resets the sound memory and what belongs to it: the mode to return to after GM, the bank
// selections and the sounding notes. Queued output, a half-received message, the statistics and
// the fitted boards stay. Bank 50/00 is the user group, so a program change without a bank select
// picks a user patch.
void VirtualJv2080::ResetMemory() {
    memory_ = GenerateFactoryMemory();
    modeBeforeGm_ = SoundMode::Patch;
    bankMsb_.fill(0x50);
    bankLsb_.fill(0x00);
    for (auto& s : sounding_) {
        s.reset();
    }
}

// ---- input -------------------------------------------------------------------------------------

void VirtualJv2080::Receive(ByteView bytes, SimTime now) {
    // Input may be cut anywhere, even inside a message: the parser's whole state is in members, so
    // the next call goes on where this one stopped.
    stats_.bytesIn += bytes.size();
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* const end = p + bytes.size();
    while (p < end) {
        if (inSysEx_) {
            // The bulk of the input: data bytes of a SysEx, copied in runs.
            const std::uint8_t* q = p;
            // A run ends at the first byte with the top bit set. Real-time bytes may stand between
            // the data bytes of a SysEx, so one message can arrive in several runs.
            while (q < end && *q < 0x80) {
                ++q;
            }
            const auto run = static_cast<std::size_t>(q - p);
            if (run != 0) {
                // The strict < keeps one place free for the closing F7. Once a run does not fit,
                // the flag also stops later, shorter runs from being added, which would join bytes
                // that were not neighbours.
                if (!sysExOverlong_ && sysExLength_ + run < kMaxSysEx) {
                    std::memcpy(sysEx_.data() + sysExLength_, p, run);
                    sysExLength_ += run;
                } else {
                    sysExOverlong_ = true;
                }
            }
            p = q;
            if (p == end) {
                break;
            }
            const std::uint8_t b = *p++;
            // F8..FF are counted and skipped without ending the SysEx; any other status byte ends
            // it, F7 properly and the rest by cutting it off.
            if (b >= 0xF8) {
                ++stats_.realTimeIn;
                continue;
            }
            inSysEx_ = false;
            if (b == kSysExEnd) {
                sysEx_[sysExLength_++] = kSysExEnd; // room is kept for it
                HandleSysEx(now);
                continue;
            }
            // Cut off by a status byte: the message is lost and the byte starts the next one.
            ++stats_.truncatedSysEx;
            if (log_) {
                Log("SysEx of " + std::to_string(sysExLength_) + " bytes cut off, dropped");
            }
            // inSysEx_ is already false here, so an F0 that cuts off a message opens a new one and
            // a channel status starts its own.
            HandleByte(b, now);
            continue;
        }
        HandleByte(*p++, now);
    }
}

// Handles one byte outside a SysEx. A status byte sets how many data bytes must follow, and the
// message is acted on when the last of them arrives. Real-time bytes return first, so they disturb
// neither running status nor a half-received message.
void VirtualJv2080::HandleByte(std::uint8_t b, SimTime now) {
    if (b >= 0xF8) {
        ++stats_.realTimeIn;
        return;
    }
    if (b == kSysExStart) {
        inSysEx_ = true;
        sysExOverlong_ = false;
        sysEx_[0] = b;
        sysExLength_ = 1;
        // A SysEx ends running status, so data bytes after its F7 are ignored until a new status
        // byte comes.
        runningStatus_ = 0;
        return;
    }
    if (b >= 0xF1) {
        // System common (F7 alone is a stray end byte): clears running status; F1 and F3 carry
        // one data byte, F2 two, which are skipped.
        runningStatus_ = b;
        dataCount_ = 0;
        dataNeeded_ = b == 0xF2 ? 2 : (b == 0xF1 || b == 0xF3) ? 1 : 0;
        if (dataNeeded_ == 0) {
            runningStatus_ = 0;
        }
        return;
    }
    if (b >= 0x80) {
        runningStatus_ = b;
        dataCount_ = 0;
        // Program change (Cn) and channel pressure (Dn) have one data byte, the other channel
        // messages two.
        dataNeeded_ = (b & 0xF0) == 0xC0 || (b & 0xF0) == 0xD0 ? 1 : 2;
        return;
    }
    if (runningStatus_ == 0) {
        return; // data byte with no status to belong to
    }
    data_[dataCount_++] = b;
    if (dataCount_ < dataNeeded_) {
        return;
    }
    // Only the count is reset: runningStatus_ stays, so 90 3C 40 3C 00 gives two messages, a note
    // on and the same note with velocity 0.
    dataCount_ = 0;
    if (runningStatus_ >= 0xF0) {
        runningStatus_ = 0;
        return;
    }
    HandleChannelMessage(now);
}

void VirtualJv2080::HandleChannelMessage(SimTime now) {
    ++stats_.channelMessages;
    const std::uint8_t status = runningStatus_;
    const int channel = status & 0x0F;
    const std::uint8_t d1 = data_[0];
    const std::uint8_t d2 = dataNeeded_ == 2 ? data_[1] : 0;
    // The event list keeps the newest kMaxEvents entries; the oldest goes first.
    if (events_.size() >= kMaxEvents) {
        events_.pop_front();
    }
    events_.push_back(ChannelEvent{now, status, d1, d2});
    if (log_) {
        char text[32];
        std::snprintf(text, sizeof text, dataNeeded_ == 2 ? "%02X %02X %02X" : "%02X %02X", status,
                      d1, d2);
        Log(text);
    }

    // One bit per key. d1 can index it unchecked because HandleByte passes only data bytes below
    // 80.
    auto& notes = sounding_[static_cast<std::size_t>(channel)];
    switch (status & 0xF0) {
    case 0x80:
        notes.reset(d1);
        break;
    case 0x90:
        // A note on with velocity 0 is a note off.
        notes.set(d1, d2 != 0);
        break;
    case 0xB0:
        // Bank select is only remembered, for each channel separately; it takes effect with the
        // next program change there.
        if (d1 == 0x00) {
            bankMsb_[static_cast<std::size_t>(channel)] = d2;
        } else if (d1 == 0x20) {
            bankLsb_[static_cast<std::size_t>(channel)] = d2;
        } else if (d1 == 120 || d1 == 123) { // All Sound Off, All Notes Off
            notes.reset();
        }
        break;
    case 0xC0:
        ProgramChange(channel, d1);
        break;
    default:
        break;
    }
}

// Turns bank and program into a patch reference of group type, group id and number from 0. Only
// the patch receive channel counts, and in GM mode nothing is selected. A bank that leads to no
// group leaves the current patch as it was.
void VirtualJv2080::ProgramChange(int channel, int program) {
    if (channel != options_.patchReceiveChannel || Mode() == SoundMode::Gm) {
        return;
    }
    const std::uint8_t msb = bankMsb_[static_cast<std::size_t>(channel)];
    const std::uint8_t lsb = bankLsb_[static_cast<std::size_t>(channel)];
    std::optional<PatchReference> to;
    if (msb == 0x50 && lsb == 0) {
        to = PatchReference{0, 1, program};
    } else if (msb == 0x51 && lsb <= 4) {
        // LSB 0..4 gives group ids 3..7.
        to = PatchReference{0, static_cast<std::uint8_t>(3 + lsb), program};
    } else if (msb == 0x52 && lsb == 0 && options_.boards.groupId[kCardSlot] != 0) {
        to = PatchReference{0, 2, program};
    } else if (msb == 0x54 && lsb < 2 * kBoardSlots) {
        // Two LSB values belong to each board slot, the odd one for patches from 129 on: LSB 1
        // with program 9 is slot 0, number 1 * 128 + 9 = 137. An id of 0 means an empty slot, and
        // `to` stays unset.
        const std::uint8_t id = options_.boards.groupId[lsb / 2u];
        if (id != 0) {
            to = PatchReference{2, id, (lsb & 1) * 128 + program};
        }
    }
    if (!to) {
        if (log_) {
            Log("program change " + std::to_string(program + 1) + " in bank " +
                std::to_string(msb) + "/" + std::to_string(lsb) + ": no such group, unchanged");
        }
        return;
    }
    memory_[kPatchRefByte] = to->groupType;
    memory_[kPatchRefByte + 1] = to->groupId;
    // The number is stored as two nibbles, high one first, since it can go past the 7 bits of a
    // data byte: 137 (hex 89) becomes 08 09. CurrentPatch joins them again.
    memory_[kPatchRefByte + 2] = static_cast<std::uint8_t>(to->number >> 4);
    memory_[kPatchRefByte + 3] = static_cast<std::uint8_t>(to->number & 0x0F);
    // Selecting a user patch in patch mode loads it into the temporary patch, as on the panel.
    if (to->groupType == 0 && to->groupId == 1 && Mode() == SoundMode::Patch) {
        const auto blocks = Jv2080Blocks();
        // A patch is five consecutive blocks, the common part and four tones, so program 2 starts
        // 10 blocks after user patch 1. Source and target blocks have the same lengths in the same
        // order, which lets them be copied one by one.
        const std::size_t from = FirstBlockEndingAfter(kUserPatch1) + 5u * program;
        const std::size_t into = FirstBlockEndingAfter(kTempPatch);
        for (std::size_t i = 0; i < 5; ++i) {
            std::copy_n(memory_.begin() + blocks[from + i].offset, blocks[from + i].length,
                        memory_.begin() + blocks[into + i].offset);
        }
    }
    if (log_) {
        Log("program change: patch " + std::to_string(to->groupType) + "/" +
            std::to_string(to->groupId) + " #" + std::to_string(to->number + 1));
    }
}

// Sorts a complete message, whose length counts F0 and F7. Sound messages for another device byte
// are counted and left alone. Only DT1 and RQ1 go on to their own handlers, where length and
// checksum are checked.
void VirtualJv2080::HandleSysEx(SimTime now) {
    ++stats_.sysExIn;
    const std::uint8_t* m = sysEx_.data();
    const std::size_t n = sysExLength_;
    if (n >= 5 && m[1] == kRolandId && m[3] == kModelId && (m[4] == kCmdDt1 || m[4] == kCmdRq1)) {
        if (m[2] != options_.deviceByte || sysExOverlong_) {
            if (m[4] == kCmdDt1) {
                ++stats_.dt1Ignored;
            } else {
                ++stats_.rq1Unanswered;
            }
            if (log_) {
                Log(sysExOverlong_ ? "Roland message too long, ignored"
                                   : "message for device " + std::to_string(m[2]) + ", ignored");
            }
            return;
        }
        if (m[4] == kCmdDt1) {
            HandleDt1(now);
        } else {
            HandleRq1(now);
        }
        return;
    }
    // GM System On and Off: F0 7E dev 09 01 F7 and the same with 02. Device 7F addresses every
    // instrument.
    if (n == 6 && m[1] == 0x7E && (m[2] == 0x7F || m[2] == options_.deviceByte) && m[3] == 0x09 &&
        (m[4] == 0x01 || m[4] == 0x02)) {
        HandleUniversal();
        return;
    }
    ++stats_.otherSysEx;
    if (log_) {
        Log("SysEx of " + std::to_string(n) + " bytes not understood, ignored");
    }
}

namespace {

// The 7-bit sum from the first address byte through the checksum is 0 in a sound message.
bool ChecksumOk(const std::uint8_t* m, std::size_t n) {
    // The sum stops before the F7. For address 00 00 00 00, data 01 and checksum 7F it is hex 80,
    // whose low 7 bits are 0. A message without these fields would sum to 0 and pass, so callers
    // check the length too.
    unsigned sum = 0;
    for (std::size_t i = 5; i + 1 < n; ++i) {
        sum += m[i];
    }
    return (sum & 0x7F) == 0;
}

} // namespace

// Checks length, checksum, address and data length before anything is written, so a rejected
// message changes no memory. The data may start inside a block but must end within the same one.
void VirtualJv2080::HandleDt1(SimTime /*now*/) {
    const std::uint8_t* m = sysEx_.data();
    const std::size_t n = sysExLength_;
    const auto reject = [&](const char* why) {
        ++stats_.dt1Ignored;
        if (log_) {
            Log(std::string("DT1 ignored: ") + why);
        }
    };
    if (n < kDt1Overhead) {
        return reject("too short");
    }
    if (!ChecksumOk(m, n)) {
        return reject("wrong checksum");
    }
    const Address address{m[5], m[6], m[7], m[8]};
    const LinearAddress at = ToLinear(address);
    const std::size_t count = n - kDt1Overhead;
    const int b = FindBlock(at);
    if (b < 0) {
        return reject("address in no block");
    }
    const MemoryBlock& block = Jv2080Blocks()[static_cast<std::size_t>(b)];
    // Ending exactly at the block's end is allowed: in the 98-byte system block, 2 bytes at
    // address 96 fit (98) and 3 do not (99).
    if (at + count > block.start + block.length) {
        return reject("data run past the end of the block");
    }
    const std::size_t offset = block.offset + (at - block.start);
    // Saved before the copy, which may overwrite it.
    const std::uint8_t oldMode = memory_[kModeByte];
    std::memcpy(memory_.data() + offset, m + kDt1DataOffset, count);
    if (offset == kModeByte && count > 0) {
        const std::uint8_t mode = memory_[kModeByte];
        if (mode > 2) {
            // Only the mode byte is put back; the other bytes of the same message stay written.
            memory_[kModeByte] = oldMode; // not a sound mode: the instrument keeps its own
        } else if (mode == 2 && oldMode != 2) {
            // Remembered only when GM is entered from another mode, as in HandleUniversal, so
            // writing GM twice does not lose the mode to return to.
            modeBeforeGm_ = static_cast<SoundMode>(oldMode);
        }
    }
    ++stats_.dt1Applied;
    if (log_) {
        Log("DT1 " + Hex(address) + ": " + std::to_string(count) + " bytes written");
    }
}

void VirtualJv2080::HandleRq1(SimTime now) {
    const std::uint8_t* m = sysEx_.data();
    const std::size_t n = sysExLength_;
    // F0, four header bytes, four of address, four of size, checksum and F7 make 15.
    if (n != 15 || !ChecksumOk(m, n)) {
        ++stats_.rq1Unanswered;
        if (log_) {
            Log(n != 15 ? "RQ1 of wrong length, ignored" : "RQ1 ignored: wrong checksum");
        }
        return;
    }
    const LinearAddress start = ToLinear(Address{m[5], m[6], m[7], m[8]});
    const LinearAddress size = ToLinear(Address{m[9], m[10], m[11], m[12]});
    // Start and size can together pass the 28-bit address space, so the end is held at its limit.
    const auto end = static_cast<LinearAddress>(
        std::min<std::uint64_t>(std::uint64_t{start} + size, kAddressSpace));
    if (log_) {
        Log("RQ1 " + Hex(start) + " size " + Hex(size));
    }
    AnswerRange(start, end, now);
}

// A second GM On must not store GM as the mode to return to: from mode 0, On, On, Off ends in mode
// 0. GM Off outside GM mode changes nothing.
void VirtualJv2080::HandleUniversal() {
    const SoundMode mode = Mode();
    if (sysEx_[4] == 0x01) {
        if (mode != SoundMode::Gm) {
            modeBeforeGm_ = mode;
            memory_[kModeByte] = static_cast<std::uint8_t>(SoundMode::Gm);
        }
        Log("GM System On");
    } else {
        if (mode == SoundMode::Gm) {
            memory_[kModeByte] = static_cast<std::uint8_t>(modeBeforeGm_);
        }
        Log("GM System Off");
    }
}

// ---- output ------------------------------------------------------------------------------------

bool VirtualJv2080::StartPanelDump(int area, SimTime now) {
    Address start{};
    Address size{};
    if (!DumpAreaRange(area, start, size)) {
        return false;
    }
    if (log_) {
        Log("panel dump of area " + std::to_string(area));
    }
    const LinearAddress from = ToLinear(start);
    AnswerRange(from, from + ToLinear(size), now);
    return true;
}

// Sends one DT1 for each block the range touches, cut to the part inside the range: 128 bytes
// asked from address 96 give one message with the last 2 bytes of the system block, as the next
// block starts at 2048. Gaps between blocks send nothing.
void VirtualJv2080::AnswerRange(LinearAddress start, LinearAddress end, SimTime now) {
    const auto blocks = Jv2080Blocks();
    std::size_t messages = 0;
    for (std::size_t i = FirstBlockEndingAfter(start); i < blocks.size() && blocks[i].start < end;
         ++i) {
        const MemoryBlock& b = blocks[i];
        const LinearAddress from = std::max(start, b.start);
        const LinearAddress to = std::min<LinearAddress>(end, b.start + b.length);
        const SysExHeader header{kSysExStart, kRolandId, options_.deviceByte, kModelId};
        const std::uint8_t* data = memory_.data() + b.offset + (from - b.start);
        Emit(BuildDt1(header, FromLinear(from), ByteView(data, to - from)), now);
        // Counts messages handed to Emit, also those it drops.
        ++messages;
    }
    if (messages == 0) {
        ++stats_.rq1Unanswered;
        Log("no block in the range, no answer");
    } else {
        ++stats_.rq1Answered;
        if (log_) {
            Log("answered with " + std::to_string(messages) + " messages");
        }
    }
}

// Queues one message with its send time. The order of steps matters: messages refused for lack of
// room take no index, a faulted one does, and the sending time is worked out after real-time bytes
// were mixed in, so they take their share.
void VirtualJv2080::Emit(Bytes message, SimTime now) {
    // An empty queue takes a message of any size, so one larger than the limit can still go out.
    if (queuedBytes_ + message.size() > kMaxQueuedOutput && !queue_.empty()) {
        ++stats_.messagesDropped;
        // Logged once for a row of dropped messages; the next one that fits clears the flag.
        if (!dropping_) {
            dropping_ = true;
            Log("output buffer full (" + std::to_string(queuedBytes_) +
                " bytes waiting): answers dropped");
        }
        return;
    }
    dropping_ = false;
    const std::size_t index = outCount_++;
    if (faults_.dropMessage && *faults_.dropMessage == index) {
        Log("fault: message " + std::to_string(index) + " dropped");
        return;
    }
    if (faults_.corruptMessage && *faults_.corruptMessage == index && message.size() > 2) {
        // Keeps F0 and F7 whole: offset 500 in a 20-byte message becomes 18. Flipping the lowest
        // bit leaves a data byte below 80, so the message keeps its framing.
        const std::size_t at =
            std::clamp<std::size_t>(faults_.corruptOffset, 1, message.size() - 2);
        message[at] ^= 0x01;
        Log("fault: message " + std::to_string(index) + " corrupted");
    }
    // A message starts when it is emitted or when the previous one is through, whichever is later.
    SimTime start = std::max(now, busyUntil_);
    if (faults_.stallBeforeMessage && *faults_.stallBeforeMessage == index) {
        start += faults_.stall;
        Log("fault: output stalled before message " + std::to_string(index));
    }
    if (faults_.realTimeEvery != 0 && message.size() > 2) {
        Bytes mixed;
        mixed.reserve(message.size() + message.size() / faults_.realTimeEvery + 1);
        bool clock = true;
        for (std::size_t i = 0; i < message.size(); ++i) {
            mixed.push_back(message[i]);
            // Nothing is added after the last byte: with 4, a 12-byte message gets F8 after byte 4
            // and FE after byte 8, 14 bytes in all.
            if ((i + 1) % faults_.realTimeEvery == 0 && i + 1 < message.size()) {
                mixed.push_back(clock ? 0xF8 : 0xFE);
                clock = !clock;
            }
        }
        message = std::move(mixed);
    }
    const Pacing& pacing = options_.pacing;
    const SimTime wire =
        pacing.wireSpeed ? kWireByteTime * static_cast<std::int64_t>(message.size()) : SimTime{0};
    // The gap is kept even when wire speed is off; then it alone spaces the messages.
    busyUntil_ = start + wire + pacing.gap;
    ++stats_.messagesOut;
    stats_.bytesOut += message.size();
    queuedBytes_ += message.size();
    queue_.push_back(TimedMessage{start, std::move(message)});
}

std::vector<TimedMessage> VirtualJv2080::TakeDue(SimTime now) {
    std::vector<TimedMessage> due;
    // Looks only at the front, as Emit queues messages in order of their start times. `time` is
    // when a message starts, not when its last byte would be through.
    while (!queue_.empty() && queue_.front().time <= now) {
        queuedBytes_ -= queue_.front().bytes.size();
        due.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    return due;
}

// Takes everything whatever its time. busyUntil_ stays, so later messages are still timed after
// those taken here.
std::vector<TimedMessage> VirtualJv2080::TakeAll() {
    std::vector<TimedMessage> all(std::make_move_iterator(queue_.begin()),
                                  std::make_move_iterator(queue_.end()));
    queue_.clear();
    queuedBytes_ = 0;
    return all;
}

Bytes VirtualJv2080::TakeAllBytes() {
    Bytes out;
    for (const TimedMessage& m : queue_) {
        out.insert(out.end(), m.bytes.begin(), m.bytes.end());
    }
    queue_.clear();
    queuedBytes_ = 0;
    return out;
}

std::optional<SimTime> VirtualJv2080::NextSendTime() const {
    if (queue_.empty()) {
        return std::nullopt;
    }
    return queue_.front().time;
}

// Drops waiting output, frees the line at once and forgets a half-received message. Memory, notes
// and bank selections are not touched.
void VirtualJv2080::ClearOutput() {
    queue_.clear();
    queuedBytes_ = 0;
    busyUntil_ = SimTime{0};
    inSysEx_ = false;
    runningStatus_ = 0;
    dataCount_ = 0;
}

void VirtualJv2080::ArmFaults(const FaultPlan& plan) {
    // Counting starts again, so the plan's indices refer to messages from now on, 0 being the next
    // one queued.
    faults_ = plan;
    outCount_ = 0;
}

void VirtualJv2080::FitBoards(const BoardFitting& boards) {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        FitBoard(slot, boards.groupId[static_cast<std::size_t>(slot)]);
    }
}

void VirtualJv2080::FitBoard(int slot, std::uint8_t groupId) {
    if (slot >= 0 && slot < kSlotCount) {
        // Ids above 7F cannot be sent as a data byte and become 0, which ProgramChange reads as an
        // empty slot. The current patch reference is not looked at again here.
        options_.boards.groupId[static_cast<std::size_t>(slot)] = groupId > 0x7F ? 0 : groupId;
    }
}

void VirtualJv2080::Log(std::string_view line) const {
    // Makes calls without a log function harmless; callers test log_ themselves where building the
    // text would cost something.
    if (log_) {
        log_(line);
    }
}

// ---- state -------------------------------------------------------------------------------------

SoundMode VirtualJv2080::Mode() const {
    return static_cast<SoundMode>(memory_[kModeByte]);
}

PatchReference VirtualJv2080::CurrentPatch() const {
    return PatchReference{memory_[kPatchRefByte], memory_[kPatchRefByte + 1],
                          memory_[kPatchRefByte + 2] * 16 + memory_[kPatchRefByte + 3]};
}

ByteView VirtualJv2080::Block(const Address& blockAddress) const {
    const LinearAddress at = ToLinear(blockAddress);
    const int b = FindBlock(at);
    if (b < 0) {
        return {};
    }
    const MemoryBlock& block = Jv2080Blocks()[static_cast<std::size_t>(b)];
    // Only a block's first address is accepted, unlike ReadByte, which takes any address inside a
    // block. The view points into memory_, so later writes show through it and it must not be kept
    // across ResetMemory.
    if (block.start != at) {
        return {};
    }
    return ByteView(memory_.data() + block.offset, block.length);
}

std::optional<std::uint8_t> VirtualJv2080::ReadByte(const Address& address) const {
    const LinearAddress at = ToLinear(address);
    const int b = FindBlock(at);
    if (b < 0) {
        return std::nullopt;
    }
    const MemoryBlock& block = Jv2080Blocks()[static_cast<std::size_t>(b)];
    return memory_[block.offset + (at - block.start)];
}

bool VirtualJv2080::NoteSounding(int channel, int key) const {
    if (channel < 0 || channel > 15 || key < 0 || key > 127) {
        return false;
    }
    return sounding_[static_cast<std::size_t>(channel)].test(static_cast<std::size_t>(key));
}

} // namespace orvex
