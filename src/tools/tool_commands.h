// The commands of orvex-tool and what they share: exit codes, dialogs on the terminal, file I/O.
#pragma once

#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"

#include <optional>
#include <string>
#include <vector>

namespace orvex::tool {

inline constexpr int kExitDone = 0;
inline constexpr int kExitNothing = 1; // nothing found, nothing written
inline constexpr int kExitUsage = 2;   // bad usage, or a file that cannot be read or written

struct Command {
    const char* name;
    const char* summary;
    const char* help;
    int (*run)(const std::vector<std::string>& args);
};

// Every command, in the order --help lists them.
const std::vector<Command>& Commands();

// Messages the engine shows go to standard error; questions take the default answer No unless
// standard input is a terminal.
class ConsoleDialogs : public Dialogs {
public:
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& question, const std::string& ownerCaption) override;
};

// The configuration file named with --config anywhere on the command line; empty when none.
std::string& ConfigOption();

// The library file named with --library anywhere on the command line; empty for the default.
std::string& LibraryOption();
// Takes "--library PATH" or "--library=PATH" out of `args`; false (with `error`) without PATH.
bool TakeLibraryOption(std::vector<std::string>& args, std::string& error);

// Prints "orvex-tool: <text>" on standard error and returns kExitUsage.
int Fail(const std::string& text);

// The whole file, or nothing with a message naming the file.
std::optional<Bytes> ReadWholeFile(const std::string& path);

} // namespace orvex::tool
