// orvex-tool: the command-line front end of the engine, for handling banks in scripts.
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
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? orvex::tool::kExitUsage : orvex::tool::kExitDone;
    }
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const orvex::tool::Command& c : orvex::tool::Commands()) {
        if (argv[1] == std::string(c.name)) {
            for (const std::string& a : args) {
                if (a == "--help" || a == "-h") {
                    std::fputs(c.help, stdout);
                    return orvex::tool::kExitDone;
                }
            }
            return c.run(args);
        }
    }
    std::fprintf(stderr, "orvex-tool: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return orvex::tool::kExitUsage;
}
