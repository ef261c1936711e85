// MIDI file export of SysEx data, SysEx extraction from MIDI files, and MIDI-file recognition,
// including the malformed files that make other MIDI readers crash, abort or run out of memory.
#include "engine/files/midi_file.h"
#include "engine/sysex/models.h"
#include "support/bytes_text.h"
#include "support/dumps.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvex {
namespace {

using testing::Concat;

using testing::ReadFile;
using testing::ScriptedDialogs;
using testing::TempDir;
using testing::WriteFile;

// The whole dialog text for a message over the writer's limit. Tests compare it in full, so a
// change of wording in the engine, even of the line break, fails them.
const std::string kLong = "Long SysEx message found\nCannot handle.";

// F0, `length` - 2 data bytes (seed + k, 7 bits), F7.
Bytes Message(std::size_t length, std::uint8_t seed = 0) {
    // `length` must be at least 1, because `front` and `back` need an element. Length 2 gives the
    // bare pair F0 F7.
    Bytes m(length);
    m.front() = 0xF0;
    // Written as `k + 1 < length` because `length - 1` is unsigned and would wrap to a huge number
    // for 0. The last byte is left for F7.
    for (std::size_t k = 1; k + 1 < length; ++k) {
        // The mask keeps the body below 0x80, so no F0 or F7 can turn up inside it and split the
        // message. With seed 5, k = 123 gives 128, which becomes 0.
        m[k] = static_cast<std::uint8_t>((seed + k) & 0x7F);
    }
    m.back() = 0xF7;
    return m;
}

// Builds the number from its low end: the last byte has bit 7 clear, and each higher group of 7
// bits goes in front with bit 7 set. 300 is 2 * 128 + 44 and gives 82 2C.
Bytes Vlq(std::uint32_t value) {
    Bytes out{static_cast<std::uint8_t>(value & 0x7F)};
    // The shift sits in the condition, so a value below 128 leaves at once with one byte; 0 gives
    // a single 00 and not an empty result.
    while ((value >>= 7) != 0) {
        out.insert(out.begin(), static_cast<std::uint8_t>((value & 0x7F) | 0x80));
    }
    return out;
}

// Chunk lengths are stored high byte first; the casts keep the low 8 bits of each shifted value.
// 0x7FFFFFF0 gives 7F FF FF F0.
Bytes Be32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// Gives 14 bytes: id, the length 6, then format, track count and division as 16-bit numbers, high
// byte first. The track count is not tied to the chunks that follow, which lets a test claim
// 65,535 tracks and supply one.
Bytes Header(std::uint16_t format = 0, std::uint16_t tracks = 1) {
    Bytes h{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    h.push_back(static_cast<std::uint8_t>(format >> 8));
    h.push_back(static_cast<std::uint8_t>(format));
    h.push_back(static_cast<std::uint8_t>(tracks >> 8));
    h.push_back(static_cast<std::uint8_t>(tracks));
    h.push_back(0x00);
    h.push_back(0x60); // 96 ticks per quarter
    return h;
}

// A track chunk around `events`; `length` overrides the true length when given.
Bytes Track(const Bytes& events, std::optional<std::uint32_t> length = std::nullopt) {
    // `length` changes the four length bytes alone; the events are appended whole. A declared
    // length can therefore disagree with the bytes that are really there.
    return Concat({{'M', 'T', 'r', 'k'},
                   Be32(length.value_or(static_cast<std::uint32_t>(events.size()))),
                   events});
}

// The first byte is the event's own delta time, so this must follow a complete event and not
// another delta.
const Bytes kEndOfTrack{0x00, 0xFF, 0x2F, 0x00};

// delta 0, F0, length, the message after its F0.
Bytes SysExEvent(const Bytes& message) {
    // The declared length counts the closing F7 but not the F0, hence size - 1: an 11-byte message
    // is declared as 10. `message` must not be empty, or the subtraction wraps.
    return Concat({{0x00, 0xF0},
                   Vlq(static_cast<std::uint32_t>(message.size() - 1)),
                   Bytes(message.begin() + 1, message.end())});
}

// A format-0 file whose events are the given messages as SysEx events.
Bytes MidiOf(std::initializer_list<Bytes> messages) {
    // The messages follow one another with delta 0, and one end-of-track event closes them all. No
    // name or tempo events are added, so this is a barer file than the writer makes and
    // `ParseWrittenFile` would reject it.
    Bytes events;
    for (const Bytes& m : messages) {
        const Bytes e = SysExEvent(m);
        events.insert(events.end(), e.begin(), e.end());
    }
    events.insert(events.end(), kEndOfTrack.begin(), kEndOfTrack.end());
    return Concat({Header(), Track(events)});
}

// An independent strict reader of what the writer produces: checks the chunk structure and every
// event, and returns the SysEx messages (F0 .. F7) in order.
struct Parsed {
    // Raw bytes of the name event's text, empty when the declared length is 0.
    std::string trackName;
    // Whole messages: the F0 that stands as the event's status is put back in front of the body,
    // so they compare directly with the source.
    std::vector<Bytes> messages;
};

// Walks the file front to back with `pos`: chunk headers, name, fixed meta events, SysEx events,
// closing events. It returns a value, and GoogleTest's ASSERT macros work only in functions
// returning void, so the checks are EXPECTs and the one early exit is written by hand.
Parsed ParseWrittenFile(const Bytes& file) {
    Parsed p;
    // 18 bytes: the 14-byte header for format 0, one track and 96 ticks per quarter, then the
    // track id. The track's length follows at 18 to 21 and its events start at 22.
    const Bytes head{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k'};
    EXPECT_GE(file.size(), 22u);
    // The size test comes first because `std::equal` reads 18 bytes of `file` and the track length
    // below is read from bytes 18 to 21.
    if (file.size() < 22 || !std::equal(head.begin(), head.end(), file.begin())) {
        ADD_FAILURE() << "bad chunk headers";
        return p;
    }
    const std::uint32_t trackLength =
        (std::uint32_t{file[18]} << 24) | (file[19] << 16) | (file[20] << 8) | file[21];
    // The single track must run exactly to the end of the file, so neither a wrong length nor
    // trailing bytes pass.
    EXPECT_EQ(trackLength, file.size() - 22);
    std::size_t pos = 22;
    // Reads a variable-length number at `pos` and moves `pos` past it. It stops at the first byte
    // below 0x80, after four bytes, or at the end of the file. 83 7F gives 3 * 128 + 127 = 511.
    auto vlq = [&]() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4 && pos < file.size(); ++k) {
            const std::uint8_t b = file[pos++];
            v = (v << 7) | (b & 0x7F);
            if (b < 0x80) {
                break;
            }
        }
        return v;
    };
    // Four meta events of 30 bytes in total, each with its delta 0 in front: SMPTE offset, time
    // signature, key signature and tempo. The tempo 07 A1 20 is 500,000 microseconds per quarter,
    // or 120 beats a minute.
    const Bytes fixedMeta{0x00, 0xFF, 0x54, 0x05, 0x60, 0x00, 0x03, 0x00, 0x00, 0x00,
                          0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x59,
                          0x02, 0x00, 0x00, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
    EXPECT_EQ(Bytes(file.begin() + 22, file.begin() + 25), (Bytes{0x00, 0xFF, 0x03}));
    // One byte is enough for the length because the writer cuts names to 127 bytes; 128 would
    // already need a two-byte number and shift everything behind it.
    const std::size_t nameLength = file[25];
    p.trackName.assign(file.begin() + 26, file.begin() + 26 + static_cast<long>(nameLength));
    // 26 is the track's start at 22 plus delta, FF, 03 and the length byte.
    pos = 26 + nameLength;
    EXPECT_EQ(Bytes(file.begin() + static_cast<long>(pos),
                    file.begin() + static_cast<long>(pos + fixedMeta.size())),
              fixedMeta);
    pos += fixedMeta.size();
    // A marker 10 ticks after the last message, with 12 characters of text, then the end of track.
    // Its delta 82 5B is 2 * 128 + 91 = 347 ticks.
    const Bytes closing{0x0A, 0xFF, 0x06, 0x0C, 'E', 'n',  'd',  ' ',  'o',  'f', ' ',
                        'S',  'y',  's',  'E',  'x', 0x82, 0x5B, 0xFF, 0x2F, 0x00};
    // Whatever lies between the fixed events and the 21 closing bytes must be SysEx events. When
    // exactly 21 bytes remain the loop ends, so a file without messages skips it.
    while (pos + closing.size() < file.size()) {
        // The writer puts each message 10 ticks after the event before it, unlike `SysExEvent`,
        // which uses delta 0.
        EXPECT_EQ(file[pos], 0x0A);
        EXPECT_EQ(file[pos + 1], 0xF0);
        pos += 2;
        const std::uint32_t length = vlq();
        EXPECT_LE(pos + length, file.size());
        // The length just read leaves out the F0, so it is put back here before the body is
        // copied.
        Bytes m{0xF0};
        m.insert(m.end(), file.begin() + static_cast<long>(pos),
                 file.begin() + static_cast<long>(pos + length));
        EXPECT_EQ(m.back(), 0xF7);
        p.messages.push_back(m);
        pos += length;
    }
    // Compares everything up to the end of the file, so an extra byte before or after the closing
    // events shows as a difference.
    EXPECT_EQ(Bytes(file.begin() + static_cast<long>(pos), file.end()), closing);
    return p;
}

// --- Writing ------------------------------------------------------------------------------------

TEST(WriteSysExAsMidiFile, OneShortMessageGivesTheExactFile) {
    TempDir dir;
    ScriptedDialogs dialogs;
    // 11 bytes give the declared length 10. In the expected `0x0A, 0xF0, 0x0A` the first 0x0A is
    // the delta time and the last one this length.
    const Bytes msg = Message(11);
    const auto r = WriteSysExAsMidiFile("Veviru conversion", msg, dir.File("a.mid"), dialogs);
    const Bytes file = ReadFile(dir.File("a.mid"));
    // The track length is derived from the size of the file that was written, but the comparison
    // stays strict: a missing or extra byte still makes the contents differ. 17 is the number of
    // characters in the track name.
    const Bytes expected = Concat({
        {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60, 'M', 'T', 'r', 'k'},
        Be32(static_cast<std::uint32_t>(file.size() - 22)),
        {0x00, 0xFF, 0x03, 17},
        {'V', 'e', 'v', 'i', 'r', 'u', ' ', 'c', 'o', 'n', 'v', 'e', 'r', 's', 'i', 'o', 'n'},
        {0x00, 0xFF, 0x54, 0x05, 0x60, 0x00, 0x03, 0x00, 0x00},
        {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08},
        {0x00, 0xFF, 0x59, 0x02, 0x00, 0x00},
        {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20},
        {0x0A, 0xF0, 0x0A},
        Bytes(msg.begin() + 1, msg.end()),
        {0x0A, 0xFF, 0x06, 0x0C, 'E', 'n', 'd', ' ', 'o', 'f', ' ', 'S', 'y', 's', 'E', 'x'},
        {0x82, 0x5B, 0xFF, 0x2F, 0x00},
    });
    EXPECT_EQ(file, expected);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytesWritten, file.size());
    EXPECT_EQ(r.messages, 1u);
    EXPECT_TRUE(dialogs.messages.empty());
    // The in-memory builder and the file writer must agree byte for byte; later tests rely on this
    // and use the builder's result as the expected file.
    EXPECT_EQ(BuildMidiFileFromSysEx("Veviru conversion", msg, dialogs), expected);
    EXPECT_TRUE(IsMidiFile(file));
}

TEST(WriteSysExAsMidiFile, WhichMessagesAreWritten) {
    // A different seed for each length makes the bodies differ, so a swapped or mixed-up message
    // is noticed and not just a wrong count.
    const Bytes m100 = Message(100, 1);
    const Bytes m300 = Message(300, 2);
    const Bytes m511 = Message(511, 3);
    const Bytes m512 = Message(512, 4);
    const Bytes m513 = Message(513, 5);
    const Bytes m2000 = Message(2000, 6);
    // Expected to split into five messages: one of 85 bytes, three of 140, and the rest.
    const Bytes realDump = testing::MakePatch(ModelJV2080);
    struct Case {
        const char* what;
        Bytes source;
        std::vector<Bytes> written;
        // How many times the dialog text is expected: 0 or 1, since a conversion reports long
        // messages once however many it meets.
        int longMessages;
    };
    // The limit of 512 counts F0 and F7, so 512 bytes are written and 513 are skipped with a
    // dialog, while the messages around the skipped one survive. An unfinished F0 1 2 3 at the end
    // is reported as a long message too, but an F0 that is the very last byte is dropped silently.
    const std::vector<Case> cases{
        {"nothing", {}, {}, 0},
        {"no SysEx at all", Bytes(3000, 0x42), {}, 0},
        {"a patch dump",
         realDump,
         {Bytes(realDump.begin(), realDump.begin() + 85),
          Bytes(realDump.begin() + 85, realDump.begin() + 225),
          Bytes(realDump.begin() + 225, realDump.begin() + 365),
          Bytes(realDump.begin() + 365, realDump.begin() + 505),
          Bytes(realDump.begin() + 505, realDump.end())},
         0},
        // 300 + 300 crosses the first piece's end: the piece is read again from the cut F0.
        {"straddling a piece boundary", Concat({m300, m300}), {m300, m300}, 0},
        {"bytes between messages are ignored",
         Concat({Bytes{1, 2, 0xF7, 3}, m100, {0x90, 0x40}, m100}),
         {m100, m100},
         0},
        {"511 bytes", m511, {m511}, 0},
        {"512 bytes, the longest", Concat({Bytes(7, 0), m512, m100}), {m512, m100}, 0},
        {"513 bytes is too long", Concat({m100, m513, m100}), {m100, m100}, 1},
        {"a long message is reported once", Concat({m2000, m100}), {m100}, 1},
        {"two long messages are reported once", Concat({m513, m2000, m300}), {m300}, 1},
        {"an F0 without F7 at the end", Concat({m100, Bytes{0xF0, 1, 2, 3}}), {m100}, 1},
        {"a lone F0 as the last byte", Concat({m100, Bytes{0xF0}}), {m100}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for every case, so a dialog from one case can't be counted in the next.
        ScriptedDialogs dialogs;
        const Bytes file = BuildMidiFileFromSysEx("t", c.source, dialogs);
        const Parsed parsed = ParseWrittenFile(file);
        EXPECT_EQ(parsed.trackName, "t");
        EXPECT_EQ(parsed.messages, c.written);
        // Builds `longMessages` copies of the text; with 0 the list is empty, so any unexpected
        // dialog fails the case as well.
        EXPECT_EQ(dialogs.messages, std::vector<std::string>(c.longMessages, kLong));
    }
}

TEST(WriteSysExAsMidiFile, LengthsOfOneAndTwoBytes) {
    ScriptedDialogs dialogs;
    // The declared lengths are one less than the sizes: 127 is the largest that fits one byte, 128
    // the first that needs two, and 511 the largest the writer produces.
    const Bytes file =
        BuildMidiFileFromSysEx("", Concat({Message(128), Message(129), Message(512)}), dialogs);
    // Each pattern is delta 0A, status F0 and the encoded length: 127 is 7F, 128 is 81 00, 511 is
    // 83 7F. Message bodies hold bytes below 0x80, so the F0 can't match inside one.
    const Bytes prefix{0x0A, 0xF0, 0x7F};
    const Bytes twoBytes{0x0A, 0xF0, 0x81, 0x00};
    const Bytes longest{0x0A, 0xF0, 0x83, 0x7F};
    EXPECT_NE(std::search(file.begin(), file.end(), prefix.begin(), prefix.end()), file.end());
    EXPECT_NE(std::search(file.begin(), file.end(), twoBytes.begin(), twoBytes.end()), file.end());
    EXPECT_NE(std::search(file.begin(), file.end(), longest.begin(), longest.end()), file.end());
    EXPECT_EQ(ParseWrittenFile(file).messages.size(), 3u);
}

TEST(WriteSysExAsMidiFile, TrackNameIsCutTo127BytesOnACharacterBoundary) {
    ScriptedDialogs dialogs;
    // An empty source still gives a complete file with name, fixed events and closing, so the name
    // can be read back without any message.
    EXPECT_EQ(
        ParseWrittenFile(BuildMidiFileFromSysEx(std::string(200, 'x'), {}, dialogs)).trackName,
        std::string(127, 'x'));
    // "é" is two bytes; 126 + 2 would end at 128, so the whole character goes.
    const std::string name = std::string(126, 'a') + "\xC3\xA9" + "b";
    // The result is 126 bytes and not 127: keeping the first byte of the two-byte character would
    // leave broken UTF-8 at the end of the name.
    EXPECT_EQ(ParseWrittenFile(BuildMidiFileFromSysEx(name, {}, dialogs)).trackName,
              std::string(126, 'a'));
}

TEST(WriteSysExAsMidiFile, FromAFileAndOntoItself) {
    TempDir dir;
    ScriptedDialogs dialogs;
    // Three patches of five messages make the 15 counted below. The 600-byte message is over the
    // limit, so it causes the one dialog and is missing from the output.
    const Bytes source = Concat({testing::MakePatchBank(ModelJV2080, 3), Message(600)});
    WriteFile(dir.File("bank.syx"), source);
    const Bytes expected = BuildMidiFileFromSysEx("n", source, dialogs);
    ASSERT_EQ(dialogs.messages, std::vector<std::string>{kLong});

    // The same conversion, but reading from a path. It must match the result built from the bytes
    // in memory, including the message that was left out.
    const auto r = WriteSysExAsMidiFile("n", dir.File("bank.syx"), dir.File("bank.mid"), dialogs);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytesWritten, expected.size());
    EXPECT_EQ(r.messages, 15u);
    EXPECT_EQ(ReadFile(dir.File("bank.mid")), expected);

    const auto back = ExtractSysExFromMidiFile(dir.File("bank.mid"), dir.File("back.syx"), dialogs);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.messages, 15u);
    // The extracted data is the bank alone: the 600-byte message was not written to the MIDI file,
    // so it can't come back.
    EXPECT_EQ(ReadFile(dir.File("back.syx")), testing::MakePatchBank(ModelJV2080, 3));
    // Removed so that the directory count at the end of the test stands for bank.syx and bank.mid
    // alone.
    std::filesystem::remove(dir.File("back.syx"));

