// Loading the configuration file: defaults, ranges, devices, macros, the patch folder, messages.
#include "engine/config/config.h"
#include "engine/files/paths.h"

#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orvex {
namespace {

// Exercises configuration loading from real files in a temporary folder and compares the resulting
// fields and the exact dialog texts. The fixture writes a file, passes it with this device table
// to LoadConfiguration and returns the Config, while the scripted dialogs collect what the user
// would have been told. Later tests write device choices back, put an installed default behind a
// missing user file, and check the path, hex and stopwatch helpers. Expected indexes are positions
// in this table, inputs first and outputs second. Entry 0 of both lists is the fallback, so
// reordering the names breaks many tests.
const MidiDeviceLists kDevices{{"Orvex Virtual JV-2080", "orvex-sim-out:out", "USB MIDI In",
                                "a2j:Midi Through [14] (capture): Midi Through Port-0"},
                               {"Orvex Virtual JV-2080", "orvex-sim-in:in", "USB MIDI Out"}};

// Each test gets a new folder and a new message list. Within one test, however, every Load
// overwrites the same file while the messages keep adding up, so a test that loads twice must
// account for, or clear, what the first load said.
class ConfigTest : public ::testing::Test {
protected:
    // Loads `text` as the whole configuration file.
    Config Load(const std::string& text) {
        const std::string path = dir.File("Tessaly.INI");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before LoadConfiguration opens the path. Binary mode keeps line ends and byte order
        // marks exactly as the test wrote them.
        std::ofstream(path, std::ios::binary) << text;
        Config config;
        config.iniPath = path;
        LoadConfiguration(config, kDevices, dialogs);
        return config;
    }
    // The same with the two device keys set, so that only the keys under test speak.
    Config LoadWithDevices(const std::string& more) {
        // The text is appended while the [Tessaly] section is still open, so bare keys land in
        // that section. Text that starts with a bracketed header opens another section instead.
        // Both devices exist in kDevices, which keeps the message list empty unless the added
        // lines cause a message.
        return Load("[Tessaly]\nInput=USB MIDI In\nOutput=USB MIDI Out\n" + more);
    }

    testing::TempDir dir;
    testing::ScriptedDialogs dialogs;
};

TEST_F(ConfigTest, AMissingFileGivesEveryDefaultAndTheTwoDeviceMessages) {
    Config config;
    config.iniPath = dir.File("absent/Tessaly.INI");
    LoadConfiguration(config, kDevices, dialogs);
    // Comparing the whole vector checks text, count and order together: input is reported before
    // output. The extra parentheses are needed because the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(
        dialogs.messages,
        (std::vector<std::string>{
            "Can't find configured MIDI input device Not Configured\nDefaulting to Orvex Virtual "
            "JV-2080",
            "Can't find configured MIDI output device Not Configured\nDefaulting to Orvex Virtual "
            "JV-2080"}));
    EXPECT_EQ(config.selectedInputDevice.index, 0);
    EXPECT_EQ(config.selectedInputDevice.name, "Orvex Virtual JV-2080");
    EXPECT_EQ(config.selectedOutputDevice.index, 0);
    EXPECT_EQ(config.recBufCount, 128);
    EXPECT_EQ(config.recBufSize, 256);
    EXPECT_EQ(config.sendBlockSize, 256);
    EXPECT_EQ(config.sendDelay, 20);
    // Channels are stored counting from 0, so the rhythm channel's 9 is MIDI channel 10.
    EXPECT_EQ(config.txChannel, 0);
    EXPECT_EQ(config.patchChannel, 0);
    EXPECT_EQ(config.rhythmChannel, 9);
    EXPECT_EQ(config.unitId, 17);
    // The third byte follows from the unit number: 17 - 1 = 16 = 0x10.
    EXPECT_EQ(config.sysExHeader, (SysExHeader{0xF0, 0x41, 0x10, 0x6A}));
    // The list is not empty even without a file: entry 0 is the built-in manual dump, which has no
    // data. Macros read from a file start at index 1, so the sizes expected in the other tests are
    // one more than the macros written.
    ASSERT_EQ(config.dumpMacros.size(), 1u);
    EXPECT_EQ(config.dumpMacros[0].name, "[Manual dump]");
    EXPECT_TRUE(config.dumpMacros[0].data.empty());
    EXPECT_EQ(config.patchDir, std::filesystem::current_path().string());
    EXPECT_EQ(config.virtualInstrument.pacing, VirtualPacing::Unthrottled);
}

