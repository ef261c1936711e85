// The configuration file Tessaly.INI: where it is, what it holds, and how it is read at start-up.
//
// Typical use (the main window, orvex-tool):
//   Config config;
//   config.iniPath = FindIniPath(configOption);        // --config PATH, or "" when not given
//   config.defaultIniPath = FindDefaultIniPath();      // read while iniPath does not exist
//   midi.EnumerateMidiDevices();
//   LoadConfiguration(config, midi.Devices(), dialogs); // messages shown through `dialogs`
//   midi.ApplyConfig(config); midi.OpenMidi();
// Out-of-range numbers are clamped silently; every other problem shows one message and loading
// goes on with the default.
#pragma once

#include "engine/config/controller_map.h"
#include "engine/files/profile.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"
#include "engine/sysex/roland.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex {

inline constexpr const char* kDumpMacroSection = "Dump Request Macros";
inline constexpr const char* kVirtualSection = "Virtual JV-2080";
// The library's settings.
inline constexpr const char* kLibrarySection = "Library";
inline constexpr const char* kKeepEveryPatchKey = "KeepEveryPatch";
inline constexpr const char* kManualDump = "[Manual dump]";
inline constexpr const char* kNotConfigured = "Not Configured";

// A device chosen in the configuration: its index in the device list (-1 = none) and name.
struct DeviceSetting {
    int index = -1;
    std::string name;
    // The device the file names, also while it is not there (a cable unplugged, a program not
    // started yet): the MIDI layer takes it as soon as it appears. Empty when the file names none.
    std::string wanted;
};

// One entry of the command list: entry 0 is always {"[Manual dump]", empty}.
struct DumpRequestMacro {
    std::string name;
    Bytes data;
};

// How the in-process virtual JV-2080 answers: as fast as the caller takes it (no cable to wait
// for), or at MIDI wire speed with the instrument's 20 ms gaps ("Pacing=wire").
enum class VirtualPacing { Unthrottled, Wire };

// Section [Virtual JV-2080]: Pacing=wire|fast and Boards= (the orvex-sim --boards syntax).
struct VirtualInstrumentSettings {
    VirtualPacing pacing = VirtualPacing::Unthrottled;
    std::string boards;
};

// The names of the MIDI devices, index = device number (filled by EnumerateMidiDevices).
struct MidiDeviceLists {
    std::vector<std::string> inputDeviceCaps;
    std::vector<std::string> outputDeviceCaps;
};

// First device whose trimmed name equals the trimmed `name` exactly (with case), from index 0
// up; -1 when none.
int FindDevice(const std::vector<std::string>& names, const std::string& name);
inline int FindInputDevice(const MidiDeviceLists& lists, const std::string& name) {
    return FindDevice(lists.inputDeviceCaps, name);
}
inline int FindOutputDevice(const MidiDeviceLists& lists, const std::string& name) {
    return FindDevice(lists.outputDeviceCaps, name);
}

// Every setting of the program, read once at start-up and read-only afterwards (the device
// dialog re-applies the two device keys).
struct Config {
    std::string iniPath; // found by FindIniPath; kept for the whole run; writes go here
    // The default installed with the program (FindDefaultIniPath), read instead of iniPath while
    // that file does not exist; empty for none.
    std::string defaultIniPath;

    DeviceSetting selectedInputDevice;
    DeviceSetting selectedOutputDevice;
    // A controller keyboard whose playing goes to the instrument (key Controller); none by
    // default. One not there yet is waited for without a message.
    DeviceSetting selectedControllerDevice;
    std::string patchDir; // full path of the file dialogs' default folder

    int recBufCount = 128;   // MIDI input buffers, 4..128
    int recBufSize = 256;    // bytes per input buffer, 128..4096
    int sendBlockSize = 256; // bytes per sent piece, 128..4096
    int sendDelay = 20;      // ms between sent pieces, 10..50

    // 0-based channels: the transmit channel and the patch channel come from TxChannel - 1;
    // the rhythm channel is always 9 (MIDI channel 10).
    int txChannel = 0;
    int patchChannel = 0;
    int rhythmChannel = 9;

    int unitId = kDefaultUnitId;    // 17..32
    std::uint8_t deviceByte = 0x10; // unitId - 1
    SysExHeader sysExHeader = kDefaultSysExHeader;

    std::vector<DumpRequestMacro> dumpMacros{{kManualDump, {}}};

    VirtualInstrumentSettings virtualInstrument;

    // Every patch received, opened or saved goes into the library ([Library] KeepEveryPatch=0
    // turns it off).
    bool keepEveryPatch = true;

    // The knobs mapped to editor parameters (section kControllerMapSection); the editors add and
    // remove them while the program runs, through StoreControllerMapping.
    ControllerMap controllerMap;
};

// A mapping made or removed while the program runs: in `config` and in its file at once (the
// user's file made from the default first). False when the file could not be written (the
// message has been shown); the mapping holds for this run all the same.
bool StoreControllerMapping(Config& config, const ControllerMapping& mapping, Dialogs& dialogs);
bool ForgetControllerMapping(Config& config, int controller, int channel, MapEditor editor,
                             Dialogs& dialogs);

