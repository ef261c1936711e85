// Path and file helpers every window uses. On this platform the folder separator is "/", and
// there are no short 8.3 names: the long/short conversions return the path unchanged.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace orvex {

// The folder the running program was started from (its executable's folder).
std::string ProgramFolder();

// The installed data folder (<prefix>/share/orvex), found from the program's folder so that any
// install prefix and a staged install (DESTDIR) work; the build tree has the same layout. It holds
// the default configuration and the wave lists.
std::string DataFolder();

// Trims spaces and appends "/" unless the path already ends in one; "" becomes "/".
std::string AddBackslash(const std::string& path);

// Splits at the last "/": name after it, folder before it; without one the name is the whole
// text and the folder is the program's folder. The extension is the text after the last "." of
// the whole path when that "." is not its last character; otherwise `extension` is left as it is.
void SplitPath(const std::string& fullPath, std::string& name, std::string& folder,
               std::string& extension);

// The text before the first NUL, trimmed of spaces.
std::string StripAtNull(const std::string& text);

// Makes the path the current directory; false (and nothing changed) on any error.
bool ChangeDir(const std::string& path);

// True when the path is a file that can be opened for reading.
bool FileExists(const std::string& path);

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f != nullptr) {
            std::fclose(f);
        }
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Creates the file, or truncates it to length 0, and opens it for binary reading and writing.
// Null when it cannot be created.
FileHandle CreateBinaryFile(const std::string& path);

// The text to show for a path in a label `width` wide, measured by `measure` in the label's font:
// " " + path + "  " when it fits; otherwise " " + its first three characters + "..." and as much
// of its end as fits. NoFile is returned unchanged.
std::string FitPathToWidth(const std::string& path, int width,
                           const std::function<int(const std::string&)>& measure);

// Long and short forms of a path: unchanged here (lower-casing would break case-sensitive file
// systems, and there are no short names).
std::string ExpandLongPath(const std::string& path);
std::string ToShortPath(const std::string& path);

} // namespace orvex
