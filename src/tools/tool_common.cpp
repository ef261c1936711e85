// What the orvex-tool commands share.
#include "tool_commands.h"

#include "engine/files/atomic_file.h"
#include "engine/files/profile.h"
#include "engine/files/read_file.h"
#include "engine/sysex/models.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace orvex::tool {

// Gives the commands their terminal dialogs, their shared option path and their checks on files.
// Messages go to standard error, which leaves standard output to results. The file checks print
// their own message through Fail, so a caller only has to return an exit code.
void ConsoleDialogs::ShowMessage(const std::string& text) {
    std::cerr << text << '\n';
}

bool ConsoleDialogs::AskYesNo(const std::string& question, const std::string& ownerCaption) {
    (void)ownerCaption;
    std::cerr << question << " [y/N] " << std::flush;
    // Without a terminal nothing is read, so a script's piped input is not used up; the "n"
    // completes the prompt line in a log.
    if (!isatty(STDIN_FILENO)) {
        std::cerr << "n\n";
        return false;
    }
    std::string line;
    std::getline(std::cin, line);
    // Only the first character counts; an empty line or end of input means No.
    return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}

std::string& ConfigOption() {
    // Created on the first call and handed out by reference, so what main stores here is what the
    // commands read later.
    static std::string path;
    return path;
}

int Fail(const std::string& text) {
    std::cerr << "orvex-tool: " << text << '\n';
    return kExitUsage;
}

std::uint64_t LargestDump() {
    std::uint64_t largest = 0;
    for (int model = 1; model <= kModelCount; ++model) {
        // The patch size is multiplied in 64 bits. Models and areas both count from 1.
        largest = std::max<std::uint64_t>(largest, 128ull * DumpSize(model, AreaPatch));
        for (int area = 1; area <= kDumpAreaCount; ++area) {
            largest = std::max<std::uint64_t>(largest, DumpSize(model, area));
        }
    }
    return largest;
}

std::optional<Bytes> ReadWholeFile(const std::string& path, std::uint64_t limit,
                                   const std::string& limitReason) {
    Bytes data;
    std::string error;
    // The namespace is needed: inside orvex::tool the plain name finds this function's own
    // overloads and hides the engine's.
    if (!orvex::ReadWholeFile(path, limit, data, error, limitReason)) {
        Fail(error);
        return std::nullopt;
    }
    return data;
}

std::optional<Bytes> ReadDumpFile(const std::string& path) {
    return ReadWholeFile(path, LargestDump(), ", the largest dump");
}

bool ConfigFileReadable(const std::string& path, bool mustExist) {
    struct stat st {};
    // Only a file that does not exist is settled here; other stat failures go on to the load,
    // which gives the reason.
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) {
        if (mustExist) {
            Fail("--config " + path + ": No such file or directory");
            return false;
        }
        return true;
    }
    std::string error;
    (void)Profile::Load(path, &error);
    if (!error.empty()) {
        Fail(error);
        return false;
    }
    return true;
}

bool RefuseSameFile(const std::string& in, const std::string& out) {
    if (!SameFile(in, out)) {
        return false;
    }
    Fail(out + ": the output file must not be the input file (" + in + ")");
    return true;
}

} // namespace orvex::tool
