// The one paced sender: a string of SysEx messages sent piece by piece with the SendDelay gap,
// progress after each piece, a stop request and a wait that lets the caller's events run. The
// main window's Send, an editor's send with progress and orvex-tool send all go through it.
#pragma once

#include "engine/sysex/bytes.h"

#include <cstddef>
#include <functional>

namespace orvex {

struct PacedSendOptions {
    // 0: whole messages, each up to its F7 (an editor's send; trailing bytes without an F7 are
    // never sent). Otherwise pieces of at most this many bytes, cut right after the first F7 in
    // them (the buffer's send, SendBlockSize).
    std::size_t blockSize = 0;
    // Every piece goes out more than this many milliseconds after the one before; the first one
    // waits as long after the start.
    int sendDelayMs = 20;
};

struct PacedSendHooks {
    // Sends one piece and returns when it has left: 0, or the error code (already reported).
    std::function<int(ByteView piece)> send;
    // After each piece that went out: bytes sent so far and the total.
    std::function<void(std::size_t sent, std::size_t total)> progress;
    // Asked before each piece, after its pause: true ends the send there.
    std::function<bool()> stopRequested;
    // Waits about `ms` milliseconds; a program with an event loop lets it run here. Without one
    // the sender sleeps.
    std::function<void(int ms)> wait;
};

struct PacedSendResult {
    std::size_t sent = 0; // bytes of the pieces that went out
    int error = 0;        // the failed piece's code, 0 when none failed
    bool stopped = false; // ended by the stop request
    bool refused = false; // another transfer was running: nothing was sent
};

// Sends `data` as the options say. Stops at the end, at the first failed piece or when asked.
PacedSendResult SendPaced(ByteView data, const PacedSendOptions& options,
                          const PacedSendHooks& hooks);

} // namespace orvex
