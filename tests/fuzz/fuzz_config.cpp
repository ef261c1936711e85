// Fuzzes the configuration and dump-request macro loader on an arbitrary configuration file.
#include "engine/config/config.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class QuietDialogs : public orvex::Dialogs {
public:
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const orvex::Profile profile(std::string(reinterpret_cast<const char*>(data), size));
    QuietDialogs dialogs;
    const auto macros = orvex::LoadDumpRequestMacros(profile, dialogs);
    if (macros.empty() || macros[0].name != orvex::kManualDump || !macros[0].data.empty()) {
        std::abort();
    }
    for (std::size_t i = 1; i < macros.size(); ++i) {
        // A value is read as from a buffer of 1024 characters: at most 512 bytes of data.
        if (macros[i].data.size() > 512) {
            std::abort();
        }
    }
    const orvex::MidiDeviceLists devices{{"Orvex Virtual JV-2080"}, {"Orvex Virtual JV-2080"}};
    orvex::DeviceSetting input;
    orvex::LoadDeviceSetting(profile, "Input", input, 0, "Orvex Virtual JV-2080",
                             devices.inputDeviceCaps, dialogs);
    if (input.index != 0) {
        std::abort();
    }
    return 0;
}
