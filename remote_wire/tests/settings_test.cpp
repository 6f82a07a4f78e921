// Every number among the server's and a client's settings: in range it is
// taken, 0 or unset the default, out of range refused with a text naming
// the setting and its value (a wait in int milliseconds would wrap). A
// setting of the wrong type is refused the same way, never taken as unset.
#include <gtest/gtest.h>

#include <string>

#include "registry/reg_helpers.h"
#include "remote/secret.h"
#include "remote/settings.h"
#include "testing/temp_registry.h"

namespace {

// One number written to the registry and what must come of it. `taken` counts just where `refusal`
// is null; otherwise `refusal` is a part of the error text that must appear.
struct Row {
  bool server;  // else the computer NAME's settings
  const char* name;
  DWORD value;
  std::uint32_t taken;   // when accepted
  const char* refusal;   // null: accepted
};

// Reads back the setting the row names, with the error text of the whole read in `error`. A name
// other than "Port" stands for the side's seconds: idleSeconds for the server, callSeconds for a
// computer.
std::uint32_t Taken(const Row& row, std::string* error) {
  if (row.server) {
    const remote::ServerSettings settings = remote::ReadServerSettings();
    *error = settings.error;
    return std::string(row.name) == "Port" ? settings.port : settings.idleSeconds;
  }
  const std::optional<remote::ComputerSettings> settings = remote::ReadComputerSettings("NAME");
  // A computer that is not found leaves `error` empty, so a row expecting a refusal fails on the
  // missing text.
  if (!settings) return 0;
  *error = settings->error;
  return std::string(row.name) == "Port" ? settings->port : settings->callSeconds;
}

TEST(RemoteSettings, OutOfRangeNumbersAreRefusedNamingTheValue) {
  // The limits come from waits counted in int milliseconds: 2147483 s is 2147483000 ms and fits
  // below 2147483647, 2147484 s does not. 4294968 s would wrap in 32 bits to 704 ms, a wait that
  // looks valid. A port of 65536 cut to 16 bits would be 0. The server's Port refuses 0, while
  // IdleSeconds and CallSeconds take 0 as their default.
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
    // A registry for each row: were Port 70000 still there, the IdleSeconds row after it would not
    // get the empty error it expects.
    const test_support::TempRegistry registry{"remote-settings"};
    const std::string key = row.server ? remote::kServerKey : std::string(remote::kComputersKey) + "\\NAME";
    ASSERT_EQ(registry::WriteDword(HKEY_LOCAL_MACHINE, key, row.name, row.value), ERROR_SUCCESS);
    std::string error;
    // Fills `error` as well, so it has to run before the checks.
    const std::uint32_t taken = Taken(row, &error);
    const std::string what = std::string(row.server ? "server " : "computer ") + row.name + " " +
                             std::to_string(row.value);
    // A refused row is not checked for the number that came back, just for the text.
    if (row.refusal) {
      EXPECT_NE(error.find(row.refusal), std::string::npos) << what << ": " << error;
    } else {
      EXPECT_EQ(error, "") << what;
      EXPECT_EQ(taken, row.taken) << what;
    }
  }
}

// How a test writes a value of some type.
enum class Kind { Text, Binary, List, ShortDword };

// Goes by the kind, not by what the setting should be, so a test can store a wrong type. `text`
// ends at its first NUL, and ShortDword ignores it.
LONG Write(const std::string& key, const char* name, Kind kind, const char* text) {
  switch (kind) {
    case Kind::Text: return registry::WriteString(HKEY_LOCAL_MACHINE, key, name, text);
    case Kind::Binary: {
      const std::string bytes(text);
      return registry::WriteBinary(HKEY_LOCAL_MACHINE, key, name,
                                   {reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()});
    }
    case Kind::List: return registry::WriteMultiSz(HKEY_LOCAL_MACHINE, key, name, {text});
    case Kind::ShortDword: {
      // Written through the registry API itself, where the size is the caller's to choose: the one
      // passed here makes this a REG_DWORD of 2 bytes, which the refusal must report.
      HKEY opened = nullptr;
      LONG result = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                    KEY_SET_VALUE, nullptr, &opened, nullptr);
      if (result != ERROR_SUCCESS) return result;
      const BYTE two[2] = {0x2F, 0xBA};
      result = RegSetValueExA(opened, name, 0, REG_DWORD, two, sizeof two);
      RegCloseKey(opened);
      return result;
    }
  }
  // Reached just for a value outside the enum; the caller's check for ERROR_SUCCESS then fails.
  return ERROR_INVALID_PARAMETER;
}

