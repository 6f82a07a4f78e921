// The /512 program's routine families, word for word. Every family emits
// the same number of words in both passes; only the addresses differ.
#include "program/routines_512.h"

#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux::program::r512 {
namespace {

using namespace word;

constexpr std::uint32_t kRunRoutine = 0xE0;  // unit register 6: run the routine at DM 0x39E0 + n
constexpr std::uint16_t kRoutineSlots = 0x39E0;
constexpr std::uint8_t kSetupRegister5 = 8;

// Qf: a conditional jump, or a plain one when `u` is set.
void jumpMaybe(Assembler& a, Label x, bool u) { a.ref(u ? form::kJump : form::kCount, x); }
void nextSlot(Assembler& a) { a.emit(kNextSlot); }
// The explicit span gives both arms one type, so the two tables need not have the same length.
void postCounts(Assembler& a, bool noCount) { a.emit(noCount ? std::span<const std::uint32_t>(kNoCounts) : kPostCounts); }
// A routine that starts with M ends at PM word 16, the others return.
std::uint32_t endOf(bool m) { return m ? kJump16 : kRti; }
// Openings and ends go in pairs: a routine that begins with kPrologue or kFromPort4 ends at
// kJump16, and one without such an opening returns with kRti. For k == 2 the callers of portEnd
// leave the prologue out, while the port scans still open with kFromPort4 and so keep kJump16.
// Change both halves or neither.
std::uint32_t portEnd(unsigned k) { return k == 2 ? kRti : kJump16; }
void prologueOrPort(Assembler& a, unsigned k) {
  if (k == 2) a.emit(kFromPort4);
  else a.emit(kPrologue);
}

// Where a count runs out: step to the next slot, hand on to `y` and end with `e`.
void slotThen(Assembler& a, Label label, Label y, std::uint32_t e) {
  a.at(label);
  nextSlot(a);
  a.next(y).emit(e);
}

// The branch a count that has not run out takes: out to port 3, hand on to `y`,
// end with `e`; the reload at `reload` follows.
void toPort3ThenReload(Assembler& a, Label y, std::uint32_t e, Label reload) {
  // The reload has no end of its own and runs on into the words emitted next. Callers must
  // therefore emit their port 2 branch directly after this call, so that a reloaded count goes on
  // exactly as an unfinished one does.
  a.emit(kToPort3).next(y).emit(e);
  a.at(reload).emit(kReload);
}

// The other end of a count: at `label`, step to the next slot, out to port 2,
// hand on to `y` and end with `e`.
void slotToPort2(Assembler& a, Label label, Label y, std::uint32_t e) {
  a.at(label);
  nextSlot(a);
  a.emit(kToPort2).next(y).emit(e);
}

// The counted tail the per-instance sample, trigger-sample and end routines
// share: a Qf jump to `toPort2`, the count over `reload`, then both branches.
// Instances 2 and 3 step to the next slot first; instance 2 also posts counts.
void countedTail(Assembler& a, unsigned t, Label toPort2, Label reload, Label y1, Label y2, bool u,
                 std::uint32_t e) {
  // With u set the jump is unconditional, so the reload count and the port 3 branch are never
  // reached: y1 follows each time and y2 never does. The dead words are still emitted, which keeps
  // the labels defined.
  jumpMaybe(a, toPort2, u);
  // Two counts nest here. While the first runs, the jump above goes to port 2; when it has run out
  // but this one has not, the first is reloaded and the same branch follows. Only when both have
  // run out does control fall through towards y2.
  a.whileCounting(reload);
  if (t == 2 || t == 3) nextSlot(a);
  if (t == 2) a.emit(kPostCounts);
  toPort3ThenReload(a, y2, e, reload);
  slotToPort2(a, toPort2, y1, e);
}

// Runs the routine just emitted at `label` through routine slot `slot`.
void runNow(Assembler& a, Label label, std::uint8_t slot) {
  Unit& unit = a.unit();
  // The address must be in the slot before the mailbox command that uses it. Slot 2, for example,
  // puts the address at DM 0x39E2 and then sends 0xE2.
  dspWriteDM(unit, static_cast<std::uint16_t>(kRoutineSlots + slot), a.address(label));
  writeRegister(unit, reg::kMailbox, static_cast<std::uint8_t>(kRunRoutine + slot));
}

}  // namespace

