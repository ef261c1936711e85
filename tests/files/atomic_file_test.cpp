// Saving over special files, read-only files and long names, stale temporary files, and reading
// whole files with limits: nothing destroyed, nothing blocked on, every refusal said.
#include "engine/files/atomic_file.h"
#include "engine/files/read_file.h"
#include "engine/files/sysex_file.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace orvex {
namespace {

using testing::ReadFile;
using testing::ScriptedDialogs;
using testing::TempDir;
using testing::WriteFile;

int RegularFiles(const std::filesystem::path& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        n += e.is_regular_file() ? 1 : 0;
    }
    return n;
}

// Dialogs of the command-line tools: file errors with their reasons.
struct ReasonDialogs : ScriptedDialogs {
    bool FileErrorReasons() const override { return true; }
};

TEST(AtomicFile, SpecialFilesAreWrittenInPlaceNotReplaced) {
    TempDir dir;
    const Bytes data{0xF0, 1, 2, 0xF7};
    ScriptedDialogs dialogs;

    // A character device stays one (a rename over it would replace it, for root).
    const std::string null = testing::CharDevice(dir, "null", 3);
    if (null.empty()) {
        GTEST_SKIP() << "no device node of the test's own can be made here (not root)";
    }
    EXPECT_TRUE(SaveBytesAtomically(data, null, dialogs));
    struct stat st {};
    ASSERT_EQ(::stat(null.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A link to a device: the link stays, nothing lands in the folder.
    std::filesystem::create_symlink(null, dir.File("null-link"));
    EXPECT_TRUE(SaveBytesAtomically(data, dir.File("null-link"), dialogs));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("null-link")));
    ASSERT_EQ(::stat(null.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(RegularFiles(dir.Path()), 0);

    // A FIFO with a reader gets the bytes and stays a FIFO.
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Bytes got;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        std::uint8_t b[64];
        ssize_t n;
        while ((n = ::read(fd, b, sizeof b)) > 0) {
            got.insert(got.end(), b, b + n);
        }
        ::close(fd);
    });
    // Wait until the reader has the FIFO open: without a reader the save is refused.
    bool saved = false;
    for (int k = 0; k < 500 && !saved; ++k) {
        ScriptedDialogs d;
        saved = SaveBytesAtomically(data, fifo, d);
        if (!saved) {
            EXPECT_EQ(d.messages, std::vector<std::string>{"Can't create file " + fifo});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    reader.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(got, data);
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(dialogs.messages.empty());

    // No reader: refused at once, with the reason where reasons are given.
    ReasonDialogs tool;
    EXPECT_FALSE(SaveBytesAtomically(data, fifo, tool));
    EXPECT_EQ(tool.messages, std::vector<std::string>{"Can't create file " + fifo +
                                                      ": nothing reads from the pipe"});
}

TEST(AtomicFile, ReadOnlyFilesAreRefusedAndKept) {
    TempDir dir;
    const std::string bank = dir.File("bank.syx");
    WriteFile(bank, Bytes{1, 2, 3});
    ::chmod(bank.c_str(), 0444);
    for (const bool reasons : {false, true}) {
        ReasonDialogs tool;
        ScriptedDialogs window;
        Dialogs& d = reasons ? static_cast<Dialogs&>(tool) : window;
        EXPECT_FALSE(SaveBytesAtomically(Bytes{0xF0, 0xF7}, bank, d));
        const auto& shown = reasons ? tool.messages : window.messages;
        EXPECT_EQ(shown, std::vector<std::string>{"Can't write " + bank + ": Permission denied"});
    }
    EXPECT_EQ(ReadFile(bank), (Bytes{1, 2, 3}));
    EXPECT_EQ(RegularFiles(dir.Path()), 1);
}

TEST(AtomicFile, AReplacedFileKeepsItsOwnerModeAndEveryName) {
    struct Case {
        const char* what;
        uid_t owner; // of the file; 0: the test's own user
        gid_t group;
        mode_t mode;
        bool secondName; // a hard link beside it
        uid_t saver;     // who saves; 0: the test's own user
        Bytes before;
    };
    const Bytes after{0xF0, 0x41, 0x10, 0x6A, 0x12, 0x01, 0xF7};
    const std::vector<Case> cases{
        {"a user's file saved by root", 1234, 2345, 0640, false, 0, Bytes(3, 1)},
        {"a file of two names, growing", 0, 0, 0604, true, 0, Bytes(3, 2)},
        {"a file of two names, shrinking", 0, 0, 0600, true, 0, Bytes(4000, 3)},
        {"another user's file its group may write", 4321, 4321, 0666, false, 1234, Bytes(5, 4)},
    };
    for (const Case& c : cases) {
        if ((c.owner != 0 || c.saver != 0) && ::geteuid() != 0) {
            continue; // files of other users are only made by root
        }
        TempDir dir;
        ::chmod(dir.Path().c_str(), 0777); // the other user may make files in it
        const std::string file = dir.File("bank.syx");
        const std::string second = dir.File("same bank.syx");
        WriteFile(file, c.before);
        if (c.owner != 0) {
            ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0) << c.what;
        }
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0) << c.what;
        if (c.secondName) {
            std::filesystem::create_hard_link(file, second);
        }
        struct stat was {};
        ASSERT_EQ(::stat(file.c_str(), &was), 0);

        bool saved = false;
        if (c.saver == 0) {
            ScriptedDialogs dialogs;
            saved = SaveBytesAtomically(after, file, dialogs);
            EXPECT_TRUE(dialogs.messages.empty()) << c.what << ": " << dialogs.messages[0];
        } else {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ScriptedDialogs dialogs;
                const bool ok = ::setresgid(c.saver, c.saver, c.saver) == 0 &&
                                ::setresuid(c.saver, c.saver, c.saver) == 0 &&
                                SaveBytesAtomically(after, file, dialogs);
                ::_exit(ok ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            saved = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        EXPECT_TRUE(saved) << c.what;
        struct stat now {};
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        EXPECT_EQ(ReadFile(file), after) << c.what;
        EXPECT_EQ(now.st_uid, was.st_uid) << c.what;
        EXPECT_EQ(now.st_gid, was.st_gid) << c.what;
        EXPECT_EQ(now.st_mode, was.st_mode) << c.what;
        if (c.secondName) {
            EXPECT_EQ(now.st_ino, was.st_ino) << c.what;
            EXPECT_EQ(now.st_nlink, 2u) << c.what;
            EXPECT_EQ(ReadFile(second), after) << c.what;
        }
        EXPECT_EQ(RegularFiles(dir.Path()), c.secondName ? 2 : 1) << c.what; // no temporary left
    }
}

TEST(AtomicFile, FileErrorsSayWhyWhereReasonsAreGiven) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("folder.syx"));
    struct Case {
        std::string path;
        std::string window;
        std::string tool;
    };
    const Case cases[] = {
        {dir.File("folder.syx"), "Can't create file " + dir.File("folder.syx"),
         "Can't create file " + dir.File("folder.syx") + ": it is a folder"},
        {dir.File("no/such/x.syx"), "Can't create file " + dir.File("no/such/x.syx"),
         "Can't create file " + dir.File("no/such/x.syx") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        ScriptedDialogs window;
        ReasonDialogs tool;
        EXPECT_FALSE(SaveBytesAtomically(Bytes{0xF0, 0xF7}, c.path, window));
        EXPECT_FALSE(SaveBytesAtomically(Bytes{0xF0, 0xF7}, c.path, tool));
        EXPECT_EQ(window.messages, std::vector<std::string>{c.window});
        EXPECT_EQ(tool.messages, std::vector<std::string>{c.tool});
    }
}

TEST(AtomicFile, LongestNamesSaveAndCutOffSavesAreCleanedUp) {
    TempDir dir;
    // 251 characters: with a temporary name as long as the name plus a suffix this failed.
    const std::string longName = dir.File(std::string(247, 'n') + ".syx");
    ScriptedDialogs dialogs;
    ASSERT_TRUE(SaveBytesAtomically(Bytes{0xF0, 0xF7}, longName, dialogs)) << dialogs.messages[0];
    EXPECT_EQ(ReadFile(longName), (Bytes{0xF0, 0xF7}));
    EXPECT_LE(AtomicFile::TempPrefix(std::string(255, 'x')).size() + 6, 255u);
    // A multi-byte character is never cut in half.
    const std::string accents = std::string(239, 'a') + "\xC3\xA9\xC3\xA9";
    const std::string prefix = AtomicFile::TempPrefix(accents);
    EXPECT_EQ(prefix, "." + std::string(239, 'a') + "\xC3\xA9" + ".orvex-");

    // A save killed half way (here: a child that ends without committing) leaves its temporary
    // file; the next save of the same file removes it, and leaves other files alone.
    const std::string target = dir.File("bank.syx");
    WriteFile(dir.File(".bank.syx.keep"), Bytes{7});
    const pid_t child = ::fork();
    if (child == 0) {
        AtomicFile file(target);
        if (file.Open() && file.Write(Bytes(1000, 1))) {
            ::_exit(0); // no Commit, no destructor: as if killed
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(RegularFiles(dir.Path()), 3); // long name, the keep file, the stale temporary
    ASSERT_TRUE(SaveBytesAtomically(Bytes{0xF0, 0xF7}, target, dialogs));
    EXPECT_EQ(RegularFiles(dir.Path()), 3); // long name, the keep file, bank.syx
    EXPECT_TRUE(std::filesystem::exists(dir.File(".bank.syx.keep")));

    // A save still running (its temporary file locked) is not disturbed by another.
    AtomicFile running(target);
    ASSERT_TRUE(running.Open());
    ASSERT_TRUE(SaveBytesAtomically(Bytes{0xF0, 1, 0xF7}, target, dialogs));
    ASSERT_TRUE(running.Write(Bytes{0xF0, 2, 0xF7}));
    EXPECT_TRUE(running.Commit());
    EXPECT_EQ(ReadFile(target), (Bytes{0xF0, 2, 0xF7}));
}

TEST(SameFile, AnyPathToTheSameFile) {
    TempDir dir;
    WriteFile(dir.File("a.syx"), Bytes{1});
    WriteFile(dir.File("b.syx"), Bytes{1});
    std::filesystem::create_symlink(dir.File("a.syx"), dir.File("link.syx"));
    std::filesystem::create_hard_link(dir.File("a.syx"), dir.File("hard.syx"));
    std::filesystem::create_directory(dir.File("sub"));
    EXPECT_TRUE(SameFile(dir.File("a.syx"), dir.File("a.syx")));
    EXPECT_TRUE(SameFile(dir.File("a.syx"), dir.File("sub/../a.syx")));
    EXPECT_TRUE(SameFile(dir.File("a.syx"), dir.File("link.syx")));
    EXPECT_TRUE(SameFile(dir.File("hard.syx"), dir.File("a.syx")));
    EXPECT_FALSE(SameFile(dir.File("a.syx"), dir.File("b.syx")));
    EXPECT_FALSE(SameFile(dir.File("a.syx"), dir.File("missing.syx")));
}

TEST(ReadWholeFile, OnlyRegularFilesWithinTheLimit) {
    TempDir dir;
    WriteFile(dir.File("ten.bin"), Bytes(10, 7));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::uint64_t limit;
        std::string error; // empty: read
    };
    std::vector<Case> cases{
        {dir.File("ten.bin"), 10, ""},
        {dir.File("ten.bin"), 9,
         dir.File("ten.bin") + " is too large: more than 9 bytes, the limit"},
        {dir.File("missing"), 10,
         "Can't read " + dir.File("missing") + ": No such file or directory"},
        {dir.Path().string(), 10, "Can't read " + dir.Path().string() + ": it is a folder"},
        {dir.File("fifo"), 10, "Can't read " + dir.File("fifo") + ": it is not a regular file"},
        {"/proc/self/mem", 10, "Can't read /proc/self/mem: Input/output error"},
        // Reports no size, yet has more than 10 bytes.
        {"/proc/self/status", 10, "/proc/self/status is too large: more than 10 bytes, the limit"},
    };
    // A device without end.
    if (const std::string zero = testing::CharDevice(dir, "zero", 5); !zero.empty()) {
        cases.push_back({zero, 10, "Can't read " + zero + ": it is not a regular file"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Bytes out;
        std::string error;
        const bool ok = ReadWholeFile(c.path, c.limit, out, error, ", the limit");
        EXPECT_EQ(ok, c.error.empty());
        EXPECT_EQ(error, c.error);
        if (ok) {
            EXPECT_EQ(out, Bytes(10, 7));
        }
    }
    Bytes status;
    std::string error;
    ASSERT_TRUE(ReadWholeFile("/proc/self/status", 1 << 20, status, error)) << error;
    EXPECT_GT(status.size(), 10u);
}

TEST(ReadableFileSize, TheSizeWithoutReadingTheWholeFile) {
    TempDir dir;
    const std::string huge = dir.File("huge.bin");
    WriteFile(huge, {});
    std::filesystem::resize_file(huge, std::uint64_t{3} << 30); // sparse
    std::uint64_t size = 0;
    std::string error;
    ASSERT_TRUE(ReadableFileSize(huge, 1000, size, error)) << error;
    EXPECT_EQ(size, std::uint64_t{3} << 30);
    EXPECT_FALSE(ReadableFileSize("/proc/self/mem", 1000, size, error));
    EXPECT_EQ(error, "Can't read /proc/self/mem: Input/output error");
    ASSERT_TRUE(ReadableFileSize("/proc/self/status", 1 << 20, size, error));
    EXPECT_GT(size, 10u);
    if (const std::string zero = testing::CharDevice(dir, "zero", 5); !zero.empty()) {
        EXPECT_FALSE(ReadableFileSize(zero, 1000, size, error));
        EXPECT_EQ(error, "Can't read " + zero + ": it is not a regular file");
    }
}

} // namespace
} // namespace orvex
