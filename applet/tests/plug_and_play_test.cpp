// The registry readers on a registry the test fills: what a parallel port
// can do, under either system's Plug and Play keys, and the present-device
// list.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "applet/present_devices.h"
#include "applet/resource_queries.h"
#include "kernel/os_family.h"
#include "registry/dyn_data.h"
#include "registry/reg_helpers.h"
#include "testing/temp_registry.h"

namespace applet {
namespace {

// How each family of systems records a port: NT in its "Enum" tree with the
// port name in "Device Parameters" and "Control\AllocConfig" once started;
// a 9x system in its "Enum" root with the port name in the instance key,
// started when a device node of the dynamic data names the instance.
struct Personality {
  const char* name;
  kernel::OsFamily family;
  const char* enumRoot;
  const char* portNameKey;
  const char* classRoot;
};

const Personality kPersonalities[] = {
    {"WindowsNT", kernel::OsFamily::WindowsNT, "SYSTEM\\CurrentControlSet\\Enum\\", "\\Device Parameters",
     "SYSTEM\\CurrentControlSet\\Control\\Class\\"},
    {"Windows9x", kernel::OsFamily::Windows9x, "Enum\\", "", "SYSTEM\\CurrentControlSet\\Services\\Class\\"},
};

class PortCapabilityTest : public ::testing::TestWithParam<Personality> {
 protected:
  void SetUp() override { kernel::SetOsFamily(GetParam().family); }
  void TearDown() override { kernel::SetOsFamily(kernel::OsFamily::WindowsNT); }

  // A device node of the dynamic data naming `hardwareKey`.
  void addNode(const std::string& hardwareKey) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X", ++nodes_);
    registry::WriteString(HKEY_DYN_DATA, std::string("Config Manager\\Enum\\") + name, "HardWareKey", hardwareKey);
  }

  void addPort(const std::string& instance, const std::string& portName, const std::string& friendlyName, bool ecp,
               bool started) {
    const Personality& system = GetParam();
    const std::string path = system.enumRoot + instance;
    registry::WriteString(HKEY_LOCAL_MACHINE, path, "FriendlyName", friendlyName);
    registry::WriteString(HKEY_LOCAL_MACHINE, path + system.portNameKey, "PortName", portName);
    registry::WriteString(HKEY_LOCAL_MACHINE, path, "Driver", "PORTS\\" + portName);
    const BYTE flag[] = {static_cast<BYTE>(ecp ? 1 : 0)};
    registry::WriteBinary(HKEY_LOCAL_MACHINE, system.classRoot + std::string("PORTS\\") + portName, "ECPDevice", flag);
    if (system.family == kernel::OsFamily::WindowsNT) {
      const BYTE config[8] = {};
      registry::WriteString(HKEY_LOCAL_MACHINE, path + "\\Control", "ActiveService", "Parport");
      if (started) registry::WriteBinary(HKEY_LOCAL_MACHINE, path + "\\Control", "AllocConfig", config);
    } else if (started) {
      addNode(instance);
    } else {
      // A node of another instance whose name begins with this one's.
      addNode(instance + "0");
    }
  }

