// One run of the converter: the action, the output file and the result text.
#include "engine/convert/converter.h"

#include "engine/convert/byte_source.h"
#include "engine/convert/extract_objects.h"
#include "engine/convert/input_kind.h"
#include "engine/convert/old_patches.h"
#include "engine/convert/svd.h"
#include "engine/files/midi_file.h"
#include "engine/files/sysex_file.h"

#include <filesystem>

namespace orvex {

namespace {

// Counts are shown in the usual decimal form after a blank.
std::string Counted(const char* text, long long n) {
    return std::string(text) + " " + std::to_string(n);
}

struct Found {
    const char* found;   // followed by the count
    const char* nothing; // the "Sorry" text
};

// Extracting and unpacking the same kind of object share their texts. The default case is the
// perf.+ parts action, whose text has no colon because Extract shows it without a count.
Found TextsOf(int action) {
    switch (action) {
    case ActionExtractPatches:
    case ActionUnpackPatches:
        return {"Patches found:", "Sorry, no patches found."};
    case ActionExtractPerformances:
    case ActionUnpackPerformances:
        return {"Performances found:", "Sorry, no performances found."};
    case ActionExtractRhythms:
    case ActionUnpackRhythms:
        return {"Rhythms found:", "Sorry, no rhythms found."};
    default:
        return {"Perf.+ parts found", "Sorry, no perf.+ parts found."};
    }
}

// Finding nothing is an outcome of its own, apart from failure: the input was read, but it held no
// object of the wanted kind.
ConversionResult Nothing(std::string text) {
    ConversionResult r;
    r.outcome = ConversionResult::NothingFound;
    r.text = std::move(text);
    return r;
}

// A default-constructed result stands for failure and carries no text; on the paths here the
// message has already gone to the dialogs.
ConversionResult Failure() {
    return ConversionResult{};
}

bool OpenInput(FileSource& source, const std::string& path, Dialogs& dialogs) {
    if (!source.Open(path)) {
        dialogs.ShowMessage("Can't read " + path);
        return false;
    }
    return true;
}

// Writes what a run found; the result is a failure when the input could not be read to its end
// or the output could not be written.
ConversionResult Finish(FileSource& source, const std::string& inputPath, const Bytes& output,
                        const std::string& outputPath, Dialogs& dialogs, std::string text,
                        int count) {
    // Asked before saving, because a read error can end a scan early just as the end of the data
    // does. The output may then be incomplete, so it is not written.
    if (source.Failed()) {
        dialogs.ShowMessage("Can't read " + inputPath);
        return Failure();
    }
    if (!SaveBytesAtomically(output, outputPath, dialogs)) {
        return Failure();
    }
    ConversionResult r;
    r.outcome = ConversionResult::Written;
    r.text = std::move(text);
    r.count = count;
    return r;
}

ConversionResult Extract(int action, const std::string& in, const std::string& out,
                         ConvertContext& context) {
    // Table and limit belong together, so each case sets both. RunConversion calls this for four
    // actions, which leaves only ActionExtractPerfParts for the default.
    std::span<const ExtractRow> table;
    int maximum = 0;
    switch (action) {
    case ActionExtractPatches:
        table = PatchExtractTable(), maximum = kMaxExtractedPatches;
        break;
    case ActionExtractPerformances:
        table = PerformanceExtractTable(), maximum = kMaxExtractedPerformances;
        break;
    case ActionExtractRhythms:
        table = RhythmExtractTable(), maximum = kMaxExtractedRhythms;
        break;
    default:
        table = PerfPartsExtractTable(), maximum = kMaxExtractedPerfParts;
        break;
    }
    FileSource source;
    if (!OpenInput(source, in, context.dialogs)) {
        return Failure();
    }
    Bytes output;
    const int count = ExtractObjects(source, table, maximum, output);
    const Found texts = TextsOf(action);
    // A count of 0 means "nothing found" only if the input could be read. After a read error the
    // run goes on to Finish, which shows the message and returns a failure.
    if (count == 0 && !source.Failed()) {
        return Nothing(texts.nothing);
    }
    return Finish(source, in, output, out, context.dialogs,
                  action == ActionExtractPerfParts ? std::string(texts.found)
                                                   : Counted(texts.found, count),
                  count);
}

ConversionResult Unpack(int action, const std::string& in, const std::string& out,
                        ConvertContext& context) {
    FileSource source;
    if (!OpenInput(source, in, context.dialogs)) {
        return Failure();
    }
    Bytes output;
    // Relies on the unpack actions and the Svd kinds being numbered in the same order:
    // ActionUnpackPatches gives SvdPatches, and the action one higher gives the kind one higher.
    // Inserting a value in one list means inserting it in the other.
    const int kind = action - ActionUnpackPatches + SvdPatches;
    const int count = UnpackSvd(kind, source, output, context.header, context.progress);
    const Found texts = TextsOf(action);
    if (count == 0 && !source.Failed()) {
        return Nothing(texts.nothing);
    }
    return Finish(source, in, output, out, context.dialogs, Counted(texts.found, count), count);
}

ConversionResult Import(const std::string& in, const std::string& out, ConvertContext& context) {
    FileSource source;
    if (!OpenInput(source, in, context.dialogs)) {
        return Failure();
    }
    Bytes output;
    // Binds the dialogs and the cards, so the importer has to pass only the kind. It captures
    // `context` by reference and must not be kept beyond this call.
    const auto ask = [&context](int kind) {
        return AskExternalWave(context.dialogs, context.cards, kind);
    };
    const ImportResult result =
        ImportOldPatches(source, output, ask, context.header, context.progress);
    if (result.patches == 0 && !source.Failed()) {
        return Nothing("Sorry, no patches found.");
    }
    std::string text = Counted("Patches converted:", result.patches);
    // The two remarks are independent, so the text has one to three lines.
    if (result.externalWaves) {
        text += "\nReferences to external waves found.";
    }
    if (result.extraIgnored) {
        text += "\nMore than 128 patches, extra ignored.";
    }
    return Finish(source, in, output, out, context.dialogs, std::move(text), result.patches);
}

// A save dialog may have created the output empty; a run that wrote nothing removes it.
void RemoveEmptyOutput(const std::string& path) {
    std::error_code ec;
    // The test for a regular file keeps a device such as /dev/null from being removed, and a file
    // with content stays as it is. `ec` is looked at last, when it holds the outcome of file_size.
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 &&
        !ec) {
        std::filesystem::remove(path, ec);
    }
}

} // namespace

