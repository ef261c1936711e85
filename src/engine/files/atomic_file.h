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
    enum class Failure { None, Create, ReadOnly, Write, Replace };

    // A destination that is a symbolic link is written through: the file it points to is
    // replaced and the link stays.
    explicit AtomicFile(const std::string& destination);
    ~AtomicFile(); // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The file that will be replaced (the destination with any link resolved).
    const std::filesystem::path& Target() const { return target_; }

    // Creates the temporary file with the owner, group and permissions of the file it replaces,
    // or the usual ones for a new file, and removes temporary files of earlier saves of the same
    // destination that were cut off (a killed program). A file with several names (hard links),
    // or one whose owner a new file could not be given, is rewritten in place at Commit instead,
    // so that it stays one file under every name and keeps its owner. Refuses a folder (EISDIR), a
    // file the user may not write (Failure::ReadOnly, EACCES) and special files other than
    // character devices and pipes (ENOTSUP). A character device or pipe (/dev/stdout, a FIFO) is
    // written in place instead: the bytes are kept until Commit, which writes them all; a pipe
    // without a reader fails.
    [[nodiscard]] bool Open();
    [[nodiscard]] bool Write(const std::uint8_t* data, std::size_t length);
    [[nodiscard]] bool Write(ByteView bytes) { return Write(bytes.data(), bytes.size()); }
    [[nodiscard]] bool WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t length);
    // Drops what was written so far; the next Write starts at offset 0 again.
    [[nodiscard]] bool Rewind();
    // Flushes the bytes to the disk and puts the file in place of the destination.
    [[nodiscard]] bool Commit();
    // The same, but only where no file has the destination's name yet: a file made meanwhile by
    // someone else is kept (false, Failure::Replace with EEXIST) and the temporary file dropped.
    [[nodiscard]] bool CommitNew();
    // The temporary file the bytes go to until the commit (empty when written in place); others
    // may write it too, e.g. a database engine building a new file.
    const std::string& TempPath() const { return temp_; }
    // Drops the temporary file; the destination is not touched.
    void Discard();

    Failure failure() const { return failure_; }
    int error() const { return error_; }
    // Why it failed, for a message: "it is a folder", "it is not a regular file" or the system's
    // text of error() ("Permission denied", "No space left on device").
    std::string Reason() const;
    // Whether the destination is written in place (a character device or a pipe).
    bool InPlace() const { return inPlace_; }

    // The temporary file's name for `destinationName` without the random part: short enough
    // that the whole name stays within the file system's limit of 255 bytes.
    static std::string TempPrefix(const std::string& destinationName);

private:
    bool Fail(Failure where, int error);
    bool Finish(bool replace);
    bool OpenForRewrite();
    bool Rewrite(ByteView bytes);
    // Whether the bytes are kept until Commit writes them to the destination itself.
    bool Held() const { return inPlace_ || rewrite_; }
    void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix);

    std::filesystem::path destination_; // as given
    std::filesystem::path target_;
    std::string temp_;
    int fd_ = -1;
    bool inPlace_ = false;
    bool rewrite_ = false; // a regular file written in place
    Bytes held_;           // what goes to a device or pipe at Commit
    Failure failure_ = Failure::None;
    int error_ = 0;
};

// A file's identity, to tell whether two paths name the same file (links, "./", hard links).
// False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

} // namespace orvex
