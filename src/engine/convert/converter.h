// Running one conversion of the converter from an input file to an output file, and the
// result text the converter shows for it.
#pragma once

#include "engine/sysex/dialogs.h"
#include "engine/sysex/roland.h"

#include <functional>
#include <string>

namespace orvex {

struct WaveCards;

struct ConvertContext {
    Dialogs& dialogs;
    // Wave names for the external-wave question; null when no wave lists are loaded.
    const WaveCards* cards = nullptr;
    // Header of the messages the unpacking and the import build.
    SysExHeader header = kDefaultSysExHeader;
    // Gets the help line texts of a long run ("Unpacking patch #", "patch #007", ...).
    std::function<void(const std::string&)> progress;
};

struct ConversionResult {
    enum Outcome {
        Written,      // the output holds the result
        NothingFound, // a "Sorry, no ..." result; no output was written
        Failed,       // a file could not be read or written; the message has been shown
    };
    Outcome outcome = Failed;
    // What the converter shows when the run is over ("Patches found: 12", "Sorry, no patches
    // found.", ...); empty when there is nothing to report.
    std::string text;
    int count = 0; // objects, patches or bytes, as the action counts them
};

// Runs `action` (ActionConvertToMidi .. ActionImportPatches) on the input file. The output is
// written whole, through a temporary file that replaces it only when everything was written;
// when nothing was found, no output is written (an existing output of length 0, left by a save
// dialog, is removed). The result text is not shown: the caller shows it.
ConversionResult RunConversion(int action, const std::string& inputPath,
                               const std::string& outputPath, ConvertContext& context);

// "Sorry, no SysEx data found." and the other texts of runs that found nothing.
bool IsNothingFoundText(const std::string& text);

} // namespace orvex
