// The performance editor's files: the SysEx file of each mode, the format-1 MIDI file byte for
// byte, and the Save with its questions.
#include "engine/editing/performance_files.h"
#include "engine/files/midi_file.h"
#include "perf_fixtures.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {
namespace {

using testing::Addresses;
using testing::CleanPerformance;
using testing::PerformanceWithParts;
using testing::ReadFile;
using testing::ScriptedDialogs;
using testing::TempDir;
using testing::WriteFile;

Bytes Text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// MIDI chunk lengths are four bytes, high byte first. Each cast keeps the low 8 bits of the
// shifted number, so 19 becomes 00 00 00 13.
Bytes Be32(std::size_t n) {
    return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

// The length counts the events alone, not the eight bytes of "MTrk" and the length itself. The
// end-of-track event must already be in `events`, as nothing is added here.
Bytes Track(const Bytes& events) {
    Bytes out = Text("MTrk");
    Append(out, Be32(events.size()));
    Append(out, events);
    return out;
}

// Performance n is named "Bank n" and addressed to user performance n, so a mixed-up order would
// show in both the name and the address. The result is 3 * 671 = 2013 bytes.
Bytes ThreeBank() {
    Bytes bank;
    for (int n = 1; n <= 3; ++n) {
        Append(bank, CleanPerformance("Bank " + std::to_string(n), n));
    }
    return bank;
}

class PerfFilesTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    PerformanceModel model;
    TempDir dir;
};

TEST_F(PerfFilesTest, AWholeBankOfThreeGoesToUserPerformances1To3) {
    model.Load(AreaPerfBank, ThreeBank(), dialogs);
    // Index 1 is the second entry. Its rename is not written back with SyncBankEntry here, so the
    // save has to pick up the live edit by itself.
    ASSERT_TRUE(model.SelectBankEntry(1));
    model.Apply(PerfSetName{"Edited 2"});
    // The scripted answers stand in for the user: Yes to the whole-bank question, then the path
    // for the file dialog. They must be queued before the save asks for them.
    dialogs.answers = {true};
    dialogs.files = {dir.File("bank.syx")};
    std::string fileName = NoFile;
    ASSERT_TRUE(SavePerformance(model, fileName, dialogs, "Performance #1: Edited 2"));
    EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Save the whole bank?"});
    EXPECT_EQ(dialogs.captions, std::vector<std::string>{"Performance #1: Edited 2"});
    EXPECT_EQ(dialogs.fileTitles, std::vector<std::string>{"Save Performance Bank"});
    EXPECT_EQ(fileName, dir.File("bank.syx"));

    const Bytes file = ReadFile(dir.File("bank.syx"));
    ASSERT_EQ(file.size(), 3u * 671u);
    const auto a = Addresses(file);
    // A performance is 17 messages: the common and 16 parts. Message 17 * n is therefore the
    // common of performance n, and the 16 after it are its parts.
    ASSERT_EQ(a.size(), 3u * 17u);
    for (int n = 0; n < 3; ++n) {
        const auto u = static_cast<std::uint8_t>(n);
        // The second address byte is the 0-based user performance, so "Bank 1" goes to 10 00 00 00
        // and the parts of "Bank 3" to 10 02 10 00 up to 10 02 1F 00.
        EXPECT_EQ(a[static_cast<std::size_t>(17 * n)],
                  (std::array<std::uint8_t, 4>{0x10, u, 0, 0}));
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(
                a[static_cast<std::size_t>(17 * n + 1 + k)],
                (std::array<std::uint8_t, 4>{0x10, u, static_cast<std::uint8_t>(0x10 + k), 0}));
        }
    }
    for (std::size_t pos = 0, n = 0; pos < file.size(); pos += n) {
        n = NextMessageLength(file, pos);
        // A length of 0 means that no message starts here. The assertion has to end the test,
        // because the loop steps by n and would otherwise stay at the same position forever.
        ASSERT_GT(n, 0u);
        EXPECT_TRUE(testing::IsValidRolandMessage(ByteView(file).subspan(pos, n)));
    }
    // The performance being edited stands for its entry.
    EXPECT_EQ(std::string(file.begin() + 671 + 9, file.begin() + 671 + 21), "Edited 2    ");
    EXPECT_FALSE(model.IsChanged());
    EXPECT_EQ(model.BankEntries()[1], "02. Edited 2    ");
}

