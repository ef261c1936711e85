// Keeping every patch that passes through the program: received dumps and files opened or saved
// are stored in the library on a thread of their own, so a receive or a save never waits for
// the library (another program's import may hold it for seconds).
#pragma once

#include "engine/library/patch_library.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace orvex {

// The largest file a capture reads, as large as any file the library imports.
inline constexpr std::uint64_t kMaxCaptureFile = std::uint64_t{64} << 20;

struct CaptureDone {
    SightingKind how = SightingKind::Received;
    std::string file;
    CaptureReport report;
};

class CaptureQueue {
public:
    // Captures go to the library at `path` ("" the default one), opened on first use: made where
    // there is none when `create` is IfMissing. `done` is called on the capture thread after each
    // capture, failed or not.
    CaptureQueue(std::string path, LibraryCreate create,
                 std::function<void(const CaptureDone&)> done);
    // Stores what is waiting, then ends the thread.
    ~CaptureQueue();
    CaptureQueue(const CaptureQueue&) = delete;
    CaptureQueue& operator=(const CaptureQueue&) = delete;

    // Off: what waits is dropped and nothing more is taken, at once.
    void SetEnabled(bool on);
    bool Enabled() const;
    // Takes a copy of `data` to store with the time of the call; nothing when off.
    void Add(ByteView data, SightingKind how, const std::string& file);
    // The same for the file at `path` as it is, read on the capture thread (at most
    // kMaxCaptureFile bytes), so a window that opened or wrote a file never waits for the read.
    void AddFile(const std::string& path, SightingKind how);
    // Waits until everything taken so far is stored (or has failed).
    void WaitIdle();

private:
    struct Job {
        Bytes data;
        SightingKind how;
        std::string file;
        std::int64_t time;
        bool readFile = false; // the data is the file's, read when its turn comes
    };
    void Queue(Job job);
    void Run();

    const std::string path_;
    const LibraryCreate create_;
    const std::function<void(const CaptureDone&)> done_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool enabled_ = true;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace orvex