void setup(Assembler& a, unsigned t, Label first, bool noCount) {
  const bool trigger = t == 4;
  // The trigger form differs only in two words, 0x378800 and 0x878FF8. triggerDecisionSingle later
  // emits the other pair, and endTail puts the trigger pair back for t == 4.
  a.at(t + 1024).emit({0x040004, 0x040004, 0x040004, 0x040004, trigger ? 0x378800u : 0x378000u, 0x340014,
                       trigger ? 0x878FF8u : 0x878FE8u, 0x379002, 0x838FFA, 0x0D004A, 0x22620F, 0x22620F, 0x0D04AA,
                       0x340016, 0x371003, 0x34000B, 0x340007, 0x383000, 0x380014, 0x838FEA, 0x0D004A, 0x22620F,
                       0x0D088A, 0x38000A, 0x380006, 0x38000B, 0x380007});
  a.next(first).emit(0x02002F);
  nextSlot(a);
  // Instances 3 and 5 start on the pre-trigger counts whatever noCount says; endTail makes the
  // same split, so the first acquisition and the following ones load alike.
  if (t == 3 || t == 5) a.emit(kPreCounts);
  else postCounts(a, noCount);
  a.emit({0x0C0020, 0x480007, 0x4000C9, kRts});
  // Only the final pass has settled addresses, so the routine is started there, and only after its
  // last word has been emitted.
  if (a.finalPass()) runNow(a, t + 1024, 2);
  if (trigger) return;
  a.at(t + 1056);
  nextSlot(a);
  a.emit(kRts);
  if (a.finalPass()) {
    // Order matters: the first routine is started through slot 2, then the control register is
    // written, then the second is started. The second has its own slot, so its address does not
    // overwrite the first one's.
    writeRegister(a.unit(), reg::kControl, kSetupRegister5);
    runNow(a, t + 1056, 3);
  }
}

// Labels are a family base plus the instance, with fixed offsets for the branches: 128 while slots
// remain, 224 for the port 2 branch, 256 for the reload. Instance 2 gives 1538, 1666, 1762 and
// 1794. The wrap families add 192 for the flag branch and 160 for its slot count; the paced waits
// use 64 and 96.
void countedScan(Assembler& a, unsigned inst, Label y1, Label y2, Label y3, bool u, bool m) {
  const std::uint32_t e = endOf(m);
  a.at(inst + 1536);
  if (m) a.emit(kFromPort4);
  // The slot count is tested first: y1 follows while slots remain. At the end of a scan y2 follows
  // while the scan counts run, and y3 once they have run out.
  a.emit(kScanSlotCount).whileCounting(inst + 1664);
  jumpMaybe(a, inst + 1760, u);
  a.whileCounting(inst + 1792);
  if (inst == 2) a.emit(kPostCounts);
  toPort3ThenReload(a, y3, e, inst + 1792);
  // Unlike the same branch in countedWait, this one does not step to the next slot.
  a.at(inst + 1760).emit(kToPort2).next(y2).emit(e);
  slotThen(a, inst + 1664, y1, e);
}

void complexStart(Assembler& a, Label y) {
  a.at(1540).emit({0x838F4A, 0x227A0F, 0x0A0010});
  nextSlot(a);
  a.next(y).emit(kRti);
}

void scan(Assembler& a, unsigned inst, Label y1, Label y2, bool m) {
  const std::uint32_t e = endOf(m);
  a.at(inst + 2048);
  if (m) a.emit(kFromPort4);
  a.emit(kScanSlotCount).whileCounting(inst + 2176).next(y2).emit(e);
  slotThen(a, inst + 2176, y1, e);
}

void triggerChannelScan(Assembler& a, Label y1, Label y2) {
  // The first word is the one comparisonStates calls kCrossed, so it precedes the marks which the
  // slots' comparison states make.
  a.at(2052).emit({0x978FB6, kTriggerSlotCount}).whileCounting(2180).next(y2).emit(kRti);
  slotThen(a, 2180, y1, kRti);
}

