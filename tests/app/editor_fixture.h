// A host for the editor windows in tests: scripted dialogs, a MIDI link that plays straight into
// an in-process virtual JV-2080, and the pool's instance slots.
#pragma once

#include "app/common/editor_host.h"
#include "app_fixture.h"
#include "editing/patch_fixture.h"
#include "engine/instrument/virtual_jv2080.h"
#include "support/scripted_dialogs.h"

#include <QWidget>

#include <array>
#include <chrono>
#include <functional>
#include <vector>

namespace orvex::testing {

// Everything sent reaches the instrument at once; also records what went out.
class InstrumentLink : public MidiLink {
public:
    VirtualJv2080 jv;
    std::vector<Bytes> sent;
    // When each message of `sent` was handed over.
    std::vector<std::chrono::steady_clock::time_point> sentAt;
    std::vector<int> notes;

    std::vector<std::string> InputDeviceNames() const override { return {"JV In"}; }
    std::vector<std::string> OutputDeviceNames() const override { return {"JV Out"}; }
    int SelectedInput() const override { return 0; }
    int SelectedOutput() const override { return output; }
    int output = 0; // -1: no output device
    bool failSends = false;
    // The output went away (a cable pulled): sends fail unsaid until it is back.
    bool gone = false;
    bool OutputGone() const override { return gone; }
    void Open() override {}
    void Close() override {}
    int SendLong(ByteView bytes) override {
        if (failSends) {
            return 1; // as a driver error the MIDI layer has reported
        }
        if (gone) {
            return kMidiErrPortGone;
        }
        sent.emplace_back(bytes.begin(), bytes.end());
        sentAt.push_back(std::chrono::steady_clock::now());
        jv.Receive(bytes, SimTime{0});
        return 0;
    }
    int SendMessage(ByteView bytes) override { return SendLong(bytes); }
    void TestNoteOn(int channel) override { notes.push_back(0x90 + channel); }
    void TestNoteOff(int channel) override { notes.push_back(-(0x90 + channel)); }
    void DrainInput(bool, SysExBuffer&) override {}
    Bytes TakeReceivedData() override { return {}; }
    bool RequestAnswer(ByteView, std::size_t, bool, Bytes& answer) override {
        answer.clear();
        return false;
    }

    // A byte of the temporary patch: tone 1..4 (0 the common) at a block offset.
    int TempPatchByte(int tone, int offset) const {
        const auto a3 =
            static_cast<std::uint8_t>(tone == 0 ? 0 : 0x10 + 2 * (tone - 1) + offset / 128);
        const auto b =
            jv.ReadByte(Address{0x03, 0x00, a3, static_cast<std::uint8_t>(offset % 128)});
        return b ? *b : -1;
    }
};

class TestHost : public EditorHost {
public:
    Session session;
    ScriptedWindowDialogs dialogs;
    InstrumentLink link;
    KnobDesk knobs{session, dialogs};
    std::array<int, 3> openMask{};
    std::vector<EditMode> editModes;
    std::vector<int> channels;
    int closeRefused = 0;

    Session& SharedSession() override { return session; }
    MidiLink& Midi() override { return link; }
    WindowDialogs& UserDialogs() override { return dialogs; }
    KnobDesk& Knobs() override { return knobs; }
    // What the editors asked to open; `openEditor` (when set) builds the window.
    std::vector<TransferRecord> opened;
    std::function<bool()> openEditor;
    bool OpenEditorFor() override {
        opened.push_back(session.Record());
        return openEditor ? openEditor() : false;
    }
    int TakeEditorInstance(EditorKind kind) override {
        int& mask = openMask[static_cast<std::size_t>(kind - 1)];
        const int slot = (mask & 1) ? 1 : 0;
        mask |= 1 << slot;
        return slot;
    }
    void ReleaseEditorInstance(EditorKind kind, int slot) override {
        openMask[static_cast<std::size_t>(kind - 1)] &= ~(1 << slot);
    }
    void PlaceWindow(Placement, QWidget* window) override { window->move(0, 0); }
    void SelectEditMode(EditMode m) override { editModes.push_back(m); }
    void ReportChannel(int channel) override { channels.push_back(channel); }
    QWidget* MainWidget() override { return nullptr; }
    void AddChildWindow(QWidget*) override {}
    void SetCloseRefused() override { ++closeRefused; }

    // The record as the main window's Viewer fills it.
    void OfferPatch(const Bytes& patch, int origin = 1, int part = 0, int channel = 0) {
        TransferRecord& record = session.Record();
        record = TransferRecord{};
        record.origin = static_cast<RecordOrigin>(origin);
        record.part = part;
        record.channel = channel;
        record.kind = AreaPatch;
        record.data = patch;
    }
};

} // namespace orvex::testing
