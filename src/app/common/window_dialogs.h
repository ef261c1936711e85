// The program's dialogs as the windows use them: the engine's Dialogs plus what only a window
// system has (the window a box opens over, whether a file dialog is up, the dialogs' start
// folder), so no window needs to know the Qt implementation behind them.
#pragma once

#include "engine/sysex/dialogs.h"

#include <functional>
#include <string>

class QWidget;

namespace orvex {

class WindowDialogs : public Dialogs {
public:
    // Message boxes and file dialogs open over `owner` from now on (null: no owner).
    virtual void SetOwner(QWidget* owner) = 0;
    virtual QWidget* Owner() const = 0;
    // True while a file dialog is open; the program must not close then.
    virtual bool Busy() const = 0;
    // The folder a file dialog opens in when the caller has no file yet (PatchDir).
    virtual void SetPatchDir(const std::string& folder) = 0;
    // The name the next save dialog without a current file suggests ("Warm Pad", made a file
    // name there); used once.
    virtual void SuggestFileName(const std::string& name) { (void)name; }

    // Whoever keeps the files the windows write (the library's memory of every patch).
    std::function<void(const std::string& path, ByteView bytes)> fileWritten;
    void FileWritten(const std::string& path, ByteView bytes) override {
        if (fileWritten) {
            fileWritten(path, bytes);
        }
    }
};

// Opens the dialogs over `window` while it lives, then over the window they had before: a tool
// window asks its questions over itself, not over the main window.
class DialogOwnerScope {
public:
    DialogOwnerScope(WindowDialogs& dialogs, QWidget* window)
        : dialogs_(dialogs), before_(dialogs.Owner()) {
        dialogs_.SetOwner(window);
    }
    ~DialogOwnerScope() { dialogs_.SetOwner(before_); }
    DialogOwnerScope(const DialogOwnerScope&) = delete;
    DialogOwnerScope& operator=(const DialogOwnerScope&) = delete;

private:
    WindowDialogs& dialogs_;
    QWidget* before_;
};

} // namespace orvex