TEST(RemoteSettings, ValuesOfTheWrongTypeAreRefusedNamingTypeAndKey) {
  const std::string server = std::string("HKEY_LOCAL_MACHINE\\") + remote::kServerKey;
  const std::string computer = std::string("HKEY_LOCAL_MACHINE\\") + remote::kComputersKey + "\\NAME";
  // "47650" would make a valid port if the text were parsed and "abc" would not, yet both must be
  // refused for their type. Some rows give just the start of the refusal, as it is looked up as a
  // part of the error.
  const struct {
    bool server;
    const char* name;
    Kind kind;
    const char* data;
    std::string refusal;
  } rows[] = {
      {true, "Port", Kind::Text, "47650", "the setting Port (REG_SZ) under " + server + " is of the wrong type: it must be a REG_DWORD"},
      {true, "Port", Kind::Text, "abc", "the setting Port (REG_SZ) under " + server},
      {true, "Port", Kind::Binary, "\x2f\xba", "the setting Port (REG_BINARY) under " + server},
      {true, "Port", Kind::ShortDword, "", "the setting Port (REG_DWORD of 2 bytes) under " + server},
      {true, "IdleSeconds", Kind::Text, "60", "the setting IdleSeconds (REG_SZ) under " + server},
      {true, "Addresses", Kind::Text, "0.0.0.0", "the setting Addresses (REG_SZ) under " + server + " is of the wrong type: it must be a REG_MULTI_SZ"},
      {true, "SecretFile", Kind::List, "/x", "the setting SecretFile (REG_MULTI_SZ) under " + server + " is of the wrong type: it must be a REG_SZ"},
      {false, "Port", Kind::Text, "47650", "the setting Port (REG_SZ) under " + computer + " is of the wrong type"},
      {false, "CallSeconds", Kind::Text, "5", "the setting CallSeconds (REG_SZ) under " + computer},
      {false, "Address", Kind::Binary, "127.0.0.1", "the setting Address (REG_BINARY) under " + computer},
  };
  for (const auto& row : rows) {
    const test_support::TempRegistry registry{"remote-settings"};
    const std::string key = row.server ? remote::kServerKey : std::string(remote::kComputersKey) + "\\NAME";
    ASSERT_EQ(Write(key, row.name, row.kind, row.data), ERROR_SUCCESS) << row.name;
    std::string error;
    if (row.server) {
      error = remote::ReadServerSettings().error;
    } else {
      const std::optional<remote::ComputerSettings> settings = remote::ReadComputerSettings("NAME");
      // A wrong type must not make the computer count as missing: the settings come back, carrying
      // the error.
      ASSERT_TRUE(settings) << row.name;
      error = settings->error;
    }
    EXPECT_NE(error.find(row.refusal), std::string::npos) << row.name << " " << row.data << ": " << error;
  }
}

}  // namespace

