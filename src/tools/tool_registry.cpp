// The table of orvex-tool commands.
#include "tool_commands.h"

namespace orvex::tool {

// Builds the one table that ties an orvex-tool command name to its summary line, its help text and
// the function that runs it. The functions and help texts are defined in the commands' own source
// files and declared here by hand, so the linker joins the two sides. A new command needs both
// declarations as well as a row, with types that match the definitions. No command is run here:
// callers fetch the table through Commands() and pick a row from it.
int RunIdentify(const std::vector<std::string>& args);
// A const object at namespace scope has internal linkage by default in C++, which is why extern
// stands here and on the definition too. Without it there, the name could stay private to its own
// file and the link would fail.
extern const char* const kIdentifyHelp;
int RunRetarget(const std::vector<std::string>& args);
extern const char* const kRetargetHelp;
int RunToMidi(const std::vector<std::string>& args);
extern const char* const kToMidiHelp;
int RunExtractSysEx(const std::vector<std::string>& args);
extern const char* const kExtractSysExHelp;
int RunList(const std::vector<std::string>& args);
extern const char* const kListHelp;
int RunShow(const std::vector<std::string>& args);
extern const char* const kShowHelp;
int RunDiff(const std::vector<std::string>& args);
extern const char* const kDiffHelp;
int RunPorts(const std::vector<std::string>& args);
extern const char* const kPortsHelp;
int RunSend(const std::vector<std::string>& args);
extern const char* const kSendHelp;
int RunReceive(const std::vector<std::string>& args);
extern const char* const kReceiveHelp;
int RunConvert(const std::vector<std::string>& args);
extern const char* const kConvertHelp;
int RunSet(const std::vector<std::string>& args);
extern const char* const kSetHelp;
int RunBank(const std::vector<std::string>& args);
extern const char* const kBankHelp;
int RunLibrary(const std::vector<std::string>& args);
extern const char* const kLibraryHelp;
int RunMutate(const std::vector<std::string>& args);
extern const char* const kMutateHelp;
int RunBlend(const std::vector<std::string>& args);
extern const char* const kBlendHelp;

const std::vector<Command>& Commands() {
    // Built on the first call and kept until the program ends; the language runs this
    // initialisation once even if several threads arrive together. A help pointer set from a
    // string literal, as kRetargetHelp is, has its value before any dynamic initialisation, so an
    // early first call still copies a usable pointer.
    static const std::vector<Command> commands{
        {"identify", "what each file holds: model, dump area, count", kIdentifyHelp, RunIdentify},
        {"retarget", "address a patch, performance or rhythm set to a destination", kRetargetHelp,
         RunRetarget},
        {"to-midi", "SysEx file to a format-0 Standard MIDI File", kToMidiHelp, RunToMidi},
        {"extract-sysex", "the SysEx events of a MIDI file to a SysEx file", kExtractSysExHelp,
         RunExtractSysEx},
        {"list", "names of the patches, performances or rhythm sets in a file", kListHelp, RunList},
        {"show", "parameter sheet of a patch, performance or rhythm set", kShowHelp, RunShow},
        {"diff", "parameters that differ between two patches, performances or rhythm sets",
         kDiffHelp, RunDiff},
        {"set",
         "change one parameter of patches, performances or rhythm sets in a file or of the "
         "instrument's temporary patch, performance or rhythm set",
         kSetHelp, RunSet},
        {"ports", "the MIDI input and output devices", kPortsHelp, RunPorts},
        {"send", "send a SysEx file to a MIDI device, paced as the main window does", kSendHelp,
         RunSend},
        {"receive", "request a dump (or wait for one) and store what arrives", kReceiveHelp,
         RunReceive},
        {"convert", "the converter: extract, unpack SVD, import model-46h patches, to MIDI",
         kConvertHelp, RunConvert},
        {"bank", "build a bank of user patches from patches of other files", kBankHelp, RunBank},
        {"mutate", "variations of a patch, as the Variations panel mutates", kMutateHelp,
         RunMutate},
        {"blend", "the blend of two patches at a weight, as the Variations panel morphs",
         kBlendHelp, RunBlend},
        {"library", "the patch library: import, search, export a bank, stats, similar sounds",
         kLibraryHelp, RunLibrary},
    };
    // Returned by const reference, so callers share one vector. Rows keep the order written above,
    // not that of the declarations: set comes before ports here.
    return commands;
}

} // namespace orvex::tool
