// Fuzzes finding the patches of anything opened in the organizer, and loading them into a bank.
#include "engine/library/patch_bank.h"
#include "engine/library/patch_scan.h"
#include "engine/sysex/models.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

class QuietDialogs : public orvex::Dialogs {
public:
    void ShowMessage(const std::string&) override {}
    // Every question is answered no at once, so a run never waits for a user.
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvex::ByteView input(data, size);
    const orvex::FoundPatches found = orvex::FindPatches(input);
    Check(found.images.size() <= std::size_t{orvex::kBankSlots});
    Check(found.models.size() == found.images.size());
    Check(!found.readFailed);
    for (const orvex::Bytes& image : found.images) {
        // A damaged patch keeps its position as an empty one.
        Check(image.empty() || image.size() == std::size_t{orvex::kPatchLength});
        Check(image.empty() || orvex::IsPatchImage(image));
    }
    for (const orvex::DamagedPatch& d : found.damaged) {
        Check(d.position >= 1 && d.position <= static_cast<int>(found.images.size()));
        Check(found.images[static_cast<std::size_t>(d.position - 1)].empty());
    }
    const auto whole = static_cast<std::size_t>(found.WholeCount());
    // Whatever was found saves as valid messages, one patch per used slot.
    QuietDialogs dialogs;
    orvex::PatchBank bank(orvex::PatchBank::Role::Destination);
    const bool loaded = orvex::LoadBankBytes(bank, input, "fuzz.syx", dialogs);
    Check(loaded == (whole > 0));
    const orvex::Bytes saved = bank.Readdress(orvex::kDefaultSysExHeader);
    Check(saved.size() == whole * std::size_t{orvex::kPatchLength});
    for (std::size_t p = 0; p < whole; ++p) {
        Check(orvex::IsPatchDump(
            orvex::ByteView(saved).subspan(p * orvex::kPatchLength, orvex::kPatchLength)));
    }
    return 0;
}
