// The table of orvex-tool commands.
#include "tool_commands.h"

namespace orvex::tool {

int RunIdentify(const std::vector<std::string>& args);
extern const char* const kIdentifyHelp;
int RunRetarget(const std::vector<std::string>& args);
extern const char* const kRetargetHelp;
int RunToMidi(const std::vector<std::string>& args);
extern const char* const kToMidiHelp;
int RunExtractSysEx(const std::vector<std::string>& args);
extern const char* const kExtractSysExHelp;

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands{
        {"identify", "what each file holds: model, dump area, count", kIdentifyHelp, RunIdentify},
        {"retarget", "address a patch, performance or rhythm set to a destination", kRetargetHelp,
         RunRetarget},
        {"to-midi", "SysEx file to a format-0 Standard MIDI File", kToMidiHelp, RunToMidi},
        {"extract-sysex", "the SysEx events of a MIDI file to a SysEx file", kExtractSysExHelp,
         RunExtractSysEx},
    };
    return commands;
}

} // namespace orvex::tool
