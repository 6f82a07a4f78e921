// The /516 acquisition program: a state graph of short sample routines with
// the scan, delay and trigger states of the acquisition's instances, the
// comparison states of a complex trigger, and the parameters they read.
#include "driver_contract/acquisition_codes.h"
#include "program/program_516.h"

#include <algorithm>

#include "drivers/portable/tremolux/handlers.h"
#include "program/assembler.h"
#include "program/bank_programming.h"
#include "program/parameters.h"
#include "program/sample_time_516.h"

namespace drivers::portable::tremolux::program {
namespace {

namespace acq_mode = driver_contract::acq_mode;

using namespace word;
using Label = std::uint32_t;

constexpr unsigned kComplexIndex = 5, kPatternIndex = 6, kPulseIndex = 7;
constexpr std::uint32_t kMarkerLog = logcat::kCalibration | logcat::kInfo;   // 0x1000020: a constant instead of samples
constexpr std::uint32_t kCountLog = logcat::kAcqData | logcat::kByteCounts;  // 0x8000400: a count instead of samples
// Words both the scan and the trigger states send the next entry with.
constexpr std::uint32_t kSend[] = {0x93000E, 0x6000E1};
constexpr Label kIdle = 646, kSettle = 390, kSample = 1158, kTriggerEntry = 1542, kPostDelay = 1409;
constexpr Label kTriggerPreScan = 2308, kAutoZero = 2694, kState = 128, kEntry = 0;

class Build516 {
 public:
  explicit Build516(Unit& unit)
      : unit_(unit), engine_(engineOf(unit)), acq_(engine_.acq), t_(engine_.program.timing), a_(unit) {}

  std::uint32_t run();
  std::uint32_t rederive();

 private:
  void pass(std::uint16_t origin, std::uint8_t passNumber);
  void body();
  void comparisonRoutines();
  void comparisonGroup(std::uint8_t sense, unsigned cls);
  void stateGraph();
  void fifoFlagLoop();
  void state128(Label successor);
  Label firstState(unsigned a) const { return t_.settling ? (a | 0x180) : (a | 0x500); }
  void scanInstance(unsigned a, Label y1, Label y2, bool delay);
  void triggerScan(unsigned a, Label y1, Label y2, bool delay);
  void delay(unsigned a, Label y1, Label y2);
  void postDelayBlock(Label first);
  void decisionTail(unsigned k, Label y1, Label y2, unsigned b);
  void reprimeScanRing();
  void triggerHardware();
  void parameters(std::uint32_t& result);
  bool complex() const { return acq_.triggerIndex == kComplexIndex; }
  void send() { a_.emit(kSend); }
  void jumpI6() { a_.emit(kJumpI6); }
  Assembler& storeI3(Label x) { return a_.ref(form::kStoreI3, x); }

