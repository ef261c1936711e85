// The state one running program shares between its windows: the SysEx buffer and its file, the
// transfer lock, the transfer record, the configuration, the channels and the edit mode, and the
// paced sender. GUI-free; the shell's windows observe it.
//
// Typical use (the shell):
//   Session session;
//   session.SetConfiguration(loadedConfig);          // also the fixed messages and channels
//   session.AddObserver(&mainWindow);                // buffer changed, channel reported
//   if (TransferLock lock = session.TryLock(TransferMode::Receiving)) { ... }
//   session.SendPaced(bytes, TransferMode::Sending, {blockSize, delay}, hooks);
//   session.BufferChanged(path);                     // a window loaded `path` into the buffer
#pragma once

#include "engine/config/config.h"
#include "engine/params/tables.h"
#include "engine/session/paced_send.h"
#include "engine/session/transfer_lock.h"
#include "engine/sysex/dialogs.h"
#include "engine/sysex/roland.h"
#include "engine/sysex/sysex_buffer.h"
#include "engine/sysex/transfer.h"

#include <string>
#include <vector>

namespace orvex {

// The instrument's sound mode as the main window's mode list last chose it.
enum class EditMode : int { Patch = 0, Performance = 1, Gm = 2 };

// The 0-based channels of the program.
struct Channels {
    int tx = 0;     // the transmit channel the main window's slider shows
    int patch = 0;  // patch mode and the patch hand-over
    int rhythm = 9; // the rhythm hand-over (MIDI channel 10)
    int editor = 0; // last reported by an editor; taken when performance mode is chosen
};

class Session {
public:
    // Told of changes by whoever makes them (any window); called on the caller's thread.
    class Observer {
    public:
        virtual ~Observer() = default;
        // The buffer changed; a non-empty `path` is the file it was just loaded from, already
        // taken as BufferFileName.
        virtual void OnBufferChanged(const std::string& path) = 0;
        // An editor reports its channel (0-based), already stored as Channels().editor.
        virtual void OnChannelReported(int channel) = 0;
    };

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- the buffer and its file --------------------------------------------------------------
    SysExBuffer& Buffer() { return buffer_; }
    const SysExBuffer& Buffer() const { return buffer_; }
    // The file the buffer came from or was saved to, or NoFile.
    const std::string& BufferFileName() const { return bufferFileName_; }
    void SetBufferFileName(std::string path) {
        bufferFileName_ = std::move(path);
        bufferKeptIn_.clear();
    }
    // A file that holds the buffer's data though it is not the buffer's file (the MIDI file its
    // SysEx came from): such a buffer is not lost when it is thrown away. Empty otherwise; every
    // new file name or change of the buffer clears it.
    const std::string& BufferKeptIn() const { return bufferKeptIn_; }
    void SetBufferKeptIn(std::string path) { bufferKeptIn_ = std::move(path); }
    // A window changed the buffer: a non-empty `path` becomes BufferFileName; then every
    // observer hears of it.
    void BufferChanged(const std::string& path = {});

    // --- the transfer lock --------------------------------------------------------------------
    TransferMode Mode() const { return mode_; }
    bool Idle() const { return mode_ == TransferMode::Idle; }
    // Sets the mode to `busy` while the returned lock lives; an empty lock when not idle.
    [[nodiscard]] TransferLock TryLock(TransferMode busy) { return TransferLock(mode_, busy); }

    // --- the transfer record ------------------------------------------------------------------
    TransferRecord& Record() { return record_; }
    const TransferRecord& Record() const { return record_; }
    // The rhythm note copied last (a record of kind 13, or empty). Copy fills it as well as the
    // record, and Paste reads it: opening an editor or a drag refills the record, and a copied
    // note must not go with it.
    TransferRecord& CopiedNote() { return copiedNote_; }
    const TransferRecord& CopiedNote() const { return copiedNote_; }

    // --- configuration and tables -------------------------------------------------------------
    const Config& Configuration() const { return config_; }
    // The loaded configuration (one copy for the program): builds the fixed messages from its
    // header and sets the channels from it.
    void SetConfiguration(Config config);
    // Only the MIDI device dialog changes the configuration after start-up (its two devices).
    Config& EditConfiguration() { return config_; }
    // The fixed messages of the configured header.
    const FixedMessages& Fixed() const { return fixed_; }
    // The parameter tables of this run; the instrument check marks the fitted patch groups.
    Tables& ParameterTables() { return tables_; }
    const Tables& ParameterTables() const { return tables_; }

    // --- channels and edit mode ---------------------------------------------------------------
    Channels& Channel() { return channels_; }
    const Channels& Channel() const { return channels_; }
    EditMode CurrentEditMode() const { return editMode_; }
    void SetEditMode(EditMode mode) { editMode_ = mode; }
    // An editor's channel: stored as the editor channel, then every observer hears of it.
    void ReportChannel(int channel);

    // --- observers ----------------------------------------------------------------------------
    void AddObserver(Observer* observer);
    void RemoveObserver(Observer* observer);

    // --- the paced sender ---------------------------------------------------------------------
    // Sends `data` with SendPaced while holding the lock as `mode`; refused (nothing sent) when
    // another transfer runs or `data` is empty.
    PacedSendResult SendPaced(ByteView data, TransferMode mode, const PacedSendOptions& options,
                              const PacedSendHooks& hooks);
    // The buffer's send rule of the configuration: SendBlockSize pieces, SendDelay gaps.
    PacedSendOptions BufferSendOptions() const;
    // An editor's send rule: whole messages, SendDelay gaps.
    PacedSendOptions MessageSendOptions() const;

private:
    SysExBuffer buffer_;
    std::string bufferKeptIn_;
    std::string bufferFileName_ = NoFile;
    TransferMode mode_ = TransferMode::Idle;
    TransferRecord record_;
    TransferRecord copiedNote_;
    Config config_;
    FixedMessages fixed_ = BuildFixedMessages(kDefaultSysExHeader);
    Tables tables_;
    Channels channels_;
    EditMode editMode_ = EditMode::Patch;
    std::vector<Observer*> observers_;
};

} // namespace orvex
