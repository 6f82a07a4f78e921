// The acquisition DMA's interrupt. The ring's chain asks the bridge for an
// interrupt after every eighth of the ring. The service routine masks it
// (the bridge's DMA channel 1 enable) and a deferred call wakes the
// acquisition thread, which moves the scans at once instead of at its next
// 10 ms poll, then clears and unmasks the interrupt. At a high scan rate the
// ring is so drained long before it could fill; at a low one the poll still
// delivers the scans in time. Masked until the thread has been, interrupts
// never pile up ahead of it.
#include "drivers/pci/board_context.h"
#include "drivers/pci/engine_parts.h"
#include "drivers/pci/registers.h"
#include "kernel/hardware_description.h"
#include "kernel/interrupt.h"

namespace drivers::pci {
namespace {

constexpr std::uint8_t kDmaEnableBit = 0x01;
constexpr std::uint8_t kDmaClearInterruptBit = 0x08;
constexpr std::uint32_t kEnables = bridge::kIntCsrPciEnable | bridge::kIntCsrDma1Enable;

void wakeAcquisitionThread(KDPC*, PVOID context, PVOID, PVOID) {
  auto& board = *static_cast<BoardDeviceContext*>(context);
  if (board.acquisitionWorker) board.acquisitionWorker->wake();
}

// The line may be shared: the routine claims only the acquisition DMA's interrupt.
BOOLEAN acquisitionIsr(KINTERRUPT*, PVOID context) {
  auto& board = *static_cast<BoardDeviceContext*>(context);
  const BoardRegisters& r = board.registers;
  const std::uint32_t csr = r.readBridge32(bridge::kIntCsr);
  if ((csr & bridge::kIntCsrDma1Active) == 0 || (csr & bridge::kIntCsrDma1Enable) == 0) return FALSE;
  r.writeBridge32(bridge::kIntCsr, csr & ~bridge::kIntCsrDma1Enable);
  board.acquisitionInterruptMasked = true;
  KeInsertQueueDpc(&board.acquisitionDpc, nullptr, nullptr);
  return TRUE;
}

}  // namespace

void connectAcquisitionInterrupt(BoardDeviceContext& board) {
  if (board.acquisitionInterrupt != nullptr) return;
  KeInitializeDpc(&board.acquisitionDpc, wakeAcquisitionThread, &board);
  const ULONG line = board.configRegs[config::kInterruptLine];
  KIRQL irql = 0;
  KAFFINITY affinity = 0;
  const ULONG vector = HalGetInterruptVector(PCIBus, board.busNumber, line, line, &irql, &affinity);
  if (!NT_SUCCESS(IoConnectInterrupt(&board.acquisitionInterrupt, acquisitionIsr, &board, nullptr, vector, irql, irql,
                                     LevelSensitive, TRUE, affinity, FALSE))) {
    board.acquisitionInterrupt = nullptr;
  }
}

void disconnectAcquisitionInterrupt(BoardDeviceContext& board) {
  if (board.acquisitionInterrupt == nullptr) return;
  enableAcquisitionInterrupt(board, false);
  IoDisconnectInterrupt(board.acquisitionInterrupt);
  board.acquisitionInterrupt = nullptr;
  KeRemoveQueueDpc(&board.acquisitionDpc);
  KeFlushQueuedDpcs();
}

void enableAcquisitionInterrupt(BoardDeviceContext& board, bool on) {
  if (board.acquisitionInterrupt == nullptr) return;
  const BoardRegisters& r = board.registers;
  const std::uint32_t csr = r.readBridge32(bridge::kIntCsr);
  board.acquisitionInterruptMasked = false;
  r.writeBridge32(bridge::kIntCsr, on ? csr | kEnables : csr & ~bridge::kIntCsrDma1Enable);
}

void rearmAcquisitionInterrupt(BoardDeviceContext& board) {
  if (!board.acquisitionInterruptMasked.exchange(false)) return;
  const BoardRegisters& r = board.registers;
  // Only while the DMA runs: the chain runs on.
  r.writeBridge8(bridge::kDma1CommandStatus, kDmaEnableBit | kDmaClearInterruptBit);
  // The driver sets no other bit of the register.
  r.writeBridge32(bridge::kIntCsr, kEnables);
}

}  // namespace drivers::pci
