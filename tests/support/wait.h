// Waiting for a condition instead of sleeping a fixed time, for tests without an event loop.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace orvex::testing {

// Seconds of the steady clock since `start`.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Polls `done` every `pollMs` until it holds or `limitSeconds` pass; whether it held. The limit
// only keeps a broken test from hanging; it is never what a test checks.
inline bool WaitUntil(const std::function<bool()>& done, double limitSeconds = 30,
                      int pollMs = 10) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(limitSeconds));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}

} // namespace orvex::testing
