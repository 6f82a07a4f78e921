// Every number among the server's and a client's settings: in range it is
// taken, 0 or unset the default, out of range refused with a text naming
// the setting and its value (a wait in int milliseconds would wrap).
#include <gtest/gtest.h>

#include <string>

#include "registry/reg_helpers.h"
#include "remote/settings.h"
#include "testing/temp_registry.h"

namespace {

struct Row {
  bool server;  // else the computer NAME's settings
  const char* name;
  DWORD value;
  std::uint32_t taken;   // when accepted
  const char* refusal;   // null: accepted
};

std::uint32_t Taken(const Row& row, std::string* error) {
  if (row.server) {
    const remote::ServerSettings settings = remote::ReadServerSettings();
    *error = settings.error;
    return std::string(row.name) == "Port" ? settings.port : settings.idleSeconds;
  }
  const std::optional<remote::ComputerSettings> settings = remote::ReadComputerSettings("NAME");
  if (!settings) return 0;
  *error = settings->error;
  return std::string(row.name) == "Port" ? settings->port : settings->callSeconds;
}

TEST(RemoteSettings, OutOfRangeNumbersAreRefusedNamingTheValue) {
  const Row rows[] = {
      {true, "Port", 47100, 47100, nullptr},
      {true, "Port", 65535, 65535, nullptr},
      {true, "Port", 0, 0, "the setting Port (0) under HKEY_LOCAL_MACHINE\\Software\\Zantro\\Quendo\\RemoteServer "
                           "is out of range: it must be from 1 to 65535"},
      {true, "Port", 70000, 0, "the setting Port (70000)"},
      {true, "IdleSeconds", 0, remote::kDefaultIdleSeconds, nullptr},
      {true, "IdleSeconds", 2147483, 2147483, nullptr},
      {true, "IdleSeconds", 2147484, 0, "the setting IdleSeconds (2147484)"},
      {true, "IdleSeconds", 4294968, 0, "IdleSeconds (4294968) under HKEY_LOCAL_MACHINE\\Software\\Zantro\\Quendo\\"
                                        "RemoteServer is out of range: it must be from 1 to 2147483"},
      {false, "Port", 1, 1, nullptr},
      {false, "Port", 0x10000, 0, "the setting Port (65536) under HKEY_LOCAL_MACHINE\\Software\\Zantro\\Quendo\\"
                                  "RemoteComputers\\NAME is out of range"},
      {false, "CallSeconds", 0, remote::kDefaultCallSeconds, nullptr},
      {false, "CallSeconds", 2147483, 2147483, nullptr},
      {false, "CallSeconds", 0xFFFFFFFF, 0, "the setting CallSeconds (4294967295)"},
  };
  for (const Row& row : rows) {
    const test_support::TempRegistry registry{"remote-settings"};
    const std::string key = row.server ? remote::kServerKey : std::string(remote::kComputersKey) + "\\NAME";
    ASSERT_EQ(registry::WriteDword(HKEY_LOCAL_MACHINE, key, row.name, row.value), ERROR_SUCCESS);
    std::string error;
    const std::uint32_t taken = Taken(row, &error);
    const std::string what = std::string(row.server ? "server " : "computer ") + row.name + " " +
                             std::to_string(row.value);
    if (row.refusal) {
      EXPECT_NE(error.find(row.refusal), std::string::npos) << what << ": " << error;
    } else {
      EXPECT_EQ(error, "") << what;
      EXPECT_EQ(taken, row.taken) << what;
    }
  }
}

}  // namespace
