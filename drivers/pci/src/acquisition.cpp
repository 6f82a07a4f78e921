// The acquisition run: arm, the DMA chain into the ring, the thread's step
// that counts whole scans, finds the start and stop events and copies scans
// to the caller's buffer, and the transfer commands.
#include <algorithm>
#include <cstring>

#include "driver_contract/error_numbers.h"
#include "drivers/common/requests/served_request.h"
#include "drivers/common/engine/trigger_level.h"
#include "drivers/pci/acquisition_config.h"
#include "drivers/pci/commands.h"
#include "drivers/pci/engine_parts.h"
#include "drivers/pci/scan_counting.h"
#include "kernel/pool.h"
#include "kernel/timing.h"

namespace drivers::pci {
namespace {

namespace cerr = driver_contract::err;

constexpr std::uint32_t kRingMask = kRingSamples - 1;
constexpr std::uint32_t kPage = 4096;
constexpr std::uint32_t kHoldBackSamples = 66;
constexpr int kDmaPolls = 2000;
constexpr int kSelfTestWaits = 15;
constexpr LONGLONG kSelfTestWaitTicks = 100'000;  // 10 ms
constexpr std::uint32_t kDmaMode = 0x21AC1;
constexpr std::uint32_t kLinkFlags = 0x9;  // in PCI memory, local to PCI
constexpr std::uint32_t kLinkInterrupt = 0x4;  // interrupt after this descriptor
// Pages of the ring between two interrupts: an eighth of it.
constexpr std::size_t kPagesPerInterrupt = 8;
constexpr std::uint8_t kDmaEnableStartClear = 0x0B;
constexpr std::uint8_t kDmaEnableBit = 0x01;
constexpr std::uint8_t kDmaAbortBit = 0x04;
constexpr std::uint8_t kDmaDoneBit = 0x10;
constexpr int kAcqDmaBit = 1;
// Acquisition control: scanning halted, the FIFO and the DMA left running.
constexpr std::uint16_t kPacerHalt = 0x10;
// Steps a halted board needs to settle: a few; the bound only keeps a board
// whose counter never settles from holding the disarm.
constexpr int kRestSteps = 1000;

std::uint32_t physical(const void* address) {
  return static_cast<std::uint32_t>(MmGetPhysicalAddress(const_cast<void*>(address)).QuadPart);
}

// adcSetupChainDescriptors: a circular chain of descriptors, one per
// physical page of the ring; every eighth of the ring, and its end, ask
// for an interrupt, which wakes the acquisition thread.
std::uint32_t setupChain(BoardDeviceContext& board) {
  auto& descriptors = board.acqDescriptors;
  std::vector<std::size_t> usable;
  for (std::size_t i = 0; i < descriptors.size(); ++i) {
    const std::uint32_t first = physical(&descriptors[i]);
    const std::uint32_t last = physical(reinterpret_cast<const std::uint8_t*>(&descriptors[i]) + 15);
    if (last == first + 15) {
      usable.push_back(i);
    } else {
      descriptors[i].next = 0xFFFFFFFF;
    }
  }
  const std::uint32_t head = physical(&descriptors[usable.front()]);
  const auto* ring = reinterpret_cast<const std::uint8_t*>(board.acqRing.data());
  std::uint32_t covered = 0;
  std::size_t used = 0;
  const std::uint32_t firstOffset = physical(ring) % kPage;
  while (covered < kRingBytes && used < usable.size()) {
    DmaDescriptor& d = descriptors[usable[used]];
    const std::uint32_t part = covered == 0 ? kPage - firstOffset : kPage;
    d.pciAddress = physical(ring + covered);
    d.localAddress = fpga::kAcqFifo;
    d.byteCount = std::min<std::uint32_t>(part, static_cast<std::uint32_t>(kRingBytes) - covered);
    covered += d.byteCount;
    ++used;
    const std::uint32_t interrupt = used % kPagesPerInterrupt == 0 ? kLinkInterrupt : 0;
    d.next = (used < usable.size() ? physical(&descriptors[usable[used]]) : head) | kLinkFlags | interrupt;
  }
  descriptors[usable[used - 1]].next = head | kLinkFlags | kLinkInterrupt;
  return head;
}

void setupDmaTransfer(BoardDeviceContext& board) {
  const BoardRegisters& r = board.registers;
  const std::uint32_t head = setupChain(board);
  r.writeBridge32(bridge::kDma1Mode, kDmaMode);
  r.writeBridge32(bridge::kDma1Mode + 4, 0);
  r.writeBridge32(bridge::kDma1Mode + 8, 0);
  r.writeBridge32(bridge::kDma1Mode + 12, 0);
  r.writeBridge32(bridge::kDma1Mode + 16, (head & ~0x6u) | kLinkFlags);
  r.writeBridge32(bridge::kDmaThreshold, r.readBridge32(bridge::kDmaThreshold) & 0xFFFF);
}

void startDma(BoardDeviceContext& board) {
  board.registers.writeBridge8(bridge::kDma1CommandStatus, kDmaEnableStartClear);
  board.registers.write16(fpga::kDmaControl, 0x11);
  board.registers.dmaRunning.fetch_or(kAcqDmaBit);
  board.acquisitionDmaRunning = true;
}

void stopDma(BoardDeviceContext& board) {
  const BoardRegisters& r = board.registers;
  r.write16(fpga::kDmaControl, 0x10);
  std::uint8_t command = r.readBridge8(bridge::kDma1CommandStatus);
  if ((command & kDmaEnableBit) != 0) {
    for (int i = 0; i < kDmaPolls && (command & kDmaDoneBit) != 0; ++i) command = r.readBridge8(bridge::kDma1CommandStatus);
    r.writeBridge8(bridge::kDma1CommandStatus, static_cast<std::uint8_t>(command & ~kDmaEnableBit));
    r.writeBridge8(bridge::kDma1CommandStatus, static_cast<std::uint8_t>((command & ~kDmaEnableBit) | kDmaAbortBit));
    for (int i = 0; i < kDmaPolls; ++i) {
      if ((r.readBridge8(bridge::kDma1CommandStatus) & kDmaDoneBit) != 0) break;
    }
  }
  board.registers.dmaRunning.fetch_and(~kAcqDmaBit);
  board.acquisitionDmaRunning = false;
}

// adcDisarmAcquisition; the caller holds the acquisition's lock.
void disarmAcquisition(BoardDeviceContext& board) {
  const BoardRegisters& r = board.registers;
  r.write16(fpga::kTrigControl, 0);
  r.write16(fpga::kTrigControl, 0x10);
  r.write16(fpga::kAcqControl, 0x10);
  r.write16(fpga::kAcqControl, 0x30);
  stopDma(board);
  enableAcquisitionInterrupt(board, false);
  board.acquisition.status &= static_cast<std::uint16_t>(~(acq::kActive | acq::kTriggered));
}

void disarm(BoardDeviceContext& board) {
  disarmAcquisition(board);
  board.acquisition.pending = 0;
}

// adcStop; the caller holds the acquisition's lock.
void stopTransfer(BoardDeviceContext& board) {
  AcquisitionState& state = board.acquisition;
  if ((state.status & acq::kTransferActive) == 0) return;
  state.status &= static_cast<std::uint16_t>(~acq::kTransferActive);
  state.buffer.reset();
  KeSetEvent(&board.statusChangeEvent, 0, FALSE);
}

void wakeThread(BoardDeviceContext& board) {
  if (board.acquisitionWorker) board.acquisitionWorker->wake();
}

bool kickWorker(BoardDeviceContext& board) {
  return kickAfterArm(board.acquisitionWorker.get(), board.acquisitionLock, [&board] { disarm(board); });
}

// copyNewScans: n scans from the read position to the caller's buffer.
void copyNewScans(BoardDeviceContext& board, std::uint32_t n) {
  AcquisitionState& state = board.acquisition;
  if ((state.status & acq::kTransferActive) == 0) {
    state.pending += n;
    return;
  }
  bool full = false;
  if (!state.cycle && state.transferred + n > state.capacityScans) {
    const std::uint32_t fit = state.capacityScans - state.transferred;
    state.pending += n - fit;
    n = fit;
    full = true;
  }
  auto* out = reinterpret_cast<std::uint16_t*>(state.buffer->bytes().data());
  std::uint32_t samples = n * state.chanCount;
  while (samples > 0) {
    const std::uint32_t piece = std::min({samples, state.bufferSamples - state.bufferPosition,
                                          static_cast<std::uint32_t>(kRingSamples) - state.readPosition});
    std::memcpy(out + state.bufferPosition, board.acqRing.data() + state.readPosition, piece * 2);
    samples -= piece;
    state.bufferPosition = (state.bufferPosition + piece) % state.bufferSamples;
    state.readPosition = (state.readPosition + piece) & kRingMask;
  }
  state.transferred += n;
  if (full) stopTransfer(board);
}

// A board taken off the bus reads all ones everywhere: its counter and
// status would count scans that were never made and flag every fault at
// once. The step asks of each status it acts on, since the board may leave
// between two of its reads.
bool boardGone(const BoardDeviceContext& board, std::uint16_t status) {
  return status == 0xFFFF && !boardAnswers(board.entry);
}

// The run ends as the portable units' does when they stop answering, with
// the scans already delivered; the board is not touched again (writes to it
// are lost, and a status poll would never settle).
void endRunOfGoneBoard(BoardDeviceContext& board) {
  AcquisitionState& state = board.acquisition;
  board.registers.dmaRunning.fetch_and(~kAcqDmaBit);
  board.acquisitionDmaRunning = false;
  state.status &= static_cast<std::uint16_t>(~(acq::kActive | acq::kTriggered));
  state.pending = 0;
  state.pendingError = cerr::kNotOnline;
  stopTransfer(board);
}

// readAcqScanCounter: whole scans in memory, holding back the newest while
// the counter moves.
std::uint32_t readAcqScanCounter(BoardDeviceContext& board) {
  AcquisitionState& state = board.acquisition;
  const BoardRegisters& r = board.registers;
  std::uint16_t counter = r.read16(fpga::kAcqScanCounter);
  std::uint16_t status = r.read16(fpga::kAcqStatus);
  // The counter may have been read off a board already gone; the fault
  // check that follows ends the run.
  if (boardGone(board, status)) return state.scanCount;
  if (state.phase == 0 && state.triggerControl != 0 && !state.start.hardwareSeen) {
    if ((r.read16(fpga::kTrigStatus) & 0x8) != 0) {
      state.start.hardwareSeen = true;
    } else {
      state.moving = true;
      return state.scanCount;
    }
  }
  const auto takeValue = [&](std::uint16_t value) {
    state.scanCount = extendScanCount(state.scanCount, state.lastCounter, value);
    state.lastCounter = value;
  };
  const bool settled = (status & 9) == 0 && counter == state.lastRaw && !state.moving;
  state.lastRaw = counter;
  if (settled) {
    if (counter != state.lastCounter) {
      takeValue(counter);
      if (state.oddChanCount && (status & 2) != 0) {
        // The DMA moves pairs: the newest scan's last sample waits in the FIFO.
        const std::uint16_t sample = r.read16(fpga::kAcqResults);
        const std::uint16_t again = r.read16(fpga::kAcqScanCounter);
        status = r.read16(fpga::kAcqStatus);
        if ((status & 9) == 0 && again == counter) {
          const std::uint32_t last = (state.scanCount * state.chanCount - 1) & kRingMask;
          board.acqRing[last] = sample;
        } else {
          state.scanCount -= 1;
        }
      }
    }
  } else {
    const std::uint16_t d = static_cast<std::uint16_t>(counter - state.lastCounter);
    if (d > state.holdBack) takeValue(static_cast<std::uint16_t>(counter - state.holdBack));
  }
  state.moving = (status & 9) != 0;
  return state.scanCount;
}

// computeScansAcquired; counts are modular, so the 32-bit wrap costs no scan.
std::uint32_t computeScansAcquired(BoardDeviceContext& board) {
  AcquisitionState& state = board.acquisition;
  state.previous = state.current;
  state.current = state.phase == 2 ? state.stopScan : readAcqScanCounter(board);
  return scansBetween(state.previous, state.current);
}

bool checkFatalErrors(BoardDeviceContext& board, std::uint32_t n) {
  AcquisitionState& state = board.acquisition;
  const std::uint16_t status = board.registers.read16(fpga::kAcqStatus);
  if (boardGone(board, status)) {
    endRunOfGoneBoard(board);
    return true;
  }
  struct Fatal {
    std::uint16_t bit;
    std::uint32_t error;
  };
  static constexpr Fatal kFatal[] = {{0x80, 147}, {0x100, 145}, {0x40, 146}, {0x04, err::kOverrun}};
  for (const Fatal& fatal : kFatal) {
    if ((status & fatal.bit) == 0) continue;
    state.pendingError = fatal.error;
    disarm(board);
    stopTransfer(board);
    return true;
  }
  if (static_cast<std::uint64_t>(state.pending) + n + state.previousStep > state.ringScans) {
    disarm(board);
    stopTransfer(board);
    state.pendingError = err::kRingOverrun;
    return true;
  }
  state.previousStep = n;
  return false;
}

// The scan (1-based within the n) whose trigger sample fires, or 0.
std::uint32_t testScans(BoardDeviceContext& board, EventBlock& block, std::uint32_t n) {
  AcquisitionState& state = board.acquisition;
  const common::TriggerTest test = common::triggerTestOf(block.event);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint16_t sample = board.acqRing[state.eventPosition];
    state.eventPosition = (state.eventPosition + state.chanCount) & kRingMask;
    if (common::triggerFires(test, block.edgeArmed, sample)) return i + 1;
  }
  return 0;
}

void setupStopEvent(BoardDeviceContext& board, std::uint32_t startScan) {
  AcquisitionState& state = board.acquisition;
  state.phase = 1;
  state.eventPosition = ((state.stop.phaseScans + startScan - 1) * state.chanCount + state.stop.position()) & kRingMask;
  state.status |= acq::kTriggered;
  board.registers.write16(fpga::kTrigControl, 0);
  board.registers.write16(fpga::kTrigControl, 0x10);
  KeSetEvent(&board.statusChangeEvent, 0, FALSE);
}

void stopAt(BoardDeviceContext& board, std::uint32_t stopScan) {
  AcquisitionState& state = board.acquisition;
  state.phase = 2;
  stopDma(board);
  state.stopScan = stopScan;
  state.current = state.previous;
  copyNewScans(board, computeScansAcquired(board));
  disarmAcquisition(board);
  stopTransfer(board);
  KeSetEvent(&board.statusChangeEvent, 0, FALSE);
}

// The start scan of the phase-0 block within the n new scans, or 0.
std::uint32_t findStart(BoardDeviceContext& board, std::uint32_t n) {
  AcquisitionState& state = board.acquisition;
  EventBlock& start = state.start;
  if (start.softwareTriggered) return start.eventScan == 0 ? 1 : start.eventScan;
  switch (start.type()) {
    case acq::kImmediate:
      return 1;
    case acq::kDigitalTrigger:
    case acq::kAnalogTrigger:
      return start.hardwareSeen ? 1 : 0;
    case acq::kLevel:
    case acq::kPattern: {
      const std::uint32_t hit = testScans(board, start, n);
      return hit == 0 ? 0 : state.current - n + hit;
    }
    default:
      return 0;
  }
}

void checkForEvents(BoardDeviceContext& board, std::uint32_t n) {
  AcquisitionState& state = board.acquisition;
  while (n > 0 && state.phase != 2) {
    if (state.phase == 0) {
      if (state.start.remaining >= n) {
        state.start.remaining -= n;
        return;
      }
      n -= state.start.remaining;
      state.start.remaining = 0;
      const std::uint32_t startScan = findStart(board, n);
      if (startScan == 0) return;
      state.readPosition = ((startScan - state.start.phaseScans - 1) * state.chanCount) & kRingMask;
      copyNewScans(board, state.start.phaseScans);
      setupStopEvent(board, startScan);
      state.previous = startScan - 1;
      n = state.current - startScan + 1;
      continue;
    }
    EventBlock& stop = state.stop;
    if (n < stop.remaining) {
      stop.remaining -= n;
      copyNewScans(board, n);
      return;
    }
    // The last post-start scans of this step are delivered with the rest:
    // copying only the n after them would leave the copy that many scans
    // behind for the rest of the run.
    const std::uint32_t lastCounted = stop.remaining;
    n -= lastCounted;
    stop.remaining = 0;
    std::uint32_t stopScan = 0;
    switch (stop.type()) {
      case acq::kAfterCount:
        stopScan = state.current - n;
        break;
      case acq::kSoftware:
        if (stop.softwareTriggered) stopScan = stop.eventScan;
        break;
      case acq::kLevel:
      case acq::kPattern: {
        const std::uint32_t hit = testScans(board, stop, n);
        if (hit != 0) stopScan = state.current - n + hit;
        break;
      }
      default:
        break;
    }
    if (stopScan == 0) {
      copyNewScans(board, lastCounted + n);
      return;
    }
    stopAt(board, stopScan);
    return;
  }
}

void setupStartEvent(BoardDeviceContext& board) {
  AcquisitionState& state = board.acquisition;
  state.phase = 0;
  for (EventBlock* block : {&state.start, &state.stop}) {
    block->edgeArmed = false;
    block->softwareTriggered = false;
    block->hardwareSeen = false;
  }
  state.eventPosition = (state.start.phaseScans * state.chanCount + state.start.position()) & kRingMask;
  if (state.start.type() == acq::kAnalogTrigger) {
    board.registers.writeTrigHysteresis(state.hysteresis);
    board.registers.writeTrigThreshold(state.threshold);
  }
}

void setupPacerClock(BoardDeviceContext& board) {
  AcquisitionState& state = board.acquisition;
  const BoardRegisters& r = board.registers;
  const std::uint32_t source = state.clockSource;
  if ((source & 0xFF) == 3) {
    state.select = (source & 0x100) != 0 ? 0x32 : 0x132;
    return;
  }
  r.write16(fpga::kAcqControl, (source & 0xFF) == 4 ? 0x61 : 0x60);
  r.write32(fpga::kAcqPacerLow, state.pacerLow);
  r.write16(fpga::kAcqPacerHigh, state.pacerHigh);
  state.select = (source & 0x1000) != 0 ? 0x38 : 0x30;
}

// The output set to start with the acquisition joins this select once.
void joinOutput(BoardDeviceContext& board) {
  if (board.output.startWithAcquisition.exchange(false)) board.acquisition.select |= 0x34;
}

// adcArm with the lock held; the error number.
std::uint32_t arm(BoardDeviceContext& board) {
  AcquisitionState& state = board.acquisition;
  const BoardRegisters& r = board.registers;
  if ((state.status & acq::kActive) != 0) return cerr::kArmed;
  if (!state.configured) return cerr::kNotConfigured;
  disarm(board);
  state.start.remaining = state.start.type() == acq::kSoftware || state.start.type() == acq::kLevel ||
                                  state.start.type() == acq::kPattern
                              ? state.start.phaseScans
                              : 0;
  state.stop.remaining = state.stop.phaseScans;
  state.readPosition = 0;
  state.scanCount = state.previous = state.current = state.stopScan = 0;
  state.lastCounter = state.lastRaw = 0;
  state.pending = 0;
  state.previousStep = 0;
  state.moving = true;
  state.holdBack = kHoldBackSamples / state.chanCount;
  state.ringScans = static_cast<std::uint32_t>(kRingSamples) / state.chanCount;
  setupStartEvent(board);
  setupPacerClock(board);
  joinOutput(board);
  setupDmaTransfer(board);
  enableAcquisitionInterrupt(board, true);
  r.write16(fpga::kAcqControl, 0x03);
  startDma(board);
  r.write16(fpga::kAcqControl, 0x11);
  for (int i = 0; i < kDmaPolls; ++i) {
    const std::uint16_t status = r.read16(fpga::kAcqStatus);
    if ((status & 0x1C7) != 0) {
      disarm(board);
      return err::kHardwareNotStarted;
    }
    if ((status & 0x18) == 0x10) break;
  }
  KeStallExecutionProcessor(10);
  for (unsigned counter = 0; counter < state.scannedCounters.size(); ++counter) {
    if (state.scannedCounters[counter] != 0) markCounterScanned(board, counter, state.scannedCounters[counter]);
  }
  if (state.triggerControl != 0) {
    r.write16(fpga::kAcqControl, state.select);
    r.write16(fpga::kTrigControl, state.triggerControl);
  } else {
    r.write16(fpga::kAcqControl, static_cast<std::uint16_t>(state.select | 0x31));
  }
  state.status |= acq::kActive;
  state.pendingError = 0;
  return cerr::kNone;
}

// At the client's disarm of a running acquisition: once the pacer has
// halted, the step runs until the scan counter has settled, so the scans the
// FIFO and the DMA still carried, and the newest the count held back, reach
// the caller's buffer before the disarm stops the DMA.
void takeRestOfRun(BoardDeviceContext& board) {
  AcquisitionState& state = board.acquisition;
  if (!board.acquisitionDmaRunning || (state.status & acq::kActive) == 0 || state.phase == 2) return;
  board.registers.write16(fpga::kAcqControl, kPacerHalt);
  for (int step = 0; step < kRestSteps && board.acquisitionDmaRunning && state.phase != 2; ++step) {
    const std::uint32_t n = computeScansAcquired(board);
    if (checkFatalErrors(board, n)) return;
    checkForEvents(board, n);
    if (n == 0 && !state.moving && state.lastRaw == state.lastCounter) return;
  }
}

}  // namespace