TEST_F(PerfFilesTest, EachModesSysExFile) {
    struct Case {
        int kind;
        Bytes data;
        bool wholeBank;
        std::size_t length;
        std::array<std::uint8_t, 4> first;
    };
    // The length with parts is 671 for the performance, 15 * 645 for the patches and 4439 for the
    // rhythm set: 14785. A bank saved without `wholeBank` gives one performance at the temporary
    // address 01 00 00 00, not at a user number.
    const Case cases[] = {
        {AreaPerformance, CleanPerformance("Single", 7), false, 671, {0x01, 0x00, 0x00, 0x00}},
        {AreaPerfParts, PerformanceWithParts(), false, 14785, {0x01, 0x00, 0x00, 0x00}},
        {AreaPerfBank, ThreeBank(), false, 671, {0x01, 0x00, 0x00, 0x00}},
        {AreaPerfBank, ThreeBank(), true, 3 * 671, {0x10, 0x00, 0x00, 0x00}},
    };
    // One model runs through the cases in this order. The single performance comes before the
    // banks, since one loaded while a bank is open would replace an entry and leave the model in
    // bank mode.
    for (const Case& c : cases) {
        model.Load(c.kind, c.data, dialogs);
        const Bytes file = model.SysExFileBytes(c.wholeBank);
        EXPECT_EQ(file.size(), c.length) << c.kind;
        EXPECT_EQ(Addresses(file).front(), c.first) << c.kind;
        if (c.kind == AreaPerfParts) {
            EXPECT_EQ(file, model.SendBytes());
        }
    }
}

TEST_F(PerfFilesTest, TheMidiFileByteForByte) {
    Bytes data = PerformanceWithParts("Drum Kit");
    testing::SetPart(data, 0, 0, 4); // part 1 on channel 5
    model.Load(AreaPerfParts, data, dialogs);
    const Bytes file = BuildPerformanceMidiFile(model);

    // The header holds a length of 6, format 1, 0x11 = 17 tracks (one for the SysEx and 16 for the
    // parts) and 0x60 = 96 ticks per quarter note.
    Bytes want = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0x11, 0, 0x60};
    const std::string trackName = "JV2080 Temporary Performance / With Parts";
    Bytes first = {0x00, 0xFF, 0x03, static_cast<std::uint8_t>(trackName.size())};
    Append(first, Text(trackName));
    // Four meta events, each at delta time 0: SMPTE offset, 4/4 time, key signature and tempo. The
    // tempo 07 A1 20 is 500000 microseconds per quarter note, that is 120 beats per minute.
    Append(first, {0x00, 0xFF, 0x54, 0x05, 0x60, 0x00, 0x03, 0x00, 0x00, 0x00,
                   0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x59,
                   0x02, 0x00, 0x00, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});
    const Bytes sysex = model.SendBytes();
    std::size_t messages = 0;
    for (std::size_t pos = 0; pos < sysex.size(); ++messages) {
        const std::size_t n = NextMessageLength(sysex, pos);
        first.push_back(0x00);
        first.push_back(0xF0);
        // The event's length leaves out the leading F0 but counts the closing F7, hence n - 1.
        // From 128 on it takes two bytes of seven bits, the first with its top bit set: 139 is 1 *
        // 128 + 11, so 81 0B.
        if (n - 1 < 128) {
            first.push_back(static_cast<std::uint8_t>(n - 1));
        } else {
            first.push_back(static_cast<std::uint8_t>(0x80 | ((n - 1) >> 7)));
            first.push_back(static_cast<std::uint8_t>((n - 1) & 0x7F));
        }
        first.insert(first.end(), sysex.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                     sysex.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    }
    EXPECT_EQ(messages, 17u + 15u * 5u + 65u);
    Append(first, {0x00, 0xFF, 0x2F, 0x00});
    Append(want, Track(first));
    for (int k = 0; k < 16; ++k) {
        const std::string name = k == 9 ? "Drum Kit" : "Patch " + std::to_string(k + 1);
        Bytes events = {0x00, 0xFF, 0x03, static_cast<std::uint8_t>(name.size())};
        Append(events, Text(name));
        // The channel comes from the part's setting, not from its place. Part 1 was moved to
        // channel index 4 above, while the others keep the index k that CleanPerformance gave
        // them.
        const auto channel = static_cast<std::uint8_t>(k == 0 ? 4 : k);
        Append(events, {0x00, static_cast<std::uint8_t>(0xB0 | channel), 0x78, 0x00});
        Append(events, {0x00, 0xFF, 0x2F, 0x00});
        Append(want, Track(events));
    }
    EXPECT_EQ(file, want);

    // Track 2, spelled out: part 1's name and its All Sound Off on channel 5.
    const std::size_t track2 = 14 + 8 + first.size();
    const Bytes t2(file.begin() + static_cast<std::ptrdiff_t>(track2),
                   file.begin() + static_cast<std::ptrdiff_t>(track2 + 27));
    EXPECT_EQ(t2,
              (Bytes{'M', 'T', 'r', 'k', 0x00, 0x00, 0x00, 0x13, 0x00, 0xFF, 0x03, 0x07, 'P', 'a',
                     't', 'c', 'h', ' ', '1',  0x00, 0xB4, 0x78, 0x00, 0x00, 0xFF, 0x2F, 0x00}));
    // A tone message (140 bytes) has a two-byte length, a common one (79 bytes) one byte.
    const Bytes common = {0x00, 0xF0, 0x4E, 0x41, 0x10, 0x6A, 0x12, 0x01, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::search(file.begin(), file.end(), common.begin(), common.end()) != file.end());
    const Bytes tone = {0x00, 0xF0, 0x81, 0x0B, 0x41, 0x10, 0x6A, 0x12, 0x02, 0x00, 0x10, 0x00};
    EXPECT_TRUE(std::search(file.begin(), file.end(), tone.begin(), tone.end()) != file.end());

    // Other MIDI readers find the same messages in it.
    EXPECT_TRUE(IsMidiFile(file));
    // The reader has to put back the F0 that the length leaves out and skip the other events and
    // tracks, so equality with the sent bytes checks the export from the other side.
    EXPECT_EQ(ExtractSysExFromMidiData(file), sysex);
}

