// The /512 acquisition program: which routine families run, in what order
// and with which states, by the trigger source, the acquisition mode, the
// pacing and the first scan entry; and the parameter block they read.
#include "driver_contract/acquisition_codes.h"
#include "drivers/portable/tremolux/cards.h"
#include "drivers/portable/tremolux/handlers.h"
#include "program/bank_programming.h"
#include "program/parameters.h"
#include "program/routines_512.h"

namespace drivers::portable::tremolux::program {
namespace {

namespace acq_mode = driver_contract::acq_mode;

using namespace r512;

constexpr std::uint32_t kGenLog = logcat::kAcquisition | logcat::kError;
constexpr unsigned kComplexIndex = 5;
constexpr std::uint32_t kBadParameter = 16;
constexpr std::uint8_t kPacerCoarse = 0x4F;
// Added to each slot's gain word when the FIFO command shadow has kPackedBit set.
constexpr std::uint16_t kGainPacked = 8;
constexpr std::uint16_t kPackedBit = 0x0001;
constexpr std::uint8_t kRunSetup = 0xE2;

// What the scan table makes of the program, fixed for both passes.
struct Layout {
  unsigned kind = 0;         // first-slot kind: 0 analog first, 1 digital first of several, 2 digital alone
  unsigned settling = 0;     // s: a settling slot repeats the first programmed entry
  unsigned trigSettling = 0; // s': a settling slot before the trigger channels
  bool noCount = false;      // mode 2
  std::int64_t post = 0;     // n
  std::int64_t pre = 0;      // n'
};

// Builds the program in two passes from one origin. Both passes emit the same routines, and the
// layout is derived anew in each; parameters, pacers and bank settings are written in the final
// pass alone. Since derive() fills layout_, it must come before the other steps, which choose
// routines, labels and counts by it. rederive() uses the same steps to refresh the parameters
// without emitting routines.
class Build512 {
 public:
  explicit Build512(Unit& unit) : unit_(unit), acq_(engineOf(unit).acq), a_(unit) {}

  std::uint32_t run();
  std::uint32_t rederive();

 private:
  std::uint32_t derive(bool finalPass);
  std::uint32_t deriveTriggerSettling(bool mode3);
  std::uint32_t pass(std::uint16_t origin, std::uint8_t pass);
  void programScan();
  void writePostPacer();
  void writePrePacer();
  std::uint32_t programTriggerChannels(std::uint16_t base);
  void postRoutines();
  void preRoutines();
  std::uint32_t mode3Program();
  void preTriggerBlock();
  void triggerWaitBlock();
  std::uint32_t complexProgram();
  void plainTriggerProgram();
  // True when scan entry 0 is digital, whether alone or followed by others.
  bool m() const { return layout_.kind != 0; }
  std::uint32_t chanCount() const { return acq_.chanCount; }

