#include "plug_and_play_keys.h"

#include <array>
#include <cstdio>
#include <string>

#include "kernel/os_family.h"
#include "kernel/printer_port_keys.h"
#include "registry/reg_helpers.h"

namespace sim::detail {
namespace {

// Where each family of systems keeps a port's keys. The "Driver" value is
// the port's key below the class root, named by the class and the port's
// index.
struct KeyLayout {
  std::string (*instancePath)(std::size_t index);
  const char* portNameSubKey;  // the key below the instance that holds "PortName"
  const char* classRoot;
  const char* portClass;
  // NT marks a started device in its instance key; a 9x system through the
  // Configuration Manager's dynamic data, which the manager writes.
  bool writesAllocatedConfig;
};

std::string ntInstancePath(std::size_t index) {
  return "SYSTEM\\CurrentControlSet\\Enum\\ACPI\\PNP0401\\" + std::to_string(index);
}

std::string windows9xInstancePath(std::size_t index) {
  return "Enum\\" + kernel::PrinterPortHardwareKey(static_cast<ULONG>(index));
}

constexpr KeyLayout kNtLayout = {ntInstancePath, "\\Device Parameters", "SYSTEM\\CurrentControlSet\\Control\\Class\\",
                                 "{4D36E978-E325-11CE-BFC1-08002BE10318}", true};
constexpr KeyLayout kWindows9xLayout = {windows9xInstancePath, "", "SYSTEM\\CurrentControlSet\\Services\\Class\\",
                                        "PORTS", false};

std::string driverKey(const KeyLayout& layout, std::size_t index) {
  char text[64];
  std::snprintf(text, sizeof text, "%s\\%04zu", layout.portClass, index);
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

void writePortKeys(const KeyLayout& layout, const ParallelPortConfig& port, std::size_t index) {
  const std::string portName = "LPT" + std::to_string(index + 1);
  const std::string instance = layout.instancePath(index);
  registry::WriteString(HKEY_LOCAL_MACHINE, instance, "FriendlyName", friendlyName(port, portName));
  registry::WriteString(HKEY_LOCAL_MACHINE, instance, "Driver", driverKey(layout, index));
  registry::WriteString(HKEY_LOCAL_MACHINE, instance + layout.portNameSubKey, "PortName", portName);
  const BYTE ecp[] = {static_cast<BYTE>(port.ecp ? 1 : 0)};
  registry::WriteBinary(HKEY_LOCAL_MACHINE, layout.classRoot + driverKey(layout, index), "ECPDevice", ecp);
  if (layout.writesAllocatedConfig) {
    registry::WriteBinary(HKEY_LOCAL_MACHINE, instance + "\\Control", "AllocConfig", allocatedConfig(port));
  }
}

}  // namespace

void publishParallelPortKeys(const MachineDescription& description) {
  const bool windows9x = kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x;
  for (std::size_t i = 0; i < description.parallelPorts.size() && i < 4; ++i) {
    const ParallelPortConfig& port = description.parallelPorts[i].port;
    writePortKeys(kNtLayout, port, i);
    if (windows9x) writePortKeys(kWindows9xLayout, port, i);
  }
}

}  // namespace sim::detail
