#include "remote/settings.h"

#include "registry/reg_helpers.h"
#include "registry/win32_registry.h"
#include "remote/secret.h"

namespace remote {

namespace {

// A value out of its range is refused, naming it, rather than taken: the
// first such value's refusal goes to `error`.
void OutOfRange(const std::string& key, const char* name, DWORD value, DWORD lowest, DWORD highest,
                std::string* error) {
  if (!error->empty()) return;
  *error = "the setting " + std::string(name) + " (" + std::to_string(value) + ") under HKEY_LOCAL_MACHINE\\" + key +
           " is out of range: it must be from " + std::to_string(lowest) + " to " + std::to_string(highest);
}

std::uint16_t PortOf(const std::string& key, std::string* error) {
  const DWORD port = registry::ReadDword(HKEY_LOCAL_MACHINE, key, "Port", kDefaultPort);
  if (port > 0 && port <= 0xFFFF) return static_cast<std::uint16_t>(port);
  OutOfRange(key, "Port", port, 1, 0xFFFF, error);
  return kDefaultPort;
}

// A number of seconds, the default when unset or 0.
std::uint32_t SecondsOf(const std::string& key, const char* name, std::uint32_t fallback, std::string* error) {
  const DWORD seconds = registry::ReadDword(HKEY_LOCAL_MACHINE, key, name, fallback);
  if (seconds == 0) return fallback;
  if (seconds <= kMostSeconds) return seconds;
  OutOfRange(key, name, seconds, 1, kMostSeconds, error);
  return fallback;
}

}  // namespace

ServerSettings ReadServerSettings() {
  ServerSettings settings;
  settings.addresses = registry::ReadMultiSz(HKEY_LOCAL_MACHINE, kServerKey, "Addresses")
                           .value_or(std::vector<std::string>{"127.0.0.1"});
  if (settings.addresses.empty()) settings.addresses = {"127.0.0.1"};
  settings.port = PortOf(kServerKey, &settings.error);
  const auto file = registry::ReadString(HKEY_LOCAL_MACHINE, kServerKey, "SecretFile");
  settings.secretFileConfigured = file && !file->empty();
  settings.secretFile = settings.secretFileConfigured ? std::filesystem::path(*file) : DefaultSecretFile();
  settings.idleSeconds = SecondsOf(kServerKey, "IdleSeconds", kDefaultIdleSeconds, &settings.error);
  return settings;
}

std::string BareComputerName(std::string_view name) {
  while (!name.empty() && name.front() == '\\') name.remove_prefix(1);
  return std::string(name);
}

std::vector<std::string> ConfiguredComputers() {
  std::vector<std::string> names;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kComputersKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
  for (DWORD index = 0;; ++index) {
    char name[256] = {};
    DWORD length = sizeof name;
    if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  RegCloseKey(key);
  return names;
}

std::optional<ComputerSettings> ReadComputerSettings(std::string_view name) {
  const std::string bare = BareComputerName(name);
  if (bare.empty()) return std::nullopt;
  const std::string key = std::string(kComputersKey) + "\\" + bare;
  HKEY opened = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::nullopt;
  RegCloseKey(opened);
  ComputerSettings settings;
  settings.name = bare;
  settings.address = registry::ReadString(HKEY_LOCAL_MACHINE, key, "Address").value_or(bare);
  if (settings.address.empty()) settings.address = bare;
  settings.port = PortOf(key, &settings.error);
  const auto file = registry::ReadString(HKEY_LOCAL_MACHINE, key, "SecretFile");
  settings.secretFileConfigured = file && !file->empty();
  settings.secretFile = settings.secretFileConfigured ? std::filesystem::path(*file) : DefaultSecretFile();
  settings.callSeconds = SecondsOf(key, "CallSeconds", kDefaultCallSeconds, &settings.error);
  return settings;
}

}  // namespace remote
