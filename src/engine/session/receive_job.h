// The one receive: a request (or a dump started on the instrument's panel), the watchdog that
// ends it at silence, progress against the answer's expected length, and what is kept when it
// ends early. The main window drives it from its timers and input; orvex-tool runs it with
// RunReceive. GUI-free and MIDI-free: it reaches the ports through its hooks.
#pragma once

#include "engine/session/transfer_lock.h"
#include "engine/sysex/bytes.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace orvex {

struct ReceiveOptions {
    Bytes request;       // empty: a dump started on the instrument's panel
    int silenceMs = 500; // the watchdog: this long without data ends a request's receive
    // Whether a panel dump ends at silence after data too (orvex-tool); otherwise only a stop
    // ends it, and each silent period blinks.
    bool panelEndsAtSilence = false;
    // At the end, also keep the bytes of a message whose end (F7) never came.
    bool keepUnfinished = false;
};

struct ReceiveHooks {
    // Sends the request: 0, or the error code (already reported).
    std::function<int(ByteView request)> send;
    // Takes bytes that arrived; `first` for the answer's first bytes (the moment a window
    // replaces what it held). False ends the receive: they could not be kept (said already).
    std::function<bool(const Bytes& bytes, bool first)> keep;
    // What the input still holds; with `unfinishedToo` also an unended message's bytes.
    std::function<Bytes(bool unfinishedToo)> drain;
    // Whether the input is inside a SysEx message that has not ended.
    std::function<bool()> inSysEx;
    // Each silent period of a panel dump that only a stop ends.
    std::function<void()> blink;
    // The millisecond clock; MillisecondClock when empty.
    std::function<std::int64_t()> now;
};

enum class ReceiveEnd {
    Running,
    Silence,  // the watchdog ended it (a whole answer, or a pause inside one)
    Stopped,  // asked to stop (a Stop button, Ctrl-C)
    PortGone, // a device went away
    NotKept,  // the bytes could not be kept
    NotSent,  // the request did not go out
};

class ReceiveJob {
public:
    // Takes the lock (nothing happens when it is empty and false is returned), throws away what
    // the input held, and sends the request. False, ended NotSent, when the send fails.
    bool Start(TransferLock lock, ReceiveOptions options, ReceiveHooks hooks);
    bool Running() const { return ended_ == ReceiveEnd::Running && lock_.Held(); }

    // Bytes that arrived (the caller's input handler).
    void OnData(const Bytes& bytes);
    // Acts when the watchdog is due: ends the receive or blinks.
    void OnTick();
    // Milliseconds until OnTick has something to do (0: now).
    int MsUntilDue() const;
    // Ends the receive now: what the input still holds is kept, the lock given back.
    void End(ReceiveEnd why);

    ReceiveEnd Ended() const { return ended_; }
    // Whether any answer arrived (a silence without one is "no answer").
    bool Answered() const { return answered_; }
    std::size_t Received() const { return received_; }
    // The answer's size when the request tells it (the instrument's memory map), else 0.
    std::size_t Expected() const { return expected_; }
    const ReceiveOptions& Options() const { return options_; }
    // Whether the last message was cut off: it began and its F7 never came.
    bool CutOff() const { return cutOff_; }
    std::int64_t StartMs() const { return startMs_; }
    std::int64_t FirstDataMs() const { return firstDataMs_; }
    std::int64_t LastDataMs() const { return lastDataMs_; }
    std::int64_t EndMs() const { return endMs_; }

private:
    std::int64_t Now() const;
    bool Keep(const Bytes& bytes);

    TransferLock lock_;
    ReceiveOptions options_;
    ReceiveHooks hooks_;
    ReceiveEnd ended_ = ReceiveEnd::Running;
    bool answered_ = false;
    bool cutOff_ = false;
    std::size_t received_ = 0;
    std::size_t expected_ = 0;
    std::int64_t startMs_ = 0;
    std::int64_t firstDataMs_ = 0;
    std::int64_t lastDataMs_ = 0;
    std::int64_t activityMs_ = 0; // last data, request or blink: the watchdog counts from here
    std::int64_t endMs_ = 0;
};

// For programs without an event loop: runs a started job until it ends. `waitForInput` waits up
// to its milliseconds and handles what came (the input handler calls OnData); `portsThere` is
// asked every 100 ms (false ends it PortGone); `interrupted` ends it Stopped.
ReceiveEnd RunReceive(ReceiveJob& job, const std::function<void(int ms)>& waitForInput,
                      const std::function<bool()>& portsThere,
                      const std::function<bool()>& interrupted);

} // namespace orvex
