#include "drivers/common/vxd/vxd_unit_shell.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "driver_contract/command_views.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/log/log_categories.h"
#include "drivers/common/host/registry_value.h"
#include "drivers/common/shell/unit_context.h"
#include "drivers/common/vxd/vxd_client_event.h"
#include "drivers/common/vxd/vxd_dispatch.h"
#include "vmm/config_manager.h"
#include "vmm/vcomm.h"
#include "vmm/vwin32.h"

namespace drivers::common {

using driver_contract::Command;
using driver_contract::commandFromCode;
using driver_contract::CommandRecord;
namespace err = driver_contract::err;
using namespace driver_contract::record_views;

namespace {

// What one loaded VxD keeps: its unit, up from load to unload, and the port.
struct VxdUnit {
  explicit VxdUnit(const UnitFamily& family) : driver(family) {}
  UnitDriverState driver;
  UnitDeviceContext unit;
  vmm::ContentionHandler handler = 0;
  vmm::ContentionHandle port = 0;
  vmm::DevNode devNode = 0;  // the node it registered for, if any
  bool online = false;
  std::atomic<vmm::Ring0Event> clientEvent{0};  // from the last ADC_START
};

struct Loaded {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<VxdUnit>> units;  // by VxD name
};

Loaded& loaded() {
  static Loaded* table = new Loaded();
  return *table;
}

VxdUnit* find(const std::string& name) {
  Loaded& table = loaded();
  std::lock_guard guard(table.mutex);
  const auto it = table.units.find(name);
  return it == table.units.end() ? nullptr : it->second.get();
}

// The port is never given up to another owner while the VxD is loaded.
std::uint32_t refuseToYield(void*) { return 0; }

class LoadLog {
 public:
  LoadLog(const VxdUnitFamily& family, VxdUnit& vxd) : on_(family.onlineGate), log_(vxd.driver.log) {}
  template <typename... Args>
  void operator()(std::uint32_t category, const char* format, Args... args) {
    if (!on_) return;
    if constexpr (sizeof...(Args) == 0) {
      log_.print(logcat::kUnitBringUp | category, "%s", format);
    } else {
      log_.print(logcat::kUnitBringUp | category, format, args...);
    }
  }