TEST_F(PerfFilesTest, A130ByteMessageIsWrittenAs00F08101) {
    // 130 bytes less the F0 leave 129, just past the one-byte limit of 127. 129 is 1 * 128 + 1, so
    // the length is 81 01, and with the delta time and F0 four bytes stand before the data.
    Bytes message(130, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    Bytes track;
    AppendMidiSysExEvent(track, message);
    ASSERT_EQ(track.size(), 4u + 129u);
    EXPECT_EQ(Bytes(track.begin(), track.begin() + 4), (Bytes{0x00, 0xF0, 0x81, 0x01}));
    EXPECT_EQ(Bytes(track.begin() + 4, track.end()), Bytes(message.begin() + 1, message.end()));
    Bytes small;
    AppendMidiSysExEvent(small, Bytes{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    EXPECT_EQ(small, (Bytes{0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
}

TEST_F(PerfFilesTest, MidiExportOnlyWithPartsAndAfterTheQuestion) {
    model.Load(AreaPerformance, CleanPerformance(), dialogs);
    // Without part patches the builder returns no bytes at all. The save then reports this before
    // it asks anything, so neither a question nor an empty file appears.
    EXPECT_TRUE(BuildPerformanceMidiFile(model).empty());
    const std::string mid = dir.File("perf.mid");
    EXPECT_FALSE(SavePerformanceFile(model, mid, false, dialogs, "Performance #1: Clean Perf"));
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Parts not loaded. Can't export as Midi."});
    EXPECT_TRUE(dialogs.questions.empty());
    EXPECT_FALSE(std::filesystem::exists(mid));

    model.Load(AreaPerfParts, PerformanceWithParts(), dialogs);
    const std::string upper = dir.File("PERF.MID");
    // The first save is answered No and must leave no file; the second is answered Yes. The
    // upper-case extension has to select MIDI just as ".mid" does.
    dialogs.answers = {false, true};
    EXPECT_FALSE(SavePerformanceFile(model, upper, false, dialogs, "Performance #2: With Parts"));
    EXPECT_FALSE(std::filesystem::exists(upper));
    // An edit made before the second save gives that save something to clear. Without it the last
    // check on IsChanged would pass even if the export never marked the model as saved.
    model.Apply(PerfSetValue{{PerfGrid::Parts, 1, 0}, 10});
    EXPECT_TRUE(model.IsChanged());
    EXPECT_TRUE(SavePerformanceFile(model, upper, false, dialogs, "Performance #2: With Parts"));
    EXPECT_EQ(dialogs.questions,
              (std::vector<std::string>{"Export Performance as MIDI Format 1?",
                                        "Export Performance as MIDI Format 1?"}));
    EXPECT_EQ(dialogs.captions.back(), "Performance #2: With Parts");
    EXPECT_EQ(ReadFile(upper), BuildPerformanceMidiFile(model));
    EXPECT_FALSE(model.IsChanged());
}

TEST_F(PerfFilesTest, OnlyRegularFilesTheUserMayWriteAreReplaced) {
    model.Load(AreaPerformance, CleanPerformance(), dialogs);
    EXPECT_FALSE(SavePerformanceFile(model, dir.Path().string(), false, dialogs, ""));
    EXPECT_EQ(dialogs.messages.back(), "Can't create file " + dir.Path().string());

    const std::string fifo = dir.File("pipe.syx");
    // A FIFO exists and the user may write it, yet it is not a regular file. Opening one for
    // writing normally blocks until a reader comes, so the save has to look at the file type
    // first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(SavePerformanceFile(model, fifo, false, dialogs, ""));
    EXPECT_EQ(dialogs.messages.back(), "Can't create file " + fifo);
    EXPECT_FALSE(std::filesystem::is_regular_file(fifo));
}

TEST_F(PerfFilesTest, AReadOnlyFileIsNotReplaced) {
    model.Load(AreaPerformance, CleanPerformance(), dialogs);
    const std::string locked = dir.File("locked.syx");
    WriteFile(locked, Bytes{0xF0, 0xF7});
    ::chmod(locked.c_str(), 0444);
    // Root passes the permission check in spite of mode 0444, so the refusal can't be seen when
    // the tests run as root. Skipping keeps that from counting as a failure.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any file";
    }
    // The edit makes the model differ from its saved state, so the end of the test can tell a
    // refused save, which must leave the change unsaved, from one that cleared it.
    model.Apply(PerfSetValue{{PerfGrid::Parts, 1, 0}, 10});
    EXPECT_FALSE(SavePerformanceFile(model, locked, false, dialogs, ""));
    EXPECT_EQ(dialogs.messages.back(), "Can't create file " + locked);
    EXPECT_EQ(ReadFile(locked), (Bytes{0xF0, 0xF7}));
    EXPECT_TRUE(model.IsChanged());
}

TEST_F(PerfFilesTest, SaveOfOnePerformanceAndCancel) {
    model.Load(AreaPerformance, CleanPerformance("Single", 5), dialogs);
    std::string fileName = NoFile;
    // No file name is queued, so the file dialog ends without one. The save then returns false and
    // leaves `fileName` as it was; the dialog's title is still recorded, which is why two titles
    // are expected below.
    EXPECT_FALSE(SavePerformance(model, fileName, dialogs, "Performance #1: Single"));
    EXPECT_EQ(fileName, NoFile);
    EXPECT_TRUE(dialogs.questions.empty()); // no bank question outside bank mode
    dialogs.files = {dir.File("one.syx")};
    ASSERT_TRUE(SavePerformance(model, fileName, dialogs, "Performance #1: Single"));
    EXPECT_EQ(dialogs.fileTitles,
              (std::vector<std::string>{"Save Performance", "Save Performance"}));
    const Bytes file = ReadFile(dir.File("one.syx"));
    // Number 0 stands for the temporary performance, so the file does not go back to user
    // performance 5, from which this one was loaded.
    EXPECT_EQ(file, BuildPerformanceDump(kDefaultSysExHeader, 0, model.Image()));

    // Bank mode answered No: the one being edited, to the temporary performance.
    model.Load(AreaPerfBank, ThreeBank(), dialogs);
    dialogs.answers = {false};
    dialogs.files = {dir.File("entry.syx")};
    // `fileName` is carried over from the save before, yet the file is written under the name the
    // dialog gives.
    ASSERT_TRUE(SavePerformance(model, fileName, dialogs, ""));
    EXPECT_EQ(dialogs.fileTitles.back(), "Save Performance");
    EXPECT_EQ(ReadFile(dir.File("entry.syx")).size(), 671u);
}

} // namespace
} // namespace orvex