TEST_F(ConfigTest, AFolderInTheFilesPlaceIsSaidAndReadAsNoFile) {
    Config config;
    config.iniPath = dir.File("Tessaly.INI");
    // A directory takes the place of the file, so the path exists but cannot be read as text. One
    // message names that problem, then the two device messages follow just as for a missing file.
    std::filesystem::create_directory(config.iniPath);
    LoadConfiguration(config, kDevices, dialogs); // used to end the program by an exception
    ASSERT_EQ(dialogs.messages.size(), 3u);
    EXPECT_EQ(dialogs.messages[0], "Can't read " + config.iniPath + ": it is a folder");
    EXPECT_EQ(
        dialogs.messages[1].rfind("Can't find configured MIDI input device Not Configured", 0), 0u);
    EXPECT_EQ(
        dialogs.messages[2].rfind("Can't find configured MIDI output device Not Configured", 0),
        0u);
    EXPECT_EQ(config.unitId, 17);
}

TEST_F(ConfigTest, AByteOrderMarkAndARepeatedSectionAreRead) {
    // The mark's three bytes stand directly before the first bracket, so the section would not be
    // recognised if they were kept. Both sections then appear twice, the second macro section in
    // lower case: keys from the repeats must be added to the earlier ones, and section names match
    // without regard to case.
    const Config config = Load("\xEF\xBB\xBF[Tessaly]\nInput=USB MIDI In\nOutput=USB MIDI Out\n"
                               "[Dump Request Macros]\nA=F0 01 F7\n[Tessaly]\nUnitId=20\n"
                               "[dump request macros]\nB=F0 02 F7\n");
    // The streamed text is evaluated only when the expectation fails, which means the list has an
    // entry, so index 0 is not touched on an empty list.
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    EXPECT_EQ(config.unitId, 20);
    // The manual dump, A from the first macro section and B from the repeated one.
    ASSERT_EQ(config.dumpMacros.size(), 3u);
    EXPECT_EQ(config.dumpMacros[2].name, "B");
    EXPECT_EQ(config.dumpMacros[2].data, (Bytes{0xF0, 0x02, 0xF7}));
}