 private:
  bool on_;
  DebugLog& log_;
};

// Steps 1 to 3 of the load: settings, the port held, its registers found.
bool takePort(VxdUnit& vxd, LoadLog& log) {
  vxd.handler = vmm::VcommGetContentionHandler(kVxdUnitPort);
  if (vxd.handler == 0) {
    log(logcat::kError, "OnSysDynamicDeviceInit -- Handler FAILED");
    return false;
  }
  const vmm::ContentionResource resource = vmm::VcommMapNameToResource(kVxdUnitPort);
  if (resource == 0) {
    log(logcat::kError, "OnSysDynamicDeviceInit -- Mapping Resource FAILED");
    return false;
  }
  vxd.port = vmm::VcommAcquire(vxd.handler, resource, refuseToYield, nullptr, false);
  if (vxd.port == 0) {
    log(logcat::kError, "OnSysDynamicDeviceInit -- Acquire Resource FAILED");
    return false;
  }
  const vmm::DevNode node = vmm::FindPortDevNode(kVxdUnitPort);
  const std::optional<vmm::LogConf> conf = node != 0 ? vmm::CmGetAllocLogConf(node) : std::nullopt;
  if (!conf || conf->io.empty()) {
    log(logcat::kError, "FindDevNode() failed");
    return false;
  }
  log(0, "FindDevNode() PASSED");
  const std::uint32_t base = conf->io.front().base;
  log(0, "Base Address: %X", static_cast<unsigned>(base));
  for (std::size_t i = 0; i < kPortRegisterCount; ++i) vxd.unit.link.portRegister[i] = base + kPortRegisterOffsets[i];
  return true;
}

void releasePort(VxdUnit& vxd) {
  if (vxd.port != 0) vmm::VcommRelease(vxd.handler, vxd.port);
  vxd.port = 0;
}

// Everything the engine left behind goes with the unit, the manager's
// mutexes of its status block and link included (a bring-up that failed
// half way never freed them).
void releaseEngine(UnitDeviceContext& unit) {
  unit.eventTask.destroy();
  unit.engine.reset();
  adcStatusFree(unit.status);
  osNoOp(unit.link.spinLock);
}

std::uint32_t onDynamicInit(const VxdUnitFamily& family, const std::string& name, std::uint32_t instance) {
  auto vxd = std::make_unique<VxdUnit>(family.family);
  UnitDeviceContext& unit = vxd->unit;
  unit.identity.driver = &vxd->driver;
  unit.identity.unitNumber = instance;
  unit.identity.keyPath = "Vorq\\" + name;
  unit.link.protocol = protocol::kNone;
  unit.link.os = OsForm::Vmm;
  unit.link.configuredProtocol = readRegistryDword(unit.identity.keyPath, "Protocol");
  unit.Flags = readRegistryDword(unit.identity.keyPath, "Flags");
  unit.engine = family.family.newEnginePart ? family.family.newEnginePart() : nullptr;
  unit.eventTask.runAsEventChain();
  LoadLog log(family, *vxd);
  // A VxD has no network link: mode 7 never comes online.
  const bool up = unit.link.configuredProtocol != protocol::kNetwork && takePort(*vxd, log) &&
                  family.family.entryInitDevice != nullptr && family.family.entryInitDevice(unit);
  if (!up) {
    if (vxd->port != 0) log(logcat::kError, "OnSysDynamicDeviceInit -- entryInitDevice FAILED");
    log(logcat::kError, "ControlDispatcher -- Device Failed to go ONLINE -- FREEING MEMORY NOW");
    releaseEngine(unit);
    releasePort(*vxd);
    return vmm::kVxdFailure;
  }
  log(0, "OnSysDynamicDeviceInit -- entryInitDevice PASSED");
  log(0, "ControlDispatcher -- DEVICE NOW ONLINE");
  vxd->online = true;
  Loaded& table = loaded();
  std::lock_guard guard(table.mutex);
  table.units[name] = std::move(vxd);
  return vmm::kVxdSuccess;
}

std::uint32_t onDynamicExit(const VxdUnitFamily& family, const std::string& name) {
  std::unique_ptr<VxdUnit> vxd;
  {
    Loaded& table = loaded();
    std::lock_guard guard(table.mutex);
    const auto it = table.units.find(name);
    if (it == table.units.end()) return vmm::kVxdSuccess;
    vxd = std::move(it->second);
    table.units.erase(it);
  }
  if (family.family.entryUninitDevice != nullptr) family.family.entryUninitDevice(vxd->unit);
  releaseEngine(vxd->unit);
  LoadLog(family, *vxd)(0, "OnSysDynamicDeviceExit -- release Handler");
  releasePort(*vxd);
  vxd->online = false;
  if (vxd->devNode != 0) vmm::CmUnregisterDeviceDriver(vxd->devNode);
  return vmm::kVxdSuccess;
}

std::uint32_t unitConfigHandler(std::uint32_t function, vmm::DevNode, void* refData) {
  const VxdUnit& vxd = *static_cast<const VxdUnit*>(refData);
  switch (function) {
    case vmm::kConfigStart:
      return vmm::kCrSuccess;
    case vmm::kConfigTest:
      return vxd.online ? vmm::kCrFailure : vmm::kCrSuccess;
    default:
      return vmm::kCrDefault;
  }
}

std::uint32_t onNewDevNode(const VxdUnitFamily& family, const std::string& name, const vmm::ControlArgs& args) {
  if (!family.registersDevNode) return vmm::kVxdSuccess;
  VxdUnit* vxd = find(name);
  if (vxd == nullptr || args.loadType != vmm::kLoadAsDevLoader) return vmm::kVxdFailure;
  constexpr std::uint32_t kRegistrationFlags = 3;
  const std::uint32_t answer = vmm::CmRegisterDeviceDriver(args.devNode, unitConfigHandler, vxd, kRegistrationFlags);
  if (answer == vmm::kCrSuccess) vxd->devNode = args.devNode;
  return answer;
}

// The caller's event for the end of its transfer: named by ADC_START, set
// by a priority event of the system VM once ADC_STOP has run.
void trackTransferEnd(VxdUnit& vxd, Command command, const CommandRecord& record) {
  if (command == Command::ADC_START && record.errorCode() == 0) vxd.clientEvent = record[AdcStart::clientEvent];
  if (command != Command::ADC_STOP) return;
  vxdSignalClientEvent(vxd.clientEvent);
}

std::uint32_t onDeviceControl(const VxdUnitFamily& family, const std::string& name, vmm::DiocParams& params) {
  if (family.systemVmOnly && !vmm::IsSystemVm(params.vm)) return err::kWrongVirtualMachine;
  VxdUnit* vxd = find(name);
  return serveVxdCommand(params, [&](std::uint32_t code, CommandRecord& record) {
    if (vxd == nullptr || !vxd->online) {
      record.errorCode() = err::kNotOnline;
    } else if (!commandFromCode(code)) {
      record.errorCode() = family.family.notSupported;
    } else if (family.family.entryIoctl != nullptr) {
      family.family.entryIoctl(vxd->unit, code, record);
      if (family.endOfTransferEvent) trackTransferEnd(*vxd, *commandFromCode(code), record);
    }
  });
}

}  // namespace

std::string vxdUnitName(const VxdUnitFamily& family, std::uint32_t instance) {
  return family.vxdPrefix + std::to_string(instance);
}

std::uint32_t vxdUnitControl(const VxdUnitFamily& family, std::uint32_t instance, vmm::ControlMessage message,
                             const vmm::ControlArgs& args) {
  if (instance >= kVxdUnitInstances) return vmm::kVxdFailure;
  const std::string name = vxdUnitName(family, instance);
  switch (message) {
    case vmm::ControlMessage::SysDynamicDeviceInit:
      return onDynamicInit(family, name, instance);
    case vmm::ControlMessage::SysDynamicDeviceExit:
      return onDynamicExit(family, name);
    case vmm::ControlMessage::W32DeviceIoControl:
      return args.dioc != nullptr ? onDeviceControl(family, name, *args.dioc) : vmm::kVxdFailure;
    case vmm::ControlMessage::PnpNewDevnode:
      return onNewDevNode(family, name, args);
    default:
      return vmm::kVxdSuccess;
  }
}

}  // namespace drivers::common
