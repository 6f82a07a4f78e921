// The type-11 module's range check of a channel: a short acquisition of
// the channel with every filter off, then again with the channel's pair
// switched to its second input; a channel whose samples span more than half
// the converter's range in a pass is out of range there.
#include <algorithm>
#include <limits>

#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/portable/tremolux/acq_run.h"
#include "drivers/portable/tremolux/expansion.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"
#include "module_internal.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint32_t kSamples = 1'000, kPeriodNs = 100'000;
constexpr std::uint64_t kRunLimit = 20'000'000;  // 2 s in 100-ns units
constexpr std::uint32_t kSettleMs = 200;
constexpr std::uint8_t kStart = 1, kBusyBits = 0x3C;
constexpr std::int32_t kNoSpan = 65'534;         // what a pass without samples counts as
constexpr std::int32_t kHalfRange = 32'768;
constexpr std::uint32_t kNotFinished = 2, kOutOfRange = 1;

void setMeasurement(Unit& unit, unsigned channel) {
  Tremolux& engine = engineOf(unit);
  adcFifoSetCmdShadow(unit, false, fifo::kPacked);
  AcqSettings& acq = engine.acq;
  acq.scan[0] = {static_cast<std::uint16_t>(channel), 0, false, 0};
  acq.chanCount = 1;
  engine.inputMode = 0;
  acq.mode = 0;
  acq.preCount = 0;
  acq.postCount = kSamples;
  acq.pre = {0, 0};
  acq.post = {0, kPeriodNs};
  acq.triggerIndex = 0;
  acq.immediate = true;
  acq.triggerCount = 0;
}

// The span of the samples the pass left in the FIFO; kNoSpan without any.
std::int32_t sampleSpan(Unit& unit) {
  std::int32_t smallest = std::numeric_limits<std::int16_t>::max(), largest = std::numeric_limits<std::int16_t>::min();
  bool any = false;
  while (unit.link.online != 0 && (readRegister(unit, reg::kStatus) & fifo::kNotEmpty) != 0) {
    std::uint16_t word = 0;
    common::linkReadFifo(unit.link, std::span<std::uint16_t>(&word, 1));
    const auto sample = static_cast<std::int16_t>(word);
    smallest = std::min<std::int32_t>(smallest, sample);
    largest = std::max<std::int32_t>(largest, sample);
    any = true;
  }
  return any ? largest - smallest : kNoSpan;
}

// Waits (at most 2 s, while online) for the unit to finish the pass.
bool passFinished(Unit& unit) {
  const std::uint64_t start = common::getElapsedTime(unit.link.os, 0);
  while (unit.link.online != 0 && (readRegister(unit, reg::kTriggerFlags) & kBusyBits) != 0) {
    if (common::getElapsedTime(unit.link.os, start) > kRunLimit) return false;
  }
  return true;
}

}  // namespace

std::uint32_t measureType11Range(Unit& unit, unsigned channel, std::uint32_t& result) {
  if (modules::blockOfType(unit, channel, {module::kFilterModule}) == nullptr) return module::kWrongModule;
  const unsigned bank = (channel - 1) / module::kChannelsPerBank;
  const unsigned first = (channel - 1) / 2 * 2 + 1;  // the channel's pair
  result = 0;
  selectBank(unit, bank);
  setMeasurement(unit, channel);
  std::uint32_t answer = 0;
  for (unsigned pass = 0; pass < 2; ++pass) {
    for (unsigned t = 0; t < module::kChannelsPerBank; ++t) {
      ModuleBlock& b = modules::blockOf(unit, bank, t);
      b.changed = true;
      b[0] = 0;
      b[1] = 1;
      b[8] = 0;
    }
    if (pass == 1) (*moduleBlock(unit, first))[0] = (*moduleBlock(unit, first + 1))[0] = 2;
    engineOf(unit).acq.reconfigure = true;
    if (const std::uint32_t error = armStep(unit)) {
      answer = error;
      break;
    }
    if (unit.link.online != 0) common::settleMilliseconds(unit.link.os, kSettleMs);
    writeRegister(unit, reg::kControl, kStart);
    if (pass == 1) {
      (*moduleBlock(unit, first))[0] = (*moduleBlock(unit, first + 1))[0] = 0;
      programType11Filters(unit, bank, false);
    }
    if (!passFinished(unit)) {
      result = kNotFinished;
      break;
    }
    const std::int32_t span = sampleSpan(unit);
    haltUnit(unit);
    if (span > kHalfRange) {
      result = pass == 0 ? kNotFinished : kOutOfRange;
      break;
    }
  }
  adcFifoReset(unit, 0);
  flushingRead(unit);
  return answer;
}

}  // namespace drivers::portable::tremolux