    // The source is read whole before the destination is replaced.
    const auto same =
        WriteSysExAsMidiFile("n", dir.File("bank.syx"), dir.File("bank.syx"), dialogs);
    EXPECT_TRUE(same.ok);
    EXPECT_EQ(ReadFile(dir.File("bank.syx")), expected);
    // Two entries mean that replacing the source by its own conversion left no temporary file
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);
}

// Source errors; the destination, which already holds a file, is left as it was.
TEST(WriteSysExAsMidiFile, UnreadableSourcesWriteNothing) {
    TempDir dir;
    const std::string out = dir.File("out.mid");
    // Three recognisable bytes that no conversion produces; finding them again after each case
    // shows that the destination was not truncated or replaced.
    WriteFile(out, Bytes{1, 2, 3});
    std::filesystem::create_directory(dir.File("folder.syx"));
    struct Case {
        std::string source;
        std::string message;
    };
    // The cases hold just paths and expected texts, so they can be listed before the FIFO and the
    // huge file exist. Those must be in place before the loop runs.
    std::vector<Case> cases{
        {dir.File("missing.syx"),
         "Can't read " + dir.File("missing.syx") + ": No such file or directory"},
        {dir.File("folder.syx"), "Can't read " + dir.File("folder.syx") + ": it is a folder"},
        // Opens but every read fails, even for root.
        {"/proc/self/mem", "Can't read /proc/self/mem: Input/output error"},
        // A file over 2 GB (sparse, so nothing is written to disk) is refused before reading;
        // a device without end, or a FIFO that would wait for a writer, is not read at all.
        {dir.File("huge.syx"), dir.File("huge.syx") + " is too large to convert"},
        {dir.File("fifo"), "Can't read " + dir.File("fifo") + ": it is not a regular file"},
    };
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // The device case is added only when `CharDevice` returns a path; with an empty string the
    // test goes on without it.
    if (const std::string zero = testing::CharDevice(dir, "zero", 5); !zero.empty()) {
        cases.push_back({zero, "Can't read " + zero + ": it is not a regular file"});
    }
    {
        WriteFile(dir.File("huge.syx"), {});
        // One byte over the limit, the smallest size that must be refused. Growing the empty file
        // this way sets its size without writing the contents.
        std::filesystem::resize_file(dir.File("huge.syx"), kMaxMidiFileSource + 1);
    }
    WriteFile(dir.File("locked.syx"), Message(20));
    ::chmod(dir.File("locked.syx").c_str(), 0);
    // Root can read a file whatever its mode bits say. The case is added only if the file really
    // can't be read, so the test also passes when run as root.
    if (::access(dir.File("locked.syx").c_str(), R_OK) != 0) {
        cases.push_back({dir.File("locked.syx"),
                         "Can't read " + dir.File("locked.syx") + ": Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ScriptedDialogs dialogs;
        const auto r = WriteSysExAsMidiFile("t", c.source, out, dialogs);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.bytesWritten, 0u);
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
        // Checked after each case and not once at the end, so the trace names the source that
        // damaged the file.
        EXPECT_EQ(ReadFile(out), (Bytes{1, 2, 3}));
    }
}

TEST(WriteSysExAsMidiFile, DestinationErrorsKeepTheOldFile) {
    TempDir dir;
    const Bytes data = Message(50);
    // A folder where the output file should go; the check after the loop makes sure it was not
    // replaced by a file.
    std::filesystem::create_directory(dir.File("folder.mid"));
    struct Case {
        std::string destination;
        std::string message;
    };
    // One destination lies in a directory that does not exist, the other is a directory itself.
    // The source is valid in both, so the error can come only from the destination.
    const std::vector<Case> cases{
        {dir.File("no/such/x.mid"),
         "Can't create file " + dir.File("no/such/x.mid") + ": No such file or directory"},
        {dir.File("folder.mid"),
         "Can't create file " + dir.File("folder.mid") + ": it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        ScriptedDialogs dialogs;
        const auto r = WriteSysExAsMidiFile("t", data, c.destination, dialogs);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.mid")));

    // A write that fails half way (file size limit, which holds even for root).
    const std::string old = dir.File("old.mid");
    WriteFile(old, Bytes{1, 2, 3});
    // 2000 messages of 500 bytes make about 1 MB, ten times the size limit set below, so the write
    // must fail. 500 bytes stay under the writer's 512, so no long-message dialog mixes with the
    // expected error.
    Bytes big;
    for (int k = 0; k < 2000; ++k) {
        const Bytes m = Message(500);
        big.insert(big.end(), m.begin(), m.end());
    }
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, the write
    // fails with EFBIG instead, which is the "File too large" in the expected text.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Lowers the soft limit alone. The hard limit stays, because an ordinary process could not
    // raise it again afterwards.
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ScriptedDialogs dialogs;
    // The limit applies to the whole process, so it covers this one call and is lifted, with the
    // signal handler put back, before any result is checked.
    const auto r = WriteSysExAsMidiFile("t", big, old, dialogs);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(dialogs.messages,
              std::vector<std::string>{"Can't write " + old + ": File too large"});
    EXPECT_EQ(ReadFile(old), (Bytes{1, 2, 3}));
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        // folder.mid is a directory and not counted, so the one regular file expected is old.mid.
        files += e.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 1); // no temporary file left behind
}

TEST(WriteSysExAsMidiFile, WritesThroughSymbolicLinkAndKeepsPermissions) {
    TempDir dir;
    const std::string real = dir.File("real.mid");
    // Any existing content will do: the file has to be there so that it has permissions to keep
    // and the link has a target.
    WriteFile(real, Bytes{9});
    ::chmod(real.c_str(), 0640);
    std::filesystem::create_symlink(real, dir.File("link.mid"));
    ScriptedDialogs dialogs;
    ASSERT_TRUE(WriteSysExAsMidiFile("t", Message(20), dir.File("link.mid"), dialogs).ok);
    // Renaming a new file over the link's own path would leave a regular file here and old bytes
    // in real.mid. The link must survive and the target must hold the new contents.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.mid")));
    EXPECT_EQ(ParseWrittenFile(ReadFile(real)).messages, std::vector<Bytes>{Message(20)});
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits from `st_mode` and leaves the permissions. 0640 would be
    // lost if a replacement file kept its default mode.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// --- Extracting ---------------------------------------------------------------------------------

TEST(ExtractSysExFromMidiFile, RoundTripOfWrittenFiles) {
    ScriptedDialogs dialogs;
    // Every message is within the writer's limit, so nothing may be lost on the way. 512 is the
    // longest that is written, and `Message(2)` is F0 F7, an event with declared length 1.
    const Bytes source = Concat({testing::MakePatchBank(ModelJV2080, 4), Message(512), Message(2)});
    EXPECT_EQ(ExtractSysExFromMidiData(BuildMidiFileFromSysEx("x", source, dialogs)), source);
    EXPECT_TRUE(dialogs.messages.empty());
}

// Copies `b` without its last `drop` bytes; `drop` must not be larger than the size of `b`.
Bytes Cut(const Bytes& b, std::size_t drop) {
    return Bytes(b.begin(), b.end() - static_cast<long>(drop));
}

// The inputs other MIDI readers fail on, and what each gives here.
TEST(ExtractSysExFromMidiFile, MalformedFiles) {
    // The body of each starts from a different seed, so the results tell them apart. The 700 bytes
    // of `c` are too long for the writer but within what extraction accepts.
    const Bytes a = Message(40, 1);
    const Bytes b = Message(140, 2);
    const Bytes c = Message(700, 3);
    // F0 packet (no F7 at its end) and two F7 continuation packets; the message is a + b + c's
    // bodies in one F0 .. F7.
    const Bytes split = Concat({
        Header(),
        Track(Concat({{0x00, 0xF0},
                      Vlq(20),
                      Bytes(a.begin() + 1, a.begin() + 21),
                      {0x05, 0xF7},
                      Vlq(30),
                      Bytes(a.begin() + 21, a.begin() + 39),
                      Bytes(12, 0x11),
                      {0x05, 0xF7},
                      Vlq(1),
                      {0xF7},
                      kEndOfTrack})),
    });
    // The packets carry 20, 30 and 1 bytes: data bytes 1 to 20 of `a`, then 21 to 38 and twelve
    // 0x11, then the F7 alone. Joined, they give F0 + 38 + 12 + F7 = 52 bytes, without the delta
    // times, F7 statuses and lengths between the packets.
    Bytes splitMessage{0xF0};
    splitMessage.insert(splitMessage.end(), a.begin() + 1, a.begin() + 39);
    splitMessage.insert(splitMessage.end(), 12, 0x11);
    splitMessage.push_back(0xF7);

    // Cutting 4 + 20 bytes from the end takes off the end-of-track event and the last 20 bytes of
    // `b`, so `b` is incomplete and `a` alone is expected.
    const Bytes twoEvents = MidiOf({a, b});
    struct Case {
        const char* what;
        Bytes file;
        Bytes extracted;
    };
    // The size limit here is on the declared length: 1025 bytes declare 1024 and are skipped, 1024
    // bytes declare 1023 and are taken. In the running status case the note events after `10` and
    // `00` omit their status byte, and the message behind them must still be found.
    const std::vector<Case> cases{
        {"an empty file", {}, {}},
        {"a header only", Header(), {}},
        {"a header and an empty track", Concat({Header(), Track(kEndOfTrack)}), {}},
        {"cut off inside a SysEx event", Cut(twoEvents, 4 + 20), a},
        {"cut off inside a length", Concat({MidiOf({a}), {0x00, 0xF0, 0x81}}), a},
        {"cut off right after F0", Concat({MidiOf({a}), {0x00, 0xF0}}), a},
        // The declared length reaches past the track and the file: the event is dropped.
        {"a SysEx length past the end of the track",
         Concat({Header(),
                 Track(Concat(
                     {SysExEvent(a), {0x00, 0xF0}, Vlq(300), Bytes(b.begin() + 1, b.end())}))}),
         a},
        // ... and into the next track, whose message it swallows: the chunks are not walked.
        {"a SysEx length past the end of the track into the next",
         Concat({Header(1, 2), Track(Concat({SysExEvent(a), {0x00, 0xF0, 60}, Bytes(20, 0x11)})),
                 Track(Concat({SysExEvent(b), kEndOfTrack}))}),
         a},
        // Four bytes with the continuation bit: the length is taken as a huge number and skipped.
        {"a five-byte variable-length number",
         Concat({Header(),
                 Track(Concat(
                     {{0x00, 0xF0, 0x81, 0x80, 0x80, 0x80, 0x00}, SysExEvent(b), kEndOfTrack}))}),
         b},
        {"SysEx split into F7 continuation packets", split, splitMessage},
        {"running status right after a SysEx",
         Concat(
             {Header(), Track(Concat({SysExEvent(a),
                                      {0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00, 0x00, 0x3E, 0x50},
                                      SysExEvent(b),
                                      kEndOfTrack}))}),
         Concat({a, b})},
        {"a header claiming 65,535 tracks",
         Concat({Header(1, 0xFFFF), Track(Concat({SysExEvent(b), kEndOfTrack}))}), b},
        {"a track length of 0x7FFFFFF0",
         Concat({Header(), Track(Concat({SysExEvent(a), kEndOfTrack}), 0x7FFFFFF0)}), a},
        {"declared length 1024 is skipped, 1023 taken",
         Concat({Header(), Track(Concat({SysExEvent(Message(1025)), SysExEvent(Message(1024, 9)),
                                         kEndOfTrack}))}),
         Message(1024, 9)},
        {"declared length 0 is skipped",
         Concat({Header(), Track(Concat({{0x00, 0xF0, 0x00}, SysExEvent(a), kEndOfTrack}))}), a},
        {"events longer than the writer takes", MidiOf({c, a}), Concat({c, a})},
        {"a packet without F7 and no continuation is dropped",
         Concat({Header(), Track(Concat({{0x00, 0xF0, 0x03, 0x01, 0x02, 0x03},
                                         Bytes(8, 0),
                                         SysExEvent(b),
                                         kEndOfTrack}))}),
         b},
        // The last message is left open: nothing is kept, not even the complete message before it.
        {"an open split message at the end",
         Concat({Header(),
                 Track(Concat({SysExEvent(a),
                               {0x00, 0xF0, 0x03, 0x01, 0x02, 0x03, 0x05, 0xF7, 0x02, 0x04, 0x05},
                               kEndOfTrack}))}),
         {}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        EXPECT_EQ(ExtractSysExFromMidiData(cs.file), cs.extracted);

        // A new directory for each case, so that the count of one entry below means in.mid alone.
        TempDir dir;
        WriteFile(dir.File("in.mid"), cs.file);
        ScriptedDialogs dialogs;
        const auto r = ExtractSysExFromMidiFile(dir.File("in.mid"), dir.File("out.syx"), dialogs);
        // Damaged or empty input is not an error: the call succeeds and reports what it found,
        // even if that is nothing.
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.bytesWritten, cs.extracted.size());
        // Compares two conditions: the count must be zero exactly when no bytes are expected. The
        // number of messages itself is not pinned here.
        EXPECT_EQ(r.messages == 0, cs.extracted.empty());
        EXPECT_TRUE(dialogs.messages.empty());
        if (cs.extracted.empty()) {
            // Nothing found: no file, not even a temporary one.
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
        } else {
            EXPECT_EQ(ReadFile(dir.File("out.syx")), cs.extracted);
        }
    }
}

// The raw scan took any F0 for a SysEx status: a rest of 14,400 ticks (delta F0 40) swallowed
// the real message after it and gave a wrong one; a meta event holding F0 did the same.
TEST(ExtractSysExFromMidiFile, AnF0OutsideASysExEventIsNotTakenForOne) {
    const Bytes m = Message(100, 5);
    // The 99 bytes after the F0. The cases write the status and `Vlq(99)` themselves, so that
    // misleading bytes can stand directly before them.
    const Bytes body(m.begin() + 1, m.end());
    struct Case {
        const char* what;
        Bytes events;
    };
    // F0 40 is 0x70 * 128 + 0x40 = 14,400. In the third line of the first case the first F0
    // therefore belongs to the delta time and the second is the status. In the other cases a scan
    // would read the byte after the inner F0 as a length, while a walk steps over the whole event
    // by its declared length.
    const Case cases[] = {
        {"a delta time of 14,400 ticks",
         Concat({{0x00, 0x90, 0x3C, 0x7F},
                 {0xF0, 0x40, 0x3C, 0x00}, // note off by running status
                 {0xF0, 0x40, 0xF0},
                 Vlq(99),
                 body})},
        {"a text event holding F0",
         Concat({{0x00, 0xFF, 0x01, 0x04, 0xF0, 0x20, 0x41, 0x10}, {0x00, 0xF0}, Vlq(99), body})},
        {"a sequencer-specific event holding F0 and F7",
         Concat({{0x00, 0xFF, 0x7F, 0x05, 0xF0, 0x03, 0x41, 0x10, 0xF7},
                 {0x00, 0xF0},
                 Vlq(99),
                 body})},
        {"an escaped F7 event holding a message",
         Concat({{0x00, 0xF7, 0x03, 0xF0, 0x01, 0xF7}, {0x00, 0xF0}, Vlq(99), body})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = Concat({Header(), Track(Concat({c.events, kEndOfTrack}))});
        EXPECT_EQ(ExtractSysExFromMidiData(file), m);
        // Proves that the input is a real trap: if the scan also gave `m`, the check above would
        // not show that events were walked.
        EXPECT_NE(ExtractSysExByScan(file), m); // what the scan made of it
        // The same through a file, in windows.
        TempDir dir;
        WriteFile(dir.File("in.mid"), file);
        ScriptedDialogs dialogs;
        const auto r = ExtractSysExFromMidiFile(dir.File("in.mid"), dir.File("out.syx"), dialogs);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.messages, 1u);
        EXPECT_EQ(ReadFile(dir.File("out.syx")), m);
    }
}

TEST(ExtractSysExFromMidiFile, TheWalkCrossesWindowsAndBrokenFilesAreScanned) {
    // 40,000 events with long rests, tracks and an alien chunk: several reading windows.
    Bytes events;
    Bytes expected;
    for (int k = 0; k < 40000; ++k) {
        // Sizes run from 12 to 211 bytes, so the declared lengths take both one and two bytes, and
        // events fall at changing offsets against the window edges.
        const Bytes m = Message(12 + k % 200, static_cast<std::uint8_t>(k));
        // Delta 14,400 followed by the status F0. With an F0 in every delta time, a fallback to
        // the byte scan would give a different result.
        events.insert(events.end(), {0xF0, 0x40, 0xF0});
        const Bytes len = Vlq(static_cast<std::uint32_t>(m.size() - 1));
        events.insert(events.end(), len.begin(), len.end());
        events.insert(events.end(), m.begin() + 1, m.end());
        expected.insert(expected.end(), m.begin(), m.end());
    }
    events.insert(events.end(), kEndOfTrack.begin(), kEndOfTrack.end());
    // A chunk with an unknown id whose three bytes look like a SysEx event of length 1. It must be
    // skipped by its declared length, or F0 F7 would turn up in the output.
    const Bytes alien = Concat({{'X', 'Y', 'Z', 'W'}, Be32(3), {0xF0, 0x01, 0xF7}});
    // The unknown chunk stands between the two tracks, so the walk has to go on behind it; the
    // header's count of 2 covers the tracks alone.
    const Bytes file = Concat({Header(1, 2), Track(events), alien, Track(kEndOfTrack)});
    // Guards the test itself: if the events were made smaller, the file might fit one window and
    // the crossing would no longer be tried.
    ASSERT_GT(file.size(), std::size_t{4} << 20);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes of bytes on a failure.
    EXPECT_TRUE(ExtractSysExFromMidiData(file) == expected);
    TempDir dir;
    WriteFile(dir.File("in.mid"), file);
    ScriptedDialogs dialogs;
    auto r = ExtractSysExFromMidiFile(dir.File("in.mid"), dir.File("out.syx"), dialogs);
    EXPECT_EQ(r.messages, 40000u);
    EXPECT_TRUE(ReadFile(dir.File("out.syx")) == expected);

    // Cut off in the middle of the track: the structure is broken, so the bytes are scanned,
    // exactly as before.
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
    EXPECT_TRUE(ExtractSysExFromMidiData(cut) == ExtractSysExByScan(cut));
    WriteFile(dir.File("cut.mid"), cut);
    r = ExtractSysExFromMidiFile(dir.File("cut.mid"), dir.File("cut.syx"), dialogs);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(ReadFile(dir.File("cut.syx")) == ExtractSysExByScan(cut));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(ExtractSysExFromMidiFile, NothingFoundLeavesAnExistingFileAlone) {
    TempDir dir;
    // A valid file with a track but no SysEx, so the call has nothing to write and still succeeds.
    WriteFile(dir.File("in.mid"), Concat({Header(), Track(kEndOfTrack)}));
    WriteFile(dir.File("out.syx"), Bytes{7, 7});
    ScriptedDialogs dialogs;
    const auto r = ExtractSysExFromMidiFile(dir.File("in.mid"), dir.File("out.syx"), dialogs);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.bytesWritten, 0u);
    EXPECT_EQ(ReadFile(dir.File("out.syx")), (Bytes{7, 7}));
}

TEST(ExtractSysExFromMidiFile, FileErrors) {
    TempDir dir;
    const Bytes midi = MidiOf({Message(30)});
    WriteFile(dir.File("in.mid"), midi);
    std::filesystem::create_directory(dir.File("folder.mid"));
    struct Case {
        std::string source;
        std::string destination;
        std::string message;
    };
    // The first three cases fail on the source and the last two on the destination, with a source
    // that does hold a message. In the latter the count of bytes written must be 0 as well.
    const std::vector<Case> cases{
        {dir.File("folder.mid"), dir.File("o.syx"),
         "Can't read " + dir.File("folder.mid") + ": it is a folder"},
        {dir.File("none.mid"), dir.File("o.syx"),
         "Can't read " + dir.File("none.mid") + ": No such file or directory"},
        {"/proc/self/mem", dir.File("o.syx"), "Can't read /proc/self/mem: Input/output error"},
        {dir.File("in.mid"), dir.File("folder.mid"),
         "Can't create file " + dir.File("folder.mid") + ": it is a folder"},
        {dir.File("in.mid"), dir.File("no/o.syx"),
         "Can't create file " + dir.File("no/o.syx") + ": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        ScriptedDialogs dialogs;
        const auto r = ExtractSysExFromMidiFile(c.source, c.destination, dialogs);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.bytesWritten, 0u);
        EXPECT_EQ(dialogs.messages, std::vector<std::string>{c.message});
    }
    // The source errors all name o.syx as destination; a failed read must not leave an empty or
    // partial file there.
    EXPECT_FALSE(std::filesystem::exists(dir.File("o.syx")));
}

// Random bytes and random damage to a good file: always a defined result, and what comes out is
// whole messages, never more than went in.
// Songs: channel messages of every kind with and without running status, delta times of one to four
// bytes, text events, SysEx of one- and two-byte lengths, several tracks; the SysEx messages come
// out in order and nothing else does.
TEST(ExtractSysExFromMidiFile, SongsGiveTheirSysExAndNothingElse) {
    // The fixed seed gives the same sequence of random numbers on every run, so a failing round
    // can be repeated; `SCOPED_TRACE` names it.
    std::mt19937 rng(2024);
    TempDir dir;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Collects the messages of all three tracks in file order, the order in which extraction
        // must return them.
        Bytes expected;
        Bytes file = Header(1, 3);
        for (int t = 0; t < 3; ++t) {
            Bytes events;
            // 0 means that no running status is in force. Real status bytes start at 0x80, so the
            // first channel message of a track writes its status.
            std::uint8_t running = 0;
            for (int k = 0; k < 3000; ++k) {
                // Chosen around the length steps of the encoding: 0 to 127 take one byte, 128 and
                // 300 two, 20,000 three, and 2,097,152 = 2^21 is the first that takes four.
                const std::uint32_t deltas[] = {0, 5, 127, 128, 300, 20000, 2097152};
                const Bytes delta = Vlq(deltas[rng() % 7]);
                events.insert(events.end(), delta.begin(), delta.end());
                const auto kind = rng() % 10;
                if (kind < 7) {
                    // Gives 0x80 to 0xEF: seven kinds of channel message in the high half, 16
                    // channels in the low half. System messages from 0xF0 up are left out.
                    const auto status =
                        static_cast<std::uint8_t>(0x80 + 0x10 * (rng() % 7) + rng() % 16);
                    // A changed status must be written. An unchanged one is repeated about one
                    // time in four and otherwise omitted, so both forms occur.
                    if (status != running || rng() % 4 == 0) {
                        events.push_back(status);
                        running = status;
                    }
                    events.push_back(static_cast<std::uint8_t>(rng() & 0x7F));
                    // The mask maps 0xC0 to 0xDF onto 0xC0. Program change and channel pressure
                    // have one data byte, the other kinds two; a wrong count would shift every
                    // later event.
                    if ((status & 0xE0) != 0xC0) {
                        events.push_back(static_cast<std::uint8_t>(rng() & 0x7F));
                    }
                } else if (kind < 9) {
                    // 2 to 301 bytes, well below the extraction limit, so every message added to
                    // `expected` must come out.
                    const Bytes m = Message(2 + rng() % 300, static_cast<std::uint8_t>(k));
                    const Bytes e = SysExEvent(m);
                    // `SysExEvent` starts with its own delta 0, but a random delta was written
                    // above. Keeping both would make the 0 be read as the next event.
                    events.insert(events.end(), e.begin() + 1, e.end()); // after its delta
                    expected.insert(expected.end(), m.begin(), m.end());
                    running = 0; // a SysEx or meta event ends running status
                } else {
                    // A text holding what the byte scan would take for a message: a walk that
                    // lost its way (and fell back to the scan) would show it.
                    events.insert(events.end(), {0xFF, 0x01, 0x04, 0xF0, 0x02, 0x01, 0xF7});
                    running = 0;
                }
            }
            events.insert(events.end(), kEndOfTrack.begin(), kEndOfTrack.end());
            const Bytes track = Track(events);
            file.insert(file.end(), track.begin(), track.end());
        }
        EXPECT_TRUE(ExtractSysExFromMidiData(file) == expected);
        WriteFile(dir.File("song.mid"), file);
        ScriptedDialogs dialogs;
        const auto r = ExtractSysExFromMidiFile(dir.File("song.mid"), dir.File("out.syx"), dialogs);
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(ReadFile(dir.File("out.syx")) == expected);
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

TEST(ExtractSysExFromMidiFile, RandomBytes) {
    std::mt19937 rng(12345);
    ScriptedDialogs quiet;
    // A valid file as the base for the damaged rounds. `quiet` just takes the place of a dialog
    // object and is not checked.
    const Bytes good = BuildMidiFileFromSysEx("r", testing::MakePatchBank(ModelJV2080, 2), quiet);
    for (int round = 0; round < 300; ++round) {
        Bytes file;
        // Even rounds use random bytes, including now and then an empty file; odd rounds damage
        // the good file, so that errors also occur deep inside valid structure.
        if (round % 2 == 0) {
            file.resize(rng() % 5000);
            for (auto& b : file) {
                // Plenty of F0, F7 and small lengths so that packets are actually found.
                const unsigned r = rng() % 8;
                b = r == 0 ? 0xF0 : r == 1 ? 0xF7 : static_cast<std::uint8_t>(rng());
            }
        } else {
            file = good;
            for (int k = 0; k < 10; ++k) {
                file[rng() % file.size()] = static_cast<std::uint8_t>(rng());
            }
            // The remainder is smaller than the size, so the file is also cut short, possibly to
            // nothing.
            file.resize(rng() % file.size());
        }
        const Bytes out = ExtractSysExFromMidiData(file);
        // Extraction drops deltas and lengths and adds no data, so the result can't outgrow the
        // input, whatever lengths the random bytes declare.
        EXPECT_LE(out.size(), file.size());
        if (!out.empty()) {
            EXPECT_EQ(out.front(), 0xF0);
            EXPECT_EQ(out.back(), 0xF7);
        }
        ScriptedDialogs dialogs;
        // The same bytes also go to the writer as a SysEx source: from any input it must build a
        // well-formed file.
        const Bytes written = BuildMidiFileFromSysEx("r", file, dialogs);
        // The returned value is not needed; the EXPECTs inside check the structure, the track
        // length and the F7 of each message.
        ParseWrittenFile(written);
    }
}

// Files are read in windows of some hundred kilobytes; whatever lies across a window's edge must
// come out exactly as when the bytes are handled in one piece.
TEST(MidiFileFunctions, LargeFilesGiveTheSameResultAsDataInMemory) {
    TempDir dir;
    std::mt19937 rng(777);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // SysEx of all lengths, long ones, split packets with their continuation, and noise.
        Bytes data;
        // 3 MB is many times the size of a reading window, so messages lie across window edges at
        // random places.
        while (data.size() < (std::size_t{3} << 20)) {
            const auto kind = rng() % 10;
            if (kind < 5) {
                // 2 to 601 bytes, so some exceed the writer's 512 and cause the long-message
                // dialog that is required below.
                const Bytes m = Message(2 + rng() % 600, static_cast<std::uint8_t>(rng()));
                data.insert(data.end(), m.begin(), m.end());
            } else if (kind < 7) {
                // Events with a declared length of 1 to 1100, on both sides of the extraction
                // limit of 1023.
                const Bytes e = SysExEvent(Message(2 + rng() % 1100));
                data.insert(data.end(), e.begin(), e.end());
            } else if (kind < 8) {
                // F0 with 5 bytes and no F7, then after delta 2 an F7 packet of 3 bytes that ends
                // in F7. Joined, this is F0 1 2 3 4 5 6 7 F7.
                const Bytes part =
                    Concat({{0x00, 0xF0, 0x05, 1, 2, 3, 4, 5, 0x02, 0xF7, 0x03, 6, 7, 0xF7}});
                data.insert(data.end(), part.begin(), part.end());
            } else {
                // Up to 39 bytes, about a quarter of them F7 and the rest below 0x80. They hold no
                // F0, so they start no message but put stray ends between the real ones.
                for (auto k = rng() % 40; k > 0; --k) {
                    data.push_back(rng() % 4 == 0 ? 0xF7 : static_cast<std::uint8_t>(rng() & 0x7F));
                }
            }
        }
        WriteFile(dir.File("data.bin"), data);

        ScriptedDialogs inMemory;
        const Bytes expected = BuildMidiFileFromSysEx("big", data, inMemory);
        ScriptedDialogs fromFile;
        const auto w =
            WriteSysExAsMidiFile("big", dir.File("data.bin"), dir.File("out.mid"), fromFile);
        ASSERT_TRUE(w.ok);
        EXPECT_TRUE(ReadFile(dir.File("out.mid")) == expected); // not EXPECT_EQ: megabytes
        // The dialogs too must not depend on the windows: a long message that crosses an edge may
        // not be reported a second time.
        EXPECT_EQ(fromFile.messages.size(), inMemory.messages.size());
        EXPECT_GT(inMemory.messages.size(), 0u);

        // The data is a bare run of bytes without a MIDI file header, yet packets must be found in
        // it, and the same ones from memory and from the file.
        const Bytes extracted = ExtractSysExFromMidiData(data);
        ASSERT_GT(extracted.size(), 0u);
        const auto x =
            ExtractSysExFromMidiFile(dir.File("data.bin"), dir.File("out.syx"), fromFile);
        ASSERT_TRUE(x.ok);
        EXPECT_EQ(x.bytesWritten, extracted.size());
        EXPECT_TRUE(ReadFile(dir.File("out.syx")) == extracted);
    }
}

// --- Recognition --------------------------------------------------------------------------------

TEST(IsMidiFile, TheRule) {
    ScriptedDialogs dialogs;
    const Bytes written = BuildMidiFileFromSysEx("x", Message(20), dialogs);
    // 13 bytes: id, length 6, format 2 and FF 2F 00, with no track chunk at all. Recognition looks
    // at both ends of the data and not at the structure between them.
    const Bytes minimal{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0xFF, 0x2F, 0x00};
    // Takes `b` by value, so each case changes one byte of its own copy and `minimal` stays as it
    // is.
    auto with = [](Bytes b, std::size_t at, std::uint8_t v) {
        b[at] = v;
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        bool midi;
    };
    // Bytes 8 and 9 are the format, high byte first: a 3 at 9 gives format 3, a 1 at 8 gives 256 +
    // 2 = 258. Both are above 2 and refused, so the high byte must be looked at as well.
    const std::vector<Case> cases{
        {"a written file", written, true},
        {"format 1 with two tracks", Concat({Header(1, 2), Track(kEndOfTrack), Track(kEndOfTrack)}),
         true},
        {"11 bytes", Concat({Bytes(minimal.begin(), minimal.begin() + 8), {0xFF, 0x2F, 0x00}}),
         false},
        {"13 bytes, format 2", minimal, true},
        {"format 3", with(minimal, 9, 3), false},
        {"format 256", with(minimal, 8, 1), false},
        {"header length 7", with(minimal, 7, 7), false},
        {"lower-case id", with(minimal, 0, 'm'), false},
        {"no end of track", Cut(written, 1), false},
        {"a SysEx file", Message(30), false},
        {"empty", {}, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsMidiFile(c.bytes), c.midi);
        // Overwrites the same file for each case; the check by path must agree with the check on
        // the bytes, including for an empty file.
        WriteFile(dir.File("f"), c.bytes);
        EXPECT_EQ(FileIsMidiFile(dir.File("f")), c.midi);
    }
    // A folder gives a plain false. The function takes no dialog object, so an unreadable path is
    // an ordinary "no" for the caller.
    EXPECT_FALSE(FileIsMidiFile(dir.Path().string()));
    // Opening a FIFO for reading normally blocks until something opens it for writing, and nothing
    // does here, so a wrong approach would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(FileIsMidiFile(dir.File("pipe"))); // and does not wait for a writer
    EXPECT_FALSE(FileIsMidiFile(dir.File("missing")));
}

} // namespace
} // namespace orvex
