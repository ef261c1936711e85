// Growth rule and range reads of the SysEx buffer.
#include "engine/sysex/sysex_buffer.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

// Checks the buffer's size and capacity as content is appended, replaced and cleared, and how
// reads are limited to the stored bytes. Append takes a dialogs object, and the growth test also
// requires that ordinary growth shows no message.
TEST(SysExBuffer, GrowsInStepsStrictlyAboveTheSize) {
    testing::ScriptedDialogs dialogs;
    struct Case {
        std::size_t append;
        std::int64_t capacity;
    };
    // Capacity is the next multiple of 16384 strictly above the size: 16383 still fits the first
    // step, while exactly 16384 needs a second one.
    for (const Case c :
         {Case{1, 16384}, Case{16383, 16384}, Case{16384, 32768}, Case{40000, 49152}}) {
        SysExBuffer buffer;
        ASSERT_TRUE(buffer.Append(Bytes(c.append, 0x55), dialogs));
        EXPECT_EQ(buffer.Capacity(), c.capacity) << c.append;
        EXPECT_EQ(buffer.Size(), static_cast<std::int32_t>(c.append));
    }
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(SysExBuffer, LoadedContentHasExactCapacityUntilAppend) {
    testing::ScriptedDialogs dialogs;
    SysExBuffer buffer;
    buffer.Replace(Bytes(645, 1));
    EXPECT_EQ(buffer.Capacity(), 645);
    ASSERT_TRUE(buffer.Append(Bytes{2}, dialogs));
    // The append leaves the exact capacity of 645 and returns to the step rule.
    EXPECT_EQ(buffer.Capacity(), 16384);
    EXPECT_EQ(buffer.Size(), 646);
    EXPECT_EQ(buffer.Data().back(), 2);
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(buffer.Capacity(), 0);
}

TEST(SysExBuffer, ReadIsCutToTheSize) {
    testing::ScriptedDialogs dialogs;
    SysExBuffer buffer;
    Bytes content(100);
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<std::uint8_t>(i);
    }
    ASSERT_TRUE(buffer.Append(content, dialogs));
    EXPECT_EQ(buffer.Read(0, 256), content);
    EXPECT_TRUE(buffer.Read(100, 10).empty());
    // Only two bytes remain from offset 98, so the request for ten is shortened.
    EXPECT_EQ(buffer.Read(98, 10), (Bytes{98, 99}));
    EXPECT_TRUE(buffer.Read(-1, 10).empty());
    EXPECT_TRUE(buffer.Read(5, 0).empty());
}

} // namespace
} // namespace orvex
