// How VYXPCC finds the card a client names: the alias name's store key
// gives the socket and the device type, the Configuration Manager's dynamic
// data the device node in that socket, and the node's allocated
// configuration the card's I/O base and interrupt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "vmm/config_manager.h"

namespace drivers::pccard {

struct StoredCard {
  std::uint32_t socket = 0;
  std::uint32_t deviceType = 0;
};

struct CardResources {
  vmm::DevNode devNode = 0;
  std::uint16_t ioBase = 0;
  std::uint32_t interrupt = 0;
};

// The first of the store keys "VyxPCC0" to "VyxPCC3" whose "AliasName" is
// `aliasName` (case counts), with its "Socket" and "DeviceType"; nothing
// when no key matches or the matching key lacks either value.
std::optional<StoredCard> findStoredCard(const std::string& aliasName);

// The device node of a card of the type (9 or 10) in the socket: the first
// "Config Manager\Enum" entry whose "HardWareKey" begins with the type's
// identifier (case ignored) and whose "Allocation" is longer than 72 bytes
// and names the socket in byte 72, or in byte 68 when byte 72 is '2'.
vmm::DevNode findCardDevNode(std::uint32_t deviceType, std::uint32_t socket);

// The node's first I/O range and first interrupt; nothing when its
// allocated configuration lacks either.
std::optional<CardResources> cardResources(vmm::DevNode devNode);

}  // namespace drivers::pccard
