// DevicesEmpty and ClearDevices on a registry the test fills: every
// family's keys in every slot count, the Pelmora/2000 units included.
#include <gtest/gtest.h>

#include "applet/device_keys.h"
#include "registry/reg_helpers.h"
#include "testing/temp_registry.h"
#include "vorq_cpl.h"

namespace {

// Writes device keys below this root and watches DevicesEmpty turn from 1 to 0 and, after
// ClearDevices, back to 1. A second test pins the list of key paths by its size and its two ends.
constexpr char kRoot[] = "SYSTEM\\CurrentControlSet\\Services\\Vorq\\";

TEST(InstallerKeysTest, AnyDeviceKeyMakesTheStoreNotEmptyAndClearingRemovesItAlone) {
  const char* keys[] = {"Ostrne2K3", "Ostrne2K4", "Pelmr2k0", "Pelmr4", "Pelmr31", "Trmlux9",
                        "Tqm25_5",   "Kelthn7",   "VyxPCC12", "Ostrne30"};
  for (const char* key : keys) {
    // A new registry for each key, so no key is judged by what an earlier one left.
    test_support::TempRegistry registry;
    // sizeof counts the terminating null, so the - 2 drops the final backslash too. A value on the
    // root itself is no device and must outlive the clearing.
    registry::WriteString(HKEY_LOCAL_MACHINE, std::string(kRoot).substr(0, sizeof kRoot - 2), "LastError", "kept");
    EXPECT_EQ(DevicesEmpty(), 1) << key;
    registry::WriteDword(HKEY_LOCAL_MACHINE, std::string(kRoot) + key, "DeviceType", 0);
    // A subkey, so that clearing has to remove a whole tree.
    registry::WriteDword(HKEY_LOCAL_MACHINE, std::string(kRoot) + key + "\\Cache", "Image", 1);
    EXPECT_EQ(DevicesEmpty(), 0) << key;
    ClearDevices();
    EXPECT_EQ(DevicesEmpty(), 1) << key;
    EXPECT_FALSE(applet::keyExists(std::string(kRoot) + key)) << key;
    EXPECT_EQ(registry::ReadString(HKEY_LOCAL_MACHINE, std::string(kRoot).substr(0, sizeof kRoot - 2), "LastError"),
              "kept");
  }
}

TEST(InstallerKeysTest, TheProbedKeysAreEveryFamilysThirtyTwoSlotsAndTheOlderTqm25Keys) {
  const std::vector<std::string> paths = applet::installerDeviceKeyPaths();
  EXPECT_EQ(paths.size(), 8u * 32u);
  EXPECT_EQ(paths.front(), std::string(kRoot) + "Pelmr0");
  EXPECT_EQ(paths.back(), std::string(kRoot) + "Tqm25_31");
}

}  // namespace
