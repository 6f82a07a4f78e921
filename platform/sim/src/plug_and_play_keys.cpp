#include "plug_and_play_keys.h"

#include <array>
#include <cstdio>
#include <string>

#include "registry/reg_helpers.h"

namespace sim::detail {
namespace {

constexpr char kInstanceRoot[] = "SYSTEM\\CurrentControlSet\\Enum\\ACPI\\PNP0401\\";
constexpr char kPortClass[] = "{4D36E978-E325-11CE-BFC1-08002BE10318}";
constexpr char kClassRoot[] = "SYSTEM\\CurrentControlSet\\Control\\Class\\";

std::string instancePath(std::size_t index) { return kInstanceRoot + std::to_string(index); }

std::string driverKey(std::size_t index) {
  char text[64];
  std::snprintf(text, sizeof text, "%s\\%04zu", kPortClass, index);
  return text;
}

std::string friendlyName(const ParallelPortConfig& port, const std::string& portName) {
  const char* kind = port.ecp ? "ECP Printer Port" : port.epp ? "EPP Printer Port" : "Printer Port";
  return std::string(kind) + " (" + portName + ")";
}

// The allocated configuration: the port's base at byte 40 and its
// interrupt at byte 24 of the record, as a resource list lays them out.
std::array<BYTE, 48> allocatedConfig(const ParallelPortConfig& port) {
  std::array<BYTE, 48> config{};
  config[24] = static_cast<BYTE>(port.irq);
  config[40] = static_cast<BYTE>(port.base);
  config[41] = static_cast<BYTE>(port.base >> 8);
  return config;
}

}  // namespace

void publishParallelPortKeys(const MachineDescription& description) {
  for (std::size_t i = 0; i < description.parallelPorts.size() && i < 4; ++i) {
    const ParallelPortConfig& port = description.parallelPorts[i].port;
    const std::string portName = "LPT" + std::to_string(i + 1);
    const std::string instance = instancePath(i);
    registry::WriteString(HKEY_LOCAL_MACHINE, instance, "FriendlyName", friendlyName(port, portName));
    registry::WriteString(HKEY_LOCAL_MACHINE, instance, "Driver", driverKey(i));
    registry::WriteString(HKEY_LOCAL_MACHINE, instance + "\\Device Parameters", "PortName", portName);
    const BYTE ecp[] = {static_cast<BYTE>(port.ecp ? 1 : 0)};
    registry::WriteBinary(HKEY_LOCAL_MACHINE, kClassRoot + driverKey(i), "ECPDevice", ecp);
    registry::WriteBinary(HKEY_LOCAL_MACHINE, instance + "\\Control", "AllocConfig", allocatedConfig(port));
  }
}

}  // namespace sim::detail
