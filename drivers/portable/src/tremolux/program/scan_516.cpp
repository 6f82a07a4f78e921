// The /516 program's parameter block: counts, scan slots with their
// calibration words, complex-trigger slots with thresholds and comparison
// entries, and the trigger hardware of the source.
#include <algorithm>

#include "driver_contract/acquisition_codes.h"
#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/handlers.h"
#include "program/parameters.h"
#include "program/program_516.h"

namespace drivers::portable::tremolux {
namespace {

namespace acq_mode = driver_contract::acq_mode;

using namespace program;

// Turns the settings and the timing in the program state into data-memory words: the split post
// and pre counts, the slot counts, one entry with two calibration words per scan slot, then the
// complex trigger's slots. The timing must be filled first, with a non-zero scanCount, because the
// sample counts are divided by it. A settling slot, when there is one, is slot 0 and repeats the
// first channel, so the real entries move up by one.
constexpr std::uint32_t kChanLog = logcat::kCalibration | logcat::kParams;
constexpr unsigned kComplexIndex = 5;
constexpr std::uint32_t kBipolarFlag = 2;

// The slot is the position in the loaded table, not the index in acq.scan: a settling slot makes
// them differ by one. Slot 3 takes its entry at kScanSlots + 3 and its gain and offset at kCalBase
// + 6 and + 7.
void armDLChan516(Unit& unit, unsigned slot, const ScanSlot& entry) {
  const bool bipolar = (entry.flags & kBipolarFlag) != 0;
  dspWriteDM(unit, static_cast<std::uint16_t>(kScanSlots + slot),
             entryWord516(unit, entry.channel, entry.gain, entry.flags, slot == 0));
  CalConstants constants;
  getCalConstants(unit, entry.channel, entry.gain, bipolar, 0, constants);
  writeUpper16(unit, static_cast<std::uint16_t>(kCalBase + 2 * slot), constants.gain, true);
  writeUpper16(unit, static_cast<std::uint16_t>(kCalBase + 2 * slot + 1), static_cast<std::uint16_t>(constants.offset),
               true);
  unit.log().print(kChanLog, "armDLChan516: gainConstant=%u, offsetConstant=%u, dacConstant %u, staticGains %u",
                   constants.gain, static_cast<std::uint16_t>(constants.offset), constants.dac,
                   constants.staticGains ? 1u : 0u);
}

// Stops at the first threshold that cannot be converted and returns that error, so slots below it
// stay unwritten.
std::uint32_t loadTriggerSlots(Unit& unit, const Timing516& t) {
  const AcqSettings& acq = engineOf(unit).acq;
  const bool mode3 = acq.mode == acq_mode::kPreTrigger;
  // In pre-trigger mode the trigger entries follow the scan entries directly: with one settling
  // slot and four channels they begin at kScanSlots + 5. The ring length written by armLoadScan516
  // counts on this layout.
  const auto base = static_cast<std::uint16_t>(mode3 ? kScanSlots + t.settling + t.scanCount : kTriggerSlots);
  const unsigned slots = t.triggerSettling + std::min<std::uint32_t>(t.triggerCount, kTriggerChannels);
  const std::uint16_t baseAddress = dspGetAddr(unit, r516::kComparisonBase);
  const auto load = [&](unsigned slot, const TriggerChannel& channel) -> std::uint32_t {
    std::uint16_t low = 0, high = 0;
    if (const std::uint32_t r = triggerThresholds(unit, channel, low, high)) return r;
    const std::uint16_t entry = dspGetAddr(unit, r516::comparisonLabel(channel.sense, r516::slotClass(slot, slots)));
    const std::uint16_t word =
        entryWord516(unit, channel.channel, channel.gain, channel.polarity != 0 ? kBipolarFlag : 0, false);
    writeTriggerSlot(unit, {base, static_cast<std::uint16_t>(slot), word, entry, baseAddress}, low, high);
    return 0;
  };
  // The test sees i before the decrement and the body after it. With one settling slot and four
  // slots in all, i runs 3, 2, 1 and takes channels 2, 1, 0.
  for (unsigned i = slots; i-- > t.triggerSettling;) {
    if (const std::uint32_t r = load(i, acq.triggerChannels[i - t.triggerSettling])) return r;
  }
  if (t.triggerSettling) return load(0, acq.triggerChannels[0]);
  return 0;
}

}  // namespace

std::uint32_t armLoadScan516(Unit& unit) {
  Tremolux& engine = engineOf(unit);
  const AcqSettings& acq = engine.acq;
  ProgramState& state = engine.program;
  const Timing516& t = state.timing;
  // postCount is in samples and the program counts scans: 1,000 samples of 4 channels give 250,
  // and a remainder is dropped.
  if (acq.mode != acq_mode::kContinuous)
    writeSplit(unit, dm::kPostInner, dm::kPostOuter, splitCount(acq.postCount / t.scanCount));
  if (acq.mode == acq_mode::kPreTrigger)
    writeSplit(unit, dm::kPreInner, dm::kPreOuter, splitCount(acq.preCount / t.scanCount));
  dspWriteDM(unit, kAutoZeroResult, 0, true);
  dspWriteDM(unit, dm::kScanSlotCount, static_cast<std::uint16_t>(t.settling + t.scanCount));
  const bool complex = acq.triggerIndex == kComplexIndex;
  if (complex) {
    const std::uint32_t slots = t.triggerSettling + t.triggerCount;
    dspWriteDM(unit, dm::kTriggerSlotCount, static_cast<std::uint16_t>(slots));
    // Zero slots must stay 0 here, since 0 - 1 would be stored as 0xFFFF.
    dspWriteDM(unit, dm::kTriggerCountLess1, static_cast<std::uint16_t>(slots == 0 ? 0 : slots - 1));
    if (acq.mode == acq_mode::kPreTrigger)
      dspWriteDM(unit, dm::kRingLength, static_cast<std::uint16_t>(t.settling + t.triggerCount + t.scanCount));
  }
  state.autoZeroPending = engine.mainCardType != 26 && engine.mainCardType != 27;
  const unsigned stored = std::min<std::uint32_t>(t.scanCount, kScanTableEntries);
  for (unsigned i = stored; i-- > 0;) armDLChan516(unit, t.settling + i, acq.scan[i]);
  if (t.settling) armDLChan516(unit, 0, acq.scan[0]);
  return complex ? loadTriggerSlots(unit, t) : 0;
}

}  // namespace drivers::portable::tremolux
