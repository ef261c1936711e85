// The MIDI input ring: RecBufCount slots of RecBufSize bytes, filled on the back end's thread and
// drained on the caller's thread, plus a queue of short messages for the thru handler.
//
// One producer (the back end's thread) and one consumer (the caller's thread), no locks: a slot
// belongs to the producer until it marks it done (full, or a SysEx message ended in it) and to
// the consumer from then until the consumer re-queues it. When the producer needs a slot that the
// consumer has not re-queued yet, input has overrun the ring: from then on everything is counted
// as lost and the overrun flag stays up until the ring is made anew.
#pragma once

#include "engine/midi/port.h"
#include "engine/sysex/bytes.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvex {

class InputRing : public MidiInputSink {
public:
    static constexpr std::size_t kShortQueueSize = 4096;

    InputRing(int slotCount, int slotSize);

    int SlotCount() const { return static_cast<int>(slots_.size()); }
    int SlotSize() const { return slotSize_; }

    // --- producer (back end's thread) ---
    // Splits the stream into SysEx bytes (into the slots) and short messages (into the queue).
    // Real-time bytes (F8..FF) inside a SysEx message are taken out of it and queued as short
    // messages, so the stored message is the one the sender sent.
    void OnMidiBytes(ByteView bytes) override;
    // Whether the slots ahead of the producer are free for `bytes` more SysEx bytes.
    bool CanTake(std::size_t bytes) const override;
    // The back end lost input before it reached the ring: the ring counts as overrun.
    void OnInputLost(std::uint64_t bytes) override;
    // Called (on the producer's thread) the first time something is waiting after a TakePending.
    std::function<void()> onPending;

    // --- consumer (caller's thread) ---
    // Clears the "something is waiting" flag; call before draining.
    bool TakePending() { return pending_.exchange(false, std::memory_order_acq_rel); }
    bool PendingSet() const { return pending_.load(std::memory_order_acquire); }
    // Waits until something is waiting or `timeoutMs` passed.
    void WaitPending(int timeoutMs);
    // 1-based index of the oldest queued slot (the one the producer fills next or is filling).
    int CurrentSlot() const { return static_cast<int>(current_) + 1; }
    // Whether slot `current` is done.
    bool CurrentDone() const;
    // Appends the bytes of the current slot to `out` and re-queues it when it is done; false
    // when it is not done.
    bool TakeCurrent(Bytes& out);
    // Every done slot from the current one on, oldest first, at most SlotCount() of them.
    int TakeDone(Bytes& out);
    // The bytes written so far into the slot the producer is filling (a SysEx message not yet
    // ended); taken once, what follows comes with the slot when it is done.
    void TakeUnfinished(Bytes& out);
    // Short messages (status in the low byte) in arrival order.
    bool PopShort(std::uint32_t& message);
    bool Overrun() const { return overrun_.load(std::memory_order_acquire); }
    std::uint64_t LostBytes() const { return lost_.load(std::memory_order_relaxed); }
    // Whether a SysEx message has begun and not yet ended.
    bool InSysEx() const { return inSysExShared_.load(std::memory_order_relaxed); }

private:
    struct Slot {
        std::unique_ptr<std::uint8_t[]> data;
        std::atomic<std::uint32_t> recorded{0};
        std::atomic<bool> done{false};
    };

    void PutSysEx(const std::uint8_t* bytes, std::size_t count);
    void PutShort(std::uint32_t message);
    void Notify();

    std::vector<Slot> slots_;
    int slotSize_;

    // Producer side.
    std::size_t fill_ = 0;
    bool fillOwned_ = false;
    std::uint32_t fillCount_ = 0;
    bool inSysEx_ = false;

    // Consumer side.
    std::size_t current_ = 0;
    std::uint32_t offset_ = 0; // bytes of the current slot already taken as unfinished

    std::vector<std::uint32_t> shorts_;
    std::atomic<std::size_t> shortHead_{0}; // next to write (producer)
    std::atomic<std::size_t> shortTail_{0}; // next to read (consumer)

    std::atomic<bool> overrun_{false};
    std::atomic<std::uint64_t> lost_{0};
    std::atomic<bool> pending_{false};
    std::atomic<bool> inSysExShared_{false};
    std::mutex waitMutex_;
    std::condition_variable waitCondition_;
};

// A short message packed as the multimedia services take it: first byte in the lowest 8 bits,
// missing bytes 0.
std::uint32_t PackShortMessage(ByteView bytes);
// How many bytes a short message with this status carries (1..3); 3 for a data byte.
int ShortMessageLength(std::uint8_t status);

} // namespace orvex
