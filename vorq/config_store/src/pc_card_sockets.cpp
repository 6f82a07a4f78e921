#include "vorq/config_store/pc_card_sockets.h"

#include <strings.h>

#include <cctype>
#include <string_view>
#include <vector>

#include "registry/win32_registry.h"

namespace vorq::config_store {
namespace {

struct Model {
  std::string_view name;
  std::int32_t deviceType;
};
constexpr Model kModels[] = {
    {"Zantro_Inc-PCMCIA_12-bit_Analog_Input", 9},
    {"Zantro_Inc-PCMCIA_16-bit_Analog_Input", 10},
};
constexpr unsigned kInstances = 4;
constexpr std::size_t kInterruptByte = 24;
constexpr std::size_t kIoBaseByte = 40;
constexpr DWORD kLongestAllocConfig = 4096;

class Key {
 public:
  Key(HKEY parent, const std::string& path) {
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~Key() {
    if (key_) RegCloseKey(key_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  explicit operator bool() const { return key_ != nullptr; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// A REG_DWORD of exactly four bytes, or `fallback` when absent or malformed.
DWORD readDword(HKEY key, const char* name, DWORD fallback) {
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value) {
    return fallback;
  }
  return value;
}

// The value's bytes as stored (none when absent or longer than any resource list).
std::vector<BYTE> readBinary(HKEY key, const char* name) {
  DWORD size = 0;
  if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size > kLongestAllocConfig) {
    return {};
  }
  std::vector<BYTE> bytes(size);
  if (RegQueryValueExA(key, name, nullptr, nullptr, bytes.data(), &size) != ERROR_SUCCESS) return {};
  bytes.resize(size);
  return bytes;
}

const Model* modelOf(std::string_view deviceKey) {
  for (const Model& model : kModels) {
    if (deviceKey.size() >= model.name.size() &&
        strncasecmp(deviceKey.data(), model.name.data(), model.name.size()) == 0) {
      return &model;
    }
  }
  return nullptr;
}

// The hexadecimal model number after the name and its separator; 0 when none.
std::uint32_t modelNumber(std::string_view deviceKey, std::size_t nameLength) {
  std::uint32_t number = 0;
  for (std::size_t i = nameLength + 1; i < deviceKey.size() && std::isxdigit(static_cast<unsigned char>(deviceKey[i]));
       ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(deviceKey[i])));
    number = number * 16 + static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  return number;
}

std::optional<PcCardInSocket> cardOfInstance(HKEY deviceKey, const std::string& name, const Model& model,
                                             unsigned instance, int socket) {
  Key instanceKey(deviceKey, std::to_string(instance));
  if (!instanceKey) return std::nullopt;
  Key control(instanceKey.get(), "Control");
  if (!control) return std::nullopt;
  const std::vector<BYTE> config = readBinary(control.get(), "AllocConfig");
  // A list too short to hold the interrupt and the range says nothing.
  if (config.size() < kIoBaseByte + 2) return std::nullopt;
  if (readDword(instanceKey.get(), "UINumber", 0) != static_cast<DWORD>(socket)) return std::nullopt;
  PcCardInSocket card;
  card.deviceType = model.deviceType;
  card.deviceKey = name;
  card.instance = instance;
  card.interrupt = config[kInterruptByte];
  card.ioBase = static_cast<std::uint16_t>(config[kIoBaseByte] | config[kIoBaseByte + 1] << 8);
  card.model = modelNumber(name, model.name.size());
  return card;
}

}  // namespace

std::optional<PcCardInSocket> findPcCardSocket(int socket) {
  if (socket < 0 || socket > 3) return std::nullopt;
  Key enumerator(HKEY_LOCAL_MACHINE, kPcCardEnumKey);
  if (!enumerator) return std::nullopt;
  for (DWORD index = 0;; ++index) {
    char name[256];
    DWORD length = sizeof name;
    if (RegEnumKeyExA(enumerator.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::string deviceKey(name, length);
    const Model* model = modelOf(deviceKey);
    if (!model) continue;
    Key device(enumerator.get(), deviceKey);
    if (!device) continue;
    for (unsigned instance = 1; instance <= kInstances; ++instance) {
      if (auto card = cardOfInstance(device.get(), deviceKey, *model, instance, socket)) return card;
    }
  }
  return std::nullopt;
}

}  // namespace vorq::config_store
