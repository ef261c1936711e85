// The Qt face of the engine's Dialogs: message boxes and the open/save file dialog.
#pragma once

#include "app/common/window_dialogs.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

class QWidget;

namespace orvex {

// The filters a file dialog offers for a kind set, in their fixed order; "All files (*.*)" last.
QStringList FileFilters(FileKindSet kinds);

// The 0-based filter to preselect for the caller's current file: SysEx for NoFile and ".SYX",
// then ".MID", ".SVD", anything else; an index past the list becomes the last filter.
int PreselectedFilter(const std::string& fileName, FileKindSet kinds);

// The extension a typed name without one gets, in lower case: "syx" for NoFile, else the current
// file's own (empty when it has none), so a "*.mid" suggestion saves "song" as song.mid.
QString DefaultSuffix(const std::string& fileName);
// The extension of a filter's files in small letters ("mid" for "Midi files (*.MID)"); empty
// for "All files (*.*)".
QString FilterSuffix(const QString& filter);
// A name made a file name: blanks around it and characters no file name may hold left out.
QString FileNameFrom(const std::string& name);

// The size a file dialog opens at: wide and tall enough that its columns can be read, never
// larger than most of the screen.
QSize ReadableDialogSize(const QWidget& dialog);

class QtDialogs : public WindowDialogs {
public:
    explicit QtDialogs(QWidget* owner = nullptr) : owner_(owner) {}

    void SetOwner(QWidget* owner) override { owner_ = owner; }
    QWidget* Owner() const override { return owner_; }
    void SetPatchDir(const std::string& folder) override { patchDir_ = folder; }
    void SuggestFileName(const std::string& name) override { suggestion_ = name; }
    bool Busy() const override { return busy_; }

    void ShowMessage(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    bool AskYesNo(const std::string& question, const std::string& ownerCaption) override;
    std::string SelectFile(const std::string& title, const std::string& fileName, DialogMode mode,
                           FileKindSet kinds) override;
    int AskExternalWave(int kind, const std::string& info,
                        const std::vector<ExternalWaveChoice>& choices) override;

private:
    QWidget* owner_;
    std::string patchDir_;
    std::string suggestion_;
    // The folder last chosen in, for each set of file kinds.
    std::map<FileKindSet, QString> lastFolder_;
    bool busy_ = false;
};

} // namespace orvex
