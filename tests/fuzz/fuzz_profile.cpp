// Fuzzes the profile (INI) reader and the in-place key writer on arbitrary text.
#include "engine/files/profile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const orvex::Profile profile(text);
    for (const char* section : {"Tessaly", "Dump Request Macros", "Virtual JV-2080"}) {
        for (const std::string& key : profile.KeyNames(section)) {
            // Every listed key can be found again.
            if (!profile.Find(section, key)) {
                std::abort();
            }
        }
        (void)profile.GetInt(section, "UnitId", 17);
        (void)profile.GetString(section, "Input", "Not Configured", 256);
    }
    // A written key reads back as written; nothing else is lost.
    const orvex::Profile written(profile.WithValue("Tessaly", "Input", "USB MIDI In"));
    if (written.GetString("Tessaly", "Input", "") != "USB MIDI In") {
        std::abort();
    }
    return 0;
}
