// The paced sender's loop, timed by the ElapsedOver stopwatch as every sender of the program is.
#include "engine/session/paced_send.h"

#include "engine/config/config.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/transfer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace orvex {

namespace {

std::size_t NextPiece(ByteView data, std::size_t pos, std::size_t blockSize) {
    return blockSize == 0 ? NextMessageLength(data, pos) : NextSendPiece(data, pos, blockSize);
}

void Wait(const PacedSendHooks& hooks, int ms) {
    if (hooks.wait) {
        hooks.wait(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

} // namespace

PacedSendResult SendPaced(ByteView data, const PacedSendOptions& options,
                          const PacedSendHooks& hooks) {
    PacedSendResult result;
    const int delay = std::max(0, options.sendDelayMs);
    int stopwatch = 0;
    ElapsedOver(false, stopwatch, delay);
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::size_t length = NextPiece(data, pos, options.blockSize);
        if (length == 0) {
            break;
        }
        // The stopwatch counts in 12 bits, so the wait asks for what is left of the gap and
        // ElapsedOver decides; a wait that comes back early only costs another pass.
        while (!ElapsedOver(true, stopwatch, delay)) {
            const int waited = static_cast<int>((MillisecondClock() - stopwatch) & 0x0FFF);
            Wait(hooks, std::clamp(delay + 1 - waited, 1, delay + 1));
        }
        if (hooks.stopRequested && hooks.stopRequested()) {
            result.stopped = true;
            break;
        }
        const int rc = hooks.send ? hooks.send(data.subspan(pos, length)) : 0;
        if (rc != 0) {
            result.error = rc;
            break;
        }
        ElapsedOver(false, stopwatch, delay);
        pos += length;
        result.sent = pos;
        if (hooks.progress) {
            hooks.progress(pos, data.size());
        }
    }
    return result;
}

} // namespace orvex
