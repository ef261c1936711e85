// Reading whole files safely: only regular files (a pipe or device would block or never end),
// with a size limit the caller chooses, and every failure as a message naming file and reason.
#pragma once

#include "engine/sysex/bytes.h"

#include <cstdint>
#include <string>

namespace orvex {

// Opens `path` for reading when it is a regular file, without ever waiting for a pipe's writer.
// Returns the descriptor and its size, or -1 with `error` = "Can't read <path>: <reason>" (the
// system's text, "it is a folder" or "it is not a regular file").
int OpenRegularFile(const std::string& path, std::uint64_t& size, std::string& error);

// The whole regular file at `path`, at most `limit` bytes. Files that report no size (those of
// /proc) are read to their end. A larger file gives "<path> is too large: more than <limit>
// bytes" + `limitReason` (e.g. ", the largest dump") in `error`; a read error "Can't read <path>:
// <reason>".
[[nodiscard]] bool ReadWholeFile(const std::string& path, std::uint64_t limit, Bytes& out,
                                 std::string& error, const std::string& limitReason = {});

// The size of the regular file at `path`, after reading its first bytes to be sure it can be
// read: what a caller that looks only at the size needs, whatever the size. A file that reports
// no size is counted by reading it, up to `limit` bytes (beyond that, "too large" as above).
[[nodiscard]] bool ReadableFileSize(const std::string& path, std::uint64_t limit,
                                    std::uint64_t& size, std::string& error,
                                    const std::string& limitReason = {});

} // namespace orvex
