#include "device_routes.h"

#include <algorithm>

#include "pci_present_devices.h"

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

struct Route {
  Family family;
  const char* service;
  LONG (*locate)(const ConfiguredDevice&, HostDevice*);
  const FamilyTraits* commands;
};

// One row per family whose driver exists; the others answer
// VYX_ERROR_NO_DRIVER.
constexpr Route kRoutes[] = {
    {Family::Ostrne2K, "OSTRNE2K", locatePciBoard, &kOstrane2000Family},
    {Family::Pelmr2k, "PELMR2K", locatePelmoraUnit, &kPelmora2000Family},
    {Family::Trmlux, "TRMLUX", locateTremoluxUnit, &kTremoluxFamily},
};

const Route* routeOf(Family family) {
  const auto* found = std::ranges::find(kRoutes, family, &Route::family);
  return found != std::end(kRoutes) ? found : nullptr;
}

}  // namespace

LONG driverOf(const ConfiguredDevice& device, HostDevice* host) {
  const Route* route = routeOf(device.family);
  if (route == nullptr) return VYX_ERROR_NO_DRIVER;
  host->service = route->service;
  host->family = route->commands;
  return VYX_ERROR_NONE;
}

LONG locateHostDevice(const ConfiguredDevice& device, HostDevice* host) {
  const Route* route = routeOf(device.family);
  if (route == nullptr) return VYX_ERROR_NO_DRIVER;
  return route->locate(device, host);
}

}  // namespace vorq::api
