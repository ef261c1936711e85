// Path and file helpers.
#include "engine/files/paths.h"

#include "engine/sysex/dialogs.h"
#include "engine/sysex/text.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

namespace {

// Length in bytes of the UTF-8 sequence starting with `lead`, so paths are shortened by whole
// characters.
std::size_t Utf8Length(unsigned char lead) {
    // The tests run from the highest range down, so each needs only its lower bound: 0xE2 fails
    // the first, passes the second and gives 3. A stray continuation byte (0x80 to 0xBF) counts as
    // 1, so a scan over malformed text still moves forward.
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

// Byte offset of the character `count` characters into `text` (or its length).
std::size_t CharOffset(const std::string& text, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count && pos < text.size(); ++i) {
        pos += Utf8Length(static_cast<unsigned char>(text[pos]));
    }
    // A sequence cut off at the end can carry `pos` past the text: a lone 0xE2 gives 3 for a size
    // of 1. The callers pass the result to substr, which throws beyond the size.
    return std::min(pos, text.size());
}

} // namespace

std::string ProgramFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // Reusing `ec` keeps this from throwing; if the current folder cannot be read either, the
        // result is empty, which DataFolder checks for.
        return std::filesystem::current_path(ec).string();
    }
    return exe.parent_path().string();
}

#ifndef ORVEX_DATA_FROM_BIN
#define ORVEX_DATA_FROM_BIN "../share/orvex"
#endif

std::string DataFolder() {
    const std::string program = ProgramFolder();
    if (program.empty()) {
        return {};
    }
    // Normalizing works on the text alone, so the folder need not exist: "/opt/x/bin" with the
    // default suffix becomes "/opt/x/share/orvex".
    return (std::filesystem::path(program) / ORVEX_DATA_FROM_BIN).lexically_normal().string();
}

std::string AddBackslash(const std::string& path) {
    std::string p = TrimSpaces(path);
    if (p.empty() || p.back() != '/') {
        p += '/';
    }
    return p;
}

// `fullPath` is read again after `name` and `folder` are assigned, so it must not refer to either
// of those strings.
void SplitPath(const std::string& fullPath, std::string& name, std::string& folder,
               std::string& extension) {
    const auto slash = fullPath.rfind('/');
    if (slash != std::string::npos) {
        name = fullPath.substr(slash + 1);
        folder = fullPath.substr(0, slash);
    } else {
        name = fullPath;
        folder = ProgramFolder();
    }
    const auto dot = fullPath.rfind('.');
    if (dot != std::string::npos && dot + 1 < fullPath.size()) {
        extension = fullPath.substr(dot + 1);
    }
}

std::string StripAtNull(const std::string& text) {
    return TrimSpaces(text.substr(0, text.find('\0')));
}

bool ChangeDir(const std::string& path) {
    return !path.empty() && ::chdir(path.c_str()) == 0;
}

bool FileExists(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // Opening a folder read-only succeeds on Linux, so the open alone does not prove that this is
    // a file.
    const bool regular = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return regular;
}

FileHandle CreateBinaryFile(const std::string& path) {
    FileHandle created(std::fopen(path.c_str(), "wb"));
    if (!created) {
        return nullptr;
    }
    // The first handle only creates or empties the file. It is closed before the reopening in
    // "r+b" mode, which needs an existing file and does not truncate it.
    created.reset();
    return FileHandle(std::fopen(path.c_str(), "r+b"));
}

std::string FitPathToWidth(const std::string& path, int width,
                           const std::function<int(const std::string&)>& measure) {
    if (path == NoFile) {
        return path;
    }
    const std::string full = ExpandLongPath(path);
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about " " + string at -O3.
    std::string whole(" ");
    whole.append(full).append("  ");
    if (measure(whole) <= width) {
        return whole;
    }
    std::string prefix(" ");
    prefix.append(full, 0, CharOffset(full, 3)).append("...");
    // Characters 3 to 5 are what the dots replace: "/home/user/a.mid" gives the prefix " /ho..."
    // and the rest "user/a.mid  ".
    std::string rest = full.substr(CharOffset(full, 6)) + "  ";
    // Drop leading characters until it fits; the two trailing spaces always stay.
    do {
        // With only the two spaces left the loop gives up, so the result can still be wider than
        // `width` when the prefix alone does not fit.
        if (rest.size() <= 2) {
            break;
        }
        rest.erase(0, CharOffset(rest, 1));
    } while (measure(prefix + rest) > width);
    return prefix + rest;
}

std::string ExpandLongPath(const std::string& path) {
    return path;
}

std::string ToShortPath(const std::string& path) {
    return path;
}

} // namespace orvex
