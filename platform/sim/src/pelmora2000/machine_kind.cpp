// The machine-description kinds "pelmora2000" (a unit on a parallel port's
// cable) and "pelmora2000net" (the same unit as a network peer).
#include <limits>
#include <stdexcept>
#include <string>

#include "sim/machine.h"
#include "sim/pelmora2000.h"
#include "description_settings.h"

namespace sim {
namespace {

Pelmora2000Config unitConfig(const DeviceDescription& description) {
  Pelmora2000Config config;
  config.serialNumber = static_cast<std::uint32_t>(
      settingNumber(description, "serial", config.serialNumber, std::numeric_limits<std::uint32_t>::max()));
  config.pxm46 = settingFlag(description, "pxm46", config.pxm46);
  return config;
}

}  // namespace

std::unique_ptr<ParallelUnit> makePelmora2000Unit(Machine& machine, ParallelPort& port,
                                                  const DeviceDescription& description) {
  (void)machine;
  (void)port;
  auto unit = std::make_unique<Pelmora2000>(unitConfig(description));
  for (const CardDescription& card : description.cards) unit->fitCard(card);
  return unit;
}

std::unique_ptr<DeviceModel> makePelmora2000Network(Machine& machine, const DeviceDescription& description) {
  NetworkUnitConfig network;
  network.address = settingAddress(description, "address");
  network.hostAddress = settingAddress(description, "host");
  network.portPairIndex = static_cast<std::uint32_t>(settingNumber(description, "pair", 1, 7766));  // ports stay below 65,536
  auto unit = std::make_unique<Pelmora2000>(unitConfig(description));
  for (const CardDescription& card : description.cards) unit->fitCard(card);
  // Served by one process of those that build it; a port that cannot be
  // had leaves the unit offline, not the machine unbuilt.
  machine.serveNetworkUnit(network, [&](std::string* why) { return unit->startNetwork(network, why); });
  return unit;
}

}  // namespace sim
