// The capture thread: one library connection of its own, one transaction a capture.
#include "engine/library/library_capture.h"

#include "engine/files/read_file.h"

#include <chrono>

namespace orvex {

// Stores captured patches in the library from one worker thread, fed by a queue under a single
// mutex. Adding a job wakes the worker, which takes jobs in order and alone uses the library
// connection. A second condition variable tells waiters when the queue is empty and no job is in
// hand. The thread starts in the constructor's body, once the members it uses exist.
CaptureQueue::CaptureQueue(std::string path, LibraryCreate create,
                           std::function<void(const CaptureDone&)> done)
    : path_(std::move(path)), create_(create), done_(std::move(done)) {
    worker_ = std::thread([this] { Run(); });
}

CaptureQueue::~CaptureQueue() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Run returns only once the queue is empty, so the join waits for every job still queued.
    worker_.join();
}

void CaptureQueue::SetEnabled(bool on) {
    {
        const std::lock_guard lock(mutex_);
        enabled_ = on;
        if (!on) {
            jobs_.clear();
        }
    }
    // Clearing the queue can itself make it idle, with no job left to signal that.
    idle_.notify_all();
}

bool CaptureQueue::Enabled() const {
    const std::lock_guard lock(mutex_);
    return enabled_;
}

namespace {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

void CaptureQueue::Add(ByteView data, SightingKind how, const std::string& file) {
    if (!data.empty()) {
        Queue({Bytes(data.begin(), data.end()), how, file, NowMs()});
    }
}

void CaptureQueue::AddFile(const std::string& path, SightingKind how) {
    if (!path.empty()) {
        Queue({{}, how, path, NowMs(), true});
    }
}

void CaptureQueue::Queue(Job job) {
    {
        const std::lock_guard lock(mutex_);
        if (!enabled_) {
            return;
        }
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void CaptureQueue::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

void CaptureQueue::Run() {
    std::unique_ptr<PatchLibrary> library;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            return; // stopping, with nothing left to store
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // Set under the same lock as the pop, so WaitIdle never sees an empty queue while a job is
        // still in hand.
        busy_ = true;
        lock.unlock();
        CaptureDone done{job.how, job.file, {}};
        std::string error;
        if (job.readFile && !ReadWholeFile(job.file, kMaxCaptureFile, job.data, error)) {
            done.report.error = error;
        } else {
            // Kept open for later jobs; after a failed open the next job tries again.
            if (!library) {
                library = PatchLibrary::Open(path_, error, nullptr, create_);
            }
            if (library) {
                done.report = library->Capture(job.data, job.how, job.file, job.time);
            } else {
                done.report.error = error;
            }
        }
        if (done_) {
            // Runs before busy_ is cleared, so WaitIdle returns after the callback; a callback
            // that called WaitIdle would wait forever.
            done_(done);
        }
        lock.lock();
        busy_ = false;
        idle_.notify_all();
    }
}

} // namespace orvex
