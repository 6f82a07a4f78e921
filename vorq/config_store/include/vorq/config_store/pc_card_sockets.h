// Which PC card sits in a socket: the search through the Plug and Play keys
// (HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Enum\PCMCIA") that the
// applet's PC-card page and the hardware API library share. A card counts
// when its device key names one of the two models, its instance (1 to 4) is
// started ("Control" holds "AllocConfig") and its "UINumber" is the socket.
// Every value is checked for its type and length before it is read: a short
// or missing value means no card there, never bytes from beyond it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorq::config_store {

struct PcCardInSocket {
  std::int32_t deviceType = 0;  // 9 (12-bit card) or 10 (16-bit card)
  std::string deviceKey;        // its key under Enum\PCMCIA
  unsigned instance = 0;        // 1 to 4
  std::uint8_t interrupt = 0;   // byte 24 of AllocConfig
  std::uint16_t ioBase = 0;     // the 16 bits at byte 40 of AllocConfig
  std::uint32_t model = 0;      // the hexadecimal number after the model name
};

inline constexpr const char* kPcCardEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\PCMCIA";

// findPcCardSocket for sockets 0 to 3; nothing when no started card of
// either model sits there.
std::optional<PcCardInSocket> findPcCardSocket(int socket);

}  // namespace vorq::config_store
