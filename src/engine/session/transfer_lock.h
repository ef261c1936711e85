// The scoped hold on the program's one transfer lock: taken only while idle, given back when the
// holder goes, so no early return, stop or error path can leave the program busy.
#pragma once

#include "engine/sysex/transfer.h"

#include <utility>

namespace orvex {

class TransferLock {
public:
    // Holds nothing.
    TransferLock() = default;
    // Takes `mode` to `busy` when it is idle; otherwise holds nothing.
    TransferLock(TransferMode& mode, TransferMode busy) {
        if (mode == TransferMode::Idle && busy != TransferMode::Idle) {
            mode = busy;
            mode_ = &mode;
        }
    }
    TransferLock(TransferLock&& other) noexcept : mode_(std::exchange(other.mode_, nullptr)) {}
    TransferLock& operator=(TransferLock&& other) noexcept {
        if (this != &other) {
            Release();
            mode_ = std::exchange(other.mode_, nullptr);
        }
        return *this;
    }
    TransferLock(const TransferLock&) = delete;
    TransferLock& operator=(const TransferLock&) = delete;
    ~TransferLock() { Release(); }

    // Whether the lock was taken (and not given back yet).
    explicit operator bool() const { return mode_ != nullptr; }
    bool Held() const { return mode_ != nullptr; }

    // Back to idle now; nothing when nothing is held.
    void Release() {
        if (mode_ != nullptr) {
            *mode_ = TransferMode::Idle;
            mode_ = nullptr;
        }
    }

private:
    TransferMode* mode_ = nullptr;
};

} // namespace orvex
