// Reading the configuration file: devices, numbers with their ranges, macros, the patch folder.
#include "engine/config/config.h"

#include "engine/files/atomic_file.h"
#include "engine/files/paths.h"
#include "engine/sysex/text.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace orvex {

namespace {

// Finds, reads and writes the INI configuration and turns its entries into a filled Config.
// LoadConfiguration is the centre: it loads one Profile from the user's file, or from the
// installed default while the user has none, and hands it to the loaders for devices, macros and
// the patch folder, with numbers brought into range. The functions that store a choice first call
// CreateIniFromDefault, so that the first write extends a copy of the default rather than starting
// a nearly empty file that would hide it. Problems go to the user through Dialogs and loading
// carries on with a fallback.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return s;
}

int Clamp(int value, int low, int high) {
    if (value > high) {
        return high;
    }
    if (value < low) {
        return low;
    }
    return value;
}

// Unlike Clamp, a value outside the range is dropped rather than moved to the nearest end: a unit
// id of 40 with the range 17 to 32 becomes the fallback, not 32.
int InRangeOr(int value, int low, int high, int fallback) {
    return (value < low || value > high) ? fallback : value;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::string CurrentDirectory() {
    // With the error code the call doesn't throw; if the folder can't be determined the result is
    // an empty string.
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

} // namespace

constexpr std::size_t kDeviceNameChars = 256;

// Compares with the outer spaces removed on both sides but with case kept. Of two devices with the
// same name the first wins, and -1 means not found.
int FindDevice(const std::vector<std::string>& names, const std::string& name) {
    const std::string wanted = TrimSpaces(name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (TrimSpaces(names[i]) == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string IniFileName() {
    return std::string(AppName) + ".INI";
}

// The first match wins: the command line option, an existing file beside the program, then the
// user's configuration folder. Only the file beside the program is checked for existence, so the
// returned path may name a file that is still to be created.
std::string FindIniPath(const std::string& configOption) {
    if (!configOption.empty()) {
        return configOption;
    }
    std::string portable = AddBackslash(ProgramFolder()) + IniFileName();
    if (FileExists(portable)) {
        return portable;
    }
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask; otherwise the
    // file's place would depend on the folder the program was started from.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        base = std::string(home) + "/.config";
    } else {
        base = CurrentDirectory();
    }
    return AddBackslash(base) + "orvex/" + IniFileName();
}

// An empty result means there is no default; IniReadPath and CreateIniFromDefault both test for
// that.
std::string FindDefaultIniPath() {
    const std::string folder = DataFolder();
    if (folder.empty()) {
        return {};
    }
    const std::string path = AddBackslash(folder) + IniFileName();
    return FileExists(path) ? path : std::string();
}

namespace {

// Anything at the path, also a dangling link: then the user's file is not missing.
bool PathTaken(const std::string& path) {
    // symlink_status doesn't follow links, so a dangling one counts as present. An error other
    // than "not found", such as a denied folder, also counts as taken, which keeps the default
    // from replacing a file that merely can't be seen.
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() !=
           std::filesystem::file_type::not_found;
}

} // namespace

std::string IniReadPath(const Config& config) {
    if (!config.defaultIniPath.empty() && !PathTaken(config.iniPath)) {
        return config.defaultIniPath;
    }
    return config.iniPath;
}

// True means a write may go ahead, not that a file now exists: it is also returned when there is
// no default to copy. Something already at the user's path is left alone. After false the user has
// been told the reason, so callers need no message of their own.
bool CreateIniFromDefault(const Config& config, Dialogs& dialogs) {
    if (config.defaultIniPath.empty() || PathTaken(config.iniPath)) {
        return true;
    }
    auto fail = [&](const std::string& reason) {
        dialogs.ShowMessage("Can't write " + config.iniPath + ": " + reason);
        return false;
    };
    // The default is read completely before anything is created, so an unreadable one leaves no
    // new folder behind.
    std::ifstream in(config.defaultIniPath, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        return fail("the default configuration " + config.defaultIniPath + " cannot be read");
    }
    const std::filesystem::path target(config.iniPath);
    std::error_code ec;
    // A bare file name has no parent, and there is no folder to create for it.
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) {
            return fail(ec.message());
        }
    }
    AtomicFile file(config.iniPath);
    // The steps stop at the first failure, so error() below belongs to the step that failed.
    if (!file.Open() ||
        !file.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) ||
        !file.Commit()) {
        return fail(std::strerror(file.error()));
    }
    return true;
}

