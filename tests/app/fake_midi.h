// A MidiLink for window tests that records what goes out and delivers input on demand, the way
// the driver's notifications arrive: posted to the event loop.
#pragma once

#include "app/common/midi_link.h"

#include <QTimer>

#include <functional>
#include <vector>

namespace orvex::testing {

class FakeMidi : public MidiLink {
public:
    std::vector<std::string> InputDeviceNames() const override { return {"Fake In"}; }
    std::vector<std::string> OutputDeviceNames() const override { return {"Fake Out"}; }
    int SelectedInput() const override { return 0; }
    int SelectedOutput() const override { return 0; }
    void Open() override { ++opens; }
    void Close() override { ++closes; }

    int SendLong(ByteView bytes) override {
        sent.emplace_back(bytes.begin(), bytes.end());
        longMessages.emplace_back(bytes.begin(), bytes.end());
        if (onSend) {
            onSend(sent.back());
        }
        return 0;
    }
    int SendMessage(ByteView bytes) override {
        if (bytes.size() > 3) {
            return SendLong(bytes);
        }
        sent.emplace_back(bytes.begin(), bytes.end());
        return 0;
    }
    void TestNoteOn(int channel) override { notes.push_back(0x90 + channel); }
    void TestNoteOff(int channel) override { notes.push_back(-(0x90 + channel)); }

    void DrainInput(bool keep, SysExBuffer& buffer) override {
        if (keep && !pending.empty()) {
            (void)buffer.Append(pending, dialogs);
        }
        pending.clear();
    }
    Bytes TakeReceivedData() override {
        Bytes out;
        out.swap(pending);
        return out;
    }
    bool RequestAnswer(ByteView request, std::size_t expectedLength, bool, Bytes& answer) override {
        answer.clear();
        sent.emplace_back(request.begin(), request.end());
        if (respond) {
            answer = respond(request);
        }
        return answer.size() == expectedLength;
    }

    // Input arriving from the instrument: queued and announced through the event loop.
    void Deliver(const Bytes& bytes) {
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        QTimer::singleShot(0, [this] {
            if (onLongData) {
                onLongData();
            }
        });
    }
    void DeliverShort(std::uint32_t message) {
        QTimer::singleShot(0, [this, message] {
            if (onShortData) {
                onShortData(message);
            }
            ++shortHandled;
        });
    }

    // A short message from the controller keyboard's input, announced the same way.
    void DeliverController(std::uint32_t message) {
        QTimer::singleShot(0, [this, message] {
            if (onControllerData) {
                onControllerData(message);
            }
            ++shortHandled;
        });
    }

    struct NullDialogs : Dialogs {
        void ShowMessage(const std::string&) override {}
        bool AskYesNo(const std::string&, const std::string&) override { return false; }
    } dialogs;
    std::vector<Bytes> sent;         // everything, in order
    std::vector<Bytes> longMessages; // long messages only
    std::vector<int> notes;          // +status for on, -status for off
    Bytes pending;
    int shortHandled = 0; // short messages the window has been handed
    int opens = 0;
    int closes = 0;
    std::function<void(const Bytes&)> onSend;
    std::function<Bytes(ByteView)> respond;
};

} // namespace orvex::testing