// With k == 2 the trigger slots are counted, r follows while they last and y afterwards, without a
// slot step before y. Otherwise the scan slots are counted with p and q in those roles, and the
// step is taken on both paths. k == 0 alone leaves out port 4 and returns with kRti.
void mixedScan(Assembler& a, Label p, Label q, Label r, Label y, unsigned k) {
  const std::uint32_t e = k != 0 ? kJump16 : kRti;
  a.at(2053);
  if (k != 0) a.emit(kFromPort4);
  a.emit({0x978FB6, k == 2 ? kTriggerSlotCount : kScanSlotCount}).whileCounting(2181);
  if (k != 2) nextSlot(a);
  a.next(k == 2 ? y : q).emit(e);
  slotThen(a, 2181, k == 2 ? r : p, e);
}

void triggerChannelSample(Assembler& a, Label y1, Label y2) {
  a.at(2054).emit(kPrologue).emit(kTriggerSlotCount).whileCounting(2182).next(y2).emit(kJump16);
  slotThen(a, 2182, y1, kJump16);
}

void countedScanWrap(Assembler& a, Label y1, Label y2, Label y3, Label y4, bool m) {
  const std::uint32_t e = endOf(m);
  a.at(2051);
  if (m) a.emit(kFromPort4);
  // The flag is tested before the slot count, and each path then tests that count once. A clear
  // flag gives y1 and y2, a set flag y3 and y4.
  a.emit(kScanSlotCount).ref(form::kFlag, 2243).whileCounting(2179).next(y2).emit(e);
  slotThen(a, 2179, y1, e);
  a.at(2243).whileCounting(2211).next(y4).emit(e);
  slotThen(a, 2211, y3, e);
}

void countedScanWrapPaced(Assembler& a, Label y1, Label y2, Label y3, Label y4, Label y5, bool m) {
  const std::uint32_t e = endOf(m);
  a.at(2051);
  if (m) a.emit(kFromPort4);
  a.emit(kScanSlotCount).ref(form::kFlag, 2243).whileCounting(2179).next(y2).emit(e);
  slotThen(a, 2179, y1, e);
  // Only the flagged path is paced: y3 while slots remain, then y4 while the nested counts run,
  // and y5 when both have run out.
  a.at(2243).whileCounting(2211).whileCounting(2275).whileCounting(2307);
  toPort3ThenReload(a, y5, e, 2307);
  a.at(2275).emit(kToPort2).next(y4).emit(e);
  slotThen(a, 2211, y3, e);
}

void sample(Assembler& a, unsigned inst, Label y) {
  a.at(inst + 2560).emit(kPrologue).whileCounting(inst + 2688).next(y).emit(kJump16);
  // This branch names no successor, so the one already set stays in force.
  a.at(inst + 2688);
  nextSlot(a);
  a.emit(kJump16);
}

void sampleThenScan(Assembler& a, Label y) {
  a.at(2565).emit(kPrologue);
  // The step comes before the count, so it is taken on both paths; they share the final jump, and
  // only the finished count sets y.
  nextSlot(a);
  a.whileCounting(2693).next(y);
  a.at(2693).emit(kJump16);
}

void portSample(Assembler& a, Label self, Label y) {
  a.at(self).emit({0x830001, 0x60004A, 0x60005A, 0x60000B, 0x0D0820}).whileCounting(self + 128).next(y).emit(kJumpI6);
  a.at(self + 128);
  nextSlot(a);
  a.emit(kJumpI6);
}

void wait(Assembler& a, unsigned inst, Label y1, Label y2) {
  a.at(inst + 3072).emit({0x090010, 0x090010}).whileCounting(inst + 3200).next(y2).emit(kRti);
  slotThen(a, inst + 3200, y1, kRti);
}