// Two policies are checked. Buffer counts, sizes and the delay are pulled to the nearest limit, as
// 9999 becomes 4096. Channels and the unit number fall back to a fixed value when out of range, so
// UnitId=33 gives 17 and not the upper limit 32. Text that is not a number counts as 0 and is then
// clamped, so RecBufCount=abc gives 4, not the default 128.
TEST_F(ConfigTest, NumbersAreClampedOrReplaced) {
    struct Case {
        const char* line;
        // A pointer to member lets one table check different fields. TxChannel=16 is listed twice
        // because that one key sets both txChannel and patchChannel, each to 16 - 1 = 15.
        int Config::*field;
        int expected;
    };
    const Case cases[] = {
        {"RecBufCount=1000", &Config::recBufCount, 128},
        {"RecBufCount=0", &Config::recBufCount, 4},
        {"RecBufCount=abc", &Config::recBufCount, 4},
        {"RecBufCount=64", &Config::recBufCount, 64},
        // A key with nothing after "=" reads as 0, not as missing.
        {"RecBufCount=", &Config::recBufCount, 4},
        {"SendDelay=", &Config::sendDelay, 10},
        {"RecBufSize=100", &Config::recBufSize, 128},
        {"RecBufSize=9999", &Config::recBufSize, 4096},
        {"SendDelay=5", &Config::sendDelay, 10},
        {"SendDelay=60", &Config::sendDelay, 50},
        {"SendBlockSize=100", &Config::sendBlockSize, 128},
        {"SendBlockSize=4097", &Config::sendBlockSize, 4096},
        {"TxChannel=0", &Config::txChannel, 0},
        {"TxChannel=17", &Config::txChannel, 0},
        {"TxChannel=16", &Config::txChannel, 15},
        {"TxChannel=16", &Config::patchChannel, 15},
        {"UnitId=16", &Config::unitId, 17},
        {"UnitId=33", &Config::unitId, 17},
        {"UnitId=32", &Config::unitId, 32},
    };
    for (const Case& c : cases) {
        // Every case rewrites the file and starts from a new Config, so no value carries over from
        // the line before. Bad numbers are corrected silently, which the empty message list after
        // the loop confirms.
        const Config config = LoadWithDevices(std::string(c.line) + "\n");
        EXPECT_EQ(config.*c.field, c.expected) << c.line;
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ConfigTest, UnitIdGivesTheDeviceByteAndHeader) {
    const Config config = LoadWithDevices("UnitId=32\n");
    // The device byte is the unit number less one, 32 - 1 = 31 = 0x1F, and the same byte goes into
    // the header in place of the default 0x10.
    EXPECT_EQ(config.deviceByte, 0x1F);
    EXPECT_EQ(config.sysExHeader, (SysExHeader{0xF0, 0x41, 0x1F, 0x6A}));
}

TEST_F(ConfigTest, DevicesAreFoundByExactTrimmedName) {
    // Blanks around the input name are dropped before the comparison, so it matches entry 1. The
    // output name differs from entry 2 in case only, and that is enough to send it to the
    // fallback.
    const Config config = Load("[Tessaly]\nInput=  orvex-sim-out:out \nOutput=usb midi out\n");
    EXPECT_EQ(config.selectedInputDevice.index, 1);
    EXPECT_EQ(config.selectedInputDevice.name, "orvex-sim-out:out");
    // Case matters for device names.
    EXPECT_EQ(config.selectedOutputDevice.index, 0);
    EXPECT_EQ(dialogs.messages,
              (std::vector<std::string>{"Can't find configured MIDI output device usb midi "
                                        "out\nDefaulting to Orvex Virtual JV-2080"}));
}

TEST_F(ConfigTest, ALongPortNameIsFoundAgain) {
    // Longer than the 31 characters of a multimedia device name.
    const Config config = Load("[Tessaly]\nInput=a2j:Midi Through [14] (capture): Midi Through "
                               "Port-0\nOutput=USB MIDI Out\n");
    // Entry 3 can only be reached if the whole name is compared, including its brackets, colon and
    // inner spaces.
    EXPECT_EQ(config.selectedInputDevice.index, 3);
    EXPECT_TRUE(dialogs.messages.empty());
}

// A key that is present but empty gets its own wording, unlike a missing key, which is looked up
// under the name "Not Configured". Both end at entry 0.
TEST_F(ConfigTest, AnEmptyDeviceKeySaysNoDeviceConfigured) {
    const Config config = Load("[Tessaly]\nInput=\nOutput=\n");
    EXPECT_EQ(dialogs.messages,
              (std::vector<std::string>{
                  "No input device configured\nDefaulting to Orvex Virtual JV-2080",
                  "No output device configured\nDefaulting to Orvex Virtual JV-2080"}));
    EXPECT_EQ(config.selectedInputDevice.index, 0);
    EXPECT_EQ(config.selectedOutputDevice.name, "Orvex Virtual JV-2080");
}

TEST_F(ConfigTest, MacrosKeepFileOrderAndEndAtTheFirstUpperCaseF7) {
    const Config config =
        LoadWithDevices("[Dump Request Macros]\n"
                        "Temp patch=F0 41 10 6A 11 03 00 00 00 00 00 10 00 6D F7 and a note\n"
                        "Lower=f0 41 10 6a 11 03 00 00 00 00 00 10 00 6d f7\n"
                        "P=F041106A11F7\n"
                        "Q=F0  41 F7\n");
    // The manual dump plus four from the file. The macro that could not be understood keeps its
    // place in the list with empty data, so the positions of later macros do not shift.
    ASSERT_EQ(config.dumpMacros.size(), 5u);
    EXPECT_EQ(config.dumpMacros[0].name, "[Manual dump]");
    EXPECT_EQ(config.dumpMacros[1].name, "Temp patch");
    // The note after F7 is left out because the data stops at the first F7.
    EXPECT_EQ(config.dumpMacros[1].data,
              (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x11, 0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x6D, 0xF7}));
    EXPECT_EQ(config.dumpMacros[2].name, "Lower");
    // The end is searched for as upper-case F7, so the lower-case f7 closes nothing and no bytes
    // are stored, although lower-case digits are otherwise valid hex.
    EXPECT_TRUE(config.dumpMacros[2].data.empty());
    // A name of one character still makes a macro; pairs need no spaces between them.
    EXPECT_EQ(config.dumpMacros[3].name, "P");
    EXPECT_EQ(config.dumpMacros[3].data, (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x11, 0xF7}));
    // Two spaces in a row shift the pairing from there on.
    EXPECT_EQ(config.dumpMacros[4].data, (Bytes{0xF0, 0x00, 0x01, 0xF7}));
    // The message quotes just the start of the long line: the name and the first 30 characters of
    // its value, ending in a space.
    EXPECT_EQ(dialogs.messages,
              (std::vector<std::string>{"Don't understand this dump request macro:\n"
                                        "Lower=f0 41 10 6a 11 03 00 00 00 00 "}));
}