  Unit& unit_;
  Tremolux& engine_;
  const AcqSettings& acq_;
  const Timing516& t_;
  Assembler a_;
};

void Build516::fifoFlagLoop() {
  a_.emit({0x3B8E01, 0x378E03});
  const int stores = engine_.mainCardType == kFixedTimeCard ? 1 : 2;
  for (int n = 0; n < stores; ++n) storeI3(kIdle);
}

void Build516::body() {
  a_.at(kIdle).emit(kRti);
  a_.at(kSettle).emit({0x090012, kRti});
  a_.at(kSample);
  if (unit_.log().enabled(kMarkerLog))
    a_.emit({0x509861, 0x29A031, 0x512131, 0x20690F, 0x412341, 0x931001, kRti});
  else if (unit_.log().enabled(kCountLog))
    a_.emit({0, 0, 0x0D004F, 0x22200F, 0x0D00FA, 0x93100A, kRti});
  else
    a_.emit({0x509861, 0x29A031, 0x512131, 0x20690F, 0x050000, 0x93100C, kRti});
  a_.at(2438).emit({0x0D0021, 0x400026, 0x21000F, kRti});
  a_.at(kAutoZero).emit({0x20580F, engine_.programVariant == 0 ? 0x400002u : 0x0D002Cu, 0x938DF2}).next(kState).emit(kRti);
  if (complex()) comparisonRoutines();
  a_.at(518).next(acq_.mode == acq_mode::kAutoRearm ? kState : 2816).emit(kRti);
}

void Build516::comparisonRoutines() {
  a_.at(kTriggerEntry).emit(0x090007);
  if (!t_.operatorPlus) a_.emit(0x838F05);
  a_.emit(kRti);
  a_.at(r516::kComparisonBase);
  engine_.program.comparisonEmitted.fill(false);
  const unsigned slots = t_.triggerSettling + std::min<std::uint32_t>(t_.triggerCount, kTriggerChannels);
  for (unsigned slot = 0; slot < slots; ++slot) {
    const TriggerChannel& channel = acq_.triggerChannels[slot < t_.triggerSettling ? 0 : slot - t_.triggerSettling];
    comparisonGroup(channel.sense, r516::slotClass(slot, slots));
  }
}

// One comparison variant: its first-threshold state (emitted once per
// variant for senses without bit 1) and the states after it (once per
// variant).
void Build516::comparisonGroup(std::uint8_t sense, unsigned cls) {
  const unsigned x = r516::comparisonVariant(sense, cls);
  const Label base = 4096 * x;
  const bool op = t_.operatorPlus;
  const std::uint32_t r = (sense & 1) ? form::kLessEqual : form::kGreaterEqual;
  const bool firstMarked = cls == 0 && !op;
  const auto classTail = [&] {
    if (op || cls == 3) a_.emit(0x26380F);
    else if (cls == 0) a_.emit(0x838F05);
    else if (cls == 1) a_.emit({0x23080F, 0x0D005A});
    else a_.emit({0x23080F, 0x263800});
  };
  const auto settledTail = [&] {
    a_.emit((cls == 0 || cls == 3 || op) ? 0x090005u : 0x630805u);
    classTail();
    a_.emit(kRti);
  };
  auto& emitted = engine_.program.comparisonEmitted;
  if ((sense & 2) == 0 && !emitted[2 * x]) {
    emitted[2 * x] = true;
    a_.at(base + 1670).emit({0x090005, 0x600045, 0x22E10F});
    if (firstMarked) a_.emit(0x838FF5);
    a_.ref(r, base + 1758).ref(form::kStoreI1, base + 1798).emit(kRti);
    a_.at(base + 1758).emit({0x090005, kRti});
  }
  if (emitted[2 * x + 1]) return;
  emitted[2 * x + 1] = true;
  a_.at(base + 1798).emit({0x600046, 0x22E10F}).ref(r, base + 1886);
  if (firstMarked) a_.emit(0x838FF5);
  a_.emit({0x090005, kRti});
  a_.at(base + 1886).ref(form::kStoreI1, (sense & 4) ? base + 2054 : base + 1926);
  classTail();
  a_.emit(kRti);
  a_.at(base + 1926).emit({0x090005, 0x600045, 0x22E10F}).ref(r, base + 2014);
  if (firstMarked) a_.emit(0x838FF5);
  a_.ref(form::kStoreI1, base + 1798).emit(kRti);
  a_.at(base + 2014);
  settledTail();
  if (sense & 4) {
    a_.at(base + 2054).emit(0x090006);
    settledTail();
  }
}

void Build516::decisionTail(unsigned k, Label y1, Label y2, unsigned b) {
  const Label m = b | k << 7;
  send();
  if (b == 1 && t_.mode2) {
    a_.emit(kToPort2).next(y1);
    jumpI6();
  } else if (b == 3) {
    const Label wait = k * 128 + 51;
    a_.emit(kToPort2).ref(form::kFlag, wait).next(y1);
    jumpI6();
    a_.at(wait).next(y2);
    jumpI6();
  } else if (b == 4 || b == 5) {
    a_.emit({kToPort2, 0x22100F}).ref(form::kGreater, m | 0x60).ref(form::kFlag, m | 0x60).next(y1);
    jumpI6();
    a_.at(m | 0x60).emit({0x02003F, 0x878FE8});
    if (b == 5 && t_.settling + t_.scanCount < 4) reprimeScanRing();
    a_.next(y2);
    jumpI6();
  } else {
    a_.emit(kToPort2).whileCounting(m | 0x38).whileCounting(m | 0x40).emit(kToPort3);
    if (b == 2 || b == 7) a_.emit(kPostCounts);
    a_.next(y2);
    jumpI6();
    a_.at(m | 0x40).emit(kReload);
    a_.at(m | 0x38).next(y1);
    jumpI6();
  }
}

// In mode 3 the scan and trigger slots share one ring until the trigger.
// When the decision comes, the front end holds the scan's first slot, the
// decision's send has put out its second, SR0 holds ring slot 2 and I0
// stands on slot 3. The ring then shrinks to the scan slots. With four scan
// slots or more that is where the post-trigger scans go on. With fewer, SR0
// holds a trigger slot's entry (two slots) or I0 stands past the shrunk
// ring's end and reads a trigger slot next (three): every scan after the
// trigger would be shifted by a trigger conversion. Those rings take their
// third scan slot afresh.
void Build516::reprimeScanRing() {
  constexpr std::uint32_t kLoadI0 = 0x340000;
  const std::uint32_t third = kScanSlots + 2 % (t_.settling + t_.scanCount);
  a_.emit({kLoadI0 | third << 4, kSend[1]});
}

void Build516::delay(unsigned a, Label y1, Label y2) {
  a_.at(a | 0x580);
  if (a == 1) a_.emit({0x8F8F85, 0x8F8FD5});
  else a_.emit({0x8F8F75, 0x8F8FC5});
  a_.at(a | 0x588);
  storeI3(kIdle).whileCounting(a | 0x590).whileCounting(a | 0x598);
  decisionTail(11, y1, y2, a);
  a_.at(a | 0x598).emit(kReload).next(a | 0x588);
  jumpI6();
  a_.at(a | 0x590).next(a | 0x588);
  jumpI6();
}

void Build516::scanInstance(unsigned a, Label y1, Label y2, bool withDelay) {
  const std::uint32_t c = t_.scanCount, s = t_.settling;
  if (s) {
    a_.at(a | 0x180);
    send();
    a_.emit(kScanSlotCount);
    storeI3(kSettle).next(a | 0x508).emit(kJumpI6Cond);
    jumpI6();
  }
  a_.at(a | 0x500);
  if (c > 1) a_.emit(kScanSlotCount);
  a_.at(a | 0x508);
  storeI3(kSample);
  if (s + c > 1) a_.whileCounting(a | 0x520);
  if (a == 5 || a == 7) {
    send();
    a_.next(a | 0x880);
    jumpI6();
  } else if (withDelay) {
    a_.next(a | 0x580);
    jumpI6();
  } else {
    decisionTail(10, y1, y2, a);
  }
  a_.at(a | 0x520);
  send();
  a_.next(a | 0x508);
  jumpI6();
}

void Build516::triggerScan(unsigned a, Label y1, Label y2, bool withDelay) {
  const std::uint32_t e = t_.triggerCount, s = t_.triggerSettling;
  if (s && a == 4) {
    a_.at(a | 0x180);
    send();
    a_.emit({kTriggerSlotCount, 0x60000B});
    storeI3(kTriggerEntry).next(a | 0x888).emit(kJumpI6Cond);
    jumpI6();
  }
  a_.at(a | 0x880);
  if (e > 1) a_.emit(kTriggerSlotCount);
  // Each trigger slot reads its channel's comparison state (AX0 = DM(I2, M3))
  // and queues it to run when the slot's conversion arrives (DM(I3, M1) =
  // AX0); the PreCount scans of mode 3 queue the entry routine instead,
  // which only steps past the channel.
  a_.at(a | 0x888).emit(0x60000B);
  if (a == 7) storeI3(kTriggerEntry);
  else a_.emit(0x68000D);
  if (s + e > 1) a_.whileCounting(a | 0x8A0);
  if (withDelay) {
    a_.next(a | 0x580);
    jumpI6();
  } else {
    decisionTail(17, y1, y2, a);
  }
  a_.at(a | 0x8A0);
  send();
  a_.next(a | 0x888);
  jumpI6();
}

void Build516::postDelayBlock(Label first) {
  a_.at(kPostDelay).emit({0x8F8F85, 0x8F8FD5});
  a_.at(1417);
  storeI3(kIdle).whileCounting(1425).whileCounting(1433);
  send();
  if (t_.mode2) {
    a_.emit(kToPort2);
  } else {
    a_.emit(kToPort2).whileCounting(1465).whileCounting(1473).emit(kToPort3).next(256);
    jumpI6();
    a_.at(1473).emit(kReload);
    a_.at(1465);
  }
  a_.next(first);
  jumpI6();
  a_.at(1433).emit(kReload).next(1417);
  jumpI6();
  a_.at(1425).next(1417);
  jumpI6();
}

void Build516::state128(Label x) {
  const unsigned kind = x & 7;
  a_.at(kState);
  if (kind == 7 || kind == 4) {
    a_.emit({0x838FFA, 0x0D004A, 0x22620F, 0x22620F, 0x0D049A, 0x379001, 0x0D04AA, 0x379002, 0x09000A, 0x26180F,
             0x8B8FF8, 0x383000});
    a_.ref(form::kLoadAY0, r516::kComparisonBase).emit(kTriggerSlotCount).next(140).emit(kRti);
    a_.at(140).whileCounting(164).next(136);
    a_.at(164).emit({0x500001, 0x0D0307, 0x22600F, 0x6800AB, kRti});
    a_.at(136);
  }
  const bool trigger = kind == 4;
  const bool pre = kind == 2 || kind == 7;
  a_.emit({trigger ? 0x378800u : 0x378000u, trigger ? 0x878FF8u : (kind == 7 ? 0x878F38u : 0x878FE8u), 0x6000E1,
           0x93000E, 0x6000E1});
  if (pre) a_.emit(kPreCounts);
  else if (!t_.mode2) a_.emit(kPostCounts);
  a_.emit({0x838FEA, 0x0D004A, 0x22620F, 0x0D088A, 0x383000}).next(232);
  a_.at(176).emit(kRti);
  a_.at(232).emit(kSend).emit(kToPort3);
  fifoFlagLoop();
  a_.emit({0x02002F, 0x40000F}).next(x).emit(kRti);
}

void Build516::stateGraph() {
  const bool postDelay = t_.postDelay > 0, preDelay = t_.preDelay > 0;
  a_.at(256);
  storeI3(518);
  jumpI6();
  // The instances of the acquisition; F is the state after state 128.
  const Label f1 = firstState(1);
  Label first = f1;
  scanInstance(1, f1, 256, postDelay);
  if (postDelay) postDelayBlock(f1);
  if (acq_.mode == acq_mode::kPreTrigger && complex()) {
    const Label f5 = firstState(5), f7 = firstState(7);
    scanInstance(5, f5, f1, preDelay);
    triggerScan(5, f5, f1, preDelay);
    if (preDelay) delay(5, f5, f1);
    // The PreCount scans keep the pre period too (the delay routine loads
    // the pre pacing for instance 7).
    scanInstance(7, f7, f5, false);
    triggerScan(7, f7, f5, preDelay);
    if (preDelay) delay(7, f7, f5);
    first = f7;
  } else if (acq_.mode == acq_mode::kPreTrigger) {
    const Label f3 = firstState(3), f2 = firstState(2);
    scanInstance(3, f3, f1, preDelay);
    if (preDelay) delay(3, f3, f1);
    // The PreCount scans keep the pre period as the scans waiting for the
    // trigger do (the delay routine loads the pre pacing for instance 2).
    scanInstance(2, f2, f3, preDelay);
    if (preDelay) delay(2, f2, f3);
    first = f2;
  } else if (complex()) {
    const Label f4 = t_.triggerSettling ? (4 | 0x180) : 2180;
    a_.at(kTriggerPreScan).emit({0x378000, 0x6000E1, 0x93000E, 0x6000E1}).next(2316).emit(kRti);
    a_.at(2316).emit(kSend);
    fifoFlagLoop();
    a_.emit(0x383000).next(f1).emit(kRti);
    triggerScan(4, f4, kTriggerPreScan, false);
    first = f4;
  }
  state128(first);
  a_.at(2560);
  storeI3(kAutoZero);
  jumpI6();
  a_.at(2435);
  storeI3(2438).whileCounting(2491).emit(kToPort3).next(2560);
  jumpI6();
  a_.at(2491);
  jumpI6();
  a_.at(2816).emit({0x3C0005, 0x488000, 0x930000, 0x20980F}).next(2920).emit(kRti);
  a_.at(2920).emit(kToPort3);
  fifoFlagLoop();
  a_.next(kIdle).emit(kRti);
  a_.at(kEntry).emit({0x0C0020, 0x040004, 0x040004, 0x040004, 0x040004, 0x340004, 0x340015, 0x340026, 0x340037,
                      0x380004, 0x380015, 0x380026, 0x380037, 0x480007, 0x34010B, 0x380109, 0x38000A, 0x38000B,
                      0x3C0005, 0x488000, 0x930000, 0x20980F});
  a_.next(104).emit(kRti);
  a_.at(104);
  fifoFlagLoop();
  a_.next(2435).emit(kRti);
}

void Build516::pass(std::uint16_t origin, std::uint8_t passNumber) {
  a_.begin(origin, passNumber);
  body();
  stateGraph();
  engine_.program.passEnd[passNumber] = a_.cursor();
  dspWritePM(unit_, kEntryJumpWord, form::kJump | addressField(a_.address(kEntry)));
}

void Build516::triggerHardware() {
  const std::uint16_t level = static_cast<std::uint16_t>(acq_.triggerLevel);
  const bool swapped = engine_.triggerSwap != 0;
  switch (acq_.triggerIndex) {
    case kPulseIndex:
      armDLTriggerLevel516(unit_, swapped ? level : 0, true);
      [[fallthrough]];
    case 3:
    case 4:
      armDLTriggerLevel516(unit_, swapped ? 0 : level, false);
      armDLTrigPulse516(unit_);
      break;
    case kPatternIndex: armDLTrigPattern516(unit_); break;
    default: break;
  }
}

void Build516::parameters(std::uint32_t& result) {
  triggerHardware();
  if (const std::uint32_t r = armLoadScan516(unit_); r != 0 && result == 0) result = r;
  armDelays516(unit_);
}

std::uint32_t Build516::run() {
  DspSequence sequence(unit_);
  if (const std::uint32_t r = armTiming516(unit_, engine_.program.timing)) return r;
  std::uint32_t result = programBanksForScan(unit_);
  const std::uint16_t origin = programOrigin(unit_);
  for (std::uint8_t p = 0; p < 2; ++p) pass(origin, p);
  if (dspState(unit_).labelOverflow) return kTooManySlots;
  parameters(result);
  if (takeDspCommFailure(unit_)) return kDspCommFailed;
  return result;
}

std::uint32_t Build516::rederive() {
  DspSequence sequence(unit_);
  if (const std::uint32_t r = armTiming516(unit_, engine_.program.timing)) return r;
  std::uint32_t result = 0;
  parameters(result);
  if (takeDspCommFailure(unit_)) return kDspCommFailed;
  return result;
}

}  // namespace
}  // namespace drivers::portable::tremolux::program

namespace drivers::portable::tremolux {

std::uint32_t armBuildProgram516(Unit& unit) { return program::Build516(unit).run(); }
std::uint32_t adcRederive516(Unit& unit) { return program::Build516(unit).rederive(); }

}  // namespace drivers::portable::tremolux
