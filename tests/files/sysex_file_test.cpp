// Loading and saving the SysEx buffer as a raw file, and what the user is told when it fails.
#include "engine/files/midi_file.h"
#include "engine/files/sysex_file.h"
#include "engine/sysex/models.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {
namespace {

using testing::ReadFile;
using testing::ScriptedDialogs;
using testing::TempDir;
using testing::WriteFile;

TEST(BufferLoad, ReplacesContentWithExactCapacity) {
    TempDir dir;
    const Bytes patch = testing::MakePatch(ModelJV2080);
    WriteFile(dir.File("a.syx"), patch);
    ScriptedDialogs dialogs;
    SysExBuffer buffer;
    // The 5000 bytes put in first make the capacity larger than the dump, so the 645 below shows
    // that loading shrinks the buffer to the file's length instead of reusing the old space.
    ASSERT_TRUE(buffer.Append(Bytes(5000, 1), dialogs));
    ASSERT_TRUE(BufferLoad(buffer, dir.File("a.syx"), dialogs));
    EXPECT_EQ(buffer.Data(), patch);
    EXPECT_EQ(buffer.Capacity(), 645);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(BufferLoad, FailuresAndWhatTheyLeave) {
    TempDir dir;
    WriteFile(dir.File("empty.syx"), Bytes{});
    WriteFile(dir.File("locked.syx"), Bytes(10, 0xF0));
    ::chmod(dir.File("locked.syx").c_str(), 0);
    // Mode 0 does not stop root, for whom the file would load. The locked case is therefore added
    // just when the permission really holds.
    const bool canReadLocked = ::access(dir.File("locked.syx").c_str(), R_OK) == 0; // root can
    struct Case {
        std::string path;
        std::string message;
        bool keepsOldContent;
    };
    // An empty file, a missing one and a folder are turned down before the buffer is touched, so
    // its three bytes stay.
    std::vector<Case> cases{
        {dir.File("empty.syx"), "Input file is empty", true},
        {dir.File("missing.syx"), "Can't read " + dir.File("missing.syx"), true},
        {dir.Path().string(), "Can't read " + dir.Path().string(), true},
    };
    if (!canReadLocked) {
        // A file with a length that cannot be opened leaves the buffer empty.
        cases.push_back({dir.File("locked.syx"), "Can't read " + dir.File("locked.syx"), false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScriptedDialogs dialogs;
        SysExBuffer buffer;
        ASSERT_TRUE(buffer.Append(Bytes{1, 2, 3}, dialogs));
        EXPECT_FALSE(BufferLoad(buffer, c.path, dialogs));
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
        // The size tells the two kinds of failure apart: 3 when the old bytes are kept, 0 when the
        // buffer was already cleared for a file that then would not open.
        EXPECT_EQ(buffer.Size(), c.keepsOldContent ? 3 : 0);
    }
}

TEST(BufferLoadFile, SysExFilesAsTheyStandMidiFilesByTheirSysEx) {
    TempDir dir;
    ScriptedDialogs dialogs;
    const Bytes bank = testing::MakePatchBank(ModelJV2080, 4);
    WriteFile(dir.File("bank.syx"), bank);
    WriteFile(dir.File("bank.mid"), BuildMidiFileFromSysEx("bank", bank, dialogs));
    // Built from no bytes at all, this is a valid MIDI file without SysEx, used for the "nothing
    // found" case below.
    WriteFile(dir.File("song.mid"), BuildMidiFileFromSysEx("song", Bytes{}, dialogs));
    SysExBuffer buffer;

    FileLoad load = BufferLoadFile(buffer, dir.File("bank.syx"), dialogs);
    EXPECT_TRUE(load.loaded);
    EXPECT_FALSE(load.midiFile);
    EXPECT_EQ(buffer.Data(), bank);

    // The MIDI file's own bytes never land in the buffer, only the SysEx it carries.
    ASSERT_TRUE(buffer.Append(Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, dialogs));
    load = BufferLoadFile(buffer, dir.File("bank.mid"), dialogs);
    EXPECT_TRUE(load.loaded);
    EXPECT_TRUE(load.midiFile);
    // The four patches give 20 messages, 5 for each. The six bytes appended before the load must
    // be gone, so the content is replaced and not extended.
    EXPECT_EQ(load.messages, 20u);
    EXPECT_EQ(buffer.Data(), bank);
    EXPECT_TRUE(dialogs.messages.empty());

    // Nothing to load keeps what the buffer held.
    load = BufferLoadFile(buffer, dir.File("song.mid"), dialogs);
    EXPECT_FALSE(load.loaded);
    // The file is still reported as a MIDI file although nothing was loaded, so a caller has to
    // look at both flags.
    EXPECT_TRUE(load.midiFile);
    EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"Sorry, no SysEx data found."}));
    load = BufferLoadFile(buffer, dir.File("gone.syx"), dialogs);
    EXPECT_FALSE(load.loaded);
    EXPECT_EQ(dialogs.messages.back(), "Can't read " + dir.File("gone.syx"));
    // Both failed loads, the MIDI file without SysEx and the missing file, leave the bank from the
    // last good load in place.
    EXPECT_EQ(buffer.Data(), bank);
}

TEST(BufferSave, WritesRawBytesAndReplacesOldFile) {
    TempDir dir;
    const std::string path = dir.File("bank.syx");
    // The old file is much longer than the new content, so any bytes left over from it would show
    // in the comparison.
    WriteFile(path, Bytes(100000, 0x11));
    ScriptedDialogs dialogs;
    SysExBuffer buffer;
    ASSERT_TRUE(buffer.Append(testing::MakePatch(ModelJV2080), dialogs));
    ASSERT_TRUE(BufferSave(buffer, path, dialogs));
    EXPECT_EQ(ReadFile(path), buffer.Data());
    EXPECT_TRUE(dialogs.messages.empty());
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(BufferSave, EmptyBufferCreatesNoFile) {
    TempDir dir;
    ScriptedDialogs dialogs;
    SysExBuffer buffer;
    // Saving nothing counts as success, so a true result does not prove that a file exists.
    EXPECT_TRUE(BufferSave(buffer, dir.File("none.syx"), dialogs));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.syx")));
}

TEST(BufferSave, FailureKeepsTheExistingFile) {
    TempDir dir;
    ScriptedDialogs dialogs;
    SysExBuffer buffer;
    // The buffer needs some content here, because an empty one would return true without trying to
    // write.
    ASSERT_TRUE(buffer.Append(Bytes{0xF0, 0xF7}, dialogs));

    // Target folder missing.
    EXPECT_FALSE(BufferSave(buffer, dir.File("no/such/x.syx"), dialogs));
    EXPECT_EQ(dialogs.messages.back(), "Can't create file " + dir.File("no/such/x.syx"));

    // A folder in the target's place.
    std::filesystem::create_directory(dir.File("folder.syx"));
    EXPECT_FALSE(BufferSave(buffer, dir.File("folder.syx"), dialogs));
    EXPECT_EQ(dialogs.messages.back(), "Can't create file " + dir.File("folder.syx"));

    // A write that fails half way (file size limit, which holds even for root): the old file
    // stays as it was and no temporary file is left.
    const std::string old = dir.File("old.syx");
    WriteFile(old, Bytes{1, 2, 3});
    SysExBuffer big;
    ASSERT_TRUE(big.Append(Bytes(200000, 0x42), dialogs));
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that BufferSave can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Just the soft limit is lowered, to half of the 200000 bytes to be written. The hard limit
    // stays, so the old value can be set again without special rights.
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit and the signal handler hold for the whole process, so the result is stored and
    // both are restored before anything is checked.
    const bool saved_ok = BufferSave(big, old, dialogs);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(dialogs.messages.back(), "Write Error");
    EXPECT_EQ(ReadFile(old), (Bytes{1, 2, 3}));
    int files = 0;
    // Folders are not counted, since "folder.syx" from the step above is still here. The one
    // regular file left must be "old.syx"; a second would be a forgotten temporary file.
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        files += e.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 1);
}

TEST(BufferSave, WritesThroughSymbolicLinkAndKeepsPermissions) {
    TempDir dir;
    const std::string real = dir.File("real.syx");
    WriteFile(real, Bytes{9});
    ::chmod(real.c_str(), 0640);
    // A temporary file renamed onto the link's own path would replace the link and leave the real
    // file with its old byte. The save has to follow the link to its target first.
    std::filesystem::create_symlink(real, dir.File("link.syx"));
    ScriptedDialogs dialogs;
    SysExBuffer buffer;
    ASSERT_TRUE(buffer.Append(Bytes{0xF0, 1, 0xF7}, dialogs));
    ASSERT_TRUE(BufferSave(buffer, dir.File("link.syx"), dialogs));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.syx")));
    EXPECT_EQ(ReadFile(real), (Bytes{0xF0, 1, 0xF7}));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode. A newly made file put in the old one's place
    // would have its own mode, so 0640 must be carried over.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

} // namespace
} // namespace orvex