TEST_F(ConfigTest, ASectionWhoseOnlyMacroHasAOneCharacterNameKeepsIt) {
    const Config config = LoadWithDevices("[Dump Request Macros]\nA=F0 41 10 6A 11 F7\n");
    ASSERT_EQ(config.dumpMacros.size(), 2u);
    EXPECT_EQ(config.dumpMacros[1].name, "A");
    EXPECT_EQ(config.dumpMacros[1].data, (Bytes{0xF0, 0x41, 0x10, 0x6A, 0x11, 0xF7}));
}

TEST(HexToBytes, PairsSpacesAndOddEnds) {
    struct Case {
        const char* text;
        Bytes expected;
    };
    // A pair is read up to its first character that is not a hex digit. So "G1" gives 0, "2X"
    // gives 2, and a single digit left at the end makes a byte of its own, as "7" gives 0x07.
    const Case cases[] = {
        {"F0 41 10", {0xF0, 0x41, 0x10}}, {"F04110", {0xF0, 0x41, 0x10}}, {"f0 4a", {0xF0, 0x4A}},
        {"F0  41", {0xF0, 0x00, 0x01}}, // " 4" reads 0 (no leading digit), then "1"
        {"F7 7", {0xF7, 0x07}},           {"G1 2X", {0x00, 0x02}},        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexToBytes(c.text), c.expected) << c.text;
    }
}

TEST_F(ConfigTest, PatchDirBecomesAFullPathOrShowsInvalidEntry) {
    // Checking a folder could involve changing into it. The working directory is therefore noted
    // here and compared after both the good and the bad entry, since relative paths elsewhere in
    // the process depend on it.
    const std::string before = std::filesystem::current_path().string();
    std::filesystem::create_directory(dir.File("syx"));
    // The detour through ".." must be resolved, so the stored path is equal to the canonical one
    // and not merely to the text in the file.
    Config good = LoadWithDevices("PatchDir=" + dir.File("syx") + "/../syx\n");
    EXPECT_EQ(good.patchDir, std::filesystem::canonical(dir.File("syx")).string());
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(std::filesystem::current_path().string(), before);

    Config bad = LoadWithDevices("PatchDir=/no/such/folder\n");
    // A folder that does not exist leaves the current directory as the patch folder, the same
    // value as with no entry at all.
    EXPECT_EQ(bad.patchDir, before);
    EXPECT_EQ(dialogs.messages,
              (std::vector<std::string>{"Tessaly.INI: Invalid entry\nPatchDir=/no/such/folder"}));
    EXPECT_EQ(std::filesystem::current_path().string(), before);
}