// Removes the option and its value from args, so later parsing doesn't meet them: {"a",
// "--config", "x", "b"} becomes {"a", "b"} and "x" is returned. If the option is repeated the last
// one counts. Both a missing option and a bad one return nullopt; only the bad one sets error, so
// callers must look at that.
std::optional<std::string> TakeConfigOption(std::vector<std::string>& args, std::string& error) {
    std::optional<std::string> path;
    for (std::size_t i = 0; i < args.size();) {
        if (args[i] == "--config") {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = "--config needs the path of a configuration file";
                return std::nullopt;
            }
            path = args[i + 1];
            // The index stays where it is after an erase, because the next argument has moved into
            // this place.
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                       args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        } else if (args[i].rfind("--config=", 0) == 0) {
            // 9 is the length of "--config=".
            path = args[i].substr(9);
            if (path->empty()) {
                error = "--config needs the path of a configuration file";
                return std::nullopt;
            }
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    return path;
}

void LoadDeviceSetting(const Profile& profile, const std::string& key, DeviceSetting& device,
                       int defaultIndex, const std::string& defaultName,
                       const std::vector<std::string>& deviceNames, Dialogs& dialogs) {
    // Device names on this system (JACK and ALSA port names) are often longer than the 31
    // characters a multimedia device name had, so the value is not cut there: a longer name
    // would never be found again and the choice would fall back to device 0 at every start.
    const std::string value =
        StripAtNull(profile.GetString(AppName, key, kNotConfigured, kDeviceNameChars));
    const std::string fallback = TrimSpaces(defaultName);
    // Keeps the name that was asked for even when the fallback device is used below, so the
    // request is not lost along with the device.
    device.wanted = (value.empty() || value == kNotConfigured) ? std::string() : value;
    if (value.empty()) {
        dialogs.ShowMessage("No " + Lower(key) + " device configured\nDefaulting to " + fallback);
        device.name = fallback;
        device.index = defaultIndex;
        return;
    }
    const int index = FindDevice(deviceNames, value);
    if (index >= 0) {
        device.index = index;
        device.name = value;
        return;
    }
    // Which direction is missing matters: input and output often have different names.
    dialogs.ShowMessage("Can't find configured MIDI " + Lower(key) + " device " + value +
                        "\nDefaulting to " + fallback);
    device.index = defaultIndex;
    device.name = fallback;
}

// The controller input is optional, so a missing or unknown one gives index -1 without a message
// or a fallback device. The name is kept even when no such input is present.
void LoadControllerSetting(const Profile& profile, DeviceSetting& device,
                           const std::vector<std::string>& inputNames) {
    const std::string value =
        StripAtNull(profile.GetString(AppName, "Controller", "", kDeviceNameChars));
    device.wanted = value;
    device.name = value;
    device.index = value.empty() ? -1 : FindDevice(inputNames, value);
}

void LoadDeviceSetting(const std::string& iniPath, const std::string& key, DeviceSetting& device,
                       int defaultIndex, const std::string& defaultName,
                       const std::vector<std::string>& deviceNames, Dialogs& dialogs) {
    LoadDeviceSetting(Profile::Load(iniPath), key, device, defaultIndex, defaultName, deviceNames,
                      dialogs);
}

void StoreDeviceChoice(Config& config, const MidiDeviceLists& devices, int inputRow, int outputRow,
                       Dialogs& dialogs) {
    // The members are references into the config and the device lists, so a change made through
    // setting lands directly in config.
    struct Direction {
        const char* key;
        int row;
        const std::vector<std::string>& names;
        DeviceSetting& setting;
    };
    const Direction directions[] = {
        {"Input", inputRow, devices.inputDeviceCaps, config.selectedInputDevice},
        {"Output", outputRow, devices.outputDeviceCaps, config.selectedOutputDevice},
    };
    // A row outside the list, such as -1 for no selection, leaves that direction's setting and its
    // entry untouched.
    auto chosen = [](const Direction& d) {
        return d.row >= 0 && d.row < static_cast<int>(d.names.size());
    };
    // Without the user's file the program runs on the default; the first write starts from a
    // copy of it, or the requests would be gone at the next start. When that copy cannot be made
    // nothing is written (it has said why) and the choice holds for this run only.
    const bool seeded =
        !(chosen(directions[0]) || chosen(directions[1])) || CreateIniFromDefault(config, dialogs);
    for (const Direction& d : directions) {
        if (!chosen(d)) {
            continue;
        }
        const std::string& name = d.names[static_cast<std::size_t>(d.row)];
        if (!seeded) {
            d.setting.index = d.row;
            d.setting.name = TrimSpaces(name);
            continue;
        }
        (void)WriteProfileString(config.iniPath, AppName, d.key, name, dialogs);
        // The entry is read back from the file, so the setting in memory follows what is stored
        // there and goes through the same lookup as at a start.
        LoadDeviceSetting(config.iniPath, d.key, d.setting, 0,
                          d.names.empty() ? "(none)" : d.names[0], d.names, dialogs);
    }
}

std::vector<DumpRequestMacro> LoadDumpRequestMacros(const Profile& profile, Dialogs& dialogs) {
    // Entry 0 is the manual dump, which has no data and no key in the section; that is why the
    // loop over the values starts at 1.
    std::vector<DumpRequestMacro> macros{{kManualDump, {}}};
    // The key list is read as into a buffer of 32767 characters: names with their NULs. Any
    // list is taken, however short: a section whose only key is one character long still gives
    // its macro instead of being taken for an empty list.
    std::size_t listLength = 0;
    for (const std::string& name : profile.KeyNames(kDumpMacroSection)) {
        // The 1 is for the NUL after each name: two names of five characters count as 12. The name
        // that goes over the limit is dropped together with those after it.
        listLength += name.size() + 1;
        if (listLength > 32766) {
            break;
        }
        macros.push_back({TrimSpaces(name), {}});
    }
    for (std::size_t i = 1; i < macros.size(); ++i) {
        const std::string value = profile.GetString(kDumpMacroSection, macros[i].name, "", 1024);
        // The data ends with the first "F7", which is kept; text after it is ignored. The search
        // is case-sensitive. A macro without it is reported and stays in the list with empty data.
        const auto end = value.find("F7");
        if (end != std::string::npos) {
            macros[i].data = HexToBytes(std::string_view(value).substr(0, end + 2));
        } else {
            dialogs.ShowMessage("Don't understand this dump request macro:\n" + macros[i].name +
                                "=" + value.substr(0, 30));
        }
    }
    return macros;
}

// Reads two characters per byte, with or without a single space between pairs: "F0 41 10F7" gives
// F0, 41, 10, F7. A character that isn't a hex digit ends its pair early, yet the position still
// moves on by two, so "4G" gives 04 and "GG" gives 00.
Bytes HexToBytes(std::string_view text) {
    Bytes out;
    std::size_t i = 0;
    while (i < text.size()) {
        int value = 0;
        for (std::size_t k = i; k < i + 2 && k < text.size(); ++k) {
            const int d = HexDigit(text[k]);
            if (d < 0) {
                break;
            }
            value = value * 16 + d;
        }
        out.push_back(static_cast<std::uint8_t>(value));
        i += 2;
        if (i < text.size() && text[i] == ' ') {
            ++i;
        }
    }
    return out;
}

// Tests the folder by changing into it and takes the path the system then reports, which also
// makes a relative entry absolute. The current directory belongs to the whole process, so other
// threads must not depend on it meanwhile. If the change fails, the starting folder is the result.
std::string LoadPatchDir(const Profile& profile, const std::string& iniPath, Dialogs& dialogs) {
    const std::string before = CurrentDirectory();
    const std::string value =
        ToShortPath(StripAtNull(profile.GetString(AppName, "PatchDir", before, 256)));
    std::string result = before;
    if (ChangeDir(value)) {
        result = CurrentDirectory();
    } else {
        std::string name, folder, extension;
        SplitPath(iniPath, name, folder, extension);
        dialogs.ShowMessage(name + ": Invalid entry\nPatchDir=" + value);
    }
    // Back to where we were: relative paths given on a command line must keep their meaning.
    (void)ChangeDir(before);
    return result;
}

void LoadConfiguration(Config& config, const MidiDeviceLists& devices, Dialogs& dialogs) {
    // A file that cannot be read (a folder in its place, a FIFO) is said and read as none.
    std::string error;
    const Profile profile = Profile::Load(IniReadPath(config), &error);
    if (!error.empty()) {
        dialogs.ShowMessage(error);
    }
    const std::string input0 =
        devices.inputDeviceCaps.empty() ? "(none)" : devices.inputDeviceCaps[0];
    const std::string output0 =
        devices.outputDeviceCaps.empty() ? "(none)" : devices.outputDeviceCaps[0];
    LoadDeviceSetting(profile, "Input", config.selectedInputDevice, 0, input0,
                      devices.inputDeviceCaps, dialogs);
    LoadDeviceSetting(profile, "Output", config.selectedOutputDevice, 0, output0,
                      devices.outputDeviceCaps, dialogs);
    LoadControllerSetting(profile, config.selectedControllerDevice, devices.inputDeviceCaps);

    // Sizes and delays are clamped, so an excessive entry still has an effect:
    // SendBlockSize=100000 gives 4096.
    config.sendBlockSize = Clamp(profile.GetInt(AppName, "SendBlockSize", 256), 128, 4096);
    config.sendDelay = Clamp(profile.GetInt(AppName, "SendDelay", 20), 10, 50);
    config.recBufCount = Clamp(profile.GetInt(AppName, "RecBufCount", 128), 4, 128);
    config.recBufSize = Clamp(profile.GetInt(AppName, "RecBufSize", 256), 128, 4096);

    config.dumpMacros = LoadDumpRequestMacros(profile, dialogs);
    config.patchDir = LoadPatchDir(profile, config.iniPath, dialogs);

    config.unitId =
        InRangeOr(profile.GetInt(AppName, "UnitId", kDefaultUnitId), 17, 32, kDefaultUnitId);
    // The unit id is numbered from 1 and the byte from 0, so 17 to 32 become 16 to 31.
    config.deviceByte = static_cast<std::uint8_t>(config.unitId - 1);
    config.sysExHeader = MakeSysExHeader(config.unitId);

    const int tx = InRangeOr(profile.GetInt(AppName, "TxChannel", 1), 1, 16, 1);
    // The file holds channels 1 to 16, the program 0 to 15; the fixed rhythm channel 9 below is
    // therefore MIDI channel 10.
    config.txChannel = tx - 1;
    config.patchChannel = tx - 1;
    config.rhythmChannel = 9;

    // Lowercased so that "Wire" matches too; a missing or different word means unthrottled.
    const std::string pacing = Lower(profile.GetString(kVirtualSection, "Pacing", ""));
    config.virtualInstrument.pacing =
        pacing == "wire" ? VirtualPacing::Wire : VirtualPacing::Unthrottled;
    config.virtualInstrument.boards = profile.GetString(kVirtualSection, "Boards", "");
    config.keepEveryPatch = profile.GetInt(kLibrarySection, kKeepEveryPatchKey, 1) != 0;
    config.controllerMap = LoadControllerMap(profile, dialogs);
}

// The steady clock doesn't jump when the system time is set. Its starting point is arbitrary, so
// only differences between two readings mean something.
std::int64_t MillisecondClock() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Call it with check false to store the start, then with check true to ask whether more than limit
// milliseconds have passed. Times are kept to 12 bits, and masking the difference handles the
// wrap: start 4090 and now 10 give 16. Since elapsed time repeats every 4096 ms, limit must stay
// below 4095 and the question must be asked often enough not to miss the span.
bool ElapsedOverAt(bool check, int& start, int limit, std::int64_t nowMs) {
    const int now = static_cast<int>(nowMs & 0x0FFF);
    if (!check) {
        start = now;
        return false;
    }
    return ((now - start) & 0x0FFF) > limit;
}

bool ElapsedOver(bool check, int& start, int limit) {
    return ElapsedOverAt(check, start, limit, MillisecondClock());
}

// The map in memory changes first, so when false is returned the mapping still holds for this run
// but was not stored.
bool StoreControllerMapping(Config& config, const ControllerMapping& mapping, Dialogs& dialogs) {
    config.controllerMap.Set(mapping);
    return CreateIniFromDefault(config, dialogs) &&
           WriteProfileString(config.iniPath, kControllerMapSection,
                              ControllerMapKey(mapping.controller, mapping.channel, mapping.editor),
                              ControllerMapValue(mapping), dialogs);
}

bool ForgetControllerMapping(Config& config, int controller, int channel, MapEditor editor,
                             Dialogs& dialogs) {
    (void)config.controllerMap.Remove(controller, channel, editor);
    // The copy of the default is needed here too: a mapping that came from the default can only be
    // forgotten by removing its key from a file of the user's own.
    return CreateIniFromDefault(config, dialogs) &&
           RemoveProfileKey(config.iniPath, kControllerMapSection,
                            ControllerMapKey(controller, channel, editor), dialogs);
}

} // namespace orvex
