// What a parallel port can do, from the Plug and Play keys: the first
// started instance that names the port, by its class key's ECP flag or its
// friendly name.
#include <string>

#include "applet/resource_queries.h"
#include "kernel/os_family.h"
#include "registry/dyn_data.h"
#include "registry/reg_helpers.h"
#include "registry_walk.h"

namespace applet {
namespace {

struct CapabilityRule {
  const char* nameContains;  // null: any name
  int protocol;
  const char* text;
};

// After the ECP flag, by the friendly name, first match wins.
constexpr CapabilityRule kCapabilityRules[] = {
    {"Tqm20", 4, "Fast EPP (Tqm20/21) Capable"}, {"Tqm21", 4, "Fast EPP (Tqm20/21) Capable"},
    {"LAVA", 6, "8-Bit EPP Capable"},            {"EPP", 3, "SMC666 EPP Capable"},
    {nullptr, 1, "Standard 4-bit Capable"},
};

constexpr const char* kEnumerators[] = {"ACPI", "BIOS", "PCMCIA", "ISAPNP", "Root", "PCI"};

// One instance of the walk: its path below the device root and its
// enumerator, device and instance names.
struct Instance {
  std::string path;
  std::string enumerator;
  std::string device;
  std::string name;
};

// NT keeps the port name in the instance's "Device Parameters" and marks a
// started instance by its "Control\AllocConfig".
bool startedOnNt(const Instance& instance) { return detail::hasValue(instance.path + "\\Control", "AllocConfig"); }

// A 9x system lists its started devices as the Configuration Manager's
// nodes in the dynamic data, each naming its instance by "HardWareKey".
bool startedOn9x(const Instance& instance) {
  const std::string hardwareKey = instance.enumerator + "\\" + instance.device + "\\" + instance.name;
  for (const std::string& node : detail::subKeyNames(detail::kDeviceNodesPath, HKEY_DYN_DATA)) {
    const std::string nodePath = std::string(detail::kDeviceNodesPath) + "\\" + node;
    const auto key = registry::ReadString(HKEY_DYN_DATA, nodePath, "HardWareKey");
    if (key && detail::equalsNoCase(*key, hardwareKey)) return true;
  }
  return false;
}

struct PlugAndPlayLayout {
  const char* deviceRoot;
  const char* classRoot;
  const char* portNameKey;  // below the instance key
  bool (*started)(const Instance& instance);
};

constexpr PlugAndPlayLayout kNtLayout = {"SYSTEM\\CurrentControlSet\\Enum\\",
                                         "SYSTEM\\CurrentControlSet\\Control\\Class\\", "\\Device Parameters",
                                         startedOnNt};
constexpr PlugAndPlayLayout k9xLayout = {"Enum\\", "SYSTEM\\CurrentControlSet\\Services\\Class\\", "", startedOn9x};

const PlugAndPlayLayout& layoutOfThisSystem() {
  return kernel::CurrentOsFamily() == kernel::OsFamily::Windows9x ? k9xLayout : kNtLayout;
}

PortCapability capabilityOf(const PlugAndPlayLayout& layout, const std::string& instancePath) {
  PortCapability capability;
  capability.friendlyName =
      registry::ReadString(HKEY_LOCAL_MACHINE, instancePath, "FriendlyName").value_or(std::string());
  const std::string driver = registry::ReadString(HKEY_LOCAL_MACHINE, instancePath, "Driver").value_or("");
  const auto ecp = driver.empty() ? std::nullopt : detail::readBytes(layout.classRoot + driver, "ECPDevice");
  if (ecp && !ecp->empty() && (*ecp)[0] != 0) {
    capability.protocol = 5;
    capability.capabilityText = "ECP Capable";
    return capability;
  }
  for (const CapabilityRule& rule : kCapabilityRules) {
    if (rule.nameContains == nullptr || detail::containsText(capability.friendlyName, rule.nameContains)) {
      capability.protocol = rule.protocol;
      capability.capabilityText = rule.text;
      break;
    }
  }
  return capability;
}

}  // namespace

PortCapability detectPortCapability(const std::string& portName) {
  const PlugAndPlayLayout& layout = layoutOfThisSystem();
  for (const char* enumerator : kEnumerators) {
    const std::string enumeratorPath = layout.deviceRoot + std::string(enumerator);
    for (const std::string& device : detail::subKeyNames(enumeratorPath)) {
      const std::string devicePath = enumeratorPath + "\\" + device;
      for (const std::string& name : detail::subKeyNames(devicePath)) {
        const Instance instance{devicePath + "\\" + name, enumerator, device, name};
        const auto port = registry::ReadString(HKEY_LOCAL_MACHINE, instance.path + layout.portNameKey, "PortName");
        if (!port || !detail::equalsNoCase(*port, portName)) continue;
        if (!layout.started(instance)) continue;
        return capabilityOf(layout, instance.path);
      }
    }
  }
  return {};
}

}  // namespace applet