  Unit& unit_;
  // A reference into the engine, not a copy: the settings must hold still from the first pass to
  // the end of the second, or the passes would differ.
  const AcqSettings& acq_;
  Assembler a_;
  Layout layout_;
};

std::uint32_t Build512::derive(bool finalPass) {
  Layout& l = layout_;
  // Refusing an empty scan here also protects the divisions by chanCount() in the later steps.
  if (chanCount() == 0) return kBadParameter;
  const SlotLayout512 slots = slotLayout512(unit_);
  l.kind = slots.kind;
  l.settling = slots.settling;
  if (chanCount() + l.settling > kMaxScanSlots) return kTooManySlots;
  l.noCount = acq_.mode == acq_mode::kContinuous;
  // The first pass has already run the checks of this function without touching the banks, so a
  // bad period or too many slots is reported before any bank is programmed.
  if (finalPass) {
    if (const std::uint32_t r = programBanksForScan(unit_)) return r;
  }
  // The pacing is the time left over after one microsecond per slot: 20 us with 8 channels and a
  // settling slot leaves 11. A digital first entry of several takes no programmed slot, so its
  // microsecond is given back.
  const std::optional<std::int64_t> post = pacing512(acq_.post, l.settling + chanCount(), l.kind == 1 ? 1 : 0);
  if (!post) return kBadPeriod;
  l.post = *post;
  return 0;
}

void Build512::writePostPacer() {
  // For a pacing of 0 or 1 the words keep their old content; postRoutines emits no paced wait in
  // those cases.
  if (const std::optional<CounterSplit> split = pacingSplit512(layout_.post))
    writeSplit(unit_, dm::kPostPacingInner, dm::kPostPacingOuter, *split);
  writeRegister(unit_, reg::kPacer0, kPacerCoarse);
  writeRegister(unit_, reg::kPacer2, subMicrosecondByte(acq_.post.nanoseconds));
  // writePrePacer later replaces this coarse value with the pre-trigger period's fine step, so it
  // has to run after this method.
  writeRegister(unit_, reg::kPacer1, kPacerCoarse);
}

void Build512::writePrePacer() {
  if (const std::optional<CounterSplit> split = pacingSplit512(layout_.pre))
    writeSplit(unit_, dm::kPrePacingInner, dm::kPrePacingOuter, *split);
  writeRegister(unit_, reg::kPacer1, subMicrosecondByte(acq_.pre.nanoseconds));
  // Counts are samples over all channels and become scans here: 4000 samples on 4 channels are
  // 1000 scans, split into 1000 and 1.
  writeSplit(unit_, dm::kPreInner, dm::kPreOuter, splitCount(acq_.preCount / chanCount()));
}

void Build512::programScan() {
  const Layout& l = layout_;
  Tremolux& engine = engineOf(unit_);
  const bool packed = (engine.fifo.commandShadow & kPackedBit) != 0;
  // With a digital first entry of several, the analog entries start at index 1 and move down a
  // slot.
  const unsigned firstEntry = l.kind == 1 ? 1 : 0;
  const auto programSlot = [&](unsigned slot, const ScanSlot& entry) {
    const bool bipolar = entry.flagBit1;
    dspWriteDM(unit_, static_cast<std::uint16_t>(kScanSlots + slot),
               entryWord512(unit_, entry.channel, entry.gain, bipolar, slot == 0));
    CalConstants constants;
    getCalConstants(unit_, entry.channel, entry.gain, bipolar, 0, constants);
    const auto gain = static_cast<std::uint16_t>(constants.gain + (packed ? kGainPacked : 0));
    // Two calibration words per slot, gain then offset: slot 3 uses kCalBase + 6 and + 7.
    writeUpper16(unit_, static_cast<std::uint16_t>(kCalBase + 2 * slot), gain, false);
    writeUpper16(unit_, static_cast<std::uint16_t>(kCalBase + 2 * slot + 1), static_cast<std::uint16_t>(constants.offset),
                 false);
  };
  if (l.kind != 2) {
    // With three channels, a digital first entry and settling, slots 0 and 1 both take scan[1] and
    // slot 2 takes scan[2]. The count below is then 1 - 1 + 3 = 3.
    if (l.settling) programSlot(0, acq_.scan[firstEntry]);
    const unsigned stored = std::min<std::uint32_t>(chanCount(), kScanTableEntries);
    for (unsigned e = firstEntry; e < stored; ++e) programSlot(l.settling + e - firstEntry, acq_.scan[e]);
  }
  dspWriteDM(unit_, dm::kScanSlotCount, static_cast<std::uint16_t>(l.settling - firstEntry + chanCount()));
  // A continuous acquisition has no end count, so the post-trigger words are left alone.
  if (acq_.mode != acq_mode::kContinuous)
    writeSplit(unit_, dm::kPostInner, dm::kPostOuter, splitCount(acq_.postCount / chanCount()));
}

// The trigger channels after their settling slot; DM base + slot holds
// each channel's entry word.
std::uint32_t Build512::programTriggerChannels(std::uint16_t base) {
  const unsigned count = std::min<std::uint32_t>(acq_.triggerCount, kTriggerChannels);
  // The label addresses must already be known, so callers reach this in the final pass or, from
  // rederive(), with the last program's labels.
  const std::uint16_t baseAddress = a_.address(kComparisonBase);
  const auto entryOf = [this](const TriggerChannel& t) {
    return entryWord512(unit_, t.channel, t.gain, t.polarity != 0, false);
  };
  // The settling slot gets the first channel's entry word but no thresholds; the channels
  // themselves then start at slot 1.
  if (layout_.trigSettling) dspWriteDM(unit_, base, entryOf(acq_.triggerChannels[0]));
  const bool plus = !acq_.operatorText.empty() && acq_.operatorText[0] == '+';
  for (unsigned j = 0; j < count; ++j) {
    const TriggerChannel& t = acq_.triggerChannels[j];
    // With an operator text that starts with '+', channels after the first take the other set of
    // comparison entries.
    const unsigned o = plus && j != 0 ? 1 : 0;
    // The sense bits and the operator pick the entry: sense 5 on the second channel with '+' adds
    // 512 + 1024 + 2048 = 3584 to the base label, and sense 2 on the first channel adds 8.
    const Label entry = kComparisonEntry + 512 * (t.sense & 1) + 1024 * (t.sense >> 2 & 1) + 2048 * o + 8 * (t.sense >> 1 & 1);
    std::uint16_t low = 0, high = 0;
    // A failing conversion stops here, with the slots of earlier channels already written.
    if (const std::uint32_t r = triggerThresholds(unit_, t, low, high)) return r;
    writeTriggerSlot(unit_,
                     {base, static_cast<std::uint16_t>(j + layout_.trigSettling), entryOf(t), a_.address(entry), baseAddress},
                     low, high);
  }
  return 0;
}

// Emits the state 1 routines. In these labels the state number is added to a multiple of 512, so
// 5633, 5634 and 5635 are the same phase in states 1, 2 and 3. The pacing picks the shape: 0
// leaves no spare time, so the counting is part of the scan itself; 1 counts in the trigger
// sample; 2 or more adds a paced wait.
void Build512::postRoutines() {
  const Layout& l = layout_;
  const bool nc = l.noCount;
  const unsigned k = l.kind;
  const auto postTail = [&] {
    sample(a_, 1, 5633);
    pacedWait(a_, 1, 6145, 6657, k);
    idleCount(a_, 1, 6657);
    countedEnd(a_, 1, 2049, 7681, nc);
  };
  // Settling puts a wait between scan and sample. The wait takes the label the scan has otherwise,
  // and the scan moves up by 512, from 2561 to 3073; triggerWaitBlock picks its labels by the same
  // rule, so the two must change together.
  if (l.settling) {
    if (l.post == 0) {
      countedScan(a_, 1, 4097, 4609, 7169, nc, m());
      countedWait(a_, 1, 3585, 4609, 7169, nc);
      countedSample(a_, 1, 4609, 7169, nc);
      countedPortScan(a_, 1, 4097, 7169, nc, k);
    } else if (l.post == 1) {
      scan(a_, 1, 3073, 5121, m());
      wait(a_, 1, 2561, 5121);
      sample(a_, 1, 5121);
      countedTriggerSample(a_, 1, 2049, 7681, nc, k);
    } else {
      scan(a_, 1, 3073, 5633, m());
      wait(a_, 1, 2561, 5633);
      postTail();
    }
    return;
  }
  if (l.post == 0) {
    countedScan(a_, 1, 3585, 4609, 7169, nc, m());
    countedSample(a_, 1, 4609, 7169, nc);
    countedPortScan(a_, 1, 3585, 7169, nc, k);
  } else if (l.post == 1) {
    scan(a_, 1, 2561, 5121, m());
    sample(a_, 1, 5121);
    countedTriggerSample(a_, 1, 2049, 7681, nc, k);
  } else {
    scan(a_, 1, 2561, 5633, m());
    postTail();
  }
}

// Emits the state 2 routines up to their counting end, which triggerWaitBlock adds. With a pacing
// of 0 it emits nothing, and triggerWaitBlock supplies the whole counted set.
void Build512::preRoutines() {
  const Layout& l = layout_;
  const unsigned k = l.kind;
  const auto preTail = [&] {
    sample(a_, 2, 5634);
    pacedWait(a_, 2, 6146, 6658, k);
    idleCount(a_, 2, 6658);
  };
  if (l.pre == 0) return;
  if (l.settling) {
    if (l.pre == 1) {
      scan(a_, 2, 3074, 5122, m());
      wait(a_, 2, 2562, 5122);
      sample(a_, 2, 5122);
    } else {
      scan(a_, 2, 3074, 5634, m());
      wait(a_, 2, 2562, 5634);
      preTail();
    }
    return;
  }
  if (l.pre == 1) {
    scan(a_, 2, 2562, 5122, m());
    sample(a_, 2, 5122);
  } else {
    scan(a_, 2, 2562, 5634, m());
    preTail();
  }
}

// State 3 keeps scanning while the trigger is awaited. The counted routines are told not to count
// and get the same label for both ways on. The scan routine of this state comes from
// triggerWaitBlock.
void Build512::preTriggerBlock() {
  const Layout& l = layout_;
  const unsigned k = l.kind;
  const auto blockTail = [&] {
    sample(a_, 3, 5635);
    pacedWait(a_, 3, 6147, 6659, k);
    idleCount(a_, 3, 6659);
    countedEnd(a_, 3, 2051, 2051, true);
  };
  if (l.settling) {
    if (l.pre == 0) {
      countedWait(a_, 3, 3587, 4611, 4611, true);
      countedSample(a_, 3, 4611, 4611, true);
    } else if (l.pre == 1) {
      wait(a_, 3, 2563, 5123);
      sample(a_, 3, 5123);
      countedTriggerSample(a_, 3, 2051, 2051, true, k);
    } else {
      wait(a_, 3, 2563, 5635);
      blockTail();
    }
    return;
  }
  if (l.pre == 0) {
    countedSample(a_, 3, 4611, 4611, true);
  } else if (l.pre == 1) {
    sample(a_, 3, 5123);
    countedTriggerSample(a_, 3, 2051, 2051, true, k);
  } else {
    blockTail();
  }
}

void Build512::triggerWaitBlock() {
  const Layout& l = layout_;
  const unsigned k = l.kind;
  const bool s = l.settling != 0;
  // f is the state 3 scan label; d and e are the state 1 scan labels that postRoutines used for a
  // pacing of 1 or more and of 0. All three move up by 512 with a settling slot.
  const Label f = s ? 3075 : 2563, d = s ? 3073 : 2561, e = s ? 4097 : 3585;
  const std::uint8_t mode = acq_.mode;
  bool ended = false;
  if (l.pre >= 1) {
    const Label wait = l.pre == 1 ? 5123 : 5635;
    if (l.pre == 1) countedTriggerSample(a_, 2, 2050, 2051, false, k);
    else countedEnd(a_, 2, 2050, 2051, false);
    if (l.post == 0) {
      countedScanWrapPaced(a_, f, wait, e, 4609, 7169, m());
      // The calls that set this flag match the ones at the end of the method; the flag keeps the
      // end routine from being emitted twice.
      if (l.pre == 1) {
        end(a_, 3, 2050, false, mode, k);
        ended = true;
      }
    } else if (l.post == 1) {
      countedScanWrap(a_, f, wait, d, 5121, m());
      if (l.pre == 1) {
        endAfterPacing(a_, 3, 2050, false, mode);
        ended = true;
      }
    } else {
      countedScanWrap(a_, f, wait, d, 5633, m());
    }
  } else {
    // Without spare time the state 2 set is emitted here in its counted form, because preRoutines
    // returned early.
    const Label head = s ? 4098 : 3586;
    countedScan(a_, 2, head, 4610, 4611, false, m());
    if (s) countedWait(a_, 2, 3586, 4610, 4611, false);
    countedSample(a_, 2, 4610, 4611, false);
    countedPortScan(a_, 2, head, 4611, false, k);
    const Label g = s ? 4099 : 3587;
    if (l.post == 0) {
      countedPortScanWrapPaced(a_, g, e, 4609, 7169, k);
      end(a_, 3, 1538, false, mode, k);
      ended = true;
    } else if (l.post == 1) {
      countedPortScanWrap(a_, g, d, 5121, k);
      endAfterPacing(a_, 3, 1538, false, mode);
      ended = true;
    } else {
      countedPortScanWrap(a_, g, d, 5633, k);
    }
  }
  if (ended) return;
  // This must be the label that mode3Program gave to setup(), which chooses it by the same test on
  // the pre-trigger pacing.
  const Label state = l.pre >= 1 ? 2050 : 1538;
  if (l.post >= 1) endAfterPacing(a_, 3, state, false, mode);
  else end(a_, 3, state, false, mode, k);
}

std::uint32_t Build512::deriveTriggerSettling(bool mode3) {
  if (mode3) {
    // Only a lone digital first slot has a trigger settling slot here, and
    // it follows the third trigger channel; fewer channels keep the last one.
    ProgramState& state = engineOf(unit_).program;
    // The flag is kept in the engine, so with fewer than three trigger channels the value of an
    // earlier build still decides.
    if (layout_.kind == 2 && acq_.triggerCount >= 3)
      state.complexSettling = cardChannelFlag(unit_, acq_.triggerChannels[2].channel);
    layout_.trigSettling = layout_.kind == 2 && state.complexSettling ? 1 : 0;
  } else {
    // Outside that case the first trigger channel's card decides, and an empty trigger list has no
    // settling slot.
    layout_.trigSettling = acq_.triggerCount > 0 && cardChannelFlag(unit_, acq_.triggerChannels[0].channel) ? 1 : 0;
  }
  if (acq_.triggerCount + layout_.trigSettling > kMaxTriggerSlots) return kTooManySlots;
  return 0;
}

std::uint32_t Build512::mode3Program() {
  Layout& l = layout_;
  const unsigned k = l.kind;
  const std::uint8_t mode = acq_.mode;
  const std::optional<std::int64_t> pre = pacing512(acq_.pre, l.settling + chanCount(), k == 1 ? 1 : 0);
  if (!pre) return kBadPeriod;
  l.pre = *pre;
  // Runs after writePostPacer, whose value in pacer 1 it replaces.
  if (a_.finalPass()) writePrePacer();
  preRoutines();
  // Plain triggers need just the state 3 blocks; the complex trigger goes on below with state 5,
  // where scan and trigger channels share one ring.
  if (acq_.triggerIndex != kComplexIndex) {
    setup(a_, 3, l.pre >= 1 ? 2050 : 1538, false);
    preTriggerBlock();
    triggerWaitBlock();
    return 0;
  }
  if (const std::uint32_t r = deriveTriggerSettling(true)) return r;
  // Every pre-trigger scan also converts the trigger channels, so they use up the period too: 2
  // trigger channels, 4 channels and a settling slot make 7 slots, which leaves 43 of a 50 us
  // period.
  const std::int64_t slots = acq_.triggerCount + chanCount() + l.settling + l.trigSettling;
  const std::optional<std::int64_t> complexPacing = pacing512(acq_.pre, slots, k != 0 ? 1 : 0);
  // This program always contains a paced wait, so fewer than 2 spare microseconds are refused. It
  // also means that the split below has a value.
  if (!complexPacing || *complexPacing < 2) return kBadPeriod;
  if (a_.finalPass()) {
    const std::optional<CounterSplit> split = pacingSplit512(*complexPacing);
    writeSplit(unit_, dm::kComplexInner, dm::kComplexOuter, *split);
    // The trigger slots follow the scan slots directly, and a digital first entry takes no slot in
    // the ring. With 4 analog channels, settling and 2 trigger channels they start at kScanSlots +
    // 5 and the ring is 7 long.
    const auto ringBase = static_cast<std::uint16_t>(kScanSlots + chanCount() + l.settling - (k != 0 ? 1 : 0));
    if (const std::uint32_t r = programTriggerChannels(ringBase)) return r;
    dspWriteDM(unit_, dm::kTriggerSlotCount, static_cast<std::uint16_t>(l.trigSettling + acq_.triggerCount));
    dspWriteDM(unit_, dm::kRingLength,
               static_cast<std::uint16_t>(chanCount() + l.settling - (k != 0 ? 1 : 0) + acq_.triggerCount + l.trigSettling));
  }
  setup(a_, 5, 2050, false);
  comparisonStates(a_);
  // The two kinds of settling can't meet: a trigger settling slot needs a lone digital entry here,
  // and slotLayout512 gives that layout no scan settling.
  if (l.settling) {
    mixedScan(a_, 3077, 2054, 2566, 5637, k);
    waitVariant(a_, 3077, 2565, 2054);
    sampleThenScan(a_, 2054);
    triggerChannelSample(a_, 2566, 5637);
  } else if (l.trigSettling) {
    mixedScan(a_, 2565, 2054, 3078, 5637, k);
    sampleThenScan(a_, 2054);
    triggerChannelSample(a_, 3078, 5637);
    waitVariant(a_, 3078, 2566, 5637);
  } else {
    mixedScan(a_, 2565, 2054, 2566, 5637, k);
    sampleThenScan(a_, 2054);
    triggerChannelSample(a_, 2566, 5637);
  }
  portSample(a_, 2566, 5637);
  portPacedWait(a_, 6149, 6661);
  idleCount(a_, 5, 6661);
  countedEndComplex(a_, 2050, 2053);
  // The way on after the trigger depends on the post-trigger pacing, with the same pair of labels
  // as in plainTriggerProgram.
  triggerDecision(a_, l.post >= 1 ? 2049 : 1537, 2053);
  if (l.post >= 1) endAfterPacing(a_, 5, 2050, false, mode);
  else end(a_, 5, 2050, false, mode, k);
  return 0;
}

std::uint32_t Build512::complexProgram() {
  const Layout& l = layout_;
  if (const std::uint32_t r = deriveTriggerSettling(false)) return r;
  if (a_.finalPass()) {
    // The trigger channels are scanned on their own before the acquisition, so they have a fixed
    // area instead of a place in the scan ring.
    if (const std::uint32_t r = programTriggerChannels(kTriggerSlots)) return r;
    dspWriteDM(unit_, dm::kTriggerSlotCount, static_cast<std::uint16_t>(l.trigSettling + acq_.triggerCount));
  }
  setup(a_, 4, 1540, l.noCount);
  comparisonStates(a_);
  complexStart(a_, 2052);
  if (l.trigSettling) {
    triggerChannelScan(a_, 3076, 5636);
    waitVariant(a_, 3076, 2564, 5636);
  } else {
    triggerChannelScan(a_, 2564, 5636);
  }
  portSample(a_, 2564, 5636);
  portWaitSingle(a_, 6660);
  triggerDecisionSingle(a_, 7684, 2052);
  // The label given to rearm() and the end routine chosen must agree: 2049 goes with
  // endAfterPacing, 1537 with end.
  if (l.post >= 1) {
    rearm(a_, 2049);
    endAfterPacing(a_, 4, 1540, l.noCount, acq_.mode);
  } else {
    rearm(a_, 1537);
    end(a_, 4, 1540, l.noCount, acq_.mode, l.kind);
  }
  return 0;
}

void Build512::plainTriggerProgram() {
  const Layout& l = layout_;
  // The same test on the pacing picks the label here and the end routine below, so both have to
  // change together.
  setup(a_, 1, l.post >= 1 ? 2049 : 1537, l.noCount);
  if (l.post >= 1) endAfterPacing(a_, 1, 2049, l.noCount, acq_.mode);
  else end(a_, 1, 1537, l.noCount, acq_.mode, l.kind);
}

std::uint32_t Build512::pass(std::uint16_t origin, std::uint8_t passNumber) {
  a_.begin(origin, passNumber);
  const bool finalPass = a_.finalPass();
  // These two trigger sources compare against the DAC level, which is shifted in once, before the
  // banks and parameters are written.
  if (finalPass && (acq_.triggerIndex == 3 || acq_.triggerIndex == 4))
    shiftTriggerLevel512(unit_, static_cast<std::uint16_t>(acq_.triggerLevel));
  if (const std::uint32_t r = derive(finalPass)) return r;
  if (finalPass) {
    writePostPacer();
    programScan();
  }
  // The state 1 routines belong to all programs; what follows them depends on mode and trigger.
  // The pre-trigger mode is tested first because mode3Program handles the complex trigger itself.
  postRoutines();
  if (acq_.mode == acq_mode::kPreTrigger) return mode3Program();
  if (acq_.triggerIndex == kComplexIndex) return complexProgram();
  plainTriggerProgram();
  return 0;
}

std::uint32_t Build512::run() {
  DspSequence sequence(unit_);
  // Both passes must start at the same address, or labels gathered in the first would not fit the
  // second.
  const std::uint16_t origin = programOrigin(unit_);
  for (std::uint8_t p = 0; p < 2; ++p) {
    if (const std::uint32_t r = pass(origin, p)) return r;
    engineOf(unit_).program.passEnd[p] = a_.cursor();
    // Checked after each pass, so an overflow in the first one ends the build before the final
    // pass writes its parameters.
    if (dspState(unit_).labelOverflow) return kTooManySlots;
  }
  // The single writes report no result, so communication failures are collected and asked for once
  // at the end.
  if (!takeDspCommFailure(unit_)) return 0;
  unit_.log().print(kGenLog, "Dsp Comm Failure %x", kDspCommFailed);
  return kDspCommFailed;
}

// Refreshes the parameters for changed settings while the routines stay in place. It can't change
// their shape, so the settings must still lead to the same layout and pacing case as the loaded
// program.
std::uint32_t Build512::rederive() {
  DspSequence sequence(unit_);
  // The program stays; its labels are those of the last generation.
  a_.begin(programOrigin(unit_), 1);
  // Passing false leaves the banks' programming out of this path.
  if (const std::uint32_t r = derive(false)) return r;
  writePostPacer();
  programScan();
  if (const std::uint32_t r = deriveTriggerSettling(false)) return r;
  if (acq_.triggerCount > 0) {
    if (const std::uint32_t r = programTriggerChannels(kTriggerSlots)) return r;
  }
  // Written even without trigger channels, so that the count of an earlier setup does not remain.
  dspWriteDM(unit_, dm::kTriggerSlotCount, static_cast<std::uint16_t>(layout_.trigSettling + acq_.triggerCount));
  // The setup routine's slot still names it: running it reloads the state.
  writeRegister(unit_, reg::kMailbox, kRunSetup);
  return takeDspCommFailure(unit_) ? kDspCommFailed : 0;
}

}  // namespace
}  // namespace drivers::portable::tremolux::program

namespace drivers::portable::tremolux {

SlotLayout512 slotLayout512(Unit& unit) {
  const AcqSettings& acq = engineOf(unit).acq;
  SlotLayout512 layout;
  // An empty scan gets the default layout and its table isn't read; derive() turns that case into
  // an error.
  if (acq.chanCount == 0) return layout;
  // Channel 0 marks a digital entry: alone it gives kind 2, followed by others kind 1.
  layout.kind = acq.scan[0].channel != 0 ? 0 : (acq.chanCount == 1 ? 2 : 1);
  const ScanSlot& programmed = acq.scan[layout.kind == 1 ? 1 : 0];
  // Settling depends on the card of the first analog channel, which is scan[1] when a digital
  // entry leads. A lone digital entry never has a settling slot.
  layout.settling = layout.kind != 2 && cardChannelFlag(unit, programmed.channel) ? 1 : 0;
  return layout;
}

std::uint32_t armBuildProgram512(Unit& unit) { return program::Build512(unit).run(); }
std::uint32_t adcRederive512(Unit& unit) { return program::Build512(unit).rederive(); }

}  // namespace drivers::portable::tremolux