TEST_F(ConfigTest, MessagesComeInLoadingOrder) {
    // The keys are deliberately written in another order than the messages are expected. The order
    // is fixed by the loader: input, output, macros, patch folder. The macro is rejected because
    // it has no F7.
    Load("[Tessaly]\nPatchDir=/no/such/folder\nOutput=gone\nInput=\n"
         "[Dump Request Macros]\nBad=F0 41\n");
    // This has to stop the test on a mismatch, because the lines below index four entries.
    ASSERT_EQ(dialogs.messages.size(), 4u);
    EXPECT_EQ(dialogs.messages[0].rfind("No input device configured", 0), 0u);
    EXPECT_EQ(dialogs.messages[1].rfind("Can't find configured MIDI output device gone", 0), 0u);
    EXPECT_EQ(dialogs.messages[2].rfind("Don't understand this dump request macro:", 0), 0u);
    EXPECT_EQ(dialogs.messages[3].rfind("Tessaly.INI: Invalid entry", 0), 0u);
}

TEST_F(ConfigTest, TheVirtualInstrumentsSection) {
    // The section name is matched without regard to case and the blanks around the first equals
    // sign are dropped. The value of Boards contains equals signs itself, so the line may be split
    // only at the first one.
    const Config config = LoadWithDevices("[virtual jv-2080]\nPacing = Wire\nBoards=A=2,card=1\n");
    EXPECT_EQ(config.virtualInstrument.pacing, VirtualPacing::Wire);
    EXPECT_EQ(config.virtualInstrument.boards, "A=2,card=1");
}

