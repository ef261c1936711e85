// What the orvex-tool set tests share: a dry-run call and one row of `show --tsv`.
#pragma once

#include "support/lines.h"
#include "support/run_tool.h"

#include <string>
#include <vector>

namespace orvex::testing {

// orvex-tool set --temp KIND ARGS... --dry-run
inline ToolResult RunSetDryRun(const std::string& kind, const std::vector<std::string>& args) {
    std::vector<std::string> all{"set", "--temp", kind};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--dry-run");
    return RunTool(all);
}

// The value columns of SECTION's parameter NAME as `show FILE --index INDEX --tsv` prints them,
// or "(not shown)".
inline std::string Shown(const std::string& file, int index, const std::string& section,
                         const std::string& name) {
    const auto r = RunTool({"show", file, "--index", std::to_string(index), "--tsv"});
    for (const std::string& line : Lines(r.out)) {
        if (line.rfind(section + "\t" + name + "\t", 0) == 0) {
            return line.substr(section.size() + name.size() + 2);
        }
    }
    return "(not shown)";
}

} // namespace orvex::testing
