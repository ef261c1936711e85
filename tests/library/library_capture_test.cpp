// The capture thread: turning it off drops what waits and takes nothing more, on again it takes
// new captures; a file is read when its turn comes, and one that cannot be read says why.
#include "engine/library/library_capture.h"
#include "engine/library/patch_library.h"
#include "support/named_patches.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace orvex {
namespace {

using testing::NamedPatch;
using testing::TempDir;
using testing::WriteFile;

// The names of the library's recent sounds, newest first, with how each came.
std::vector<std::string> Recent(const std::string& path) {
    std::string error;
    auto lib = PatchLibrary::Open(path, error, nullptr, LibraryCreate::Never);
    EXPECT_NE(lib, nullptr) << error;
    std::vector<std::string> out;
    if (lib) {
        for (const LibrarySighting& s : lib->Recent(100)) {
            out.push_back(s.name + " " + SightingKindText(s.how));
        }
    }
    return out;
}

// Holds the capture thread inside its report of the first capture until Release().
class Gate {
public:
    void Wait() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void WaitEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void Release() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

TEST(CaptureQueue, OffDropsWhatWaitsAndOnAgainTakesNewCaptures) {
    TempDir dir;
    const std::string path = dir.File("memory.db");
    Gate gate;
    std::vector<std::string> done;
    std::mutex doneMutex;
    CaptureQueue queue(path, LibraryCreate::IfMissing, [&](const CaptureDone& d) {
        {
            const std::lock_guard lock(doneMutex);
            done.push_back(d.file +
                           (d.report.committed ? " stored" : " failed: " + d.report.error));
        }
        if (d.file == "first.syx") {
            gate.Wait();
        }
    });
    ASSERT_TRUE(queue.Enabled());
    queue.Add(NamedPatch("FIRST", ModelJV2080, 1, 1), SightingKind::Opened, "first.syx");
    gate.WaitEntered(); // the first is stored; the thread is held before it takes the next
    queue.Add(NamedPatch("WAITING 1", ModelJV2080, 1, 2), SightingKind::Opened, "waiting1.syx");
    queue.Add(NamedPatch("WAITING 2", ModelJV2080, 1, 3), SightingKind::Received, "");
    queue.SetEnabled(false);
    EXPECT_FALSE(queue.Enabled());
    queue.Add(NamedPatch("WHILE OFF", ModelJV2080, 1, 4), SightingKind::Saved, "off.syx");
    gate.Release();
    queue.WaitIdle();
    EXPECT_EQ(Recent(path), (std::vector<std::string>{"FIRST opened"}));

    queue.SetEnabled(true);
    queue.Add(NamedPatch("AFTER", ModelJV2080, 1, 5), SightingKind::Saved, "after.syx");
    queue.WaitIdle();
    EXPECT_EQ(Recent(path), (std::vector<std::string>{"AFTER saved", "FIRST opened"}));
    const std::lock_guard lock(doneMutex);
    EXPECT_EQ(done, (std::vector<std::string>{"first.syx stored", "after.syx stored"}));
}

TEST(CaptureQueue, AFileIsReadOnTheCaptureThreadAndOneThatCannotBeSaysWhy) {
    TempDir dir;
    const std::string path = dir.File("memory.db");
    std::vector<CaptureDone> done;
    std::mutex doneMutex;
    CaptureQueue queue(path, LibraryCreate::IfMissing, [&](const CaptureDone& d) {
        const std::lock_guard lock(doneMutex);
        done.push_back(d);
    });
    const std::string file = dir.File("bank.syx");
    Bytes two = NamedPatch("ONE", ModelJV2080, 1);
    const Bytes second = NamedPatch("TWO", ModelJV2080, 2, 5);
    two.insert(two.end(), second.begin(), second.end());
    WriteFile(file, two);
    queue.AddFile(file, SightingKind::Opened);
    queue.AddFile(dir.File("missing.syx"), SightingKind::Opened);
    queue.WaitIdle();
    EXPECT_EQ(Recent(path), (std::vector<std::string>{"TWO opened", "ONE opened"}));
    const std::lock_guard lock(doneMutex);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].file, file);
    EXPECT_TRUE(done[0].report.committed);
    EXPECT_EQ(done[0].report.patches, 2);
    EXPECT_FALSE(done[1].report.committed);
    EXPECT_NE(done[1].report.error.find("missing.syx"), std::string::npos) << done[1].report.error;

    // Off, a file is not even read.
    queue.SetEnabled(false);
    queue.AddFile(file, SightingKind::Saved);
    queue.WaitIdle();
    EXPECT_EQ(done.size(), 2u);
}

} // namespace
} // namespace orvex
