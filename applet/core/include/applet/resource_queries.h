// What the property pages ask about the computer: the parallel ports and the
// resources each one holds (from the resource query driver "vyxalo", under
// the named mutex every user of that driver shares), what a port can do and
// which PC card sits in a socket (from the Plug and Play keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorq::config_store {
class DeviceStore;
}

namespace applet {

// The mutex every program that talks to the resource query driver holds
// while it asks.
inline constexpr char kResourceMutexName[] = "Zantro Vyx Mutex";

// The port combo's entries for a device of the page family (1 Pelmr,
// 2 Kelthn, 3 Trmlux, 4 Pelmr2k): "LPT1" to "LPT4", or for a child of a
// network unit an empty entry and "Port 1" to "Port 3". Empty when the
// resource query driver cannot be opened (its message has been shown).
std::vector<std::string> parallelPortEntries(const vorq::config_store::DeviceStore& store,
                                             const std::string& deviceName, int pageFamily);

struct PortResources {
  std::string portName;  // "LPT1"
  std::int32_t firstBase = 0, firstLength = 0;
  std::int32_t secondBase = 0, secondLength = 0;  // 0: no second range
  std::int32_t interrupt = 0;                     // 0: none
  std::int32_t dmaChannel = 0;                    // 0: none
};

// Fills the resources of resources.portName; false when the driver cannot
// be opened or a request failed (the message has been shown). No range is
// warned about ("Resources could not be verified. ...") and is no failure.
bool queryPortResources(PortResources& resources);

struct PortCapability {
  std::string friendlyName = "Could not verify capabilities.";
  int protocol = 1;
  std::string capabilityText = " ---------------------------- ";
};
// The first started Plug and Play instance whose port name is portName (case
// ignored), under the roots of the system the host presents; the preset
// answer when there is none.
PortCapability detectPortCapability(const std::string& portName);

// A PC card in a socket as Plug and Play reports it (the store's socket
// search; on Windows 9x the cards' nodes in the dynamic data).
struct PcCardSocket {
  int code = -1;  // 9 (12-bit card), 10 (16-bit card), -1 (none)
  std::uint32_t deviceNode = 0;
  int interrupt = 0;
  int ioBase = 0;
  int model = 0;
  int instance = 0;
};
PcCardSocket findPcCardSocket(int socket);

// The Windows 9x answers about a device node (interrupt, first I/O range);
// nullopt when the driver or a request failed (shown with caption
// "Critical Error").
struct NodeResources {
  int interrupt = 0;
  int ioBase = 0;
  int ioLength = 0;
};
std::optional<NodeResources> queryDeviceNodeResources(std::uint32_t deviceNode);

// The Windows 9x resources held by the other device nodes, for the ISA page.
struct UsedResources {
  std::vector<int> interrupts;
  std::vector<std::pair<int, int>> ranges;  // base, length
  std::vector<int> dmaChannels;
};
std::optional<UsedResources> queryUsedResources();

}  // namespace applet
