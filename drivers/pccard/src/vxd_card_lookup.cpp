/*
 * Finds a card's hardware resources from its alias name, in three lookups that feed one another.
 * findStoredCard turns the alias into a socket and device type from the driver's stored settings.
 * findCardDevNode uses those two to pick the matching node among the devices listed under
 * HKEY_DYN_DATA. cardResources then asks the configuration manager for that node's I/O base and
 * interrupt. A lookup that finds nothing returns an empty optional, or 0 for a node.
 */
#include "vxd_card_lookup.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "registry/dyn_data.h"
#include "vmm/registry.h"

namespace drivers::pccard {
namespace {

constexpr char kStoreKeyFormat[] = "SYSTEM\\CurrentControlSet\\Services\\Vorq\\VyxPCC%1d";
constexpr int kStoreSlots = 4;
constexpr DWORD kValueBytes = 260;

struct CardIdentifier {
  std::uint32_t deviceType;
  const char* hardwareKey;
};

// These are compared as prefixes, so a node's key may go on after the text given here.
constexpr CardIdentifier kIdentifiers[] = {
    {9, "PCMCIA\\ZANTRO_INC-PCMCIA_12-BIT_ANALOG_INPUT"},
    {10, "PCMCIA\\ZANTRO_INC-PCMCIA_16-BIT_ANALOG_INPUT"},
};

const char* identifierOf(std::uint32_t deviceType) {
  for (const CardIdentifier& id : kIdentifiers) {
    if (id.deviceType == deviceType) return id.hardwareKey;
  }
  return nullptr;
}

// A text value read into a zeroed buffer one byte longer than it may be, so
// it always ends.
std::optional<std::string> readText(HKEY key, const char* name) {
  char text[kValueBytes + 1] = {};
  DWORD size = kValueBytes;
  if (vmm::RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS) return std::nullopt;
  return std::string(text);
}

// A value of another size is refused: a two-byte one, say, would fill only part of the result.
std::optional<std::uint32_t> readDword(HKEY key, const char* name) {
  std::uint32_t value = 0;
  DWORD size = sizeof value;
  if (vmm::RegQueryValueEx(key, name, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      size != sizeof value) {
    return std::nullopt;
  }
  return value;
}

// The socket is matched against one byte of the allocation data, or against the alternate byte
// when the first holds the character '2' (50, not the number 2).
bool allocationNamesSocket(HKEY node, std::uint32_t socket) {
  std::vector<BYTE> allocation(kValueBytes);
  DWORD size = kValueBytes;
  if (vmm::RegQueryValueEx(node, "Allocation", nullptr, allocation.data(), &size) != ERROR_SUCCESS) return false;
  if (size <= vmm::kAllocationSocketAt) return false;
  // The bytes compare as signed, as the socket number does.
  const auto at = [&](std::size_t i) { return static_cast<std::int32_t>(static_cast<std::int8_t>(allocation[i])); };
  // With both sides signed, a byte of 0xFF reads as -1 and matches a socket of 0xFFFFFFFF.
  const auto wanted = static_cast<std::int32_t>(socket);
  return at(vmm::kAllocationSocketAt) == wanted ||
         (at(vmm::kAllocationSocketAt) == '2' && at(vmm::kAllocationAlternateSocketAt) == wanted);
}

}  // namespace

// Tries slots 0 to 3 and skips those that do not open, so a card stored only in slot 2 is still
// found. The alias must match exactly, including case.
std::optional<StoredCard> findStoredCard(const std::string& aliasName) {
  for (int slot = 0; slot < kStoreSlots; ++slot) {
    char path[80];
    std::snprintf(path, sizeof path, kStoreKeyFormat, slot);
    HKEY key = nullptr;
    if (vmm::RegOpenKey(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) continue;
    const std::optional<std::string> stored = readText(key, "AliasName");
    if (!stored || *stored != aliasName) {
      vmm::RegCloseKey(key);
      continue;
    }
    const std::optional<std::uint32_t> socket = readDword(key, "Socket");
    const std::optional<std::uint32_t> type = readDword(key, "DeviceType");
    vmm::RegCloseKey(key);
    // The first slot with the alias decides: if its socket or type cannot be read, the search ends
    // without trying later slots.
    if (!socket || !type) return std::nullopt;
    return StoredCard{*socket, *type};
  }
  return std::nullopt;
}

// Returns the first node that matches both the identifier and the socket; two cards of the same
// type are told apart by the socket alone.
vmm::DevNode findCardDevNode(std::uint32_t deviceType, std::uint32_t socket) {
  const char* identifier = identifierOf(deviceType);
  if (identifier == nullptr) return 0;
  HKEY nodes = nullptr;
  if (vmm::RegOpenKey(HKEY_DYN_DATA, vmm::kDynDataEnumPath, &nodes) != ERROR_SUCCESS) return 0;
  vmm::DevNode found = 0;
  char name[kValueBytes] = {};
  for (DWORD index = 0; found == 0; ++index) {
    // Reset on each pass, because RegEnumKey overwrites it with the length of the name it
    // returned.
    DWORD size = sizeof name;
    if (vmm::RegEnumKey(nodes, index, name, &size) != ERROR_SUCCESS) break;
    HKEY node = nullptr;
    if (vmm::RegOpenKey(nodes, name, &node) != ERROR_SUCCESS) continue;
    const std::optional<std::string> hardwareKey = readText(node, "HardWareKey");
    if (hardwareKey && strncasecmp(hardwareKey->c_str(), identifier, std::strlen(identifier)) == 0 &&
        allocationNamesSocket(node, socket)) {
      // The subkey's name is the node's number in hexadecimal, so "C1A0" becomes 0xC1A0. A nonzero
      // result ends the loop after this node's key is closed.
      found = static_cast<vmm::DevNode>(std::strtoul(name, nullptr, 16));
    }
    vmm::RegCloseKey(node);
  }
  vmm::RegCloseKey(nodes);
  return found;
}

std::optional<CardResources> cardResources(vmm::DevNode devNode) {
  const std::optional<vmm::LogConf> conf = vmm::CmGetAllocLogConf(devNode);
  // Both an I/O range and an interrupt are required, since front() on an empty list is undefined.
  // Where there are several, the first of each is used.
  if (!conf || conf->io.empty() || conf->irq.empty()) return std::nullopt;
  return CardResources{devNode, static_cast<std::uint16_t>(conf->io.front().base), conf->irq.front()};
}

}  // namespace drivers::pccard
