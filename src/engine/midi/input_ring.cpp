// The MIDI input ring: single-producer, single-consumer slots and the short-message queue.
#include "engine/midi/input_ring.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace orvex {

namespace {

bool IsRealTime(std::uint8_t b) {
    return b >= 0xF8;
}

} // namespace

std::uint32_t PackShortMessage(ByteView bytes) {
    std::uint32_t value = 0;
    // The bytes 90 3C 64 become 0x643C90. Anything past the third byte is ignored.
    for (std::size_t i = 0; i < bytes.size() && i < 3; ++i) {
        value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

int ShortMessageLength(std::uint8_t status) {
    if (status < 0x80) {
        return 3;
    }
    // Channel messages 8n to Bn and En carry two data bytes; Cn and Dn, caught by the next test,
    // carry one.
    if (status < 0xC0 || (status >= 0xE0 && status < 0xF0)) {
        return 3;
    }
    if (status < 0xE0) {
        return 2;
    }
    switch (status) {
    case 0xF1:
    case 0xF3:
        return 2;
    case 0xF2:
        return 3;
    default:
        return 1;
    }
}

// Counts and sizes below 1 are raised to 1, so the modulo steps and the copying loop have
// something to work on. The slots hold atomics and cannot be moved, so the vector gets its final
// size here.
InputRing::InputRing(int slotCount, int slotSize)
    : slots_(static_cast<std::size_t>(std::max(slotCount, 1))), slotSize_(std::max(slotSize, 1)),
      shorts_(kShortQueueSize) {
    for (Slot& s : slots_) {
        s.data = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(slotSize_));
    }
}

void InputRing::Notify() {
    // Only the change from clear to set wakes the consumer; later input joins the same wake-up
    // until TakePending clears the flag. Clearing before draining means that input arriving during
    // the drain raises it again.
    if (!pending_.exchange(true, std::memory_order_acq_rel)) {
        waitCondition_.notify_one();
        if (onPending) {
            onPending();
        }
    }
}

// Leaves the flag up, so it returns at once until TakePending has been called. The caller learns
// from the flag whether the wait timed out.
void InputRing::WaitPending(int timeoutMs) {
    std::unique_lock<std::mutex> lock(waitMutex_);
    waitCondition_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return pending_.load(std::memory_order_acquire); });
}

void InputRing::PutShort(std::uint32_t message) {
    const std::size_t head = shortHead_.load(std::memory_order_relaxed);
    const std::size_t next = (head + 1) % shorts_.size();
    // One entry stays unused so that a full queue differs from an empty one: 4096 entries hold
    // 4095 messages. A full queue raises the same overrun flag that makes PutSysEx drop its bytes.
    if (next == shortTail_.load(std::memory_order_acquire)) {
        lost_.fetch_add(1, std::memory_order_relaxed);
        overrun_.store(true, std::memory_order_release);
        return;
    }
    shorts_[head] = message;
    // Published after the entry is written, so the consumer cannot see the new head before the
    // message.
    shortHead_.store(next, std::memory_order_release);
}

// Spreads the bytes over as many slots as they need. With 8-byte slots, 6 bytes already in the
// slot and 5 arriving with F7 last, the first pass stores 2 and finishes the full slot; the second
// stores 3 in the next slot and finishes it at the F7.
void InputRing::PutSysEx(const std::uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
        if (overrun_.load(std::memory_order_relaxed)) {
            lost_.fetch_add(count - i, std::memory_order_relaxed);
            return;
        }
        Slot& slot = slots_[fill_];
        if (!fillOwned_) {
            if (slot.done.load(std::memory_order_acquire)) {
                // The consumer still holds the slot we need: the ring is full.
                overrun_.store(true, std::memory_order_release);
                // Going round again reaches the overrun test, which counts all the remaining bytes
                // as lost.
                continue;
            }
            fillOwned_ = true;
            fillCount_ = 0;
        }
        std::size_t take =
            std::min<std::size_t>(static_cast<std::size_t>(slotSize_) - fillCount_, count - i);
        bool messageEnds = false;
        if (const void* f7 = std::memchr(bytes + i, 0xF7, take)) {
            take = static_cast<std::size_t>(static_cast<const std::uint8_t*>(f7) - (bytes + i)) + 1;
            messageEnds = true;
        }
        std::memcpy(slot.data.get() + fillCount_, bytes + i, take);
        fillCount_ += static_cast<std::uint32_t>(take);
        // Stored after the copy, so TakeUnfinished can read this many bytes while the slot is
        // still being filled.
        slot.recorded.store(fillCount_, std::memory_order_release);
        i += take;
        if (messageEnds || fillCount_ == static_cast<std::uint32_t>(slotSize_)) {
            // Hands the slot to the consumer together with its bytes and count; the producer must
            // not touch it after this store.
            slot.done.store(true, std::memory_order_release);
            fill_ = (fill_ + 1) % slots_.size();
            fillOwned_ = false;
        }
    }
}