namespace {

// A text setting holding what no text may (a NUL before its end, a control
// character, an empty item before the list's end) or an address with a
// space: refused naming the setting, its key and the reason, never cut
// short or taken in part.
TEST(RemoteSettings, TextsHoldingANulAControlCharacterOrAnEmptyItemAreRefused) {
  const std::string server = std::string("HKEY_LOCAL_MACHINE\\") + remote::kServerKey;
  const std::string computer = std::string("HKEY_LOCAL_MACHINE\\") + remote::kComputersKey + "\\NAME";
  using namespace std::string_literals;
  // `bytes` is the value as stored, closing NULs included; the s suffix keeps what follows a NUL.
  // The list with an empty item is written as two literals because "\0" followed directly by the
  // digit 0 would be read as one octal escape and swallow that digit.
  const struct {
    bool server;
    const char* name;
    DWORD type;
    std::string bytes;
    std::string refusal;  // empty: taken
  } rows[] = {
      {true, "SecretFile", REG_SZ, "/keys/remote-server.key\n\0"s,
       "the setting SecretFile (\"/keys/remote-server.key\\x0a\") under " + server +
           " holds a control character (0x0a)"},
      {true, "SecretFile", REG_SZ, "/keys/a.key\0/keys/b.key\0"s,
       "the setting SecretFile (\"/keys/a.key\\x00/keys/b.key\") under " + server + " holds a NUL before its end"},
      {false, "Address", REG_SZ, "192.0.2.1\0evil\0"s, "the setting Address (\"192.0.2.1\\x00evil\") under " + computer +
                                                       " holds a NUL before its end"},
      {false, "Address", REG_SZ, "192.0.2.1\t\0"s, "the setting Address (\"192.0.2.1\\x09\") under " + computer +
                                                  " holds a control character (0x09)"},
      {true, "Addresses", REG_MULTI_SZ, "127.0.0.1\0\0" "0.0.0.0\0\0"s,
       "the setting Addresses (\"127.0.0.1\\x00\\x000.0.0.0\") under " + server +
           " holds an empty item before its end, which would end the list"},
      {true, "Addresses", REG_MULTI_SZ, "127.0.0.1 \0\0"s,
       "the setting Addresses (\"127.0.0.1 \") under " + server + " holds an item that is not an IPv4 or IPv6 address"},
      {true, "SecretFile", REG_SZ, "/keys/remote-server.key\0\0\0"s, ""},
      {true, "Addresses", REG_MULTI_SZ, "127.0.0.1\0::1\0\0"s, ""},
  };
  for (const auto& row : rows) {
    const test_support::TempRegistry registry{"remote-settings"};
    const std::string key = row.server ? remote::kServerKey : std::string(remote::kComputersKey) + "\\NAME";
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                              nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    // The API is called directly with the full byte count, so NULs in the middle and extra ones at
    // the end reach the registry as they stand.
    ASSERT_EQ(RegSetValueExA(opened, row.name, 0, row.type, reinterpret_cast<const BYTE*>(row.bytes.data()),
                             static_cast<DWORD>(row.bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(opened);
    std::string error;
    if (row.server) {
      const remote::ServerSettings settings = remote::ReadServerSettings();
      error = settings.error;
      // The rows without a refusal show that closing NULs are no fault: three after the path still
      // give the bare path, and the list gives its two addresses in order.
      if (row.refusal.empty() && std::string(row.name) == "Addresses") {
        EXPECT_EQ(settings.addresses, (std::vector<std::string>{"127.0.0.1", "::1"}));
      }
      if (row.refusal.empty() && std::string(row.name) == "SecretFile") {
        EXPECT_EQ(settings.secretFile, "/keys/remote-server.key");
      }
    } else {
      const std::optional<remote::ComputerSettings> settings = remote::ReadComputerSettings("NAME");
      ASSERT_TRUE(settings) << row.name;
      error = settings->error;
    }
    // Compared whole, not searched as in the tests above, so the quoted value with its \x00 and
    // \x09 escapes, the key and the reason have to match to the letter; for an accepted row the
    // error must be empty.
    EXPECT_EQ(error, row.refusal) << row.name;
  }
}

}  // namespace

namespace {

// A refusal shows a setting's value cut short however long it is: a 1 MB
// SecretFile, refused by the settings or by the walk of its folders, or a
// 1 MB item of Addresses makes a line of a few hundred characters, still
// naming the value's start and its length.
TEST(RemoteSettings, ARefusalShowsALongValueCutShort) {
  // 1 << 20 is 1048576 characters in a single folder name, far beyond the 255 bytes Linux file
  // systems commonly allow.
  const std::string longFolder = "/" + std::string(1 << 20, 'k');
  const struct {
    const char* what;
    const char* name;
    std::string value;
    bool fromTheSecret;  // refused when the secret is read, not with the settings
  } rows[] = {
      {"a SecretFile with a line break", "SecretFile", longFolder + "/server.key\n", false},
      {"an address", "Addresses", std::string(1 << 20, '9'), false},
      {"a SecretFile too long for a path", "SecretFile", longFolder + "/server.key", true},
  };
  for (const auto& row : rows) {
    const test_support::TempRegistry registry{"remote-settings-long"};
    // Addresses has to be a REG_MULTI_SZ and SecretFile a REG_SZ; the wrong type would be refused
    // for that instead of for the value.
    const bool list = std::string(row.name) == "Addresses";
    ASSERT_EQ(list ? registry::WriteMultiSz(HKEY_LOCAL_MACHINE, remote::kServerKey, row.name, {row.value})
                   : registry::WriteString(HKEY_LOCAL_MACHINE, remote::kServerKey, row.name, row.value),
              ERROR_SUCCESS);
    const remote::ServerSettings settings = remote::ReadServerSettings();
    // Without the line break the settings accept the long path, so the third case has to go on to
    // ReadOrCreateSecret, which refuses it while walking its folders; the check after this
    // confirms which of the two refused.
    const std::string error = row.fromTheSecret ? remote::ReadOrCreateSecret(settings.secretFile).error : settings.error;
    EXPECT_EQ(settings.error.empty(), row.fromTheSecret) << row.what << ": " << settings.error.substr(0, 300);
    // The messages on failure show at most 300 characters of the error, so a refusal that was not
    // cut short would not flood the test's output.
    EXPECT_LT(error.size(), 1000u) << row.what << ": " << error.substr(0, 300);
    EXPECT_NE(error.find(row.value.substr(0, 100)), std::string::npos) << row.what << ": " << error.substr(0, 300);
    EXPECT_NE(error.find(" bytes in all)"), std::string::npos) << row.what << ": " << error.substr(0, 300);
  }
}

}  // namespace