void waitVariant(Assembler& a, Label self, Label y1, Label y2) {
  struct Variant {
    Label self;
    std::uint32_t idle;
    int idles;
    bool slotFirst;  // the next slot goes out before the count, not after it
  };
  static constexpr Variant kVariants[] = {
      {3076, 0x09000A, 3, false}, {3077, 0x090010, 2, true}, {3078, 0x09000A, 3, true}};
  // A self that is not in the table gets the first variant, including its labels 3076 and 3204.
  const Variant* v = &kVariants[0];
  for (const Variant& candidate : kVariants)
    if (candidate.self == self) v = &candidate;
  a.at(v->self);
  for (int n = 0; n < v->idles; ++n) a.emit(v->idle);
  if (v->slotFirst) nextSlot(a);
  a.whileCounting(v->self + 128).next(y2).emit(kRti);
  a.at(v->self + 128);
  // Without slotFirst only the path that is still counting steps; the finished one goes to y2
  // without a step.
  if (!v->slotFirst) nextSlot(a);
  a.next(y1).emit(kRti);
}

void countedSample(Assembler& a, unsigned t, Label y1, Label y2, bool u) {
  a.at(t + 3584).emit(kPrologue).whileCounting(t + 3712);
  countedTail(a, t, t + 3808, t + 3840, y1, y2, u, kJump16);
  a.at(t + 3712);
  nextSlot(a);
  a.emit(kJump16);
}

void countedWait(Assembler& a, unsigned inst, Label y1, Label y2, Label y3, bool u) {
  a.at(inst + 4096).emit({0x090010, 0x090010}).whileCounting(inst + 4224);
  jumpMaybe(a, inst + 4320, u);
  a.whileCounting(inst + 4352);
  if (inst == 2) a.emit(kPostCounts);
  toPort3ThenReload(a, y3, kRti, inst + 4352);
  slotToPort2(a, inst + 4320, y2, kRti);
  slotThen(a, inst + 4224, y1, kRti);
}

void countedPortScan(Assembler& a, unsigned inst, Label y1, Label y2, bool u, unsigned k) {
  a.at(inst + 4608);
  prologueOrPort(a, k);
  a.emit(kScanSlotCount).whileCounting(inst + 4736);
  jumpMaybe(a, inst + 4832, u);
  a.whileCounting(inst + 4864);
  if (inst == 2) a.emit(kPostCounts);
  toPort3ThenReload(a, y2, kJump16, inst + 4864);
  // No successor is set here, so the current one stays while scans remain; y2 is set only when the
  // counts have run out.
  a.at(inst + 4832).emit({kToPort2, kJump16});
  slotThen(a, inst + 4736, y1, kJump16);
}

namespace {
// The head both counted port scans with wrap share (labels 4611, 4739).
void portScanWrapHead(Assembler& a, Label y1, unsigned k) {
  // The head finishes the path with a clear flag and leaves label 4803 open. Each caller has to
  // define it and the flagged path behind it.
  a.at(4611);
  prologueOrPort(a, k);
  a.emit(kScanSlotCount).ref(form::kFlag, 4803).whileCounting(4739).emit({kToPort2, kJump16});
  slotThen(a, 4739, y1, kJump16);
}
}  // namespace

void countedPortScanWrap(Assembler& a, Label y1, Label y2, Label y3, unsigned k) {
  portScanWrapHead(a, y1, k);
  a.at(4803).whileCounting(4771).next(y3).emit(kJump16);
  slotThen(a, 4771, y2, kJump16);
}

void countedPortScanWrapPaced(Assembler& a, Label y1, Label y2, Label y3, Label y4, unsigned k) {
  portScanWrapHead(a, y1, k);
  a.at(4803).whileCounting(4771).whileCounting(4835).whileCounting(4867);
  toPort3ThenReload(a, y4, kJump16, 4867);
  a.at(4835).emit(kToPort2).next(y3).emit(kJump16);
  slotThen(a, 4771, y2, kJump16);
}

void countedTriggerSample(Assembler& a, unsigned t, Label y1, Label y2, bool u, unsigned k) {
  const std::uint32_t e = portEnd(k);
  a.at(t + 5120);
  if (k != 2) a.emit(kPrologue);
  countedTail(a, t, t + 5344, t + 5376, y1, y2, u, e);
}

