/*
 * Brings a board from its PCI configuration to a loaded FPGA. The configuration copy yields two
 * base addresses, whose mapped windows give board.registers its access; the EEPROM check and the
 * FPGA load then work through those registers, so mapping must come first. Unmapping undoes the
 * mapping and detaches the registers.
 */
#include "drivers/pci/board_bring_up.h"

#include <cstring>

#include "drivers/pci/fpga_loader.h"
#include "kernel/ntddk.h"

namespace drivers::pci {
namespace {

// The low four bits of a memory BAR are flags: 0xFEBFF008 gives address 0xFEBFF000.
constexpr std::uint32_t kMemoryBarMask = 0xFFFFFFF0;

}  // namespace

// Copes with one window or none mapped, and clearing the pointers makes a second call harmless.
void unmapWindows(BoardDeviceContext& board) {
  if (board.bridgeWindow != nullptr) MmUnmapIoSpace(board.bridgeWindow, kBridgeWindowBytes);
  if (board.fpgaWindow != nullptr) MmUnmapIoSpace(board.fpgaWindow, kFpgaWindowBytes);
  board.bridgeWindow = nullptr;
  board.fpgaWindow = nullptr;
  board.registers.attach(nullptr, nullptr);
}

// GetPortInfoFromPortDevice: configuration copy, both base addresses mapped.
NTSTATUS mapWindows(BoardDeviceContext& board) {
  if (!readAllPciConfigRegs(board.entry, board.configRegs)) return STATUS_DEVICE_DOES_NOT_EXIST;
  std::uint32_t bar0 = 0;
  std::uint32_t bar2 = 0;
  std::memcpy(&bar0, board.configRegs + config::kBar0, 4);
  std::memcpy(&bar2, board.configRegs + config::kBar2, 4);
  // Both windows are memory windows; an I/O or empty BAR cannot be mapped.
  if ((bar0 & 1) != 0 || (bar2 & 1) != 0 || (bar0 & kMemoryBarMask) == 0 || (bar2 & kMemoryBarMask) == 0) {
    return STATUS_DEVICE_DOES_NOT_EXIST;
  }
  PHYSICAL_ADDRESS bridgeBase{};
  PHYSICAL_ADDRESS fpgaBase{};
  bridgeBase.QuadPart = bar0 & kMemoryBarMask;
  fpgaBase.QuadPart = bar2 & kMemoryBarMask;
  board.bridgeWindow = MmMapIoSpace(bridgeBase, kBridgeWindowBytes, MmNonCached);
  board.fpgaWindow = MmMapIoSpace(fpgaBase, kFpgaWindowBytes, MmNonCached);
  // One window may have been mapped, so it is released before failing.
  if (board.bridgeWindow == nullptr || board.fpgaWindow == nullptr) {
    unmapWindows(board);
    return STATUS_DEVICE_DOES_NOT_EXIST;
  }
  board.registers.attach(static_cast<volatile std::uint8_t*>(board.bridgeWindow),
                         static_cast<volatile std::uint8_t*>(board.fpgaWindow));
  return STATUS_SUCCESS;
}

// If the EEPROM check or the load fails, the windows stay mapped until unmapWindows is called.
NTSTATUS startBoardHardware(BoardDeviceContext& board) {
  NTSTATUS status = mapWindows(board);
  if (!NT_SUCCESS(status)) return status;
  status = checkForEEPROM(board.registers);
  if (!NT_SUCCESS(status)) return status;
  status = loadFpga(board.registers);
  // The latency timer is set whatever the load gave.
  writePciConfigReg(board.entry, config::kLatency, 0xFFFF00FF, 0x0000FF00);
  return status;
}

}  // namespace drivers::pci
