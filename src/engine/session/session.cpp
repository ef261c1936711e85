// The session's configuration step, its notifications and the locked paced send.
#include "engine/session/session.h"

#include <algorithm>

namespace orvex {

void Session::BufferChanged(const std::string& path) {
    if (!path.empty()) {
        bufferFileName_ = path;
    }
    bufferKeptIn_.clear();
    // A copy: an observer may add or remove observers while it is told.
    const std::vector<Observer*> observers = observers_;
    for (Observer* o : observers) {
        o->OnBufferChanged(path);
    }
}

void Session::SetConfiguration(Config config) {
    config_ = std::move(config);
    // The command list's entry 0 is always the manual dump.
    if (config_.dumpMacros.empty() || config_.dumpMacros.front().name != kManualDump) {
        // Inserted, not replaced, so the configured macros move down one place and none is lost.
        config_.dumpMacros.insert(config_.dumpMacros.begin(), DumpRequestMacro{kManualDump, {}});
    }
    // These messages are built from the header, so they must be rebuilt whenever it changes.
    fixed_ = BuildFixedMessages(config_.sysExHeader);
    channels_.tx = config_.txChannel;
    channels_.patch = config_.patchChannel;
    // The editor channel starts as the transmit channel; ReportChannel changes it until the next
    // configuration.
    channels_.editor = config_.txChannel;
    channels_.rhythm = config_.rhythmChannel;
}

void Session::ReportChannel(int channel) {
    channels_.editor = channel;
    const std::vector<Observer*> observers = observers_;
    for (Observer* o : observers) {
        o->OnChannelReported(channel);
    }
}

void Session::AddObserver(Observer* observer) {
    if (observer != nullptr &&
        std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void Session::RemoveObserver(Observer* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

// Empty data returns before the lock is tried, so it never reports a refusal. The lock is held
// until the last piece has gone.
PacedSendResult Session::SendPaced(ByteView data, TransferMode mode,
                                   const PacedSendOptions& options, const PacedSendHooks& hooks) {
    if (data.empty()) {
        return {};
    }
    const TransferLock lock = TryLock(mode);
    if (!lock) {
        PacedSendResult refused;
        refused.refused = true;
        return refused;
    }
    return orvex::SendPaced(data, options, hooks);
}

PacedSendOptions Session::BufferSendOptions() const {
    PacedSendOptions o;
    // At least 1, because a block size of 0 would switch the sender to whole messages.
    o.blockSize = static_cast<std::size_t>(std::max(1, config_.sendBlockSize));
    o.sendDelayMs = config_.sendDelay;
    return o;
}

PacedSendOptions Session::MessageSendOptions() const {
    PacedSendOptions o;
    o.blockSize = 0;
    o.sendDelayMs = config_.sendDelay;
    return o;
}

} // namespace orvex
