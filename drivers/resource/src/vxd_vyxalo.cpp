// VYXALO: the resource queries of a Windows 9x system, answered from the
// Configuration Manager: the interrupts, I/O ranges and DMA channels of
// every device node (but the ISA boards' own), those of one node, and the
// parallel ports' presence and resources. Every answer is bounded by the
// caller's output buffer, and the port name by its 12-byte field and the
// caller's input.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "driver_contract/resource_queries.h"
#include "registry/dyn_data.h"
#include "vmm/config_manager.h"
#include "vmm/debug.h"
#include "vmm/registry.h"
#include "vmm/vcomm.h"
#include "vmm/vxd.h"

namespace drivers::resource {

using namespace driver_contract::resource;

namespace {

using Answer = std::vector<std::uint8_t>;

constexpr std::size_t kPortNameField = 12;
constexpr std::size_t kNodeNameBytes = 260;
constexpr char kIsaBoardNodes[] = "ROOT\\OSTRANE";
constexpr int kParallelPorts = 4;

void putRange(Answer& answer, const vmm::IoRange& range) {
  const std::uint32_t length = range.end - range.base + 1;
  for (const std::uint32_t value : {range.base, length}) {
    answer.push_back(static_cast<std::uint8_t>(value));
    answer.push_back(static_cast<std::uint8_t>(value >> 8));
  }
}

// The device nodes of "Config Manager\Enum", each subkey's name read as a
// hexadecimal node number, without the ISA boards' own nodes.
std::vector<vmm::DevNode> listedNodes() {
  std::vector<vmm::DevNode> nodes;
  HKEY enumKey = nullptr;
  if (vmm::RegOpenKey(HKEY_DYN_DATA, vmm::kDynDataEnumPath, &enumKey) != ERROR_SUCCESS) return nodes;
  char name[kNodeNameBytes] = {};
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof name;
    if (vmm::RegEnumKey(enumKey, index, name, &size) != ERROR_SUCCESS) break;
    char hardwareKey[kNodeNameBytes + 1] = {};
    HKEY node = nullptr;
    if (vmm::RegOpenKey(enumKey, name, &node) == ERROR_SUCCESS) {
      DWORD keySize = kNodeNameBytes;
      vmm::RegQueryValueEx(node, "HardWareKey", nullptr, reinterpret_cast<BYTE*>(hardwareKey), &keySize);
      vmm::RegCloseKey(node);
    }
    if (strncasecmp(hardwareKey, kIsaBoardNodes, sizeof kIsaBoardNodes - 1) == 0) continue;
    nodes.push_back(static_cast<vmm::DevNode>(std::strtoul(name, nullptr, 16)));
  }
  vmm::RegCloseKey(enumKey);
  return nodes;
}

enum class Resource { Interrupts, Ranges, DmaChannels };

Answer usedByAllNodes(Resource resource) {
  Answer answer;
  for (const vmm::DevNode node : listedNodes()) {
    const std::optional<vmm::LogConf> conf = vmm::CmGetAllocLogConf(node);
    if (!conf) continue;
    switch (resource) {
      case Resource::Interrupts:
        for (std::size_t i = 0; i < conf->irq.size(); ++i) {
          vmm::DebugPrintf("devnode:%X, IRQ No.%d: %d", node, static_cast<int>(i), static_cast<int>(conf->irq[i]));
          answer.push_back(static_cast<std::uint8_t>(conf->irq[i]));
        }
        break;
      case Resource::Ranges:
        for (std::size_t i = 0; i < conf->io.size(); ++i) {
          vmm::DebugPrintf("devnode:%X, Port No.%d: %X", node, static_cast<int>(i), conf->io[i].base);
          putRange(answer, conf->io[i]);
        }
        break;
      case Resource::DmaChannels:
        for (std::size_t i = 0; i < conf->dma.size(); ++i) {
          vmm::DebugPrintf("devnode:%X, DMA No.%d: %d", node, static_cast<int>(i), static_cast<int>(conf->dma[i]));
          answer.push_back(static_cast<std::uint8_t>(conf->dma[i]));
        }
        break;
    }
  }
  if (resource == Resource::Interrupts) vmm::DebugPrintf("returned IRQs: %d", static_cast<int>(answer.size()));
  return answer;
}

// The node handle the input carries; none when it is shorter than one.
std::optional<vmm::DevNode> nodeOf(const vmm::DiocParams& params) {
  vmm::DevNode node = 0;
  if (params.inBuffer == nullptr || params.inBufferBytes < sizeof node) return std::nullopt;
  std::memcpy(&node, params.inBuffer, sizeof node);
  return node;
}

Answer ofNode(const vmm::DiocParams& params, Resource resource) {
  vmm::DebugPrintf(resource == Resource::Interrupts ? "get irq called" : "get ioport called");
  const std::optional<vmm::DevNode> node = nodeOf(params);
  const std::optional<vmm::LogConf> conf = node ? vmm::CmGetAllocLogConf(*node) : std::nullopt;
  Answer answer;
  if (!conf) return answer;
  if (resource == Resource::Interrupts && !conf->irq.empty()) answer.push_back(static_cast<std::uint8_t>(conf->irq[0]));
  if (resource == Resource::Ranges && !conf->io.empty()) putRange(answer, conf->io[0]);
  return answer;
}

Answer portsPresent() {
  Answer answer(kParallelPorts, 0);
  for (int i = 0; i < kParallelPorts; ++i) {
    answer[i] = vmm::VcommGetContentionHandler("LPT" + std::to_string(i + 1)) != 0 ? 1 : 0;
  }
  vmm::DebugPrintf("returned LPTPorts: %d,%d,%d,%d", answer[0], answer[1], answer[2], answer[3]);
  return answer;
}

// The port name from the input: it must end inside the caller's input and
// inside the 12-byte field, else it names no port.
std::optional<std::string> portNameOf(const vmm::DiocParams& params) {
  if (params.inBuffer == nullptr) return std::nullopt;
  const std::size_t room = std::min<std::size_t>(params.inBufferBytes, kPortNameField);
  const char* text = static_cast<const char*>(params.inBuffer);
  const std::size_t length = strnlen(text, room);
  if (length == room) return std::nullopt;
  return std::string(text, length);
}

Answer ofPort(const vmm::DiocParams& params, Resource resource) {
  Answer answer;
  const std::optional<std::string> name = portNameOf(params);
  if (name) vmm::DebugPrintf("port name is '%s'", name->c_str());
  const vmm::DevNode node = name ? vmm::FindPortDevNode(*name) : 0;
  if (node == 0) {
    vmm::DebugPrintf("devnode not found");
    return answer;
  }
  const std::optional<vmm::LogConf> conf = vmm::CmGetAllocLogConf(node);
  if (!conf) return answer;
  switch (resource) {
    case Resource::Interrupts:
      if (!conf->irq.empty()) {
        vmm::DebugPrintf("copying irq");
        answer.push_back(static_cast<std::uint8_t>(conf->irq[0]));
      }
      break;
    case Resource::Ranges:
      // One or two ranges are answered; any other count answers nothing.
      if (conf->io.size() == 1) vmm::DebugPrintf("1 addr assigned: %02x", conf->io[0].base);
      if (conf->io.size() == 2) vmm::DebugPrintf("2 addrs assigned: %02x, %02x", conf->io[0].base, conf->io[1].base);
      if (conf->io.size() == 1 || conf->io.size() == 2) {
        for (const vmm::IoRange& range : conf->io) putRange(answer, range);
      }
      vmm::DebugPrintf("nNumPorts %d, bytesret: %d", static_cast<int>(conf->io.size()), static_cast<int>(answer.size()));
      break;
    case Resource::DmaChannels:
      if (!conf->dma.empty()) answer.push_back(static_cast<std::uint8_t>(conf->dma[0]));
      break;
  }
  return answer;
}

struct QueryRow {
  std::uint32_t code;
  Answer (*answer)(const vmm::DiocParams&);
};

constexpr QueryRow kQueries[] = {
    {RES_USED_IRQS, [](const vmm::DiocParams&) { return usedByAllNodes(Resource::Interrupts); }},
    {RES_USED_PORTS, [](const vmm::DiocParams&) { return usedByAllNodes(Resource::Ranges); }},
    {RES_USED_DMAS, [](const vmm::DiocParams&) { return usedByAllNodes(Resource::DmaChannels); }},
    {RES_DEVNODE_IRQ, [](const vmm::DiocParams& p) { return ofNode(p, Resource::Interrupts); }},
    {RES_DEVNODE_PORT, [](const vmm::DiocParams& p) { return ofNode(p, Resource::Ranges); }},
    {RES_LPT_PRESENT, [](const vmm::DiocParams&) { return portsPresent(); }},
    {RES_LPT_IRQ, [](const vmm::DiocParams& p) { return ofPort(p, Resource::Interrupts); }},
    {RES_LPT_PORTS, [](const vmm::DiocParams& p) { return ofPort(p, Resource::Ranges); }},
    {RES_LPT_DMA, [](const vmm::DiocParams& p) { return ofPort(p, Resource::DmaChannels); }},
};

// The answer goes to the output buffer as far as the buffer reaches; the
// bytes given are the request's returned bytes and its output size. An
// unknown code answers nothing.
std::uint32_t onDeviceControl(vmm::DiocParams& params) {
  const auto* row = std::find_if(std::begin(kQueries), std::end(kQueries),
                                 [&](const QueryRow& r) { return r.code == params.ioControlCode; });
  const Answer answer = row != std::end(kQueries) ? row->answer(params) : Answer{};
  const std::uint32_t given =
      params.outBuffer == nullptr ? 0 : std::min<std::uint32_t>(static_cast<std::uint32_t>(answer.size()), params.outBufferBytes);
  if (given > 0) std::memcpy(params.outBuffer, answer.data(), given);
  if (params.bytesReturned != nullptr) *params.bytesReturned = given;
  params.outBufferBytes = given;
  return vmm::kVxdSuccess;
}

std::uint32_t control(vmm::ControlMessage message, const vmm::ControlArgs& args) {
  if (message == vmm::ControlMessage::SysDynamicDeviceInit) {
    vmm::DebugPrintf("OnSysDynamicDeviceInit!!!");
    return vmm::kVxdSuccess;
  }
  if (message == vmm::ControlMessage::W32DeviceIoControl) {
    return args.dioc != nullptr ? onDeviceControl(*args.dioc) : vmm::kVxdFailure;
  }
  return vmm::kVxdSuccess;
}

}  // namespace
}  // namespace drivers::resource

VMM_VXD("VYXALO", drivers::resource::control);