void pacedWait(Assembler& a, unsigned inst, Label y1, Label y2, unsigned k) {
  const std::uint32_t e = portEnd(k);
  a.at(inst + 5632);
  if (k != 2) a.emit(kPrologue);
  // Instance 1 loads the post-trigger pacing, the others the pre-trigger pacing, with the same
  // words as the delay routine of the /516 program.
  if (inst == 1) a.emit({0x8F8F85, 0x8F8FD5});
  else a.emit({0x8F8F75, 0x8F8FC5});
  // Both unfinished counts lead to y1, the outer one after reloading the inner; y2 needs both to
  // have run out.
  a.whileCounting(inst + 5696).whileCounting(inst + 5728).next(y2).emit(e);
  a.at(inst + 5728).emit(kReload);
  a.at(inst + 5696).next(y1).emit(e);
}

void portPacedWait(Assembler& a, Label y1, Label y2) {
  a.at(5637).emit({0x830001, 0x60004A, 0x60005A, 0x60000B, 0x0D0820, 0x8F8F65, 0x8F8F55});
  a.whileCounting(5701).whileCounting(5733).next(y2).emit(kJumpI6);
  a.at(5733).emit(kReload);
  a.at(5701).next(y1).emit(kJumpI6);
}

void portWaitSingle(Assembler& a, Label y) {
  a.at(5636).emit({0x830001, 0x60004A, 0x60005A, 0x60000B, 0x0D0820}).next(y).emit(kJumpI6);
}

void idleCount(Assembler& a, unsigned inst, Label y) {
  a.at(inst + 6144).whileCounting(inst + 6208).whileCounting(inst + 6240).next(y).emit(kRti);
  a.at(inst + 6240).emit(kReload);
  a.at(inst + 6208).emit(kRti);
}

void countedEnd(Assembler& a, unsigned t, Label y1, Label y2, bool u) {
  a.at(t + 6656);
  countedTail(a, t, t + 6880, t + 6912, y1, y2, u, kRti);
}

void countedEndComplex(Assembler& a, Label y1, Label y2) {
  // These are the labels of countedEnd for instance 2, so a program can hold only one of the two.
  // The sequence matches that instance with u clear, apart from the extra word before the slot
  // step.
  a.at(6658).whileCounting(6882).whileCounting(6914).emit(0x878F38);
  nextSlot(a);
  a.emit(kPostCounts);
  toPort3ThenReload(a, y2, kRti, 6914);
  slotToPort2(a, 6882, y1, kRti);
}

void triggerDecision(Assembler& a, Label y1, Label y2) {
  // A result that is not equal falls through to 6853 and y1. An equal one goes to 6981, where a
  // set flag still leads back to 6853; y2 therefore needs both an equal result and a clear flag.
  a.at(6661).emit({0x838FBA, 0x227A0F, kToPort2}).ref(form::kEqual, 6981);
  a.at(6853).emit({0x02003F, 0x02002F, 0x878FE8});
  nextSlot(a);
  a.next(y1).emit(kRti);
  a.at(6981).ref(form::kFlag, 6853);
  nextSlot(a);
  a.next(y2).emit(kRti);
}

void triggerDecisionSingle(Assembler& a, Label y1, Label y2) {
  a.at(6660).emit({0x838FBA, 0x227A0F}).ref(form::kEqual, 6980);
  a.at(6852).emit({0x02003F, 0x02002F, 0x378000, 0x878FE8});
  nextSlot(a);
  a.next(y1).emit(kRti);
  a.at(6980).ref(form::kFlag, 6852);
  nextSlot(a);
  a.next(y2).emit(kRti);
}

void endTail(Assembler& a, unsigned t, Label y, bool noCount, std::uint8_t mode) {
  switch (t) {
    case 4:
      // The comparison states replace their own successors as they run, so the complex trigger
      // ends call 8199 before the next slot goes out. comparisonStates must be emitted in the same
      // program to define that label.
      a.ref(form::kCall, 8199);
      if (mode != 1) a.emit(0x978F47);
      a.emit({0x378800, 0x878FF8});
      nextSlot(a);
      postCounts(a, noCount);
      break;
    case 1:
      nextSlot(a);
      postCounts(a, noCount);
      break;
    case 5:
      a.ref(form::kCall, 8199);
      nextSlot(a);
      a.emit(kPreCounts);
      break;
    default:  // 3
      nextSlot(a);
      a.emit(kPreCounts);
      break;
  }
  // The end word is left to the caller, because it depends on how the routine was opened.
  a.next(y);
}

