// The board's FIFO samples by system DMA, block by block through the
// adapter's map registers.
#include <algorithm>

#include "board_device.h"
#include "kernel/clock.h"
#include "kernel/mdl.h"

namespace drivers::parallel_isa {
namespace {

constexpr std::uint32_t kLockFailed = 1;
constexpr std::uint32_t kBlockTimedOut = 6;
constexpr std::int64_t kBlockWaitTicks = 50 * kernel::kTicksPerMillisecond;
constexpr ULONG kPageBytes = 4096;

// The adapter is ours: keep its map-register base and let the reader go on.
IO_ALLOCATION_ACTION dmaControl(DEVICE_OBJECT*, IRP*, PVOID mapRegisterBase, PVOID context) {
  auto* board = static_cast<BoardDevice*>(context);
  board->mapRegisterBase = mapRegisterBase;
  KeSetEvent(&board->dmaDone, 0, FALSE);
  return KeepObject;
}

bool waitDmaDone(BoardDevice& board, std::int64_t ticks) {
  LARGE_INTEGER timeout;
  timeout.QuadPart = -ticks;
  const bool done = KeWaitForSingleObject(&board.dmaDone, Executive, KernelMode, FALSE, ticks > 0 ? &timeout : nullptr) ==
                    STATUS_SUCCESS;
  KeResetEvent(&board.dmaDone);
  return done;
}

}  // namespace

std::uint32_t dmaReadEntry(BoardDevice& board, std::uint16_t* destination, std::uint32_t samples) {
  const ULONG bytes = samples * sizeof(std::uint16_t);
  PMDL mdl = IoAllocateMdl(destination, bytes, FALSE, FALSE, nullptr);
  if (mdl == nullptr) return kLockFailed;
  if (!NT_SUCCESS(MmProbeAndLockPages(mdl, KernelMode, IoWriteAccess))) {
    IoFreeMdl(mdl);
    return kLockFailed;
  }
  Registers& registers = board.core->registers();
  registers.soReg(9, 0x20, 0x38);
  registers.soReg(20, 8, 8);
  const auto start = reinterpret_cast<std::uintptr_t>(destination);
  const ULONG pages = static_cast<ULONG>(((start % kPageBytes) + bytes + kPageBytes - 1) / kPageBytes);
  KeResetEvent(&board.dmaDone);
  // The adapter may be another transfer's for now; the routine runs when
  // it is handed over.
  const bool held = NT_SUCCESS(
      IoAllocateAdapterChannel(board.adapter, board.device, std::min(pages, board.mapRegisters), dmaControl, &board));
  if (held) waitDmaDone(board, 0);
  std::uint32_t result = held ? 0 : kBlockTimedOut;
  auto* at = reinterpret_cast<std::uint8_t*>(destination);
  ULONG remaining = bytes;
  while (result == 0 && remaining > 0) {
    ULONG length = remaining;
    IoMapTransfer(board.adapter, mdl, board.mapRegisterBase, at, &length, FALSE);
    if (length == 0) {
      result = kBlockTimedOut;
      break;
    }
    const bool done = waitDmaDone(board, kBlockWaitTicks);
    IoFlushAdapterBuffers(board.adapter, mdl, board.mapRegisterBase, at, length, FALSE);
    length -= std::min(length, HalReadDmaCounter(board.adapter));
    if (!done) result = kBlockTimedOut;
    remaining -= std::min(remaining, length);
    at += length;
    if (length == 0) result = kBlockTimedOut;
  }
  registers.soReg(9, 0, 0x38);
  registers.soReg(20, 0, 8);
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
  if (held) IoFreeAdapterChannel(board.adapter);
  board.mapRegisterBase = nullptr;
  return result;
}

}  // namespace drivers::parallel_isa
