/*
 * Reads the registry settings of a server and of the computers a client can reach, and turns them
 * into plain structs. Each struct is filled through one SettingsReader bound to a single key,
 * whose typed getters pass through Typed, which checks what the registry helpers report, and
 * Refuse, which records a problem. A refused value doesn't stop the reading: the field gets its
 * fallback and the struct's error text is set, so a caller has to look at error before relying on
 * the other fields.
 */
#include "remote/settings.h"

#include <netdb.h>
#include <sys/socket.h>

#include "ownership/shown_value.h"
#include "registry/reg_helpers.h"
#include "registry/win32_registry.h"
#include "remote/secret.h"

namespace remote {

namespace {

// The one reader of the settings of one key, server's and client's alike: a
// value of the wrong type is refused as one out of range is, never replaced
// by the default; the first refusal goes to `error`.
class SettingsReader {
 public:
  // The reader only borrows `error`: the string must outlive it and start empty, since Refuse
  // takes any text in it as an earlier refusal.
  SettingsReader(std::string key, std::string* error) : key_(std::move(key)), error_(error) {}

  // The upper bound makes the narrowing cast lossless: 70000 is refused, not wrapped to 4464. Zero
  // is refused too, unlike in Seconds.
  std::uint16_t Port() { return static_cast<std::uint16_t>(Number("Port", 1, 0xFFFF).value_or(kDefaultPort)); }

  // A number of seconds, the default when unset or 0.
  std::uint32_t Seconds(const char* name, std::uint32_t fallback) {
    return Number(name, 1, kMostSeconds, true).value_or(fallback);
  }

  std::optional<std::string> Text(const char* name) {
    return Typed(name, "REG_SZ", registry::ReadStringSetting(HKEY_LOCAL_MACHINE, key_, name));
  }

  std::optional<std::vector<std::string>> List(const char* name) {
    return Typed(name, "REG_MULTI_SZ", registry::ReadMultiSzSetting(HKEY_LOCAL_MACHINE, key_, name));
  }

  // Addresses to listen on: each a numeric IPv4 or IPv6 address, as the
  // listener takes them.
  std::optional<std::vector<std::string>> Addresses() {
    std::optional<std::vector<std::string>> addresses = List("Addresses");
    for (const std::string& address : addresses.value_or(std::vector<std::string>{})) {
      addrinfo hints{};
      hints.ai_socktype = SOCK_STREAM;
      // AI_NUMERICHOST prevents a name lookup, so an entry such as "localhost" is refused without
      // waiting on DNS.
      hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
      addrinfo* found = nullptr;
      if (::getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0) {
        Refuse("Addresses", "\"" + ownership::ShownValue(address) + "\"",
               "holds an item that is not an IPv4 or IPv6 address");
        // One bad item discards the whole list, so the server never gets just part of the
        // configured addresses.
        return std::nullopt;
      }
      ::freeaddrinfo(found);
    }
    return addresses;
  }

  // The secret's file: named here, or the default.
  void SecretFile(std::filesystem::path* file, bool* configured) {
    const std::optional<std::string> named = Text("SecretFile");
    *configured = named && !named->empty();
    *file = *configured ? std::filesystem::path(*named) : DefaultSecretFile();
  }

 private:
  // A number from lowest to highest; nullopt when unset (or 0 where that
  // means unset) or refused.
  std::optional<DWORD> Number(const char* name, DWORD lowest, DWORD highest, bool zeroIsUnset = false) {
    const std::optional<DWORD> number =
        Typed(name, "REG_DWORD", registry::ReadDwordSetting(HKEY_LOCAL_MACHINE, key_, name));
    // This test comes before the range check, or a 0 meaning unset would be refused as below the
    // lowest value.
    if (!number || (zeroIsUnset && *number == 0)) return std::nullopt;
    if (*number >= lowest && *number <= highest) return number;
    Refuse(name, std::to_string(*number),
           "is out of range: it must be from " + std::to_string(lowest) + " to " + std::to_string(highest));
    return std::nullopt;
  }

  template <typename T>
  std::optional<T> Typed(const char* name, const char* type, registry::TypedValue<T> read) {
    if (!read.wrongType.empty()) {
      Refuse(name, read.wrongType, "is of the wrong type: it must be a " + std::string(type));
    }
    if (!read.unfit.empty()) Refuse(name, "\"" + read.shown + "\"", read.unfit);
    return std::move(read.value);
  }

  void Refuse(const char* name, const std::string& found, const std::string& why) {
    if (!error_->empty()) return;
    *error_ = "the setting " + std::string(name) + " (" + found + ") under HKEY_LOCAL_MACHINE\\" + key_ + " " + why;
  }

  std::string key_;
  std::string* error_;
};

}  // namespace

ServerSettings ReadServerSettings() {
  ServerSettings settings;
  SettingsReader reader(kServerKey, &settings.error);
  settings.addresses = reader.Addresses().value_or(std::vector<std::string>{});
  // An unset, empty or refused list leaves the server on loopback only, not on every interface.
  if (settings.addresses.empty()) settings.addresses = {"127.0.0.1"};
  settings.port = reader.Port();
  reader.SecretFile(&settings.secretFile, &settings.secretFileConfigured);
  settings.idleSeconds = reader.Seconds("IdleSeconds", kDefaultIdleSeconds);
  return settings;
}

// Strips all leading backslashes, so "\\HOST" gives "HOST"; a name of nothing else gives an empty
// string, which ReadComputerSettings turns away.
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
    // The call overwrites length with the name's size, so it is set afresh each round. Key names
    // have at most 255 characters, which leaves room for the terminator.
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
  // Opened only to learn whether the key exists; otherwise an unconfigured computer would come
  // back as a full set of defaults. Nullopt thus means not configured, while bad values show in
  // error.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return std::nullopt;
  RegCloseKey(opened);
  ComputerSettings settings;
  settings.name = bare;
  SettingsReader reader(key, &settings.error);
  settings.address = reader.Text("Address").value_or(bare);
  // value_or covers only a missing value; an Address present but empty needs this second fallback
  // to the computer's name.
  if (settings.address.empty()) settings.address = bare;
  settings.port = reader.Port();
  reader.SecretFile(&settings.secretFile, &settings.secretFileConfigured);
  settings.callSeconds = reader.Seconds("CallSeconds", kDefaultCallSeconds);
  return settings;
}

}  // namespace remote
