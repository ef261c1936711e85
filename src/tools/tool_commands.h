// The commands of orvex-tool and what they share: exit codes, dialogs on the terminal, file I/O.
#pragma once

#include "engine/library/patch_library.h"
#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvex::tool {

inline constexpr int kExitDone = 0;
inline constexpr int kExitNothing = 1;       // nothing found, nothing written
inline constexpr int kExitUsage = 2;         // bad usage, or a file that cannot be read or written
inline constexpr int kExitInterrupted = 130; // Ctrl-C (SIGINT) or SIGTERM, as a shell reports it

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
    bool FileErrorReasons() const override { return true; }
    // What a command wrote is kept in the library named with --library (nothing without it).
    void FileWritten(const std::string& path, ByteView bytes) override;
    bool WantsWrittenFiles() const override;
};

// The configuration file named with --config anywhere on the command line; empty when none.
std::string& ConfigOption();

// The library file named with --library anywhere on the command line; empty for the default.
std::string& LibraryOption();
// Takes "--library PATH" or "--library=PATH" out of `args`; false (with `error`) without PATH.
bool TakeLibraryOption(std::vector<std::string>& args, std::string& error);
// With --library only: the patches of `data` (a dump received or a file written) are kept in
// that library with a sighting (`file` empty for a dump written nowhere). The command's own
// work is done by then: a library that cannot take them is named on standard error, and the
// command's status stays.
void KeepInLibrary(ByteView data, SightingKind how, const std::string& file);

// The patch a FILE or FILE:N argument names, as orvex-tool bank reads its slots; nothing after
// a message.
std::optional<Bytes> ReadPatchArgument(const std::string& text);
// The same for the input of a command that writes `out`: refused, after a message, when `out` is
// the file the patch comes from. `index` > 0 is patch N of FILE given with `option` ("--index")
// instead of FILE:N; both at once are refused.
std::optional<Bytes> ReadInputPatch(const std::string& text, int index, const std::string& option,
                                    const std::string& out);

// Numbers of the command line, the whole text and nothing around it; nothing for any other text
// or a number out of the type's range. A whole number may have a sign ('+' too); an unsigned
// one is digits only; a decimal is a finite number such as 0.25, 1 or 1e-2 (no "nan", "inf").
std::optional<int> ParseWhole(const std::string& text);
std::optional<std::uint64_t> ParseUnsigned(const std::string& text);
std::optional<double> ParseDecimal(const std::string& text);

// Prints "orvex-tool: <text>" on standard error and returns kExitUsage.
int Fail(const std::string& text);

// Prints a command's help on standard error and returns kExitUsage.
int Usage(const char* help);

// Bytes of the largest dump of any model (a full dump, a bank of 128 patches): no command that
// reads dumps can use a larger file.
std::uint64_t LargestDump();

// The whole regular file of at most `limit` bytes, or nothing with a message naming the file
// and the reason (`limitReason` says what the limit is, e.g. ", the largest dump").
std::optional<Bytes> ReadWholeFile(const std::string& path, std::uint64_t limit,
                                   const std::string& limitReason);
// The same limited to LargestDump().
std::optional<Bytes> ReadDumpFile(const std::string& path);

// Whether the configuration file at `path` can be read: a missing file is fine unless
// `mustExist` (a --config file that is not there); a folder, FIFO or read error is not. False
// after a message naming the file.
bool ConfigFileReadable(const std::string& path, bool mustExist);

// True, with a message, when `out` names the same file as `in` (by any path): writing it would
// destroy the input.
bool RefuseSameFile(const std::string& in, const std::string& out);

} // namespace orvex::tool
