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

// Runs ${ORVEX_TEST_BIN_DIR}/<program> with `args` (no shell), standard input from /dev/null.
// With `errOnTerminal` its standard error is a terminal (a pseudo-terminal whose output lands in
// `err`, line ends as "\r\n"), as for a user at a shell.
ToolResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                      bool errOnTerminal = false);

inline ToolResult RunTool(const std::vector<std::string>& args) {
    return RunProgram("orvex-tool", args);
}
inline ToolResult RunToolOnTerminal(const std::vector<std::string>& args) {
    return RunProgram("orvex-tool", args, true);
}

} // namespace orvex::testing
