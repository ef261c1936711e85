// Runs one of the project's programs from build/bin and captures what it printed.
#pragma once

#include <string>
#include <vector>

namespace orvex::testing {

struct ToolResult {
    int exitCode = -1;
    std::string out;       // standard output
    std::string err;       // standard error
    bool timedOut = false; // still running after the time limit: killed
};

// A signal sent to the program after it has run `afterMs` milliseconds (as Ctrl-C would).
struct SignalLater {
    int signal = 0; // none
    int afterMs = 0;
};

// Runs ${ORVEX_TEST_BIN_DIR}/<program> (or `program` itself when it is a path) with `args` (no
// shell), standard input an empty pipe.
// With `errOnTerminal` its standard error is a terminal (a pseudo-terminal whose output lands in
// `err`, line ends as "\r\n"), as for a user at a shell. A program still running after
// `limitSeconds` is killed, so a hung program fails its test instead of stopping the run.
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      SignalLater later = {}, bool errOnTerminal = false, int limitSeconds = 120);

inline ToolResult RunTool(const std::vector<std::string>& args, SignalLater later = {}) {
    return RunProgram("orvex-tool", args, later);
}
// Where the project's programs are, for a test that starts one through another program.
std::string ProgramPath(const std::string& program);

inline ToolResult RunToolOnTerminal(const std::vector<std::string>& args) {
    return RunProgram("orvex-tool", args, {}, true);
}

} // namespace orvex::testing
