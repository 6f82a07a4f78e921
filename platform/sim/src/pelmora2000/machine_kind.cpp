// The machine-description kinds "pelmora2000" (a unit on a parallel port's
// cable) and "pelmora2000net" (the same unit as a network peer).
#include <arpa/inet.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "sim/machine.h"
#include "sim/pelmora2000.h"

namespace sim {
namespace {

std::uint64_t number(const DeviceDescription& description, const char* name, std::uint64_t fallback,
                     std::uint64_t maximum) {
  const std::optional<std::string> text = description.setting(name);
  if (!text) return fallback;
  std::size_t used = 0;
  std::uint64_t value = 0;
  try {
    value = std::stoull(*text, &used, 0);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != text->size() || (*text)[0] == '-' || value > maximum)
    throw std::invalid_argument(std::string("setting ") + name + " \"" + *text + "\" is not a number from 0 to " +
                                std::to_string(maximum));
  return value;
}

bool flag(const DeviceDescription& description, const char* name, bool fallback) {
  const std::optional<std::string> text = description.setting(name);
  if (!text) return fallback;
  if (*text == "false" || *text == "0") return false;
  if (*text == "true" || *text == "1") return true;
  throw std::invalid_argument(std::string("setting ") + name + " \"" + *text + "\" is not true or false");
}

// Dotted IPv4 to a host-order address.
std::uint32_t address(const DeviceDescription& description, const char* name) {
  const std::string text = description.setting(name).value_or("127.0.0.1");
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1)
    throw std::invalid_argument(std::string("setting ") + name + " \"" + text + "\" is not an IPv4 address");
  return ntohl(parsed.s_addr);
}

Pelmora2000Config unitConfig(const DeviceDescription& description) {
  Pelmora2000Config config;
  config.serialNumber = static_cast<std::uint32_t>(
      number(description, "serial", config.serialNumber, std::numeric_limits<std::uint32_t>::max()));
  config.pxm46 = flag(description, "pxm46", config.pxm46);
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
  network.address = address(description, "address");
  network.hostAddress = address(description, "host");
  network.portPairIndex = static_cast<std::uint32_t>(number(description, "pair", 1, 7766));  // ports stay below 65,536
  auto unit = std::make_unique<Pelmora2000>(unitConfig(description));
  for (const CardDescription& card : description.cards) unit->fitCard(card);
  // Served by one process of those that build it; a port that cannot be
  // had leaves the unit offline, not the machine unbuilt.
  machine.serveNetworkUnit(network, [&](std::string* why) { return unit->startNetwork(network, why); });
  return unit;
}

}  // namespace sim
