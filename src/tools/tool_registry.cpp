// The table of orvex-tool commands.
#include "tool_commands.h"

namespace orvex::tool {

int RunIdentify(const std::vector<std::string>& args);
extern const char* const kIdentifyHelp;
int RunRetarget(const std::vector<std::string>& args);
extern const char* const kRetargetHelp;

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands{
        {"identify", "what each file holds: model, dump area, count", kIdentifyHelp, RunIdentify},
        {"retarget", "address a patch, performance or rhythm set to a destination", kRetargetHelp,
         RunRetarget},
    };
    return commands;
}

} // namespace orvex::tool
