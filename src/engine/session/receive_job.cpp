// The receive's states: started (request sent), answered, ended; the watchdog and what is kept.
#include "engine/session/receive_job.h"

#include "engine/config/config.h"
#include "engine/instrument/memory_map.h"

#include <algorithm>
#include <utility>

namespace orvex {

std::int64_t ReceiveJob::Now() const {
    return hooks_.now ? hooks_.now() : MillisecondClock();
}

bool ReceiveJob::Start(TransferLock lock, ReceiveOptions options, ReceiveHooks hooks) {
    if (!lock) {
        return false;
    }
    lock_ = std::move(lock);
    options_ = std::move(options);
    hooks_ = std::move(hooks);
    ended_ = ReceiveEnd::Running;
    answered_ = false;
    cutOff_ = false;
    received_ = 0;
    expected_ = static_cast<std::size_t>(std::max<std::int64_t>(
        0, options_.request.empty() ? 0 : ExpectedAnswerLength(options_.request)));
    // What came before the request is no answer to it.
    if (hooks_.drain) {
        (void)hooks_.drain(false);
    }
    startMs_ = Now();
    firstDataMs_ = lastDataMs_ = endMs_ = 0;
    activityMs_ = startMs_;
    if (!options_.request.empty() && hooks_.send && hooks_.send(options_.request) != 0) {
        End(ReceiveEnd::NotSent);
        return false;
    }
    activityMs_ = Now(); // the silence counts from when the request has gone out
    return true;
}

bool ReceiveJob::Keep(const Bytes& bytes) {
    if (bytes.empty()) {
        return true;
    }
    const bool first = !answered_;
    answered_ = true;
    lastDataMs_ = Now();
    if (first) {
        firstDataMs_ = lastDataMs_;
    }
    activityMs_ = lastDataMs_;
    received_ += bytes.size();
    return !hooks_.keep || hooks_.keep(bytes, first);
}

void ReceiveJob::OnData(const Bytes& bytes) {
    if (!Running()) {
        return;
    }
    if (!Keep(bytes)) {
        End(ReceiveEnd::NotKept);
    }
}

int ReceiveJob::MsUntilDue() const {
    if (!Running()) {
        return 0;
    }
    const std::int64_t left = activityMs_ + options_.silenceMs - Now();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, options_.silenceMs));
}

void ReceiveJob::OnTick() {
    if (!Running() || MsUntilDue() > 0) {
        return;
    }
    const bool panel = options_.request.empty();
    if (!panel || (options_.panelEndsAtSilence && answered_)) {
        End(ReceiveEnd::Silence);
        return;
    }
    activityMs_ = Now();
    if (hooks_.blink) {
        hooks_.blink();
    }
}

void ReceiveJob::End(ReceiveEnd why) {
    if (ended_ != ReceiveEnd::Running || !lock_.Held()) {
        return;
    }
    endMs_ = Now();
    // What the input holds still belongs to this receive, also when it ends early.
    cutOff_ = hooks_.inSysEx && hooks_.inSysEx();
    if (hooks_.drain) {
        const Bytes rest = hooks_.drain(options_.keepUnfinished);
        // After a refusal nothing more is offered: its message has been shown once.
        if (why != ReceiveEnd::NotKept && why != ReceiveEnd::NotSent && !Keep(rest)) {
            why = ReceiveEnd::NotKept;
        }
    }
    ended_ = why;
    lock_.Release();
}

ReceiveEnd RunReceive(ReceiveJob& job, const std::function<void(int ms)>& waitForInput,
                      const std::function<bool()>& portsThere,
                      const std::function<bool()>& interrupted) {
    std::int64_t lastCheck = MillisecondClock();
    while (job.Running()) {
        if (interrupted && interrupted()) {
            job.End(ReceiveEnd::Stopped);
            break;
        }
        waitForInput(std::min(10, std::max(1, job.MsUntilDue())));
        job.OnTick();
        const std::int64_t now = MillisecondClock();
        if (job.Running() && portsThere && now - lastCheck >= 100) {
            lastCheck = now;
            if (!portsThere()) {
                job.End(ReceiveEnd::PortGone);
            }
        }
    }
    return job.Ended();
}

} // namespace orvex
