// What the orvex-tool commands share.
#include "tool_commands.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <unistd.h>

namespace orvex::tool {

void ConsoleDialogs::ShowMessage(const std::string& text) {
    std::cerr << text << '\n';
}

bool ConsoleDialogs::AskYesNo(const std::string& question, const std::string& ownerCaption) {
    (void)ownerCaption;
    std::cerr << question << " [y/N] " << std::flush;
    if (!isatty(STDIN_FILENO)) {
        std::cerr << "n\n";
        return false;
    }
    std::string line;
    std::getline(std::cin, line);
    return !line.empty() && (line[0] == 'y' || line[0] == 'Y');
}

std::string& ConfigOption() {
    static std::string path;
    return path;
}

int Fail(const std::string& text) {
    std::cerr << "orvex-tool: " << text << '\n';
    return kExitUsage;
}

std::optional<Bytes> ReadWholeFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        Fail(path + ": is a folder, not a file");
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(path + ": cannot be read");
        return std::nullopt;
    }
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Fail(path + ": read error");
        return std::nullopt;
    }
    return data;
}

} // namespace orvex::tool
