// The SysEx buffer: complete SysEx messages back to back, grown in fixed steps.
#pragma once

#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"

#include <cstdint>

namespace orvex {

class SysExBuffer {
public:
    static constexpr std::int64_t kGrowthStep = 16384;

    std::int32_t Size() const { return static_cast<std::int32_t>(data_.size()); }
    // Bytes reserved: after an append the smallest multiple of the growth step strictly above the
    // size; after a load exactly the file's length; 0 when cleared.
    std::int64_t Capacity() const { return capacity_; }
    bool Empty() const { return data_.empty(); }
    const Bytes& Data() const { return data_; }

    void Clear();
    // Appends; on failure shows "Out of memory, current size N, new size M" and leaves the buffer
    // as it was.
    [[nodiscard]] bool Append(ByteView bytes, Dialogs& dialogs);
    // A copy of [offset, offset + length), cut to the size; empty when offset is past the end.
    Bytes Read(std::int64_t offset, std::int64_t length) const;
    // Replaces the content by a whole file image; the capacity becomes exactly its length.
    void Replace(Bytes&& content);

private:
    Bytes data_;
    std::int64_t capacity_ = 0;
};

} // namespace orvex