TEST_F(ConfigTest, LoadDeviceSettingReadsTheFileAnew) {
    const std::string path = dir.File("Tessaly.INI");
    // No file exists yet in this test's folder, so this write also creates it along with its
    // section.
    ASSERT_TRUE(WriteProfileString(path, AppName, "Output", "orvex-sim-in:in", dialogs));
    DeviceSetting device;
    LoadDeviceSetting(path, "Output", device, 0, kDevices.outputDeviceCaps[0],
                      kDevices.outputDeviceCaps, dialogs);
    EXPECT_EQ(device.index, 1);
    EXPECT_EQ(device.name, "orvex-sim-in:in");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ConfigTest, StoringADeviceChoiceWritesTheListTextAndAppliesIt) {
    Config config = Load("; mine\n[Tessaly]\nInput=USB MIDI In\nSendDelay=30\n");
    // Loading left the output at its fallback with a message, as the file has no Output key. The
    // input is set by hand so that the later check can tell an untouched selection from one reset
    // to 0.
    config.selectedInputDevice = {2, "USB MIDI In", {}};
    // The two numbers are rows in the input and output lists, and -1 means that no row is chosen.
    StoreDeviceChoice(config, kDevices, -1, 1, dialogs);
    EXPECT_EQ(config.selectedOutputDevice.index, 1);
    EXPECT_EQ(config.selectedOutputDevice.name, "orvex-sim-in:in");
    EXPECT_EQ(config.selectedInputDevice.index, 2); // no row chosen: untouched
    std::ifstream in(config.iniPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The comment line, the other keys and their order survive, and the new key is added at the
    // end of its section.
    EXPECT_EQ(text, "; mine\n[Tessaly]\nInput=USB MIDI In\nSendDelay=30\nOutput=orvex-sim-in:in\n");
    // The next start selects it without a message.
    dialogs.messages.clear();
    Config next;
    next.iniPath = config.iniPath;
    LoadConfiguration(next, kDevices, dialogs);
    EXPECT_EQ(next.selectedOutputDevice.index, 1);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
}

// The installed default stands in for a missing file and seeds the user's file at the first write.
class DefaultConfigTest : public ConfigTest {
protected:
    DefaultConfigTest() {
        std::filesystem::create_directories(dir.File("share"));
        // The assignment inside the call both records the default's path in the config and opens
        // that file. The user's path lies in folders that are not created here, so each test
        // starts without a user file.
        std::ofstream(config.defaultIniPath = dir.File("share/Tessaly.INI"), std::ios::binary)
            << kDefault;
        config.iniPath = dir.File("home/orvex/Tessaly.INI");
    }
    std::string UserFile() const {
        std::ifstream in(config.iniPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static constexpr const char* kDefault =
        "; shipped\n[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n"
        "SendDelay=30\n[Dump Request Macros]\nUser patches=F0 41 10 6A 11 11 00 00 00 01 00 00 "
        "00 6E F7\n";
    Config config;
};

TEST_F(DefaultConfigTest, IsReadWhileTheUserFileIsMissingAndSaysNothing) {
    LoadConfiguration(config, kDevices, dialogs);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    ASSERT_EQ(config.dumpMacros.size(), 2u);
    EXPECT_EQ(config.dumpMacros[1].name, "User patches");
    EXPECT_EQ(config.sendDelay, 30);
    EXPECT_EQ(config.selectedOutputDevice.name, "Orvex Virtual JV-2080");
    EXPECT_FALSE(std::filesystem::exists(config.iniPath)); // reading writes nothing

    // A user's file, even an empty one, is the configuration: the default is not mixed in.
    std::filesystem::create_directories(dir.File("home/orvex"));
    std::ofstream(config.iniPath) << "[Tessaly]\nInput=USB MIDI In\nOutput=USB MIDI Out\n";
    // The copy still holds two macros and a delay of 30 from the default. Getting one macro and 20
    // afterwards shows that loading resets old values, and that keys missing from the user's file
    // take the built-in values and not the installed ones.
    Config mine = config;
    LoadConfiguration(mine, kDevices, dialogs);
    EXPECT_EQ(mine.dumpMacros.size(), 1u);
    EXPECT_EQ(mine.sendDelay, 20);
}

TEST_F(DefaultConfigTest, TheFirstWriteCopiesTheDefaultSoTheRequestsStay) {
    LoadConfiguration(config, kDevices, dialogs);
    StoreDeviceChoice(config, kDevices, -1, 1, dialogs);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.messages[0];
    std::string expected = kDefault;
    // 28 is the length of the text searched for: 7 for "Output=" and 21 for the device name. It
    // must be changed together with that name.
    expected.replace(expected.find("Output=Orvex Virtual JV-2080"), 28, "Output=orvex-sim-in:in");
    EXPECT_EQ(UserFile(), expected);
    EXPECT_EQ(config.selectedOutputDevice.index, 1);

    // The next start reads the user's file alone and still has the request.
    Config next;
    next.iniPath = config.iniPath;
    LoadConfiguration(next, kDevices, dialogs);
    ASSERT_EQ(next.dumpMacros.size(), 2u);
    EXPECT_EQ(next.selectedOutputDevice.name, "orvex-sim-in:in");

    // Later writes change the user's file only.
    StoreDeviceChoice(config, kDevices, 2, -1, dialogs);
    // The line breaks on both sides make this match the complete line and not part of a longer
    // one.
    EXPECT_NE(UserFile().find("\nInput=USB MIDI In\n"), std::string::npos);
    std::ifstream in(config.defaultIniPath, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              kDefault);
}

TEST_F(DefaultConfigTest, NoRowChosenCreatesNothing) {
    StoreDeviceChoice(config, kDevices, -1, -1, dialogs);
    EXPECT_FALSE(std::filesystem::exists(config.iniPath));
}

TEST_F(DefaultConfigTest, ACopyThatCannotBeMadeWritesNothingAndKeepsTheChoiceForThisRun) {
    // A regular file named "home" makes it impossible to create home/orvex, so the copy fails
    // however the test's permissions are set.
    std::ofstream(dir.File("home")) << "a file where the folder should be";
    config.iniPath = dir.File("home/orvex/Tessaly.INI");
    LoadConfiguration(config, kDevices, dialogs);
    StoreDeviceChoice(config, kDevices, -1, 2, dialogs);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].rfind("Can't write " + config.iniPath + ": ", 0), 0u)
        << dialogs.messages[0];
    // The selection in memory changes although nothing could be stored.
    EXPECT_EQ(config.selectedOutputDevice.index, 2);
    EXPECT_EQ(config.selectedOutputDevice.name, "USB MIDI Out");
}

TEST(DefaultIniPath, TheBuildTreeHasTheDefaultWhereAnInstallHasIt) {
    // build/bin/../share/orvex, as <prefix>/bin/../share/orvex after make install.
    const std::string path = FindDefaultIniPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(DataFolder()));
    Config config;
    // This path must not exist, or the installed default would not be read.
    config.iniPath = "/nonexistent/Tessaly.INI";
    config.defaultIniPath = path;
    testing::ScriptedDialogs dialogs;
    LoadConfiguration(config, kDevices, dialogs);
    // Silence here depends on kDevices containing the devices named in the installed file.
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(config.dumpMacros.size(), 9u); // [Manual dump] and a request for every kind of dump
}

