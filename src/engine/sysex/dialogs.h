// How the engine talks to the user: message boxes, questions and file choice, implemented by the
// Qt shell, the command-line tools and the tests' scripted dialogs.
#pragma once

#include "engine/sysex/bytes.h"

#include <string>
#include <vector>

namespace orvex {

// The text a file-name variable holds when it names no file; also what a cancelled dialog returns.
inline constexpr const char* NoFile = " [none]";

// Title of every message box and base name of the configuration file.
inline constexpr const char* AppName = "Tessaly";

enum class DialogMode { Open = 1, Save = 2 };

// Which filters a file dialog offers: SysEx only, SysEx and MIDI, or SysEx, MIDI and SVD.
enum class FileKindSet { SysEx = 0, SysExMidi = 1, SysExMidiSvd = 2 };

// One row of the external-wave question: the group id of a board or card and the row's text.
struct ExternalWaveChoice {
    int groupId = 0;
    std::string text;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A message with an OK button, titled AppName. The one way errors and results are reported.
    virtual void ShowMessage(const std::string& text) = 0;
    // The same for a report of success ("Conversion done."): shown as information, not as a
    // warning. Front ends that make no difference show it as a message.
    virtual void ShowInformation(const std::string& text) { ShowMessage(text); }

    // Whether file errors should say why (the command-line tools: "Can't write P: No space left
    // on device"); the windows keep their short texts ("Write Error").
    virtual bool FileErrorReasons() const { return false; }

    // A Yes/No question titled with the owner window's caption; true for Yes.
    virtual bool AskYesNo(const std::string& question, const std::string& ownerCaption) = 0;

    // The open or save dialog; returns a path or NoFile. `fileName` is the caller's current file
    // or NoFile. Front ends without a file dialog return NoFile.
    virtual std::string SelectFile(const std::string& title, const std::string& fileName,
                                   DialogMode mode, FileKindSet kinds) {
        (void)title;
        (void)fileName;
        (void)mode;
        (void)kinds;
        return NoFile;
    }

    // Told after `bytes` were written whole to `path` (every save goes through here), so a
    // front end that keeps every patch it sees can take them; others ignore it.
    virtual void FileWritten(const std::string& path, ByteView bytes) {
        (void)path;
        (void)bytes;
    }
    // Whether a writer that streams a file (a MIDI file made from SysEx, SysEx taken out of a
    // MIDI file) reads it back for FileWritten. The command line's does; the windows say what
    // they wrote that way themselves.
    virtual bool WantsWrittenFiles() const { return false; }

    // Which board or card an imported tone's external waveform belongs to. `kind` is 1 for a PCM
    // card, 2 for an expansion board; `info` is the question and `choices` the rows to pick from,
    // "[no selection]" (group id 0) first. Returns the group id of the chosen row; front ends
    // that cannot ask return 0.
    virtual int AskExternalWave(int kind, const std::string& info,
                                const std::vector<ExternalWaveChoice>& choices) {
        (void)kind;
        (void)info;
        (void)choices;
        return 0;
    }
};

} // namespace orvex