  unsigned nodes_ = 0;
};

TEST_P(PortCapabilityTest, TheFirstStartedPortOfThatNameTellsWhatItCanDo) {
  test_support::TempRegistry registry;
  addPort("ACPI\\PNP0401\\0", "LPT1", "ECP Printer Port (LPT1)", true, true);
  addPort("ACPI\\PNP0401\\1", "LPT2", "Tqm21 EPP Port (LPT2)", false, true);
  addPort("BIOS\\*PNP0400\\0", "LPT3", "EPP Parallel (LPT3)", false, false);  // not started: passed over
  addPort("Root\\PORTS\\0", "LPT3", "LAVA Parallel (LPT3)", false, true);
  addPort("PCI\\VEN\\0", "LPT4", "EPP Port (LPT4)", false, true);
  addPort("ISAPNP\\PNP0400\\0", "LPT5", "Printer Port (LPT5)", true, false);  // the only LPT5, not started
  struct Case {
    const char* port;
    int protocol;
    const char* text;
    const char* friendlyName;
  };
  const Case cases[] = {
      {"lpt1", 5, "ECP Capable", "ECP Printer Port (LPT1)"},
      {"LPT2", 4, "Fast EPP (Tqm20/21) Capable", "Tqm21 EPP Port (LPT2)"},
      {"LPT3", 6, "8-Bit EPP Capable", "LAVA Parallel (LPT3)"},
      {"LPT4", 3, "SMC666 EPP Capable", "EPP Port (LPT4)"},
      {"LPT5", 1, " ---------------------------- ", "Could not verify capabilities."},
      {"LPT6", 1, " ---------------------------- ", "Could not verify capabilities."},
  };
  for (const Case& c : cases) {
    const PortCapability found = detectPortCapability(c.port);
    EXPECT_EQ(found.protocol, c.protocol) << c.port;
    EXPECT_EQ(found.capabilityText, c.text) << c.port;
    EXPECT_EQ(found.friendlyName, c.friendlyName) << c.port;
  }
}

// The other system's keys count for nothing: each system reads its own roots.
TEST_P(PortCapabilityTest, KeysOfTheOtherSystemAreNotRead) {
  test_support::TempRegistry registry;
  const Personality& other = GetParam().family == kernel::OsFamily::WindowsNT ? kPersonalities[1] : kPersonalities[0];
  const std::string path = other.enumRoot + std::string("ACPI\\PNP0401\\0");
  registry::WriteString(HKEY_LOCAL_MACHINE, path, "FriendlyName", "EPP Port (LPT1)");
  registry::WriteString(HKEY_LOCAL_MACHINE, path + other.portNameKey, "PortName", "LPT1");
  const BYTE config[8] = {};
  registry::WriteBinary(HKEY_LOCAL_MACHINE, path + "\\Control", "AllocConfig", config);
  addNode("ACPI\\PNP0401\\0");
  EXPECT_EQ(detectPortCapability("LPT1").friendlyName, "Could not verify capabilities.");
}

INSTANTIATE_TEST_SUITE_P(BothSystems, PortCapabilityTest, ::testing::ValuesIn(kPersonalities),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PresentDeviceListTest, OnlyDwordValuesCountAndAMissingProtocolIsPci) {
  test_support::TempRegistry registry;
  const std::string root = "System\\CurrentControlSet\\Services\\Vorq_Present_Devices\\";
  registry::WriteDword(HKEY_LOCAL_MACHINE, root + "Ostrne2K0", "DeviceType", 17);
  registry::WriteDword(HKEY_LOCAL_MACHINE, root + "Ostrne2K0", "Location", 5);
  registry::WriteDword(HKEY_LOCAL_MACHINE, root + "Ostrne2K0", "SerialNumber", 20001);
  registry::WriteDword(HKEY_LOCAL_MACHINE, root + "Ostrne2K1", "DeviceType", 18);
  registry::WriteString(HKEY_LOCAL_MACHINE, root + "Ostrne2K1", "Location", "6");
  registry::WriteDword(HKEY_LOCAL_MACHINE, root + "Ostrne2K1", "SerialNumber", 20002);
  const std::int32_t types[] = {17, 18};
  const std::vector<PresentDevice> boards = presentDevicesOfTypes(types);
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[0].protocol, 400);
  EXPECT_FALSE(boards[1].location.has_value());
  EXPECT_EQ(formatPresentDevice(boards[1]), "Ostrne2K1 - invalid device info");
  EXPECT_EQ(findPresentDeviceByLocation(17, 5)->serialNumber, 20001u);
  EXPECT_FALSE(findPresentDeviceByLocation(18, 5).has_value());
}

}  // namespace
}  // namespace applet
