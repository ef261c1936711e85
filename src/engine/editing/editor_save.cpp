// The editors' Save.
#include "engine/editing/editor_save.h"

#include "engine/files/sysex_file.h"

#include <cctype>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace orvex {

// Only the last four characters decide: "song.mid" and a bare ".mid" pass, while "song.midi" fails
// because its tail is "midi".
bool IsMidiFileName(std::string_view path) {
    if (path.size() < 4) {
        return false;
    }
    const std::string_view tail = path.substr(path.size() - 4);
    const char* mid = ".MID";
    for (std::size_t i = 0; i < 4; ++i) {
        // The cast matters for names with non-ASCII bytes, since toupper is undefined for a
        // negative char.
        if (std::toupper(static_cast<unsigned char>(tail[i])) != mid[i]) {
            return false;
        }
    }
    return true;
}

bool MayReplaceFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // A missing file counts as new; another stat error, such as a folder that may not be
        // searched, refuses the path.
        return errno == ENOENT;
    }
    return S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

SaveResult SaveEditorFile(const SaveRequest& request, std::string& lastFile, Dialogs& dialogs,
                          const std::string& ownerCaption) {
    const std::string chosen =
        dialogs.SelectFile(request.title, lastFile.empty() ? std::string(NoFile) : lastFile,
                           DialogMode::Save, FileKindSet::SysExMidi);
    if (chosen.empty() || chosen == NoFile) {
        return SaveResult::Cancelled;
    }
    // Remembered before the write, so a Save that is declined or fails further down still moves
    // where the next dialog starts.
    lastFile = chosen;
    return SaveEditorFileTo(request, chosen, dialogs, ownerCaption);
}

SaveResult SaveEditorFileTo(const SaveRequest& request, const std::string& chosen, Dialogs& dialogs,
                            const std::string& ownerCaption) {
    const bool midi = IsMidiFileName(chosen);
    if (midi && !request.midiRefused.empty()) {
        dialogs.ShowMessage(request.midiRefused);
        return SaveResult::Cancelled;
    }
    if (midi && !dialogs.AskYesNo(request.midiQuestion, ownerCaption)) {
        return SaveResult::Cancelled;
    }
    // Tested before the bytes are built, so a builder, which is handed the dialogs, does not run
    // for a path that is refused.
    if (!MayReplaceFile(chosen)) {
        dialogs.ShowMessage("Can't create file " + chosen);
        return SaveResult::Failed;
    }
    const Bytes bytes = midi ? request.midiFile(dialogs) : request.sysExFile(dialogs);
    if (bytes.empty() || !SaveBytesAtomically(bytes, chosen, dialogs)) {
        return SaveResult::Failed;
    }
    return SaveResult::Saved;
}

} // namespace orvex