void end(Assembler& a, unsigned t, Label y, bool noCount, std::uint8_t mode, unsigned k) {
  a.at(7169);
  if (k != 2) a.emit(kPrologue);
  endTail(a, t, y, noCount, mode);
  a.emit(portEnd(k));
}

void endAfterPacing(Assembler& a, unsigned t, Label y, bool noCount, std::uint8_t mode) {
  a.at(7681);
  endTail(a, t, y, noCount, mode);
  a.emit(kRti);
}

void rearm(Assembler& a, Label y) {
  a.at(7684);
  nextSlot(a);
  a.emit({0x02003F, 0x02002F}).next(y).emit(kRti);
}

void comparisonStates(Assembler& a) {
  constexpr std::uint32_t kCompareLow = 0x22E90F, kCompareHigh = 0x22E10F, kSeen = 0x978FB7, kCrossed = 0x978FB6;
  a.at(kComparisonBase);
  for (unsigned i = 0; i < 2; ++i) {
    for (unsigned j = 0; j < 2; ++j) {
      for (unsigned k = 0; k < 2; ++k) {
        // Each variant has its own label range: the labels below span 304, less than the smallest
        // step of 512. For i = 1, j = 0, k = 1 the offset is 2560 and the first state is 11268.
        const Label d = k * 512 + j * 1024 + i * 2048;
        const std::uint32_t r = k == 1 ? form::kLessEqual : form::kGreaterEqual;
        a.at(d + 8708).emit(kCompareLow);
        // i == 0 marks the states that have not passed the high compare, i == 1 those that have.
        // Either way three mark words are emitted, so all eight variants have the same length.
        if (i == 0) a.emit(kSeen);
        // The low compare must first fail r before the high one is tried, so a signal already past
        // the level at the start does not count. Until then 8996 keeps this state in place.
        a.ref(r, d + 8996).ref(form::kStoreI2, d + 8716).emit(kRti);
        a.at(d + 8996).ref(form::kStoreI2, d + 8708).emit(kRti);
        a.at(d + 8716).emit(kCompareHigh).ref(r, d + 9004);
        if (i == 0) a.emit(kSeen);
        a.ref(form::kStoreI2, d + 8716).emit(kRti);
        a.at(d + 9004);
        if (i == 1) a.emit(kCrossed);
        // j == 1 moves to 8732, which names itself and so latches the crossing. j == 0 moves to
        // 8724, which holds until the low compare fails r and then goes back to 8716 for another
        // crossing; the gap between the two levels acts as hysteresis.
        a.ref(form::kStoreI2, j == 1 ? d + 8732 : d + 8724).emit(kRti);
        a.at(d + 8724).emit(kCompareLow).ref(r, d + 9012);
        if (i == 0) a.emit(kSeen);
        a.ref(form::kStoreI2, d + 8716).emit(kRti);
        a.at(d + 9012);
        if (i == 1) a.emit(kCrossed);
        a.ref(form::kStoreI2, d + 8724).emit(kRti);
        a.at(d + 8732);
        if (i == 1) a.emit(kCrossed);
        a.ref(form::kStoreI2, d + 8732).emit(kRti);
      }
    }
  }
  // The loop label names the last word of the loop, so the first word at 8207 is repeated for each
  // trigger slot and the words after it run once.
  a.at(8199).emit({0x379002, 0x383000, 0x8B8FF8, kTriggerSlotCount}).ref(form::kLoop, 8207);
  a.emit({0x500000, 0x0D0307}).ref(form::kLoadAY0, kComparisonBase).emit({0x22600F, 0x09000A, 0x09000A});
  a.at(8207).emit({0x6800AA, 0x838FEA, 0x0D004A, 0x22620F, 0x0D088A, kRts});
}

}  // namespace drivers::portable::tremolux::program::r512