// The SysEx state survives between calls, so a message may span several buffers. For F0 41 F8 10
// F7, F0 41 goes to the slot, F8 to the short queue, then 10 F7 to the slot, which ends up holding
// F0 41 10 F7.
void InputRing::OnMidiBytes(ByteView bytes) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    bool any = false;
    while (i < n) {
        if (inSysEx_) {
            // A run of SysEx bytes up to the end of the message or a real-time byte.
            std::size_t j = i;
            while (j < n && p[j] != 0xF7 && !IsRealTime(p[j])) {
                ++j;
            }
            if (j < n && p[j] == 0xF7) {
                ++j;
                inSysEx_ = false;
            }
            if (j > i) {
                PutSysEx(p + i, j - i);
                any = true;
            }
            i = j;
            if (inSysEx_ && i < n && IsRealTime(p[i])) {
                PutShort(p[i]);
                any = true;
                ++i;
            }
            continue;
        }
        if (p[i] == 0xF0) {
            // The position does not advance: the next round stores the F0 as the first byte of the
            // run.
            inSysEx_ = true;
            continue;
        }
        if (p[i] == 0xF7) {
            // An end without a start: keep it where it came, so nothing disappears.
            PutSysEx(p + i, 1);
            any = true;
            ++i;
            continue;
        }
        // Clipped to what is left of the buffer, so the read stays inside it; the bytes not there
        // are packed as 0.
        const int len = std::min<int>(ShortMessageLength(p[i]), static_cast<int>(n - i));
        PutShort(PackShortMessage(ByteView(p + i, static_cast<std::size_t>(len))));
        any = true;
        i += static_cast<std::size_t>(len);
    }
    inSysExShared_.store(inSysEx_, std::memory_order_relaxed);
    // One notification after the whole buffer, so a woken consumer finds all of it.
    if (any) {
        Notify();
    }
}

// Reads the producer's own unsynchronized fields, so it belongs on the producer's thread. With
// 8-byte slots, 6 bytes filled and 12 asked for, the room grows from 2 to 10 to 18 if the next two
// slots are free. A request larger than the whole ring is refused even when it is empty.
bool InputRing::CanTake(std::size_t bytes) const {
    if (overrun_.load(std::memory_order_relaxed)) {
        return true; // lost anyway until the ring is made anew; waiting would not help
    }
    const std::size_t size = static_cast<std::size_t>(slotSize_);
    std::size_t room = fillOwned_ ? size - fillCount_ : 0;
    std::size_t index = fillOwned_ ? (fill_ + 1) % slots_.size() : fill_;
    const std::size_t others = slots_.size() - (fillOwned_ ? 1 : 0);
    for (std::size_t n = 0; room < bytes && n < others; ++n) {
        if (slots_[index].done.load(std::memory_order_acquire)) {
            return false;
        }
        room += size;
        index = (index + 1) % slots_.size();
    }
    return room >= bytes;
}

void InputRing::OnInputLost(std::uint64_t bytes) {
    lost_.fetch_add(bytes, std::memory_order_relaxed);
    overrun_.store(true, std::memory_order_release);
    // Wakes the consumer even though no bytes arrived, so that it can notice the overrun.
    Notify();
}

bool InputRing::CurrentDone() const {
    return slots_[current_].done.load(std::memory_order_acquire);
}

bool InputRing::TakeCurrent(Bytes& out) {
    Slot& slot = slots_[current_];
    if (!slot.done.load(std::memory_order_acquire)) {
        return false;
    }
    const std::uint32_t n = slot.recorded.load(std::memory_order_relaxed);
    // Skips what TakeUnfinished already delivered: if 6 bytes were taken early and the slot
    // finished with 10, only the last 4 are appended.
    if (n > offset_) {
        out.insert(out.end(), slot.data.get() + offset_, slot.data.get() + n);
    }
    offset_ = 0;
    // The count is reset before `done` is cleared. After that store the producer may be filling
    // the slot again, and a later reset would wipe out its new count.
    slot.recorded.store(0, std::memory_order_relaxed);
    slot.done.store(false, std::memory_order_release);
    current_ = (current_ + 1) % slots_.size();
    return true;
}

int InputRing::TakeDone(Bytes& out) {
    int taken = 0;
    // The limit keeps a producer that refills slots as fast as they are emptied from holding the
    // consumer here.
    while (taken < SlotCount() && TakeCurrent(out)) {
        ++taken;
    }
    return taken;
}

// Gives nothing while the current slot is done, so drain with TakeDone first. If the slot finishes
// during this call, offset_ still marks what was taken and TakeCurrent delivers the rest.
void InputRing::TakeUnfinished(Bytes& out) {
    Slot& slot = slots_[current_];
    if (slot.done.load(std::memory_order_acquire)) {
        return;
    }
    const std::uint32_t n = slot.recorded.load(std::memory_order_acquire);
    if (n > offset_) {
        out.insert(out.end(), slot.data.get() + offset_, slot.data.get() + n);
        offset_ = n;
    }
}

bool InputRing::PopShort(std::uint32_t& message) {
    const std::size_t tail = shortTail_.load(std::memory_order_relaxed);
    if (tail == shortHead_.load(std::memory_order_acquire)) {
        return false;
    }
    message = shorts_[tail];
    // The tail moves only after the message is read, because the producer may overwrite the entry
    // from then on.
    shortTail_.store((tail + 1) % shorts_.size(), std::memory_order_release);
    return true;
}

} // namespace orvex
