// Runs one of the project's programs from build/bin and captures what it printed.
#pragma once

#include <string>
#include <vector>

namespace orvex::testing {

struct ToolResult {
    int exitCode = -1;
    std::string out; // standard output
    std::string err; // standard error
};

// A signal sent to the program after it has run `afterMs` milliseconds (as Ctrl-C would).
struct SignalLater {
    int signal = 0; // none
    int afterMs = 0;
};

// Runs ${ORVEX_TEST_BIN_DIR}/<program> with `args` (no shell), standard input from /dev/null.
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      SignalLater later = {});

inline ToolResult RunTool(const std::vector<std::string>& args, SignalLater later = {}) {
    return RunProgram("orvex-tool", args, later);
}

} // namespace orvex::testing
