// Finding the patches of whatever is opened as a bank.
#include "engine/convert/byte_source.h"
#include "engine/files/midi_file.h"
#include "engine/library/patch_bank.h"
#include "engine/library/patch_scan.h"
#include "support/dumps.h"
#include "support/named_patches.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace orvex {
namespace {

using testing::Append;
using testing::NamedBank;
using testing::NamedPatch;

// Turns a scan result into its patch names, in image order. The names come back 12 characters
// long, padded with spaces, which is why the expected strings carry trailing blanks. The size
// check is non-fatal and reports an empty image, so this suits results with no damaged patch.
std::vector<std::string> Names(const FoundPatches& found) {
    std::vector<std::string> names;
    for (const Bytes& image : found.images) {
        EXPECT_EQ(image.size(), std::size_t{kPatchLength});
        names.push_back(PatchName(image));
    }
    return names;
}

TEST(FindPatches, BareRunsOfEveryModelAreReadByLength) {
    for (int model : {ModelJV1080, ModelXP50, ModelJV2080}) {
        SCOPED_TRACE(model);
        const FoundPatches found = FindPatches(NamedBank(3, model));
        EXPECT_EQ(Names(found),
                  (std::vector<std::string>{"PATCH 001   ", "PATCH 002   ", "PATCH 003   "}));
        EXPECT_FALSE(found.extraIgnored);
        // A JV-1080 patch grows to the JV-2080 layout: its tones keep their bytes.
        const Bytes first = NamedPatch("PATCH 001", model, 1, 1);
        // Counted from the end because the source patch and the stored image may differ in length
        // ahead of these last 560 bytes.
        EXPECT_TRUE(
            std::equal(found.images[0].end() - 560, found.images[0].end(), first.end() - 560));
    }
}

TEST(FindPatches, PatchesAmongOtherMessagesAndOfMixedModels) {
    // A performance leads the input, so the patches cannot be found by cutting it into equal
    // lengths from the start. The expected names follow the order of the input.
    Bytes input = testing::MakePerformance(ModelJV2080);
    Append(input, NamedPatch("ONE", ModelJV1080, 1, 1));
    Append(input, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}); // GM on between them
    Append(input, NamedPatch("TWO", ModelJV2080, 2, 2));
    Append(input, testing::MakeRhythm());
    Append(input, NamedPatch("THREE", ModelXP50, 3, 3));
    const FoundPatches found = FindPatches(input);
    EXPECT_EQ(Names(found),
              (std::vector<std::string>{"ONE         ", "TWO         ", "THREE       "}));
}

TEST(FindPatches, StandardMidiFileOfABank) {
    testing::ScriptedDialogs dialogs;
    const Bytes midi = BuildMidiFileFromSysEx("bank", NamedBank(5), dialogs);
    ASSERT_TRUE(IsMidiFile(midi));
    const FoundPatches found = FindPatches(midi);
    // Fatal, unlike the checks after it, because the next line indexes the fifth image.
    ASSERT_EQ(found.images.size(), 5u);
    EXPECT_EQ(PatchName(found.images[4]), "PATCH 005   ");
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST(FindPatches, MoreThan128KeepsTheFirst128) {
    struct Case {
        const char* what;
        Bytes input;
    };
    // The rhythm set in front keeps this input from being a bare run, so the limit is tested on
    // both kinds of input. Of the 130 patches, numbers 129 and 130 are dropped and index 127 holds
    // the last one kept.
    Bytes mixed = testing::MakeRhythm();
    Append(mixed, NamedBank(130));
    const Case cases[] = {{"bare run", NamedBank(130)}, {"among other messages", mixed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FoundPatches found = FindPatches(c.input);
        ASSERT_EQ(found.images.size(), 128u);
        EXPECT_TRUE(found.extraIgnored);
        EXPECT_EQ(PatchName(found.images[127]), "PATCH 128   ");
    }
}

TEST(FindPatches, NothingThatIsNotAPatchIsTaken) {
    struct Case {
        const char* what;
        Bytes input;
    };
    Bytes highBit = NamedBank(2);
    highBit[700] = 0x85; // a status byte inside the second patch's common message
    Bytes cut = NamedPatch("CUT");
    cut.resize(cut.size() - 1);
    const Case cases[] = {
        {"empty", {}},
        {"zeros of a bank's length", Bytes(3 * kPatchLength, 0)},
        {"text", Bytes(1000, 'x')},
        {"a performance", testing::MakePerformance(ModelJV2080)},
        {"a patch without its last byte", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FoundPatches found = FindPatches(c.input);
        // Counts whole patches rather than images, since a damaged patch can leave an empty image
        // behind, as the check after this loop shows.
        EXPECT_EQ(found.WholeCount(), 0);
        EXPECT_FALSE(found.extraIgnored);
    }
    // Only the damaged patch is left out, and it keeps its place.
    const FoundPatches found = FindPatches(highBit);
    ASSERT_EQ(found.images.size(), 2u);
    EXPECT_EQ(PatchName(found.images[0]), "PATCH 001   ");
    EXPECT_TRUE(found.images[1].empty());
    // The 2 after the colon is the position of the patch in the bank, counted from 1, so it
    // matches images[1].
    EXPECT_EQ(DamageSummary(found), "1 damaged patch left out: 2 (a status byte inside a message)");
}

TEST(IsPatchDump, FramingOfEveryMessage) {
    const Bytes good = NamedPatch("GOOD");
    EXPECT_TRUE(IsPatchDump(good));
    EXPECT_TRUE(IsPatchDump(NamedPatch("OLD", ModelJV1080)));
    for (std::size_t at :
         {std::size_t{0}, std::size_t{4}, std::size_t{84}, std::size_t{85}, std::size_t{644}}) {
        SCOPED_TRACE(at);
        Bytes bad = good;
        // Flipping the lowest bit always changes the byte but leaves its top bit alone: 0xF0
        // becomes 0xF1, and a data byte stays a data byte. Offsets 84 and 85 are neighbours, with
        // 560 bytes from 85 to 644.
        bad[at] ^= 0x01;
        EXPECT_FALSE(IsPatchDump(bad));
    }
    // A normalised image's zeroed common framing is not a dump as it stands in a file.
    EXPECT_FALSE(IsPatchDump(NormalizePatch(NamedPatch("OLD", ModelJV1080))));
}

// A file that fails to read half way.
class FailingSource final : public ByteSource {
public:
    explicit FailingSource(Bytes data) : data_(std::move(data)) {}
    std::uint64_t Size() const override { return data_.size(); }
    std::size_t Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // A read is served whole or not at all, judged by where it ends. With 100 bytes of data,
        // 40 bytes from offset 10 end at 50 and succeed, while 41 bytes fail.
        if (offset + out.size() > data_.size() / 2) {
            failed_ = true;
            return 0;
        }
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return out.size();
    }
    bool Failed() const override { return failed_; }

private:
    Bytes data_;
    bool failed_ = false;
};

TEST(FindPatches, ReadErrorGivesNothing) {
    // The first input is a bare run, the second has a rhythm set ahead of the bank, so a failure
    // is met on both kinds of input.
    for (const Bytes& input : {NamedBank(10), [] {
                                   Bytes b = testing::MakeRhythm();
                                   Append(b, NamedBank(10));
                                   return b;
                               }()}) {
        FailingSource source(input);
        const FoundPatches found = FindPatches(source);
        EXPECT_TRUE(found.readFailed);
        // Patches lying in the readable first half must not be handed out either, or a partial
        // bank could pass for a complete one.
        EXPECT_TRUE(found.images.empty());
    }
}

} // namespace
} // namespace orvex
