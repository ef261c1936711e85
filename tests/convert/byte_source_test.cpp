// Inputs in memory and in files, and the forward window reader over them.
#include "engine/convert/byte_source.h"
#include "engine/convert/extract_objects.h"
#include "engine/sysex/models.h"
#include "support/dumps.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>

namespace orvex {
namespace {

// Checks that bytes read through windows or direct reads equal the source data, from memory and
// from disk. The tests write a known pattern or dump to a temporary folder, open it as a source
// and compare what comes back with what was written. The last one runs a whole extraction on a
// file source.
Bytes Numbered(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The i / 251 term breaks the 256-byte period of i * 131, so data from a wrong offset
        // shows up: byte 0 is 0, but byte 256 is 1.
        b[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
    }
    return b;
}

TEST(WindowReader, WindowsMatchTheDataAtEveryRefill) {
    const Bytes data = Numbered(10000);
    testing::TempDir dir;
    testing::WriteFile(dir.File("data"), data);
    std::mt19937 rng(7);
    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "memory");
        MemorySource memory(data);
        FileSource file;
        ASSERT_TRUE(file.Open(dir.File("data")));
        ByteSource& source = fromFile ? static_cast<ByteSource&>(file) : memory;
        WindowReader reader(source, 700); // small, so that most windows need a refill
        EXPECT_EQ(reader.Size(), data.size());
        std::uint64_t position = 0;
        while (position < data.size()) {
            const std::size_t length = rng() % 700 + 1;
            const ByteView w = reader.Window(position, length);
            const std::size_t expected = std::min<std::size_t>(length, data.size() - position);
            ASSERT_EQ(w.size(), expected) << position;
            ASSERT_TRUE(std::equal(w.begin(), w.end(), data.begin() + std::ptrdiff_t(position)))
                << position;
            // Steps from 0 to length never move backwards, and the next window may repeat, overlap
            // or directly follow this one.
            position += rng() % (length + 1);
        }
        EXPECT_TRUE(reader.Window(data.size(), 10).empty());
        EXPECT_FALSE(source.Failed());
    }
}

TEST(FileSource, ReadsAnywhereAndRefusesFolders) {
    const Bytes data = Numbered(3000);
    testing::TempDir dir;
    testing::WriteFile(dir.File("data"), data);
    FileSource file;
    ASSERT_TRUE(file.Open(dir.File("data")));
    EXPECT_EQ(file.Size(), 3000u);
    // Only 10 of the 50 bytes exist, so a read across the end comes back shortened.
    EXPECT_EQ(file.ReadBytes(2990, 50), Bytes(data.begin() + 2990, data.end()));
    EXPECT_EQ(file.ReadBytes(5, 3), Bytes(data.begin() + 5, data.begin() + 8));
    EXPECT_TRUE(file.ReadBytes(3000, 1).empty());
    FileSource folder;
    EXPECT_FALSE(folder.Open(dir.Path().string()));
    FileSource missing;
    EXPECT_FALSE(missing.Open(dir.File("missing")));
}

TEST(FileSource, ExtractionAcrossTheReadersRefills) {
    // Junk of almost 1 MiB puts the patches across the first refill of the reader's buffer.
    for (std::size_t junk : {(std::size_t{1} << 20) - 700, (std::size_t{1} << 20) - 1}) {
        // With 645-byte patches, the first junk size puts the 1 MiB mark 55 bytes into the second
        // patch's common message; the second size leaves only the first F0 before the mark.
        Bytes input(junk, 0x00);
        const Bytes bank = testing::MakePatchBank(ModelJV2080, 20);
        input.insert(input.end(), bank.begin(), bank.end());
        testing::TempDir dir;
        testing::WriteFile(dir.File("big.syx"), input);
        FileSource file;
        ASSERT_TRUE(file.Open(dir.File("big.syx")));
        Bytes out;
        EXPECT_EQ(ExtractObjects(file, PatchExtractTable(), kMaxExtractedPatches, out), 20);
        EXPECT_EQ(out, bank);
    }
}

} // namespace
} // namespace orvex
