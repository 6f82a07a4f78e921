/*
 * Builds a simulated machine from its description and installs it as the hardware that the kernel
 * layer sees. The constructor looks up a factory for each unit and device kind, making the ports
 * and their units first, then the port driver, then the devices. install publishes the result and
 * starts the port driver, and uninstall takes it all back. startMachine, runningMachine and
 * stopMachine share one machine for the process, guarded by a lock.
 */
#include "sim/machine.h"

#include <cstdio>
#include <exception>
#include <map>
#include <mutex>

#include "kernel/controller_description.h"
#include "kernel/device.h"
#include "kernel/pnp.h"
#include "kernel/service.h"
#include "plug_and_play_keys.h"
#include "sim/ostrane2000.h"
#include "sim/isa_board.h"
#include "sim/pc_card.h"
#include "sim/parallel_acq_unit.h"
#include "sim/pelmora2000.h"
#include "sim/system_parallel_driver.h"
#include "sim/tremolux.h"

namespace sim {
namespace {

// The models this library holds are built in; other libraries add theirs.
struct Kinds {
  // Filling the table in the constructor puts the built-in kinds in place before the first lookup
  // or registration can reach it.
  Kinds() {
    devices[kOstrane2000Kind] = makeOstrane2000;
    devices[kPelmora2000NetworkKind] = makePelmora2000Network;
    units[kPelmora2000Kind] = makePelmora2000Unit;
    devices[kTremoluxNetworkKind] = makeTremoluxNetwork;
    units[kTremoluxKind] = makeTremoluxUnit;
    units[kPelmoraUnitKind] = makeParallelAcqUnit;
    units[kKelthornUnitKind] = makeParallelAcqUnit;
    devices[kOstraneIsaKind] = makeOstraneIsaBoard;
    devices[kPcCardKind] = makePcCard;
  }
  std::mutex lock;
  std::map<std::string, DeviceFactory> devices;
  std::map<std::string, UnitFactory> units;
};

// A local static is built on first use, so another library may register its kinds during static
// initialisation, whatever the order.
Kinds& kinds() {
  static Kinds table;
  return table;
}

template <class Factory>
Factory findKind(std::map<std::string, Factory>& table, const std::string& kind) {
  // The factory is copied out under the lock and called after its release, so a factory may itself
  // use the registry without deadlock. An unknown kind gives an empty factory, which the callers
  // test for.
  std::lock_guard lock(kinds().lock);
  auto found = table.find(kind);
  return found == table.end() ? Factory{} : found->second;
}

}  // namespace

void registerDeviceKind(const std::string& kind, DeviceFactory factory) {
  std::lock_guard lock(kinds().lock);
  // A later registration under the same name replaces the earlier one, built-in kinds included.
  kinds().devices[kind] = std::move(factory);
}

void registerUnitKind(const std::string& kind, UnitFactory factory) {
  std::lock_guard lock(kinds().lock);
  kinds().units[kind] = std::move(factory);
}

// The first failure ends construction with an exception that names the port or device; build turns
// it into an error text.
Machine::Machine(const MachineDescription& description, const MachineOptions& options)
    : description_(description), lockFolder_(kernel::LockFolder(options.lockFolder)) {
  std::vector<ParallelPort*> ports;
  for (std::size_t index = 0; index < description_.parallelPorts.size(); ++index) {
    const ParallelPortDescription& port = description_.parallelPorts[index];
    const std::string where = "parallelPort " + std::to_string(index + 1);
    try {
      ports_.push_back(std::make_unique<ParallelPort>(bus_, port.port));
    } catch (const BusError& error) {
      throw std::runtime_error(where + ": " + error.what());
    }
    ports.push_back(ports_.back().get());
    // Every port gets a slot, left empty when it has no unit, so units_ and ports_ share their
    // indexes.
    units_.emplace_back();
    if (!port.unit) continue;
    const UnitFactory factory = findKind(kinds().units, port.unit->kind);
    if (!factory) throw std::runtime_error(where + ", unit: unknown kind \"" + port.unit->kind + "\"");
    // Remembers how many problems there were, so that only those the factory adds get this unit's
    // prefix: with 2 noted and 3 afterwards, only index 2 changes.
    const std::size_t noted = problems_.size();
    try {
      units_.back() = factory(*this, *ports_.back(), *port.unit);
    } catch (const std::exception& error) {
      throw std::runtime_error(where + ", unit " + port.unit->kind + ": " + error.what());
    }
    prefixProblems(noted, where + ", unit " + port.unit->kind + ": ");
    ports_.back()->attach(units_.back().get());
  }
  // The driver gets plain pointers, while ports_ keeps the ownership. They stay valid as ports_
  // grows, since each port is allocated on its own.
  driver_ = std::make_unique<ParallelPortDriver>(std::move(ports), lockFolder_);
  for (std::size_t index = 0; index < description_.devices.size(); ++index) {
    const DeviceDescription& device = description_.devices[index];
    const std::string where = "device " + std::to_string(index + 1);
    const DeviceFactory factory = findKind(kinds().devices, device.kind);
    if (!factory) throw std::runtime_error(where + ": unknown kind \"" + device.kind + "\"");
    const std::size_t noted = problems_.size();
    try {
      devices_.push_back(factory(*this, device));
    } catch (const std::exception& error) {
      throw std::runtime_error(where + " " + device.kind + ": " + error.what());
    }
    prefixProblems(noted, where + " " + device.kind + ": ");
  }
}

Machine::~Machine() { uninstall(); }

void Machine::prefixProblems(std::size_t from, const std::string& where) {
  for (std::size_t i = from; i < problems_.size(); ++i) problems_[i].insert(0, where);
}

// Failures come back as text and not as exceptions, with the location built up from the outside
// in, as in: machine lab: device 2: unknown kind "x".
MachineResult Machine::build(const MachineDescription& description, const MachineOptions& options) {
  MachineResult result;
  try {
    result.machine.reset(new Machine(description, options));
  } catch (const std::exception& error) {
    result.error =
        "machine " + (description.name.empty() ? std::string("(unnamed)") : description.name) + ": " + error.what();
  }
  return result;
}

namespace {

// A parallel port as the hardware description lists it: its registers
// (eight from the base), the ECP registers 0x400 above when it has them,
// its interrupt and DMA channel.
constexpr ULONG kPortRegisters = 8;
// A port at 0x378 with ECP also lists 0x778 to 0x77A.
constexpr ULONG kEcpOffset = 0x400;
constexpr ULONG kEcpRegisters = 3;

std::vector<kernel::ReportedController> parallelControllers(const MachineDescription& description) {
  std::vector<kernel::ReportedController> controllers;
  for (std::size_t index = 0; index < description.parallelPorts.size(); ++index) {
    const ParallelPortConfig& port = description.parallelPorts[index].port;
    kernel::ReportedController controller;
    controller.number = static_cast<ULONG>(index);
    controller.ranges.push_back({port.base, kPortRegisters});
    if (port.ecp) controller.ranges.push_back({port.base + kEcpOffset, kEcpRegisters});
    controller.interrupt = port.irq;
    controller.hasDma = port.dmaChannel.has_value();
    // The 0 is only a filler when there is no channel; channel 0 is also a valid number, so hasDma
    // has to be read first.
    controller.dmaChannel = port.dmaChannel.value_or(0);
    controllers.push_back(controller);
  }
  return controllers;
}

}  // namespace

NTSTATUS Machine::install() {
  if (installed()) return STATUS_SUCCESS;
  kernel::SetBus(&bus_);
  detail::publishParallelPortKeys(description_);
  IoGetConfigurationInformation()->ParallelCount = static_cast<ULONG>(ports_.size());
  kernel::SetReportedControllers(parallelControllers(description_));
  std::vector<kernel::PlugAndPlayDevice> found;
  for (const auto& device : devices_) {
    for (kernel::PlugAndPlayDevice& pnp : device->plugAndPlayDevices()) found.push_back(std::move(pnp));
  }
  kernel::SetPlugAndPlayDevices(std::move(found));
  // Without ports no driver is started, and portDriverStarted_ stays false, so uninstall does not
  // try to stop one.
  if (ports_.empty()) return STATUS_SUCCESS;
  // Set before the driver starts and cleared in uninstall after it stops, so the ports are there
  // for as long as it runs.
  setSystemParallelPorts(driver_.get());
  const NTSTATUS status = kernel::StartDriver(kSystemParallelService);
  // A failed start leaves the bus and the published lists in place until uninstall, which the
  // destructor also calls.
  portDriverStarted_ = NT_SUCCESS(status);
  return status;
}

void Machine::uninstall() {
  if (!installed()) return;
  if (portDriverStarted_) kernel::StopDriver(kSystemParallelService);
  portDriverStarted_ = false;
  setSystemParallelPorts(nullptr);
  kernel::SetPlugAndPlayDevices({});
  kernel::SetReportedControllers({});
  IoGetConfigurationInformation()->ParallelCount = 0;
  // Comes last because installed() is judged by the current bus; after this a second uninstall
  // does nothing.
  kernel::SetBus(nullptr);
}

// Compares with this machine's own bus, so if another machine is installed later, this one no
// longer counts as installed and its uninstall leaves the other alone.
bool Machine::installed() const { return kernel::CurrentBus() == &bus_; }

namespace {

struct Running {
  std::mutex lock;
  std::unique_ptr<Machine> machine;
};

Running& running() {
  static Running state;
  return state;
}

}  // namespace

Machine* startMachine(std::string* error) {
  Running& state = running();
  // Held through building and installing, so callers that arrive together wait and get the same
  // machine. After a failure nothing is stored, and the next call starts afresh.
  std::lock_guard lock(state.lock);
  if (state.machine) return state.machine.get();
  const DescriptionResult description = selectedMachineDescription();
  if (!description.ok()) {
    if (error) *error = description.error;
    return nullptr;
  }
  MachineResult built = Machine::build(*description.description);
  if (!built.ok()) {
    if (error) *error = built.error;
    return nullptr;
  }
  // On failure the local result is destroyed on return, and the machine's destructor undoes the
  // partial install.
  if (const NTSTATUS status = built.machine->install(); !NT_SUCCESS(status)) {
    if (error) {
      char text[80];
      std::snprintf(text, sizeof text, "the system parallel-port driver did not start: status 0x%08X",
                    static_cast<unsigned>(status));
      *error = text;
    }
    return nullptr;
  }
  const std::string name = description.description->name.empty() ? "(unnamed)" : description.description->name;
  // Problems, unlike errors, do not stop the machine; they are printed once, when it starts.
  for (const std::string& problem : built.machine->problems())
    std::fprintf(stderr, "quendo: simulated machine %s: %s\n", name.c_str(), problem.c_str());
  state.machine = std::move(built.machine);
  return state.machine.get();
}

// The pointer is borrowed and is good only until stopMachine; it is null when no machine runs.
Machine* runningMachine() {
  Running& state = running();
  std::lock_guard lock(state.lock);
  return state.machine.get();
}

void stopMachine() {
  std::unique_ptr<Machine> machine;
  {
    Running& state = running();
    std::lock_guard lock(state.lock);
    // Moved out under the lock but destroyed at the end of the function, so the driver is stopped
    // with the lock already released.
    machine = std::move(state.machine);
  }
}

}  // namespace sim
