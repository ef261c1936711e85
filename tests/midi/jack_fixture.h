// Processes for the JACK tests: a JACK server with the dummy driver under a name of its own,
// orvex-sim peers and the full-speed peer, each started here and stopped by its process id.
#pragma once

#include "engine/midi/midi.h"
#include "engine/sysex/bytes.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace orvex::testing {

// A child process; the destructor ends it (SIGTERM, then SIGKILL) if it still runs.
class Child {
public:
    Child() = default;
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts `argv[0]` (searched in PATH unless it holds a '/') with standard output and error
    // going to `logPath` (or nowhere when empty). False when it cannot be started.
    bool Start(const std::vector<std::string>& argv, const std::string& logPath = {});
    pid_t Pid() const { return pid_; }
    bool Running();
    // Waits up to `seconds` for the end; its exit code, 128 + signal, or -1 when still running.
    int Wait(double seconds);
    // Sends `signal`, waits up to 5 s, then SIGKILL. Returns the exit status as Wait does.
    int Stop(int signal = 15);

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Path of a program of this build (ORVEX_TEST_BIN_DIR).
std::string BuildProgram(const std::string& name);

// Starts jackd -d dummy under `serverName` and sets JACK_DEFAULT_SERVER for this process and
// its children. Returns false (with `error`) when the server does not come up within 10 s.
bool StartJackServer(Child& jackd, const std::string& serverName, std::string& error);

// Starts orvex-sim --name `name` with `extra` options and waits until its ports are listed.
bool StartSim(Child& sim, const std::string& name, const std::vector<std::string>& extra,
              std::string& error);

// Starts the tests' full-speed peer under `name` (ports as orvex-sim's): it answers a request as
// fast as JACK takes it, as many whole messages per cycle as the port buffer holds.
bool StartFullSpeedPeer(Child& peer, const std::string& name, std::string& error);

// A Midi over the RtMidi back end (JACK) with the sim `name` selected and open.
struct JackMidi {
    explicit JackMidi(Dialogs& dialogs) : midi(dialogs) {}
    bool Open(const std::string& simName, int recBufCount = 128, int recBufSize = 256);
    Midi midi;
};

// Collects what arrives until `quietMs` of silence after the last byte (or after the start when
// nothing comes), at most `limitSeconds`.
Bytes ReceiveUntilQuiet(Midi& midi, int quietMs, double limitSeconds = 120);

} // namespace orvex::testing