bool acquisitionDmaRunning(BoardDeviceContext& board) { return board.acquisitionDmaRunning.load(); }

void checkEventsAndMoveData(BoardDeviceContext& board) {
  std::lock_guard guard(board.acquisitionLock);
  if (!board.acquisitionDmaRunning) return;
  const std::uint32_t n = computeScansAcquired(board);
  if (checkFatalErrors(board, n)) {
    KeSetEvent(&board.statusChangeEvent, 0, FALSE);
    return;
  }
  checkForEvents(board, n);
  if (board.acquisitionDmaRunning) rearmAcquisitionInterrupt(board);
}

void adcArm(BoardDeviceContext& board, Record& record) {
  {
    std::lock_guard guard(board.acquisitionLock);
    record.errorCode() = arm(board);
  }
  if (record.errorCode() == cerr::kNone && !kickWorker(board)) record.errorCode() = cerr::kArmed;
}

void adcDisarmCommand(BoardDeviceContext& board, Record&) {
  std::lock_guard guard(board.acquisitionLock);
  takeRestOfRun(board);
  disarm(board);
}

void adcStart(BoardDeviceContext& board, Record& record) {
  AcquisitionState& state = board.acquisition;
  {
    std::lock_guard guard(board.acquisitionLock);
    if ((state.status & acq::kTransferActive) != 0) {
      record.errorCode() = cerr::kTransferRunning;
      return;
    }
    if (!state.configured) {
      record.errorCode() = cerr::kNotConfigured;
      return;
    }
  }
  auto buffer = std::make_unique<common::UserBufferLock>(record[AdcStart::buffer], record[AdcStart::bufferSamples] * 2);
  if (!buffer->ok()) {
    record.errorCode() = cerr::kBufferNotLocked;
    return;
  }
  // Under the acquisition's lock, which its step also takes, the step
  // sees a complete transfer or none.
  std::lock_guard guard(board.acquisitionLock);
  if ((state.status & acq::kTransferActive) != 0) {
    record.errorCode() = cerr::kTransferRunning;
    return;
  }
  state.buffer = std::move(buffer);
  state.bufferSamples = record[AdcStart::bufferSamples];
  state.bufferPosition = 0;
  state.cycle = (record[AdcStart::flags] & AdcStart::kCycle) != 0;
  state.transferred = 0;
  state.capacityScans = record[AdcStart::bufferSamples] / state.chanCount;
  state.status |= acq::kTransferActive;
  if (state.pending > 0) {
    const std::uint32_t pending = state.pending;
    state.pending = 0;
    copyNewScans(board, pending);
  }
  if ((state.status & acq::kActive) == 0) stopTransfer(board);
}

