// The registry readers on a registry the test fills: what a parallel port
// can do, and the present-device list.
#include <gtest/gtest.h>

#include <vector>

#include "applet/present_devices.h"
#include "applet/resource_queries.h"
#include "registry/reg_helpers.h"
#include "testing/temp_registry.h"

namespace applet {
namespace {

constexpr char kEnum[] = "SYSTEM\\CurrentControlSet\\Enum\\";

void addPort(const std::string& instance, const std::string& portName, const std::string& friendlyName, bool ecp,
             bool started) {
  const std::string path = kEnum + instance;
  registry::WriteString(HKEY_LOCAL_MACHINE, path, "FriendlyName", friendlyName);
  registry::WriteString(HKEY_LOCAL_MACHINE, path + "\\Device Parameters", "PortName", portName);
  registry::WriteString(HKEY_LOCAL_MACHINE, path, "Driver", "{port}\\" + portName);
  const BYTE flag[] = {static_cast<BYTE>(ecp ? 1 : 0)};
  registry::WriteBinary(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Class\\{port}\\" + portName,
                        "ECPDevice", flag);
  const BYTE config[8] = {};
  if (started) registry::WriteBinary(HKEY_LOCAL_MACHINE, path + "\\Control", "AllocConfig", config);
}

TEST(PortCapabilityTest, TheFirstStartedPortOfThatNameTellsWhatItCanDo) {
  test_support::TempRegistry registry;
  addPort("ACPI\\PNP0401\\0", "LPT1", "ECP Printer Port (LPT1)", true, true);
  addPort("ACPI\\PNP0401\\1", "LPT2", "Tqm21 EPP Port (LPT2)", false, true);
  addPort("BIOS\\PNP0400\\0", "LPT3", "LAVA Parallel (LPT3)", false, false);  // not started
  addPort("Root\\PORTS\\0", "LPT3", "LAVA Parallel (LPT3)", false, true);
  addPort("PCI\\VEN\\0", "LPT4", "EPP Port (LPT4)", false, true);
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
  };
  for (const Case& c : cases) {
    const PortCapability found = detectPortCapability(c.port);
    EXPECT_EQ(found.protocol, c.protocol) << c.port;
    EXPECT_EQ(found.capabilityText, c.text) << c.port;
    EXPECT_EQ(found.friendlyName, c.friendlyName) << c.port;
  }
}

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