// The configuration file's name: AppName + ".INI".
std::string IniFileName();

// Where the configuration file is: `configOption` (the --config PATH of a program) when not
// empty; else Tessaly.INI in the program's folder when it exists (portable use); else
// $XDG_CONFIG_HOME/orvex/Tessaly.INI (default ~/.config/orvex/), which need not exist yet.
std::string FindIniPath(const std::string& configOption = {});

// The default configuration installed with the program, Tessaly.INI in the data folder (see
// DataFolder): requests for every kind of dump and the built-in instrument as both devices. ""
// when the program has none there.
std::string FindDefaultIniPath();

// The file the configuration is read from: config.iniPath when it exists; else the default
// (config.defaultIniPath) when there is one, so that a first start has the requests and no
// missing-device message; else config.iniPath (every key then takes its built-in default).
std::string IniReadPath(const Config& config);

// What the first write does before it changes a key: when config.iniPath does not exist yet and
// a default is there, the default is copied to config.iniPath (creating its folder), so that the
// user's file keeps everything the program was started with. Nothing happens when the file
// exists or there is no default. False after "Can't write <path>: <reason>".
[[nodiscard]] bool CreateIniFromDefault(const Config& config, Dialogs& dialogs);

// Takes "--config PATH" or "--config=PATH" out of `args` (anywhere) and returns PATH; nothing
// when absent. `error` is set (and nothing returned) when PATH is missing.
std::optional<std::string> TakeConfigOption(std::vector<std::string>& args, std::string& error);

// Reads the whole file at IniReadPath(config) (one that cannot be read, such as a folder, shows
// "Can't read <path>: <reason>" first and reads as a missing file), in this order: Input, Output,
// SendBlockSize, SendDelay, RecBufCount, RecBufSize, the macro section, PatchDir, UnitId,
// TxChannel, then the virtual instrument's section. A missing file gives every default (and the two
// device messages).
void LoadConfiguration(Config& config, const MidiDeviceLists& devices, Dialogs& dialogs);

// Key Controller: the input device of a controller keyboard, or none (index -1) when the key is
// missing or empty. A name not listed is kept as the wanted device, without a message.
void LoadControllerSetting(const Profile& profile, DeviceSetting& device,
                           const std::vector<std::string>& inputNames);

// Resolves key "Input" or "Output" to a device. An empty value shows "No input device
// configured" (or output) + "\nDefaulting to " + the default name; a name not in `deviceNames`
// shows "Can't find configured MIDI input device " (or output) + value + "\nDefaulting to " +
// the default name.
// Either way the record gets the default index and name.
void LoadDeviceSetting(const Profile& profile, const std::string& key, DeviceSetting& device,
                       int defaultIndex, const std::string& defaultName,
                       const std::vector<std::string>& deviceNames, Dialogs& dialogs);
// The same, reading the file anew: what the device dialog calls after storing a choice.
void LoadDeviceSetting(const std::string& iniPath, const std::string& key, DeviceSetting& device,
                       int defaultIndex, const std::string& defaultName,
                       const std::vector<std::string>& deviceNames, Dialogs& dialogs);

// What the MIDI device dialog's OK does between closing and reopening the devices: creates the
// user's file from the default when it does not exist yet (CreateIniFromDefault), then, for each
// direction with a row chosen (>= 0), writes that device's name as key Input or Output of
// section AppName of config.iniPath, then applies it again with LoadDeviceSetting (device 0 the
// default). A direction without a row is neither written nor re-applied. A failed write has
// shown its message; the key is still re-read, so the record says what the file says.
void StoreDeviceChoice(Config& config, const MidiDeviceLists& devices, int inputRow, int outputRow,
                       Dialogs& dialogs);

// Entry 0 "[Manual dump]" and the macros of section "Dump Request Macros" in file order. A value
// is used up to and including its first "F7" (upper case); a value without one shows
// "Don't understand this dump request macro:\n" + name + "=" + its first 30 characters and the
// macro keeps empty data.
std::vector<DumpRequestMacro> LoadDumpRequestMacros(const Profile& profile, Dialogs& dialogs);

// Hex pairs separated by at most one space to bytes: "F0 41 10" and "F04110" are the same; a pair
// without leading hex digits gives 0, a lone last character is one digit.
Bytes HexToBytes(std::string_view text);

// Reads PatchDir: a folder that can be made current gives its full path; anything else shows
// "<ini file name>: Invalid entry\nPatchDir=<value>" and gives the directory current before.
// The current directory is the same afterwards as before.
std::string LoadPatchDir(const Profile& profile, const std::string& iniPath, Dialogs& dialogs);

// The 12-bit millisecond stopwatch that paces sending: with `check` false stores the clock
// (masked to 0..4095) in `start` and returns false; with `check` true returns whether more than
// `limit` ms have passed since (modulo 4096 ms).
bool ElapsedOver(bool check, int& start, int limit);
// The same against a given clock reading in ms, for tests.
bool ElapsedOverAt(bool check, int& start, int limit, std::int64_t nowMs);
// The millisecond clock behind ElapsedOver (steady, arbitrary origin).
std::int64_t MillisecondClock();

} // namespace orvex
