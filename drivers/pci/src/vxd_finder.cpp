#include "drivers/pci/vxd_finder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drivers/pci/board_bring_up.h"
#include "vmm/registry.h"

namespace drivers::pci {
namespace {

constexpr char kPresentDevicesPath[] = "SYSTEM\\CurrentControlSet\\Services\\Vorq_Present_Devices\\";

std::string listKeyPath(std::uint32_t index) { return kPresentDevicesPath + std::string("Ostrne2K") + std::to_string(index); }

// The board's hardware started as the board VxD starts it, then its serial
// number read; a board that does not start keeps serial number 0.
void readSerialNumber(BoardEntry& entry) {
  auto board = std::make_unique<BoardDeviceContext>(0, entry);
  if (NT_SUCCESS(startBoardHardware(*board))) {
    board->calibration.readBoardInfo();
    entry.serialNumber = board->calibration.serialNumber();
  }
  unmapWindows(*board);
}

void deleteListedKeys(std::uint32_t from) {
  for (std::uint32_t i = from; i < kFinderListedKeys; ++i) vmm::RegDeleteKey(HKEY_LOCAL_MACHINE, listKeyPath(i).c_str());
}

bool setDword(HKEY key, const char* name, std::uint32_t value) {
  return vmm::RegSetValueEx(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
         ERROR_SUCCESS;
}

bool holdsDword(HKEY key, const char* name, std::uint32_t value) {
  DWORD type = 0;
  std::uint32_t stored = 0;
  DWORD size = sizeof stored;
  return vmm::RegQueryValueEx(key, name, &type, reinterpret_cast<BYTE*>(&stored), &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof stored && stored == value;
}

// Every entered board is listed, started or not; no AliasName. Another
// process's finder reads the same list, so the key is never deleted first:
// values it already holds are left alone, others written over in place.
void listBoard(const BoardEntry& entry, std::uint32_t index) {
  const std::string path = listKeyPath(index);
  HKEY key = nullptr;
  if (vmm::RegCreateKey(HKEY_LOCAL_MACHINE, path.c_str(), &key) != ERROR_SUCCESS) return;
  const std::pair<const char*, std::uint32_t> values[] = {{"DeviceType", entry.deviceType},
                                                          {"Location", entry.location()},
                                                          {"SerialNumber", entry.serialNumber},
                                                          {"Protocol", entry.protocol}};
  bool changed = false;
  for (const auto& [name, value] : values) {
    if (holdsDword(key, name, value)) continue;
    changed = true;
    if (!setDword(key, name, value)) break;
  }
  if (changed) vmm::RegFlushKey(key);
  vmm::RegCloseKey(key);
}

std::uint32_t onDynamicInit() {
  std::vector<BoardEntry> boards = findBoards();
  for (BoardEntry& entry : boards) readSerialNumber(entry);
  for (std::uint32_t i = 0; i < boards.size(); ++i) listBoard(boards[i], i);
  // Keys past the last board go once the boards are listed.
  deleteListedKeys(static_cast<std::uint32_t>(boards.size()));
  return vmm::kVxdSuccess;
}

std::uint32_t finderConfigHandler(std::uint32_t function, vmm::DevNode, void*) {
  return function == vmm::kConfigStop || function == vmm::kConfigRemove ? vmm::kCrSuccess : vmm::kCrDefault;
}

vmm::DevNode registeredNode = 0;

}  // namespace

std::uint32_t finderVxdControl(vmm::ControlMessage message, const vmm::ControlArgs& args) {
  switch (message) {
    case vmm::ControlMessage::SysDynamicDeviceInit:
      return onDynamicInit();
    case vmm::ControlMessage::SysDynamicDeviceExit:
      // The list stays: the boards are still there, and another process's
      // board VxDs and library read it while this process goes.
      if (registeredNode != 0) vmm::CmUnregisterDeviceDriver(std::exchange(registeredNode, 0));
      return vmm::kVxdSuccess;
    case vmm::ControlMessage::PnpNewDevnode: {
      if (args.loadType != vmm::kLoadAsDevLoader) return vmm::kCrDefault;
      constexpr std::uint32_t kRegistrationFlags = 3;
      const std::uint32_t answer = vmm::CmRegisterDeviceDriver(args.devNode, finderConfigHandler, nullptr, kRegistrationFlags);
      if (answer == vmm::kCrSuccess) registeredNode = args.devNode;
      return answer;
    }
    default:
      // Device control, open and close included, does nothing.
      return vmm::kVxdSuccess;
  }
}

}  // namespace drivers::pci
