// The default simulated machine as one test process's own. Test programs run
// side by side under ctest, and each one that starts the default machine
// starts its network unit too, and so does each death-test child that sets
// the machine up again: on a shared pair they would answer each other's
// drivers. Here the process's simulated network lies on a block of port
// pairs it holds (QUENDO_PORT_SHIFT) until StopPrivateMachine, while the
// units and their store keys keep their machine's pairs: every pair a test's
// machine uses lies on the held block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {
class Ostrane2000Board;
}

namespace vorq::testing {

struct PrivateMachine {
  std::string error;  // empty when it worked
  bool ok() const { return error.empty(); }
};

// Moves the simulated network onto the held block, saves the default machine
// description as `folder`/machine.xml and names it in QUENDO_MACHINE (the next sim::startMachine() builds it), then writes
// the default store into the registry in use.
PrivateMachine UsePrivateDefaultMachine(const std::filesystem::path& folder);

// A test process's whole set-up as a client program: a fresh folder
// (temp directory, "<prefix>-XXXXXX") holding the runtime folder and the
// registry in use (XDG_RUNTIME_DIR, VORQ_REGISTRY), the default machine
// there as above, the model's class recorded by running `registrar` (the
// qvnregsvr program; null: not recorded) and the machine started. `error` is
// empty when all of it worked; `folder` is what StopPrivateMachine removes.
struct ClientMachine {
  std::filesystem::path folder;
  std::string error;
  bool ok() const { return error.empty(); }
};
ClientMachine StartClientMachine(const std::string& prefix, const char* registrar);

// The running machine's Ostrane/2000 board; throws std::runtime_error when
// the machine has none.
sim::Ostrane2000Board& RunningOstraneBoard();
// The board's raw code for `volts` on its -10..10 V input; a signal beyond
// the input's full scale reads full scale.
std::uint16_t OstraneBoardCode(double volts);

// A user moving cables: the unit of `kind` (sim's unit kinds) changes places
// with the unit on the first printer port, LPT1. The drivers and the machine
// are stopped, the changed description is saved over the one QUENDO_MACHINE
// names and the machine started again; the store is left as it was. The
// error, or empty when it worked.
std::string MoveUnitToFirstPort(const std::string& kind);

// Undoes it all at the end: stops the drivers the machine started and the
// machine (the driver lists the boards in the registry when it starts, so the
// next test needs a fresh start), leaves the registry in use, clears
// VORQ_REGISTRY, QUENDO_MACHINE and XDG_RUNTIME_DIR, puts the program's
// network back and removes `folder`.
// Answers the driver services that would not stop.
std::vector<std::string> StopPrivateMachine(const std::filesystem::path& folder);

// Its first half: stops the drivers the machine started and the machine,
// and answers the driver services that would not stop; the registry and the
// folder stay.
std::vector<std::string> StopMachineAndDrivers();

}  // namespace vorq::testing
