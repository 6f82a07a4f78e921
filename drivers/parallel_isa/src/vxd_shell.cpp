#include "drivers/parallel_isa/vxd_shell.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "board_device.h"
#include "driver_contract/error_numbers.h"
#include "drivers/common/vxd/vxd_dispatch.h"
#include "drivers/parallel_isa/dispatch.h"
#include "unit_device.h"
#include "vmm/config_manager.h"
#include "vmm/registry.h"
#include "vmm/sync.h"
#include "vmm/vcomm.h"
#include "vxd_interrupt.h"

namespace drivers::parallel_isa {

const VxdDriverRow kPelmoraVxd{Model::Pelmora, "PELMR"};
const VxdDriverRow kKelthornVxd{Model::Kelthorn, "KELTHN"};
const VxdDriverRow kIsaBoardVxd{Model::IsaBoard, "OSTRNE"};

namespace {

constexpr char kStoreRoot[] = "SYSTEM\\CurrentControlSet\\Services\\Vorq";

constexpr char kKeyText[] = "Unable to open device key in the registry.";
constexpr char kHandlerText[] =
    "VCOMM_Get_Contention_Handler function call failed. Unable to establish communication with the device.";
constexpr char kMapText[] =
    "VCOMM_Map_Name_To_Resource function call failed. Unable to establish communication with the device.";
constexpr char kAcquireText[] =
    "ACQUIRE_RESOURCE function call failed. Unable to establish communication with the device.";
constexpr char kEnumerateText[] =
    "VCOMM_Enumerate_DevNodes function call failed. Unable to establish communication with the device.";
constexpr char kProtocolText[] = "Communication protocol test failed.\r\n\r\nPlease try different protocol.";
constexpr char kUnitTestCommText[] =
    "TestComm function call failed. Unable to establish communication with the device.";
constexpr char kBoardTestCommText[] =
    "TestComm procedure failed. Unable to establish communication with the device.";
constexpr char kInterruptLevelText[] = "Bad Interrupt level set in the registry parameter.";
constexpr char kBasePortText[] = "Bad Base Port address set in the registry parameter.";
constexpr char kInterruptText[] =
    "VPICD_Virtualize_IRQ function call in initializeIsr failed. Unable to use assigned Interrupt level.";
constexpr char kSemaphoreText[] =
    "Create_Semaphore function call in initializeDma failed. Unable to create Semaphore object.";

// The board's interrupt levels besides 0 (no interrupt) and its port window.
constexpr std::uint32_t kBoardInterruptLevels[] = {10, 11, 12, 14, 15};
constexpr std::uint32_t kLowestBasePort = 0x200;
constexpr std::uint32_t kHighestBasePort = 0x3FC;
constexpr std::uint32_t kBasePortAlignment = 4;

// "LastError" under the store's root as single-byte text; a root that cannot
// be opened leaves nothing.
void writeVxdLastError(const char* text) {
  HKEY key = nullptr;
  if (vmm::RegOpenKey(HKEY_LOCAL_MACHINE, kStoreRoot, &key) != ERROR_SUCCESS) return;
  vmm::RegSetValueEx(key, "LastError", REG_SZ, reinterpret_cast<const BYTE*>(text),
                     static_cast<DWORD>(std::strlen(text)));
  vmm::RegCloseKey(key);
}

// The instance's store key, read value by value.
class DeviceKey {
 public:
  explicit DeviceKey(const std::string& name) {
    const std::string path = std::string(kStoreRoot) + "\\" + name;
    if (vmm::RegOpenKey(HKEY_LOCAL_MACHINE, path.c_str(), &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~DeviceKey() {
    if (key_ != nullptr) vmm::RegCloseKey(key_);
  }
  DeviceKey(const DeviceKey&) = delete;
  DeviceKey& operator=(const DeviceKey&) = delete;

  bool open() const { return key_ != nullptr; }
  // Reads the DWORD `name` into `value`; a value that is missing leaves it.
  bool read(const char* name, std::uint32_t& value) const {
    DWORD size = sizeof value;
    DWORD type = 0;
    std::uint32_t read = 0;
    if (vmm::RegQueryValueEx(key_, name, &type, reinterpret_cast<BYTE*>(&read), &size) != ERROR_SUCCESS ||
        size != sizeof read) {
      return false;
    }
    value = read;
    return true;
  }

 private:
  HKEY key_ = nullptr;
};

// What one loaded instance keeps from its load to its unload.
struct VxdInstance {
  std::unique_ptr<UnitCore> core;
  UnitLink link;
  LinkBus linkBus{link};
  PortBus portBus;
  vmm::ContentionHandler handler = 0;
  vmm::ContentionHandle port = 0;
  // The interrupt line the unit raises (0: none) and whether its requests
  // alone pace the acquisition's steps.
  std::uint32_t interruptLevel = 0;
  bool interruptPaces = false;
  std::unique_ptr<VxdInterrupt> interrupt;
  // The DMA block's semaphore: made whether or not a channel is used (the
  // VxDs move samples by port reads).
  vmm::SemaphoreHandle transferSemaphore = nullptr;
  bool initialising = false;  // the acquisition's bring-up began
};

struct Loaded {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<VxdInstance>> instances;  // by VxD name
};

Loaded& loaded() {
  static Loaded* table = new Loaded();
  return *table;
}

VxdInstance* find(const std::string& name) {
  Loaded& table = loaded();
  std::lock_guard guard(table.mutex);
  const auto it = table.instances.find(name);
  return it == table.instances.end() ? nullptr : it->second.get();
}

// The port stays with the VxD while it is loaded.
std::uint32_t refuseToYield(void*) { return 0; }

void releasePort(VxdInstance& vxd) {
  if (vxd.port != 0) vmm::VcommRelease(vxd.handler, vxd.port);
  vxd.port = 0;
}

std::uint32_t selectProtocol(VxdInstance& vxd, std::uint32_t protocol) {
  const Registers::Guard guard(vxd.core->registers().lock());
  return vyxProtocol(vxd.link, protocol, vxdUnitLinkOps);
}

// Everything a load took, given back: the acquisition ended, the link let go
// and the port released.
void tearDown(VxdInstance& vxd) {
  if (vxd.core) {
    if (vxd.initialising) vxd.core->uninitializeAdc();
    // The routine reaches the core: the line goes back before the core does.
    vxd.core->attachVxdInterrupt(nullptr);
    vxd.interrupt.reset();
    if (vxd.transferSemaphore != nullptr) vmm::DestroySemaphore(std::exchange(vxd.transferSemaphore, nullptr));
    if (vxd.core->model() != Model::IsaBoard) selectProtocol(vxd, 0);
    vxd.core.reset();
  }
  releasePort(vxd);
}

bool failLoad(VxdInstance& vxd, const char* text) {
  if (text != nullptr) writeVxdLastError(text);
  tearDown(vxd);
  return false;
}

// The printer port's contention resource held, its registers found.
bool takePrinterPort(VxdInstance& vxd, std::uint32_t instance) {
  const std::string portName = "lpt" + std::to_string(instance + 1);
  vxd.handler = vmm::VcommGetContentionHandler(portName);
  if (vxd.handler == 0) return failLoad(vxd, kHandlerText);
  const vmm::ContentionResource resource = vmm::VcommMapNameToResource(portName);
  if (resource == 0) return failLoad(vxd, kMapText);
  vxd.port = vmm::VcommAcquire(vxd.handler, resource, refuseToYield, nullptr, true);
  if (vxd.port == 0) return failLoad(vxd, kAcquireText);
  if (vmm::CmGetChild(vmm::CmLocateRoot()) == 0) return failLoad(vxd, kEnumerateText);
  // No node of the port leaves the addresses unset: the link then cannot
  // attach and the load fails on the protocol.
  const vmm::DevNode node = vmm::FindPortDevNode(portName);
  const std::optional<vmm::LogConf> conf = node != 0 ? vmm::CmGetAllocLogConf(node) : std::nullopt;
  if (conf && !conf->io.empty()) vxd.link.base = conf->io.front().base;
  if (conf && !conf->irq.empty()) vxd.interruptLevel = conf->irq.front();
  return true;
}

// The interrupt taken when the device has one; the steps then come from
// its requests where they pace the acquisition.
bool initializeIsr(VxdInstance& vxd) {
  if (vxd.interruptLevel == 0) return true;
  UnitCore& core = *vxd.core;
  vxd.interrupt = std::make_unique<VxdInterrupt>(core);
  if (!vxd.interrupt->take(vxd.interruptLevel)) {
    vxd.interrupt.reset();
    return false;
  }
  core.attachVxdInterrupt(vxd.interrupt.get());
  core.setVxdInterruptPaces(vxd.interruptPaces);
  return true;
}

// The acquisition brought up; the failing step has left its own text.
bool initializeDevice(VxdInstance& vxd) {
  UnitCore& core = *vxd.core;
  core.useVxdForms();
  vxd.initialising = true;
  if (!initializeIsr(vxd)) return failLoad(vxd, kInterruptText);
  vxd.transferSemaphore = vmm::CreateSemaphore(0);
  if (vxd.transferSemaphore == nullptr) return failLoad(vxd, kSemaphoreText);
  if (!core.initializeAdc()) return failLoad(vxd, nullptr);
  // A failing bring-up of the outputs has left its own text.
  if (core.model() != Model::Kelthorn && !core.initializeDac()) return failLoad(vxd, nullptr);
  writeVxdLastError("");
  return true;
}

bool loadUnit(const VxdDriverRow& row, std::uint32_t instance, const std::string& name, VxdInstance& vxd) {
  std::uint32_t deviceType = 0;
  std::uint32_t protocol = 0;
  {
    const DeviceKey key(name);
    if (!key.open()) return failLoad(vxd, kKeyText);
    if (key.read("DeviceType", deviceType)) key.read("Protocol", protocol);
  }
  if (!takePrinterPort(vxd, instance)) return false;
  // ECP never uses the port's interrupt. Elsewhere the routine steps the
  // acquisition at once, but the 2 ms time-outs keep pacing it: a unit
  // raises its request on the port's acknowledge line only during a link
  // cycle, so with no cycle running a request would wait forever.
  if (protocol == unit_protocol::kEcp) vxd.interruptLevel = 0;
  vxd.interruptPaces = false;
  vxd.core = std::make_unique<UnitCore>(row.model, deviceType, protocol, writeVxdLastError);
  vxd.core->registers().attach(&vxd.linkBus);
  if (selectProtocol(vxd, protocol) == 0 && selectProtocol(vxd, protocol) == 0) return failLoad(vxd, kProtocolText);
  if (vxd.core->testcomm() != 0) return failLoad(vxd, kUnitTestCommText);
  return initializeDevice(vxd);
}

bool loadBoard(const VxdDriverRow& row, const std::string& name, VxdInstance& vxd) {
  std::uint32_t basePort = 0;
  std::uint32_t dmaChannel = 0;  // read, not used: the VxD moves samples by port reads
  std::uint32_t interruptLevel = 0;
  std::uint32_t deviceType = 0;
  std::uint32_t protocol = 0;
  {
    const DeviceKey key(name);
    if (!key.open()) return failLoad(vxd, kKeyText);
    if (key.read("BasePortAddress", basePort) && key.read("DMAChannel", dmaChannel) &&
        key.read("InterruptLevel", interruptLevel) && key.read("DeviceType", deviceType)) {
      key.read("Protocol", protocol);
    }
  }
  const bool levelKnown =
      interruptLevel == 0 || std::ranges::find(kBoardInterruptLevels, interruptLevel) != std::end(kBoardInterruptLevels);
  if (!levelKnown) return failLoad(vxd, kInterruptLevelText);
  if (basePort < kLowestBasePort || basePort > kHighestBasePort || basePort % kBasePortAlignment != 0) {
    return failLoad(vxd, kBasePortText);
  }
  // The board raises its line by itself: its requests alone pace the steps.
  vxd.interruptLevel = interruptLevel;
  vxd.interruptPaces = true;
  vxd.portBus.setPorts(boardRegisterPorts(static_cast<std::uint16_t>(basePort)));
  vxd.core = std::make_unique<UnitCore>(row.model, deviceType, protocol, writeVxdLastError);
  vxd.core->registers().attach(&vxd.portBus);
  if (vxd.core->testcomm() != 0) return failLoad(vxd, kBoardTestCommText);
  return initializeDevice(vxd);
}

std::uint32_t onDynamicInit(const VxdDriverRow& row, std::uint32_t instance, const std::string& name) {
  auto vxd = std::make_unique<VxdInstance>();
  const bool up = row.model == Model::IsaBoard ? loadBoard(row, name, *vxd) : loadUnit(row, instance, name, *vxd);
  if (!up) return vmm::kVxdFailure;
  Loaded& table = loaded();
  std::lock_guard guard(table.mutex);
  table.instances[name] = std::move(vxd);
  return vmm::kVxdSuccess;
}

std::uint32_t onDynamicExit(const std::string& name) {
  std::unique_ptr<VxdInstance> vxd;
  {
    Loaded& table = loaded();
    std::lock_guard guard(table.mutex);
    const auto it = table.instances.find(name);
    if (it == table.instances.end()) return vmm::kVxdSuccess;
    vxd = std::move(it->second);
    table.instances.erase(it);
  }
  tearDown(*vxd);
  return vmm::kVxdSuccess;
}

// Only the system VM is served; every request must carry a whole record.
// An open finds the unit or board answering, as every open of the NT
// drivers does: one unplugged since the load is not opened.
std::uint32_t onDeviceControl(const std::string& name, vmm::DiocParams& params) {
  if (!vmm::IsSystemVm(params.vm)) return driver_contract::err::kWrongVirtualMachine;
  VxdInstance* vxd = find(name);
  if (params.ioControlCode == vmm::kDiocOpen && vxd != nullptr && vxd->core && vxd->core->testcomm() != 0)
    return vmm::kVxdFailure;
  return common::serveVxdCommand(params, [vxd](std::uint32_t code, CommandRecord& record) {
    if (vxd == nullptr || !vxd->core) {
      record.errorCode() = driver_contract::err::kNotOnline;
      return;
    }
    vxdDispatchCommand(*vxd->core, code, record);
  });
}

}  // namespace

std::string vxdName(const VxdDriverRow& row, std::uint32_t instance) { return row.prefix + std::to_string(instance); }

std::uint32_t vxdControl(const VxdDriverRow& row, std::uint32_t instance, vmm::ControlMessage message,
                         const vmm::ControlArgs& args) {
  if (instance >= kVxdInstances) return vmm::kVxdFailure;
  const std::string name = vxdName(row, instance);
  switch (message) {
    case vmm::ControlMessage::SysDynamicDeviceInit:
      return onDynamicInit(row, instance, name);
    case vmm::ControlMessage::SysDynamicDeviceExit:
      return onDynamicExit(name);
    case vmm::ControlMessage::W32DeviceIoControl:
      return args.dioc != nullptr ? onDeviceControl(name, *args.dioc) : vmm::kVxdFailure;
    default:
      return vmm::kVxdSuccess;
  }
}

}  // namespace drivers::parallel_isa
