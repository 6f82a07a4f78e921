// One channel's level measured with a short acquisition: the channel alone
// in the scan list, taken through the bank's read-back trim with the
// raw constants, the samples that arrive within 0.2 s averaged.
#include <thread>

#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/expansion_diagnostics.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

// More scans are asked for than are ever read, so the 1,000-sample cap is reached before the run's
// 1,024 scans are used up.
constexpr std::uint32_t kScans = 1'024, kMaxSamples = 1'000;
constexpr std::uint64_t kTakeLimit = 2'000'000;  // 0.2 s in 100-ns units
constexpr std::uint32_t kSettleMs = 200;
constexpr std::uint8_t kStart = 1, kDataBits = 0x0E;

AcqSettings measurementSettings(unsigned channel) {
  AcqSettings acq;
  acq.scan[0] = ScanSlot{static_cast<std::uint16_t>(channel), 0, false, 0};
  acq.chanCount = 1;
  acq.mode = 0;
  acq.preCount = 0;
  acq.postCount = kScans;
  acq.pre = {0, 0};
  acq.post = {1, 1'000};
  acq.triggerIndex = 0;
  acq.immediate = true;
  acq.triggerCount = 0;
  acq.reconfigure = true;
  return acq;
}

}  // namespace

// Returns the signed average as a 16-bit pattern; 0 also stands for a failed arm or no samples. It
// halts the unit and resets the FIFO, so a caller must not have an acquisition armed.
std::uint16_t measureChannel(Unit& unit, unsigned channel) {
  Tremolux& engine = engineOf(unit);
  ImageStore& store = imageStore(unit);
  const unsigned bank = bankOfChannel(channel);
  selectBank(unit, bank);
  adcFifoSetCmdShadow(unit, false, fifo::kPacked);
  // Copies taken before the overrides below; with no early return, every path reaches the restore
  // at the end.
  const AcqSettings before = engine.acq;
  const CalibrationSwitches calibration = engine.calibration;
  const bool bypass = store.expansionBypass;
  const std::uint8_t inputMode = engine.inputMode;
  engine.inputMode = 0;
  engine.acq = measurementSettings(channel);
  store.expansionBypass = true;
  engine.calibration.raw = true;
  engine.calibration.bypassGain = store.trims[bank].gain;
  engine.calibration.bypassOffset = store.trims[bank].offset;

  std::int64_t sum = 0;
  std::uint32_t count = 0;
  if (armStep(unit) == 0 && unit.link.online != 0) {
    common::settleMilliseconds(unit.link.os, kSettleMs);
    writeRegister(unit, reg::kControl, kStart);
    if (engine.fifo.type == fifo::kType2) adcFifoSetCommand(unit, true, 0);
    const std::uint64_t start = common::getElapsedTime(unit.link.os, 0);
    while (count < kMaxSamples && unit.link.online != 0 && common::getElapsedTime(unit.link.os, start) < kTakeLimit) {
      if ((readRegister(unit, reg::kStatus) & kDataBits) == 0) {
        // An empty FIFO is waited on only until the first sample; after that, a gap ends the
        // measurement with what has arrived.
        if (count > 0) break;
        std::this_thread::yield();
        continue;
      }
      std::uint16_t word = 0;
      common::linkReadFifo(unit.link, std::span<std::uint16_t>(&word, 1));
      // Samples are two's complement: 0xFFFF adds -1, not 65,535.
      sum += static_cast<std::int16_t>(word);
      ++count;
    }
  }
  haltUnit(unit);
  adcFifoReset(unit, 0);
  dspFlush(unit);
  engine.calibration = calibration;
  store.expansionBypass = bypass;
  engine.inputMode = inputMode;
  engine.acq = before;
  // Must follow the restore, which would overwrite the flag: the unit was last armed with the
  // measurement's settings, not the restored ones.
  engine.acq.reconfigure = true;
  // The division is signed 64-bit and truncates toward zero: samples -3 and -4 sum to -7, giving
  // -3, returned as 0xFFFD.
  return static_cast<std::uint16_t>(count == 0 ? 0 : sum / count);
}

}  // namespace drivers::portable::tremolux