TEST(ElapsedOver, TwelveBitStopwatchWrapsAround) {
    int start = 0;
    // With false as first argument the call only starts the watch: it stores the time modulo 4096
    // and reports nothing elapsed.
    EXPECT_FALSE(ElapsedOverAt(false, start, 20, 4090));
    EXPECT_EQ(start, 4090);
    // 4110 wraps to 14, and 14 - 4090 modulo 4096 is 20, which does not exceed the limit. One
    // millisecond more gives 21 and does.
    EXPECT_FALSE(ElapsedOverAt(true, start, 20, 4096 + 14)); // 20 ms later: not more than 20
    EXPECT_TRUE(ElapsedOverAt(true, start, 20, 4096 + 15));
    ElapsedOverAt(false, start, 20, 123456);
    // 123456 is 30 turns of 4096 plus 576, so 576 is stored. Intervals of a full turn or longer
    // cannot be told from short ones.
    EXPECT_EQ(start, 123456 & 0xFFF);
    EXPECT_FALSE(ElapsedOverAt(true, start, 20, 123456 + 4096)); // a whole turn reads as 0
}

TEST(IniPath, OptionThenXdgThenHome) {
    EXPECT_EQ(FindIniPath("/some/where.ini"), "/some/where.ini");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer that getenv returned. The
    // variable belongs to the whole process, so it is put back at the end, or removed if it was
    // not set before.
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    ::setenv("XDG_CONFIG_HOME", "/xdg", 1);
    EXPECT_EQ(FindIniPath(), "/xdg/orvex/Tessaly.INI");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    const char* home = std::getenv("HOME");
    // The XDG rules require absolute paths, so a relative value is ignored and the home folder is
    // used.
    EXPECT_EQ(FindIniPath(),
              std::string(home != nullptr ? home : "") + "/.config/orvex/Tessaly.INI");
    if (xdg != nullptr) {
        ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(IniPath, TakeConfigOptionAnywhere) {
    std::string error;
    std::vector<std::string> args{"receive", "--config", "/a.ini", "out.syx"};
    EXPECT_EQ(TakeConfigOption(args, error).value_or(""), "/a.ini");
    // The option and its value are both taken out, so the command sees only its own arguments.
    EXPECT_EQ(args, (std::vector<std::string>{"receive", "out.syx"}));
    args = {"--config=/b.ini", "ports"};
    EXPECT_EQ(TakeConfigOption(args, error).value_or(""), "/b.ini");
    EXPECT_EQ(args, (std::vector<std::string>{"ports"}));
    args = {"ports", "--config"};
    // An option at the end with no value after it yields no path, and the error text is what marks
    // this as a mistake.
    EXPECT_FALSE(TakeConfigOption(args, error).has_value());
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace orvex
