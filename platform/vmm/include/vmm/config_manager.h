// The Configuration Manager's device-node tree as the VxDs walk it: a root
// whose children are the machine's printer ports, each with its hardware
// registry value "PORTNAME" ("LPT1" for the first), then the devices Plug
// and Play announced (the PC cards), each with its allocated logical
// configuration and its "HardWareKey". The tree follows the controllers the
// host's hardware description lists and the announced devices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vmm {

using DevNode = std::uint32_t;  // 0: none

struct IoRange {
  std::uint32_t base = 0;
  std::uint32_t end = 0;  // last port of the range
};

// A node's allocated logical configuration.
struct LogConf {
  std::vector<IoRange> io;
  std::vector<std::uint32_t> irq;
  std::vector<std::uint32_t> dma;
};

DevNode CmLocateRoot();
// 0 when the node has no child, or no next sibling.
DevNode CmGetChild(DevNode node);
DevNode CmGetSibling(DevNode node);
// A text value of the node's hardware key ("PORTNAME", "HardWareKey");
// nullopt when it has none.
std::optional<std::string> CmReadRegistryValue(DevNode node, const char* name);
// nullopt for a node that has no allocated configuration.
std::optional<LogConf> CmGetAllocLogConf(DevNode node);

// The first node, walking from the root each node's children before its
// next sibling down to a depth of 100, whose "PORTNAME" equals `portName`
// (without regard to case); 0 when none.
DevNode FindPortDevNode(const std::string& portName);

// The dynamic data a 9x system keeps of the tree: under HKEY_DYN_DATA
// "Config Manager\Enum" one key per node below the root, named by its
// number in eight hexadecimal digits, with "HardWareKey" and, for a device
// in a socket, the binary "Allocation" whose byte 72 (and 68) is the socket.
// Written (never taken back) whenever a VxD loads and when a 9x program
// starts the machine.
inline constexpr const char* kDynDataEnumPath = "Config Manager\\Enum";
inline constexpr std::size_t kAllocationBytes = 76;
inline constexpr std::size_t kAllocationSocketAt = 72;
inline constexpr std::size_t kAllocationAlternateSocketAt = 68;
void CmPublishDynamicData();

// A device driver registered for a node answers the manager's configuration
// functions through its handler.
inline constexpr std::uint32_t kConfigStart = 1;
inline constexpr std::uint32_t kConfigStop = 2;
inline constexpr std::uint32_t kConfigTest = 3;
inline constexpr std::uint32_t kConfigRemove = 4;
// The handler's answers.
inline constexpr std::uint32_t kCrSuccess = 0;
inline constexpr std::uint32_t kCrDefault = 1;
inline constexpr std::uint32_t kCrFailure = 19;

using ConfigHandler = std::uint32_t (*)(std::uint32_t function, DevNode node, void* refData);

// Makes `handler` the node's driver (a later registration replaces it);
// kCrSuccess, or kCrFailure for node 0 or no handler.
std::uint32_t CmRegisterDeviceDriver(DevNode node, ConfigHandler handler, void* refData, std::uint32_t flags);
// Drops the node's driver (a VxD does so as it unloads).
void CmUnregisterDeviceDriver(DevNode node);
// The manager asks the node's driver to carry out a configuration function;
// kCrDefault when the node has none.
std::uint32_t CmCallConfigHandler(DevNode node, std::uint32_t function);

}  // namespace vmm
