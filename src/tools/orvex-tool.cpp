// orvex-tool: the command-line front end of the engine, for handling banks in scripts.
#include "engine/config/config.h"
#include "tool_commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void PrintUsage(std::FILE* out) {
    std::fputs("Usage: orvex-tool COMMAND [ARGS...]\n"
               "       orvex-tool COMMAND --help\n\nCommands:\n",
               out);
    for (const orvex::tool::Command& c : orvex::tool::Commands()) {
        std::fprintf(out, "  %-14s %s\n", c.name, c.summary);
    }
}

} // namespace

int main(int argc, char** argv) {
    // --config PATH may stand anywhere; every command that reads the configuration uses it.
    std::vector<std::string> all(argv + 1, argv + argc);
    std::string configError;
    if (const auto path = orvex::TakeConfigOption(all, configError)) {
        orvex::tool::ConfigOption() = *path;
    }
    if (!configError.empty() || !orvex::tool::TakeLibraryOption(all, configError)) {
        return orvex::tool::Fail(configError);
    }
    // A --config file that is not there would silently give every default.
    if (!orvex::tool::ConfigOption().empty() &&
        !orvex::tool::ConfigFileReadable(orvex::tool::ConfigOption(), true)) {
        return orvex::tool::kExitUsage;
    }
    if (all.empty() || all[0] == "--help" || all[0] == "-h") {
        PrintUsage(all.empty() ? stderr : stdout);
        return all.empty() ? orvex::tool::kExitUsage : orvex::tool::kExitDone;
    }
    const std::string command = all[0];
    const std::vector<std::string> args(all.begin() + 1, all.end());
    for (const orvex::tool::Command& c : orvex::tool::Commands()) {
        if (command == c.name) {
            for (const std::string& a : args) {
                if (a == "--help" || a == "-h") {
                    std::fputs(c.help, stdout);
                    return orvex::tool::kExitDone;
                }
            }
            return c.run(args);
        }
    }
    std::fprintf(stderr, "orvex-tool: unknown command '%s'\n", command.c_str());
    PrintUsage(stderr);
    return orvex::tool::kExitUsage;
}
