#include "device_routes.h"

#include <algorithm>
#include <cstring>

#include "driver_call.h"
#include "driver_contract/pccard_interface.h"
#include "kernel/os_family.h"
#include "kernel/pnp.h"
#include "kernel/service.h"
#include "pci_present_devices.h"
#include "vorq/config_store/pc_card_sockets.h"

namespace vorq::api {
namespace {

using config_store::ConfiguredDevice;
using config_store::Family;

// The PCI boards: the board the driver listed at the record's bus location.
LONG locatePciBoard(const ConfiguredDevice& device, HostDevice* host) {
  const std::optional<std::uint32_t> index = presentBoardIndex(static_cast<std::uint32_t>(device.record.baseAddress));
  if (!index) return VYX_ERROR_NOT_PRESENT;
  host->path = "\\\\.\\ostrne2K" + std::to_string(*index);
  return VYX_ERROR_NONE;
}

// The portable units: the driver makes one device per unit key, numbered as
// the key.
LONG locatePelmoraUnit(const ConfiguredDevice& device, HostDevice* host) {
  host->path = "\\\\.\\PELMR2K" + std::to_string(device.slot);
  return VYX_ERROR_NONE;
}

LONG locateTremoluxUnit(const ConfiguredDevice& device, HostDevice* host) {
  host->path = "\\\\.\\TRMLUX" + std::to_string(device.slot);
  return VYX_ERROR_NONE;
}

// The older parallel-port units: the driver names a unit by its port.
LONG locateUnitOnPort(const char* linkWord, const ConfiguredDevice& device, HostDevice* host) {
  host->path = std::string("\\\\.\\") + linkWord + std::to_string(device.record.portIndex);
  return VYX_ERROR_NONE;
}
LONG locatePelmora(const ConfiguredDevice& device, HostDevice* host) { return locateUnitOnPort("PELMR", device, host); }
LONG locateKelthorn(const ConfiguredDevice& device, HostDevice* host) {
  return locateUnitOnPort("KELTHN", device, host);
}

// The ISA driver serves the board of slot 0 alone.
LONG locateIsaBoard(const ConfiguredDevice& device, HostDevice* host) {
  if (device.slot != 0) return VYX_ERROR_NOT_PRESENT;
  host->path = "\\\\.\\ostrne0";
  return VYX_ERROR_NONE;
}

// The PC cards: the started card of the record's model in the record's
// socket, through the interface its driver enabled for it.
LONG locatePcCard(const ConfiguredDevice& device, HostDevice* host) {
  const std::optional<config_store::PcCardInSocket> card = config_store::findPcCardSocket(device.record.socket);
  if (!card || card->deviceType != device.record.deviceType) return VYX_ERROR_NOT_PRESENT;
  host->path = "\\\\.\\" + kernel::DeviceInterfaceName("PCMCIA", card->deviceKey, card->instance,
                                                       driver_contract::pccard::kCardInterfaceClass);
  return VYX_ERROR_NONE;
}

// Under the 9x personality a device is served by a VxD of its own name,
// opened as "\\.\NAME".

// The PCI boards: the board VxD of the digit under which the finder lists
// the record's bus location; the finder must be loaded first.
constexpr char kPciFinderVxd[] = "VYXSEEK";
constexpr std::uint32_t kPciBoardVxds = 4;
LONG pciBoardVxd(const ConfiguredDevice& device, std::string* name) {
  if (!NT_SUCCESS(kernel::EnsureDriverRunning(kPciFinderVxd))) return VYX_ERROR_DRIVER_NOT_STARTED;
  const std::optional<std::uint32_t> index = presentBoardIndex(static_cast<std::uint32_t>(device.record.baseAddress));
  if (!index || *index >= kPciBoardVxds) return VYX_ERROR_NOT_PRESENT;
  *name = "VYX2K" + std::to_string(*index);
  return VYX_ERROR_NONE;
}

// The portable units: the family's VxD of the store slot's digit; slots
// 4 and up have none.
constexpr int kUnitVxds = 4;
LONG unitVxd(const char* prefix, const ConfiguredDevice& device, std::string* name) {
  if (device.slot < 0 || device.slot >= kUnitVxds) return VYX_ERROR_NOT_PRESENT;
  *name = prefix + std::to_string(device.slot);
  return VYX_ERROR_NONE;
}
LONG pelmora2000Vxd(const ConfiguredDevice& device, std::string* name) { return unitVxd("PELMR2K", device, name); }
LONG tremoluxVxd(const ConfiguredDevice& device, std::string* name) { return unitVxd("TRMLUX", device, name); }
// The older units' VxD of slot n drives printer port n + 1; the ISA board's
// VxD of slot n reads its ports from the slot's key.
LONG pelmoraVxd(const ConfiguredDevice& device, std::string* name) { return unitVxd("PELMR", device, name); }
LONG kelthornVxd(const ConfiguredDevice& device, std::string* name) { return unitVxd("KELTHN", device, name); }
LONG isaBoardVxd(const ConfiguredDevice& device, std::string* name) { return unitVxd("OSTRNE", device, name); }

// The PC cards: one VxD for every card; a handle is bound to its card by
// the card's alias name once open.
constexpr char kPcCardVxd[] = "VYXPCC";
LONG pcCardVxd(const ConfiguredDevice&, std::string* name) {
  *name = kPcCardVxd;
  return VYX_ERROR_NONE;
}
constexpr std::uint32_t kCardNotFound = 66;
constexpr std::uint32_t kCardAlreadyOpen = 113;
LONG bindPcCard(const ConfiguredDevice& device, HANDLE host) {
  driver_contract::CommandRecord record;
  const std::string& name = device.record.aliasName;
  constexpr std::size_t kNameAt = 4;
  std::memcpy(reinterpret_cast<char*>(record.word.data()) + kNameAt, name.data(),
              std::min(name.size(), driver_contract::kRecordBytes - kNameAt - 1));
  switch (const LONG error = sendCommand(host, driver_contract::Command::VYXPCC_OPEN, record)) {
    case kCardNotFound:
      return VYX_ERROR_NOT_PRESENT;
    case kCardAlreadyOpen:
      return VYX_ERROR_LOCKED;
    default:
      return error;
  }
}
void unbindPcCard(HANDLE host) {
  driver_contract::CommandRecord record;
  sendCommand(host, driver_contract::Command::VYXPCC_CLOSE, record);
}

struct Route {
  Family family;
  const char* service;
  LONG (*locate)(const ConfiguredDevice&, HostDevice*);
  const FamilyTraits* commands;
  LONG (*vxdOf)(const ConfiguredDevice&, std::string* name);  // null: no VxD
  // A VxD that serves several devices: binding an open handle to the
  // device, and the binding's end before the handle closes (null: none).
  LONG (*bindVxd)(const ConfiguredDevice&, HANDLE host) = nullptr;
  void (*unbindVxd)(HANDLE host) = nullptr;
};

// One row per family whose driver exists; the others answer
// VYX_ERROR_NO_DRIVER.
constexpr Route kRoutes[] = {
    {Family::Ostrne2K, "OSTRNE2K", locatePciBoard, &kOstrane2000Family, pciBoardVxd},
    {Family::Pelmr2k, "PELMR2K", locatePelmoraUnit, &kPelmora2000Family, pelmora2000Vxd},
    {Family::Trmlux, "TRMLUX", locateTremoluxUnit, &kTremoluxFamily, tremoluxVxd},
    {Family::Pelmr, "PELMR", locatePelmora, &kPelmoraFamily, pelmoraVxd},
    {Family::Kelthn, "KELTHN", locateKelthorn, &kKelthornFamily, kelthornVxd},
    {Family::Ostrne, "OSTRNE", locateIsaBoard, &kOstraneIsaFamily, isaBoardVxd},
    {Family::VyxPCC, driver_contract::pccard::kService, locatePcCard, &kPcCardFamily, pcCardVxd, bindPcCard,
     unbindPcCard},
};

bool servedByVxds() { return kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x; }

const Route* routeOf(Family family) {
  const auto* found = std::ranges::find(kRoutes, family, &Route::family);
  return found != std::end(kRoutes) ? found : nullptr;
}

}  // namespace

LONG driverOf(const ConfiguredDevice& device, HostDevice* host) {
  const Route* route = routeOf(device.family);
  if (route == nullptr) return VYX_ERROR_NO_DRIVER;
  host->family = route->commands;
  if (!servedByVxds()) {
    host->service = route->service;
    return VYX_ERROR_NONE;
  }
  if (route->vxdOf == nullptr) return VYX_ERROR_NO_DRIVER;
  return route->vxdOf(device, &host->service);
}

LONG bindHostDevice(const ConfiguredDevice& device, HANDLE host) {
  const Route* route = routeOf(device.family);
  if (route == nullptr || !servedByVxds() || route->bindVxd == nullptr) return VYX_ERROR_NONE;
  return route->bindVxd(device, host);
}

void unbindHostDevice(const ConfiguredDevice& device, HANDLE host) {
  const Route* route = routeOf(device.family);
  if (route == nullptr || !servedByVxds() || route->unbindVxd == nullptr) return;
  route->unbindVxd(host);
}

LONG locateHostDevice(const ConfiguredDevice& device, HostDevice* host) {
  const Route* route = routeOf(device.family);
  if (route == nullptr) return VYX_ERROR_NO_DRIVER;
  if (servedByVxds()) {
    host->path = "\\\\.\\" + host->service;
    return VYX_ERROR_NONE;
  }
  return route->locate(device, host);
}

}  // namespace vorq::api
