#include "pci_present_devices.h"

#include <charconv>
#include <string_view>

#include "registry/win32_registry.h"

namespace vorq::api {
namespace {

constexpr char kPresentDevicesPath[] = "SYSTEM\\CurrentControlSet\\Services\\Vorq_Present_Devices";
constexpr std::string_view kKeyPrefix = "Ostrne2K";

class Key {
 public:
  ~Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// "Ostrne2K<n>" (any case) -> n.
std::optional<std::uint32_t> indexOfKey(std::string_view name) {
  if (name.size() <= kKeyPrefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < kKeyPrefix.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(name[i]) != lower(kKeyPrefix[i])) return std::nullopt;
  }
  const std::string_view digits = name.substr(kKeyPrefix.size());
  std::uint32_t index = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return index;
}

std::optional<std::uint32_t> readDword(HKEY key, const char* name) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::uint32_t> presentBoardIndex(std::uint32_t location) {
  Key root;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPresentDevicesPath, 0, KEY_READ, root.out()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD length = sizeof name;
    if (RegEnumKeyExA(root.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::optional<std::uint32_t> index = indexOfKey(std::string_view(name, length));
    if (!index) continue;
    Key board;
    if (RegOpenKeyExA(root.get(), name, 0, KEY_READ, board.out()) != ERROR_SUCCESS) continue;
    if (readDword(board.get(), "Location") == location) return index;
  }
  return std::nullopt;
}

}  // namespace vorq::api
