/*
 * Presents the host's parallel ports and the devices Plug and Play found as a two-level tree: a
 * root numbered 1 and its children from 2 upwards. The tree is not stored; each query builds the
 * child list again and looks the node number up in it, so a number holds only while the sources
 * report the same devices in the same order. Port searches walk the tree through the public child,
 * sibling and registry calls, and CmPublishDynamicData copies the children into the dynamic
 * registry data. Registered config handlers are the one lasting state, guarded by their own mutex.
 */
#include "vmm/config_manager.h"

#include <strings.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "kernel/controller_description.h"
#include "kernel/pnp.h"
#include "kernel/printer_port_keys.h"
#include "registry/dyn_data.h"
#include "vmm/registry.h"

namespace vmm {
namespace {

constexpr DevNode kRoot = 1;
// Limits the recursion of find: depths 0 to 99 are searched, the root's level being depth 0.
constexpr std::uint32_t kMaxDepth = 100;

// One device node below the root: a printer port (with its "PORTNAME") or
// a device Plug and Play found (a PC card, with its socket).
struct Node {
  std::string hardwareKey;
  // Empty for Plug and Play devices, so a search by port name passes them over.
  std::optional<std::string> portName;
  // Left empty for printer ports; a node without it gets no "Allocation" value when published.
  std::optional<std::uint32_t> socket;
  LogConf conf;
};

// Callback of IoQueryControllerDescription; context is the vector childNodes is filling.
// Controller numbers count from 0 and port names from 1, so number 0 becomes "LPT1".
NTSTATUS collectPort(PVOID context, INTERFACE_TYPE, ULONG, CONFIGURATION_TYPE, ULONG number,
                     const CM_FULL_RESOURCE_DESCRIPTOR* data) {
  auto& nodes = *static_cast<std::vector<Node>*>(context);
  Node node;
  node.portName = "LPT" + std::to_string(number + 1);
  node.hardwareKey = kernel::PrinterPortHardwareKey(number);
  // A port without resource data is still listed, with an empty configuration.
  if (data != nullptr) {
    const CM_PARTIAL_RESOURCE_LIST& list = data->PartialResourceList;
    const CM_PARTIAL_RESOURCE_DESCRIPTOR* descriptors = list.PartialDescriptors;  // Count of them
    for (ULONG i = 0; i < list.Count; ++i) {
      const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = descriptors[i];
      if (d.Type == CmResourceTypePort && d.u.Port.Length > 0) {
        const auto base = static_cast<std::uint32_t>(d.u.Port.Start.QuadPart);
        // Ranges include their last address: base 0x378 with length 8 gives 0x378 to 0x37F. The
        // length test above matters because a length of 0 would put the end below the base.
        node.conf.io.push_back({base, base + d.u.Port.Length - 1});
      } else if (d.Type == CmResourceTypeInterrupt) {
        node.conf.irq.push_back(d.u.Interrupt.Level);
      } else if (d.Type == CmResourceTypeDma) {
        node.conf.dma.push_back(d.u.Dma.Channel);
      }
    }
  }
  nodes.push_back(std::move(node));
  return STATUS_SUCCESS;
}

// A Plug and Play device's node: its hardware key is its enumeration path
// ("PCMCIA\<device id>\<instance>"), its configuration what the bus gave it.
Node plugAndPlayNode(const kernel::PlugAndPlayDevice& device, unsigned instance) {
  Node node;
  node.hardwareKey = device.enumerator + "\\" + device.deviceId + "\\" + std::to_string(instance);
  node.socket = device.uiNumber;
  for (const kernel::PlugAndPlayResource& r : device.resources) {
    if (r.kind == kernel::PlugAndPlayResource::Kind::Port && r.length > 0) {
      node.conf.io.push_back({r.start, r.start + r.length - 1});
    } else if (r.kind == kernel::PlugAndPlayResource::Kind::Interrupt) {
      node.conf.irq.push_back(r.start);
    }
  }
  return node;
}

// The root's children, node 2 onwards: the listed printer ports, then the
// devices Plug and Play announced, in their order.
std::vector<Node> childNodes() {
  std::vector<Node> nodes;
  IoQueryControllerDescription(Isa, nullptr, ParallelController, nullptr, collectPort, &nodes);
  const std::vector<kernel::PlugAndPlayDevice> devices = kernel::PlugAndPlayDevices();
  for (std::size_t i = 0; i < devices.size(); ++i) {
    // Instances count from 1 among devices with the same enumerator and id, so two equal cards end
    // in "\1" and "\2" and their hardware keys stay distinct.
    unsigned instance = 1;
    for (std::size_t j = 0; j < i; ++j) {
      if (devices[j].enumerator == devices[i].enumerator && devices[j].deviceId == devices[i].deviceId) ++instance;
    }
    nodes.push_back(plugAndPlayNode(devices[i], instance));
  }
  return nodes;
}

// Node 2 is index 0 of the list. The root and 0 have no entry and give null, as does a number past
// the end. The result points into nodes, so the caller must keep that vector alive while using it.
const Node* nodeOf(const std::vector<Node>& nodes, DevNode node) {
  if (node <= kRoot || node - kRoot - 1 >= nodes.size()) return nullptr;
  return &nodes[node - kRoot - 1];
}

// Searches depth first: a node, then its children, then its next sibling. Names match without
// regard to case, so "lpt1" finds "LPT1". Since 0 means "no node", a missing child ends the nested
// call at once.
DevNode find(DevNode node, const std::string& portName, std::uint32_t depth) {
  for (; node != 0; node = CmGetSibling(node)) {
    const std::optional<std::string> name = CmReadRegistryValue(node, "PORTNAME");
    if (name && strcasecmp(name->c_str(), portName.c_str()) == 0) return node;
    if (depth + 1 < kMaxDepth) {
      if (const DevNode found = find(CmGetChild(node), portName, depth + 1)) return found;
    }
  }
  return 0;
}

// The dynamic data's "Allocation" of a node in a socket: only the bytes a
// reader compares are filled, the socket at offset 72 (and at 68).
std::vector<BYTE> socketAllocation(std::uint32_t socket) {
  std::vector<BYTE> bytes(kAllocationBytes, 0);
  bytes[kAllocationSocketAt] = static_cast<BYTE>(socket);
  bytes[kAllocationAlternateSocketAt] = static_cast<BYTE>(socket);
  return bytes;
}

struct Registration {
  ConfigHandler handler;
  void* refData;
};

struct Drivers {
  std::mutex mutex;
  std::map<DevNode, Registration> byNode;
};

Drivers& drivers() {
  // Allocated once and never freed, so handlers can still be registered or removed while static
  // objects are destroyed at exit.
  static Drivers* table = new Drivers();
  return *table;
}

}  // namespace

DevNode CmLocateRoot() { return kRoot; }

// Only the root has children, and the first is node 2 whenever the list is not empty.
DevNode CmGetChild(DevNode node) { return node == kRoot && !childNodes().empty() ? kRoot + 1 : 0; }

DevNode CmGetSibling(DevNode node) {
  const std::vector<Node> nodes = childNodes();
  // Both numbers must be in the list: the root fails the first test and the last child the second,
  // so both give 0.
  return nodeOf(nodes, node) != nullptr && nodeOf(nodes, node + 1) != nullptr ? node + 1 : 0;
}

// No value can mean an unknown node, a name other than the two served here, or a node that has no
// port name.
std::optional<std::string> CmReadRegistryValue(DevNode node, const char* name) {
  const std::vector<Node> nodes = childNodes();
  const Node* found = nodeOf(nodes, node);
  if (found == nullptr) return std::nullopt;
  if (strcasecmp(name, "PORTNAME") == 0) return found->portName;
  if (strcasecmp(name, "HardWareKey") == 0) return found->hardwareKey;
  return std::nullopt;
}

std::optional<LogConf> CmGetAllocLogConf(DevNode node) {
  const std::vector<Node> nodes = childNodes();
  const Node* found = nodeOf(nodes, node);
  if (found == nullptr) return std::nullopt;
  return found->conf;
}

void CmPublishDynamicData() {
  const std::vector<Node> nodes = childNodes();
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    char name[16];
    // The key name is the node number in eight hex digits, so the first child is written under
    // "00000002".
    std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(kRoot + 1 + i));
    const std::string path = std::string(kDynDataEnumPath) + "\\" + name;
    HKEY key = nullptr;
    // A key that cannot be created is skipped and the remaining nodes are still published.
    if (vmm::RegCreateKey(HKEY_DYN_DATA, path.c_str(), &key) != ERROR_SUCCESS) continue;
    const std::string& hardwareKey = nodes[i].hardwareKey;
    // The size of a REG_SZ value includes the terminating zero, hence the + 1.
    vmm::RegSetValueEx(key, "HardWareKey", REG_SZ, reinterpret_cast<const BYTE*>(hardwareKey.c_str()),
                  static_cast<DWORD>(hardwareKey.size() + 1));
    if (nodes[i].socket) {
      const std::vector<BYTE> allocation = socketAllocation(*nodes[i].socket);
      vmm::RegSetValueEx(key, "Allocation", REG_BINARY, allocation.data(), static_cast<DWORD>(allocation.size()));
    }
    vmm::RegCloseKey(key);
  }
}

DevNode FindPortDevNode(const std::string& portName) { return find(CmLocateRoot(), portName, 0); }

std::uint32_t CmRegisterDeviceDriver(DevNode node, ConfigHandler handler, void* refData, std::uint32_t) {
  if (node == 0 || handler == nullptr) return kCrFailure;
  Drivers& table = drivers();
  std::lock_guard guard(table.mutex);
  // Registering a node again replaces its earlier handler.
  table.byNode[node] = {handler, refData};
  return kCrSuccess;
}

void CmUnregisterDeviceDriver(DevNode node) {
  Drivers& table = drivers();
  std::lock_guard guard(table.mutex);
  table.byNode.erase(node);
}

std::uint32_t CmCallConfigHandler(DevNode node, std::uint32_t function) {
  // The registration is copied under the lock and called after the lock is released, so a handler
  // may register or unregister without deadlocking on the table's mutex. A node with no
  // registration yields kCrDefault.
  Registration registration{};
  {
    Drivers& table = drivers();
    std::lock_guard guard(table.mutex);
    const auto it = table.byNode.find(node);
    if (it == table.byNode.end()) return kCrDefault;
    registration = it->second;
  }
  return registration.handler(function, node, registration.refData);
}

}  // namespace vmm
