/*
 * Matches a socket to a device node by walking the Configuration Manager's nodes in the order the
 * registry lists them. A node must pass the name test before its allocation is read, and the first
 * to pass both ends the search. Nothing is kept between calls.
 */
#include "pc_card_dyn_data.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "registry/dyn_data.h"
#include "registry/reg_helpers.h"
#include "registry_walk.h"

namespace applet::detail {
namespace {

constexpr std::size_t kSocketAt = 72;
constexpr std::size_t kAlternateSocketAt = 68;

struct CardIdentifier {
  const char* hardwareKey;
  int code;
};

constexpr CardIdentifier kIdentifiers[] = {
    {"PCMCIA\\ZANTRO_INC-PCMCIA_12-BIT_ANALOG_INPUT", 9},
    {"PCMCIA\\ZANTRO_INC-PCMCIA_16-BIT_ANALOG_INPUT", 10},
};

int codeOf(const std::string& hardwareKey) {
  for (const CardIdentifier& id : kIdentifiers) {
    // Only the identifier's own length is compared, so whatever follows it in the node's key does
    // not matter.
    if (strncasecmp(hardwareKey.c_str(), id.hardwareKey, std::strlen(id.hardwareKey)) == 0) return id.code;
  }
  return -1;
}

bool namesSocket(const std::vector<std::uint8_t>& allocation, int socket) {
  // One length test covers both reads, since byte 68 lies below byte 72: 72 bytes fail, 73 pass.
  if (allocation.size() <= kSocketAt) return false;
  return allocation[kSocketAt] == socket ||
         (allocation[kSocketAt] == '2' && allocation[kAlternateSocketAt] == socket);
}

}  // namespace

PcCardSocket findPcCardSocketInDynamicData(int socket) {
  for (const std::string& node : subKeyNames(kDeviceNodesPath, HKEY_DYN_DATA)) {
    const std::string path = std::string(kDeviceNodesPath) + "\\" + node;
    const int code = codeOf(registry::ReadString(HKEY_DYN_DATA, path, "HardWareKey").value_or(""));
    if (code < 0) continue;
    const auto allocation = readBytes(path, "Allocation", HKEY_DYN_DATA);
    if (!allocation || !namesSocket(*allocation, socket)) continue;
    PcCardSocket found;
    found.code = code;
    // The key name is read as hexadecimal without a prefix: "C0000010" gives 0xC0000010.
    found.deviceNode = static_cast<std::uint32_t>(std::strtoul(node.c_str(), nullptr, 16));
    return found;
  }
  return {};
}

}  // namespace applet::detail
