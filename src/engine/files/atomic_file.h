// Writing a file so that a failure never destroys the file it replaces: the bytes go to a
// temporary file in the same folder, which is renamed over the destination once all is written.
#pragma once

#include "engine/sysex/bytes.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvex {

class AtomicFile {
public:
    // Where a failed write went wrong; error() holds the system's error number.
    enum class Failure { None, Create, Write, Replace };

    // A destination that is a symbolic link is written through: the file it points to is
    // replaced and the link stays.
    explicit AtomicFile(const std::string& destination);
    ~AtomicFile(); // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The file that will be replaced (the destination with any link resolved).
    const std::filesystem::path& Target() const { return target_; }

    // Creates the temporary file with the permissions of the file it replaces, or the usual ones
    // for a new file. Fails for a destination that is a folder (EISDIR).
    [[nodiscard]] bool Open();
    [[nodiscard]] bool Write(const std::uint8_t* data, std::size_t length);
    [[nodiscard]] bool Write(ByteView bytes) { return Write(bytes.data(), bytes.size()); }
    [[nodiscard]] bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t length);
    // Flushes the bytes to the disk and puts the file in place of the destination.
    [[nodiscard]] bool Commit();
    // Drops the temporary file; the destination is not touched.
    void Discard();

    Failure failure() const { return failure_; }
    int error() const { return error_; }

private:
    bool Fail(Failure where, int error);

    std::filesystem::path target_;
    std::string temp_;
    int fd_ = -1;
    Failure failure_ = Failure::None;
    int error_ = 0;
};

} // namespace orvex
