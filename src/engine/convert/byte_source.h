// Read access to a converter input, in memory or in a file, and a forward-only window reader
// over it, so that large inputs are scanned without being held in memory whole.
#pragma once

#include "engine/sysex/bytes.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace orvex {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Copies up to out.size() bytes from `offset`; returns how many were copied (fewer only at
    // the end of the data or after a read error).
    virtual std::size_t Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    // True once a read has failed for a reason other than the end of the data.
    virtual bool Failed() const { return false; }

    // Up to `length` bytes from `offset` (fewer at the end).
    Bytes ReadBytes(std::uint64_t offset, std::size_t length);
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(ByteView data) : data_(data) {}
    std::uint64_t Size() const override { return data_.size(); }
    std::size_t Read(std::uint64_t offset, std::span<std::uint8_t> out) override;

private:
    ByteView data_;
};

class FileSource final : public ByteSource {
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    // Opens the file for reading; false when it cannot be opened (or is a folder).
    [[nodiscard]] bool Open(const std::string& path);
    std::uint64_t Size() const override { return size_; }
    std::size_t Read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    bool Failed() const override { return failed_; }

private:
    std::FILE* file_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0; // where the next fread starts, to avoid needless seeks
    bool failed_ = false;
};

// Windows into a source at positions that never move backwards, from one buffer that is refilled
// as the scan advances. A window is valid until the next call.
class WindowReader {
public:
    // `capacity` bounds the longest window that can be asked for.
    explicit WindowReader(ByteSource& source, std::size_t capacity = std::size_t{1} << 20);

    std::uint64_t Size() const { return size_; }
    // Up to `length` bytes from `position` (fewer at the end); `position` must not be smaller
    // than the previous call's and `length` not larger than the capacity.
    ByteView Window(std::uint64_t position, std::size_t length);

private:
    ByteSource& source_;
    std::uint64_t size_;
    Bytes buffer_;
    std::uint64_t bufferStart_ = 0; // source position of buffer_[0]
    std::size_t bufferLength_ = 0;  // valid bytes in buffer_
};

} // namespace orvex