void adcStopCommand(BoardDeviceContext& board, Record&) {
  {
    std::lock_guard guard(board.acquisitionLock);
    stopTransfer(board);
  }
  wakeThread(board);
}

void adcSoftTrig(BoardDeviceContext& board, Record&) {
  std::lock_guard guard(board.acquisitionLock);
  AcquisitionState& state = board.acquisition;
  EventBlock& block = state.phase == 0 ? state.start : state.stop;
  if (state.phase == 2 || block.remaining != 0) return;
  block.eventScan = readAcqScanCounter(board);
  block.softwareTriggered = true;
}

void adcGetStatus(BoardDeviceContext& board, Record& record) {
  std::lock_guard guard(board.acquisitionLock);
  AcquisitionState& state = board.acquisition;
  record.errorCode() = state.pendingError;
  state.pendingError = 0;
  record[AdcStatus::transferred] = state.transferred * state.chanCount;
  record[AdcStatus::status] = state.status;
}

void waitForStatusChg(BoardDeviceContext& board, Record& record) {
  common::waitForStatusChange(board.statusChangeEvent, record);
}

std::uint32_t adcTestInputDma(BoardDeviceContext& board, bool digital) {
  {
    std::lock_guard guard(board.acquisitionLock);
    disarm(board);
    stopTransfer(board);
    ConfigRequest request;
    request.postCount = 2000;
    request.periodNs = 5000;
    request.chanCount = 1;
    request.entries = {ScanEntry{0, 0, digital ? 5u : 6u}};
    board.acquisition.configured = false;
    if (configureAcquisition(board, request) != cerr::kNone || arm(board) != cerr::kNone) return 0;
  }
  if (!kickWorker(board)) return 0;
  // 15 waits of 10 ms (not 1 ms), each followed by a step of the thread:
  // the newest scans are held back until the counter has moved on, so 15 ms
  // in all could never see the end of the test's transfer.
  for (int i = 0; i < kSelfTestWaits; ++i) {
    LARGE_INTEGER interval{};
    interval.QuadPart = -kSelfTestWaitTicks;
    KeDelayExecutionThread(KernelMode, FALSE, &interval);
    wakeThread(board);
    std::lock_guard guard(board.acquisitionLock);
    if ((board.acquisition.status & acq::kActive) == 0) {
      const bool all = board.acquisition.pending == 2000;
      disarm(board);
      return all ? 200000 : 0;
    }
  }
  std::lock_guard guard(board.acquisitionLock);
  disarm(board);
  return 0;
}

bool initializeAdc(BoardDeviceContext& board) {
  if (board.vxdBuild && !board.acquisitionLock.useVmmForm()) return false;
  {
    std::lock_guard guard(board.acquisitionLock);
    board.acquisition.status = 0;
    disarm(board);
    stopTransfer(board);
  }
  board.calibration.readCalConstants(common::calibration::StoredTable::Factory);
  board.calibration.activateReferenceDacs();
  if (!board.acquisitionWorker) {
    board.acquisitionWorker = std::make_unique<BoardThread>([&board] { return acquisitionDmaRunning(board); },
                                                            [&board] { checkEventsAndMoveData(board); });
  }
  connectAcquisitionInterrupt(board);
  return true;
}

void uninitializeAdc(BoardDeviceContext& board) {
  {
    std::lock_guard guard(board.acquisitionLock);
    disarm(board);
    stopTransfer(board);
  }
  disconnectAcquisitionInterrupt(board);
  if (board.acquisitionWorker) board.acquisitionWorker->stop();
  board.acquisitionLock.release();
}

}  // namespace drivers::pci
