// The simulated machine built from a description: its bus, parallel ports
// with what hangs on their cables, the system parallel-port driver, and the
// device models. Installing it makes its bus the driver host's hardware.
//
// Models are built by kind: a library of models registers a factory per
// kind (registerDeviceKind, registerUnitKind) before the machine is built;
// a description naming a kind nobody registered does not build.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/file_lock.h"
#include "kernel/ntstatus.h"
#include "kernel/pnp.h"
#include "sim/bus.h"
#include "sim/machine_description.h"
#include "sim/network_unit.h"
#include "sim/parallel_port.h"
#include "sim/parallel_port_driver.h"

namespace sim {

class Machine;

// A device model the machine owns (a board, a network unit).
class DeviceModel {
 public:
  virtual ~DeviceModel() = default;
  // What the model gives the host's Plug and Play manager while the machine
  // is installed (a PC card in its socket); most models are found by their
  // drivers and give nothing.
  virtual std::vector<kernel::PlugAndPlayDevice> plugAndPlayDevices() const { return {}; }
};

// Factories throw (std::exception) with the reason when the description's
// settings do not make a model.
using DeviceFactory = std::function<std::unique_ptr<DeviceModel>(Machine&, const DeviceDescription&)>;
using UnitFactory = std::function<std::unique_ptr<ParallelUnit>(Machine&, ParallelPort&, const DeviceDescription&)>;

// A later registration of the same kind replaces the earlier one.
void registerDeviceKind(const std::string& kind, DeviceFactory factory);
void registerUnitKind(const std::string& kind, UnitFactory factory);

struct MachineOptions {
  // Of the parallel ports and the network units' claims; empty: the runtime folder.
  std::filesystem::path lockFolder;
};

struct MachineResult;

class Machine {
 public:
  // Builds every port, unit and device of the description; on failure
  // nothing is left claimed and the error says which element failed.
  static MachineResult build(const MachineDescription& description, const MachineOptions& options = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineDescription& description() const { return description_; }
  Bus& bus() { return bus_; }

  std::size_t parallelPortCount() const { return ports_.size(); }
  ParallelPort& parallelPort(std::size_t index) const { return *ports_.at(index); }
  // The unit on port `index`'s cable, or nullptr.
  ParallelUnit* unitOn(std::size_t index) const { return units_.at(index).get(); }
  ParallelPortDriver& parallelPortDriver() { return *driver_; }
  const std::vector<std::unique_ptr<DeviceModel>>& devices() const { return devices_; }

  // What was built but does not work (a network unit that could not
  // listen), each prefixed with the element it concerns. startMachine
  // reports them on standard error.
  const std::vector<std::string>& problems() const { return problems_; }
  // Called by a factory while it builds its model.
  void noteProblem(std::string text) { problems_.push_back(std::move(text)); }

  // Called by a network unit's factory: serves the unit `unit` describes
  // through `listen` unless another machine serves it already. Every process
  // that uses the default machine builds the same units, and a port pair
  // takes one listener: the first machine claims the unit with a lock file
  // in the lock folder, named after its address and command port, and
  // serves it. A machine built while the claim is held leaves its model
  // unserved; its driver connects to the port pair as to a real unit and
  // reaches the serving process's model.
  // The claim lasts as long as this machine. When the serving process ends,
  // the unit goes with it and the other processes' drivers find it offline,
  // as a real unit unplugged: a running machine's models are settled when it
  // is built, so nobody takes the unit over; a machine built later serves it
  // anew. A `listen` that fails is a problem of the machine and gives the
  // claim back. True when this machine serves the unit.
  bool serveNetworkUnit(const NetworkUnitConfig& unit, const std::function<bool(std::string* why)>& listen);

  // Makes this machine the host's hardware until uninstalled or destroyed:
  // its bus (kernel::SetBus), its parallel-port count in the configuration
  // information, its parallel ports as reported controllers
  // (kernel/hardware_description.h), its Plug and Play devices, and the
  // system parallel-port driver serving its ports
  // (sim/system_parallel_driver.h). Returns the driver's start status
  // (STATUS_SUCCESS when the machine has no parallel port). Drivers that
  // use the hardware are stopped before the machine is uninstalled.
  NTSTATUS install();
  void uninstall();
  bool installed() const;

 private:
  Machine(const MachineDescription& description, const MachineOptions& options);
  void prefixProblems(std::size_t from, const std::string& where);

  // Declared so that a failed build also tears down in a safe order:
  // devices (network units stop listening), then the claims on them, then
  // ports (unplugging their units), then units, then the bus.
  MachineDescription description_;
  kernel::PrivateFolder lockFolder_;
  Bus bus_;
  std::vector<std::unique_ptr<ParallelUnit>> units_;  // one per port, null when the cable is free
  std::vector<std::unique_ptr<ParallelPort>> ports_;
  std::vector<std::unique_ptr<kernel::CrossProcessLock>> networkClaims_;
  std::vector<std::unique_ptr<DeviceModel>> devices_;
  std::unique_ptr<ParallelPortDriver> driver_;
  bool portDriverStarted_ = false;
  std::vector<std::string> problems_;
};

struct MachineResult {
  std::unique_ptr<Machine> machine;
  std::string error;
  bool ok() const { return machine != nullptr; }
};

// The process's machine: on the first call built from the description that
// QUENDO_MACHINE names (the default machine when unset) and installed; later
// calls answer the same machine. Returns nullptr with the reason when the
// description cannot be read or built.
Machine* startMachine(std::string* error = nullptr);
// The started machine, or nullptr.
Machine* runningMachine();
// Uninstalls and destroys the started machine; the next startMachine()
// builds anew.
void stopMachine();

}  // namespace sim
