#include "vmm/config_manager.h"

#include <strings.h>

#include <map>
#include <mutex>

#include "kernel/controller_description.h"

namespace vmm {
namespace {

constexpr DevNode kRoot = 1;
constexpr std::uint32_t kMaxDepth = 100;

struct PortNode {
  std::string portName;
  LogConf conf;
};

NTSTATUS collectPort(PVOID context, INTERFACE_TYPE, ULONG, CONFIGURATION_TYPE, ULONG number,
                     const CM_FULL_RESOURCE_DESCRIPTOR* data) {
  auto& ports = *static_cast<std::vector<PortNode>*>(context);
  PortNode node;
  node.portName = "LPT" + std::to_string(number + 1);
  if (data != nullptr) {
    const CM_PARTIAL_RESOURCE_LIST& list = data->PartialResourceList;
    const CM_PARTIAL_RESOURCE_DESCRIPTOR* descriptors = list.PartialDescriptors;  // Count of them
    for (ULONG i = 0; i < list.Count; ++i) {
      const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = descriptors[i];
      if (d.Type == CmResourceTypePort && d.u.Port.Length > 0) {
        const auto base = static_cast<std::uint32_t>(d.u.Port.Start.QuadPart);
        node.conf.io.push_back({base, base + d.u.Port.Length - 1});
      } else if (d.Type == CmResourceTypeInterrupt) {
        node.conf.irq.push_back(d.u.Interrupt.Level);
      } else if (d.Type == CmResourceTypeDma) {
        node.conf.dma.push_back(d.u.Dma.Channel);
      }
    }
  }
  ports.push_back(std::move(node));
  return STATUS_SUCCESS;
}

// The root's children, node 2 onwards, one per listed printer port.
std::vector<PortNode> portNodes() {
  std::vector<PortNode> ports;
  IoQueryControllerDescription(Isa, nullptr, ParallelController, nullptr, collectPort, &ports);
  return ports;
}

const PortNode* portOf(const std::vector<PortNode>& ports, DevNode node) {
  if (node <= kRoot || node - kRoot - 1 >= ports.size()) return nullptr;
  return &ports[node - kRoot - 1];
}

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

struct Registration {
  ConfigHandler handler;
  void* refData;
};

struct Drivers {
  std::mutex mutex;
  std::map<DevNode, Registration> byNode;
};

Drivers& drivers() {
  static Drivers* table = new Drivers();
  return *table;
}

}  // namespace

DevNode CmLocateRoot() { return kRoot; }

DevNode CmGetChild(DevNode node) { return node == kRoot && !portNodes().empty() ? kRoot + 1 : 0; }

DevNode CmGetSibling(DevNode node) {
  const std::vector<PortNode> ports = portNodes();
  return portOf(ports, node) != nullptr && portOf(ports, node + 1) != nullptr ? node + 1 : 0;
}

std::optional<std::string> CmReadRegistryValue(DevNode node, const char* name) {
  const std::vector<PortNode> ports = portNodes();
  const PortNode* port = portOf(ports, node);
  if (port == nullptr || strcasecmp(name, "PORTNAME") != 0) return std::nullopt;
  return port->portName;
}

std::optional<LogConf> CmGetAllocLogConf(DevNode node) {
  const std::vector<PortNode> ports = portNodes();
  const PortNode* port = portOf(ports, node);
  if (port == nullptr) return std::nullopt;
  return port->conf;
}

DevNode FindPortDevNode(const std::string& portName) { return find(CmLocateRoot(), portName, 0); }

std::uint32_t CmRegisterDeviceDriver(DevNode node, ConfigHandler handler, void* refData, std::uint32_t) {
  if (node == 0 || handler == nullptr) return kCrFailure;
  Drivers& table = drivers();
  std::lock_guard guard(table.mutex);
  table.byNode[node] = {handler, refData};
  return kCrSuccess;
}

void CmUnregisterDeviceDriver(DevNode node) {
  Drivers& table = drivers();
  std::lock_guard guard(table.mutex);
  table.byNode.erase(node);
}

std::uint32_t CmCallConfigHandler(DevNode node, std::uint32_t function) {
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