// `result` starts as a failure, so a case that leaves it untouched reports one. The two MIDI file
// actions get their input and output paths handled by a single call, while the others go through
// Extract, Unpack or Import and save in Finish. All of them meet again at the cleanup at the end,
// which is why the cases break instead of returning.
ConversionResult RunConversion(int action, const std::string& inputPath,
                               const std::string& outputPath, ConvertContext& context) {
    ConversionResult result;
    switch (action) {
    case ActionConvertToMidi: {
        const MidiFileResult r =
            WriteSysExAsMidiFile(kConverterTrackName, inputPath, outputPath, context.dialogs);
        if (r.ok && r.messages == 0) {
            result = Nothing("Sorry, no SysEx data found."); // and the output is left alone
        } else if (r.ok) {
            result.outcome = ConversionResult::Written;
            result.text = "Conversion done.";
            // Capped at the largest int, so that a very large size cannot turn negative in the
            // cast.
            result.count = static_cast<int>(std::min<std::uint32_t>(r.bytesWritten, 0x7FFFFFFF));
        }
        break;
    }
    case ActionExtractSysEx: {
        const MidiFileResult r = ExtractSysExFromMidiFile(inputPath, outputPath, context.dialogs);
        // Leaves `result` as the failure it started as.
        if (!r.ok) {
            break;
        }
        if (r.bytesWritten == 0) {
            result = Nothing("Sorry, no SysEx data found.");
        } else {
            result.outcome = ConversionResult::Written;
            // The text shows the full length, while `count` below is capped to what an int can
            // hold.
            result.text = Counted("SysEx length:", r.bytesWritten) + " bytes";
            result.count = static_cast<int>(std::min<std::uint32_t>(r.bytesWritten, 0x7FFFFFFF));
        }
        break;
    }
    case ActionExtractPatches:
    case ActionExtractPerformances:
    case ActionExtractRhythms:
    case ActionExtractPerfParts:
        result = Extract(action, inputPath, outputPath, context);
        break;
    case ActionUnpackPatches:
    case ActionUnpackPerformances:
    case ActionUnpackRhythms:
        result = Unpack(action, inputPath, outputPath, context);
        break;
    case ActionImportPatches:
        result = Import(inputPath, outputPath, context);
        break;
    default:
        result = Nothing({}); // nothing to run and nothing to report
        break;
    }
    // Covers failures as well as "nothing found"; RemoveEmptyOutput itself checks that the file is
    // empty, so earlier content survives an unsuccessful run.
    if (result.outcome != ConversionResult::Written) {
        RemoveEmptyOutput(outputPath);
    }
    return result;
}

bool IsNothingFoundText(const std::string& text) {
    // Depends on the wording in TextsOf, Import and RunConversion: a new "nothing found" text must
    // start the same way. With position 0, rfind can match only at the start, so the words further
    // on in a text do not count.
    return text.rfind("Sorry, no ", 0) == 0;
}

} // namespace orvex
