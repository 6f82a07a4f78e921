#include "drivers/pci/vxd_board.h"

#include <new>
#include <utility>
#include <optional>

#include "driver_contract/error_numbers.h"
#include "drivers/common/vxd/vxd_dispatch.h"
#include "drivers/pci/board_bring_up.h"
#include "drivers/pci/commands.h"
#include "drivers/pci/engine_parts.h"
#include "drivers/pci/vxd_board_chain.h"
#include "vmm/memory.h"
#include "vmm/registry.h"

namespace drivers::pci {
namespace {

constexpr char kPresentDevicesPath[] = "SYSTEM\\CurrentControlSet\\Services\\Vorq_Present_Devices\\";
constexpr char kPresentKeyPrefix[] = "OSTRNE2K";
constexpr std::uint32_t kDevNodeRegistrationFlags = 3;

// What one instance keeps between its load and its unload.
struct BoardVxd {
  BoardDeviceContext* board = nullptr;  // in locked pages while loaded
  bool started = false;
  vmm::DevNode devNode = 0;  // the node it registered for, if any
};

BoardVxd instances[kBoardVxdInstances];

// The entry the finder listed under the digit; bus 0, slot 0 without a
// Location.
BoardEntry listedEntry(std::uint32_t instance) {
  const std::string key = kPresentDevicesPath + std::string(kPresentKeyPrefix) + std::to_string(instance);
  std::uint32_t location = 0;
  BoardEntry entry;
  if (vmm::ReadRegistryValue(HKEY_LOCAL_MACHINE, key.c_str(), "Location", &location, sizeof location) ==
      sizeof location) {
    entry.bus = location >> 16;
    entry.slot = location & 0xFFFF;
  }
  return entry;
}

BoardDeviceContext* allocateContext(std::uint32_t instance, const BoardEntry& entry) {
  void* pages = vmm::PageAllocate(vmm::PagesFor(sizeof(BoardDeviceContext)));
  if (pages == nullptr) return nullptr;
  auto* board = new (pages) BoardDeviceContext(instance, entry);
  board->vxdBuild = true;
  return board;
}

void freeContext(BoardDeviceContext* board) {
  unmapWindows(*board);
  board->~BoardDeviceContext();
  vmm::PageFree(board);
}

// The engines' steps run in event chains in place of the NT threads.
void giveEngineChains(BoardDeviceContext& board) {
  board.acquisitionWorker = std::make_unique<VxdBoardChain>(
      kAcquisitionChainTiming, [&board] { return acquisitionDmaRunning(board); },
      [&board] { checkEventsAndMoveData(board); });
  board.outputWorker = std::make_unique<VxdBoardChain>(
      kOutputChainTiming, [&board] { return board.outputDmaRunning.load(); },
      [&board] { dacCheckEventsAndMoveData(board); });
}

// The listed board recognised, its hardware started, its information read
// and both engines started up, each with its VMM mutex (made by the engine's
// start-up, destroyed by its shut-down); any failing step fails the load.
std::uint32_t onDynamicInit(std::uint32_t instance) {
  BoardVxd& vxd = instances[instance];
  const BoardEntry listed = listedEntry(instance);
  const std::optional<BoardEntry> recognised = classifyBoard(listed.bus, listed.slot);
  if (!recognised) return vmm::kVxdFailure;
  BoardDeviceContext* board = allocateContext(instance, *recognised);
  if (board == nullptr) return vmm::kVxdFailure;
  if (!NT_SUCCESS(startBoardHardware(*board))) {
    freeContext(board);
    return vmm::kVxdFailure;
  }
  board->calibration.readBoardInfo();
  board->entry.serialNumber = board->calibration.serialNumber();
  giveEngineChains(*board);
  if (!openBoard(*board)) {
    closeBoard(*board);
    freeContext(board);
    return vmm::kVxdFailure;
  }
  vxd.board = board;
  vxd.started = true;
  return vmm::kVxdSuccess;
}

std::uint32_t onDynamicExit(std::uint32_t instance) {
  BoardVxd& vxd = instances[instance];
  if (vxd.board == nullptr) return vmm::kVxdSuccess;
  closeBoard(*vxd.board);
  vxd.started = false;
  freeContext(std::exchange(vxd.board, nullptr));
  if (vxd.devNode != 0) vmm::CmUnregisterDeviceDriver(std::exchange(vxd.devNode, 0));
  return vmm::kVxdSuccess;
}

// The node's removal is refused while the board is started.
std::uint32_t boardConfigHandler(std::uint32_t function, vmm::DevNode, void* refData) {
  const BoardVxd& vxd = *static_cast<const BoardVxd*>(refData);
  switch (function) {
    case vmm::kConfigStop:
      return vmm::kCrSuccess;
    case vmm::kConfigRemove:
      return vxd.started ? vmm::kCrFailure : vmm::kCrSuccess;
    default:
      return vmm::kCrDefault;
  }
}

std::uint32_t onNewDevNode(std::uint32_t instance, const vmm::ControlArgs& args) {
  if (args.loadType != vmm::kLoadAsDevLoader) return vmm::kCrDefault;
  BoardVxd& vxd = instances[instance];
  const std::uint32_t answer =
      vmm::CmRegisterDeviceDriver(args.devNode, boardConfigHandler, &vxd, kDevNodeRegistrationFlags);
  if (answer == vmm::kCrSuccess) vxd.devNode = args.devNode;
  return answer;
}

// No virtual-machine check: every caller is served; a board that did not
// start answers 2. A board taken off the bus since is not opened, as the NT
// driver does not open it.
std::uint32_t onDeviceControl(std::uint32_t instance, vmm::DiocParams& params) {
  BoardVxd& vxd = instances[instance];
  if (params.ioControlCode == vmm::kDiocOpen && vxd.started && !boardAnswers(vxd.board->entry))
    return vmm::kVxdFailure;
  return common::serveVxdCommand(params, [&vxd](std::uint32_t code, driver_contract::CommandRecord& record) {
    if (!vxd.started) {
      record.errorCode() = driver_contract::err::kNotOnline;
      return;
    }
    dispatchCommand(*vxd.board, code, record);
  });
}

}  // namespace

std::string boardVxdName(std::uint32_t instance) { return "VYX2K" + std::to_string(instance); }

std::uint32_t boardVxdControl(std::uint32_t instance, vmm::ControlMessage message, const vmm::ControlArgs& args) {
  if (instance >= kBoardVxdInstances) return vmm::kVxdFailure;
  switch (message) {
    case vmm::ControlMessage::SysDynamicDeviceInit:
      return onDynamicInit(instance);
    case vmm::ControlMessage::SysDynamicDeviceExit:
      return onDynamicExit(instance);
    case vmm::ControlMessage::W32DeviceIoControl:
      return args.dioc != nullptr ? onDeviceControl(instance, *args.dioc) : vmm::kVxdFailure;
    case vmm::ControlMessage::PnpNewDevnode:
      return onNewDevNode(instance, args);
    default:
      return vmm::kVxdSuccess;
  }
}

}  // namespace drivers::pci
