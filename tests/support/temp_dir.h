// A fresh folder for one test, removed with everything in it when the test ends.
#pragma once

#include "engine/sysex/bytes.h"

#include <filesystem>
#include <string>

namespace orvex::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Path of `name` inside the folder.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A character device of the memory driver (3 null, 5 zero, 7 full): a node of the test's own in
// `dir`, so that a fault that replaced the device with a file would replace only that node; empty
// where the system lets no node be made (not root), and the test skips what needs one. Tests
// never use the system's /dev.
std::string CharDevice(const TempDir& dir, const std::string& name, unsigned minor);

void WriteFile(const std::string& path, ByteView bytes);
Bytes ReadFile(const std::string& path);
// The whole file as text; empty when it cannot be read.
std::string ReadText(const std::string& path);

} // namespace orvex::testing
