// Where the remote-device server and its clients keep their settings in the
// registry (HKEY_LOCAL_MACHINE):
//   Software\Zantro\Quendo\RemoteServer          this computer's server
//     Addresses  REG_MULTI_SZ  addresses to listen on (default 127.0.0.1 only)
//     Port       REG_DWORD     1 to 65535 (default 47031)
//     SecretFile REG_SZ        the secret's file (default in the user's configuration folder)
//     IdleSeconds REG_DWORD    a session with no request and no running
//                              acquisition this long is ended (default 600)
//                              1 to 2147483 (0: the default)
//   Software\Zantro\Quendo\RemoteComputers\NAME  one configured other computer
//     Address    REG_SZ        its address (default NAME)
//     Port       REG_DWORD     1 to 65535 (default 47031)
//     SecretFile REG_SZ        a copy of that computer's secret (default this installation's own)
//     CallSeconds REG_DWORD    the longest a call may wait for its answer before
//                              the connection counts as lost (default 30)
//                              1 to 2147483 (0: the default)
// A value out of its range or of another type than the one above is not
// used, nor is a text holding a NUL before its end or a control character,
// a list holding an empty item before its end, or an item of Addresses that
// is not a numeric IPv4 or IPv6 address: the settings carry an error naming
// the setting, its key and the reason, and neither the server nor a
// connection to that computer starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

inline constexpr std::uint16_t kDefaultPort = 47031;
inline constexpr std::uint32_t kDefaultIdleSeconds = 600;
inline constexpr std::uint32_t kDefaultCallSeconds = 30;
// The most seconds a setting may give: waits are bounded in milliseconds of
// an int.
inline constexpr std::uint32_t kMostSeconds = 2147483;
inline constexpr const char* kServerKey = "Software\\Zantro\\Quendo\\RemoteServer";
inline constexpr const char* kComputersKey = "Software\\Zantro\\Quendo\\RemoteComputers";

struct ServerSettings {
  std::vector<std::string> addresses;
  std::uint16_t port = kDefaultPort;
  std::filesystem::path secretFile;
  // True when the secret's file was named in the registry rather than taken
  // by default.
  bool secretFileConfigured = false;
  std::uint32_t idleSeconds = kDefaultIdleSeconds;
  // Empty, or which setting is out of range or of the wrong type: nothing
  // is served.
  std::string error;
};

struct ComputerSettings {
  std::string name;
  std::string address;
  std::uint16_t port = kDefaultPort;
  std::filesystem::path secretFile;
  bool secretFileConfigured = false;
  std::uint32_t callSeconds = kDefaultCallSeconds;
  // Empty, or which setting is out of range or of the wrong type: the
  // computer is not reached.
  std::string error;
};

ServerSettings ReadServerSettings();

// A computer name as the network gives it ("\\NAME") or as shown ("NAME"):
// the name without its leading backslashes.
std::string BareComputerName(std::string_view name);

// The settings of a configured computer (name matched without regard to
// case, with or without leading backslashes); nullopt when it is not
// configured.
std::optional<ComputerSettings> ReadComputerSettings(std::string_view name);

// The configured computers' names, as the registry spells them.
std::vector<std::string> ConfiguredComputers();

}  // namespace remote
