// The one Save of the editors: the file dialog from the last file, the ".MID" rule and its
// question, the file-name rule (only a regular file the user may write is replaced), and the
// write through the atomic writer. Each editor says what its two kinds of file hold.
#pragma once

#include "engine/sysex/bytes.h"
#include "engine/sysex/dialogs.h"

#include <functional>
#include <string>
#include <string_view>

namespace orvex {

// A file name ending in ".mid", in any letter case, is a Standard MIDI File; anything else is
// written as a SysEx file.
bool IsMidiFileName(std::string_view path);

// Whether `path` may be written: a new file, or a regular file the user may write.
bool MayReplaceFile(const std::string& path);

struct SaveRequest {
    std::string title;        // the dialog's title
    std::string midiQuestion; // asked for a MIDI file name; No cancels
    std::string midiRefused;  // when not empty: a MIDI file name is refused with this message
    // The bytes of each kind of file; an empty result writes nothing (its builder said why).
    std::function<Bytes(Dialogs&)> sysExFile;
    std::function<Bytes(Dialogs&)> midiFile;
};

enum class SaveResult { Saved, Cancelled, Failed };

// The Save button of an editor. `lastFile` (NoFile the first time) is where the dialog starts;
// the chosen name becomes it, so the next Save suggests the same file in the same folder.
// Failures show their message once; on Saved the caller marks its image saved.
SaveResult SaveEditorFile(const SaveRequest& request, std::string& lastFile, Dialogs& dialogs,
                          const std::string& ownerCaption);
// The same once the file is chosen: the ".MID" rule, the file-name rule and the write.
SaveResult SaveEditorFileTo(const SaveRequest& request, const std::string& chosen, Dialogs& dialogs,
                            const std::string& ownerCaption);

} // namespace orvex
