// The half-full measurement at bring-up: the driver assembles a fill
// routine on the unit's processor (512 words to the FIFO port per run) and
// runs it until the unit shows half full; the count of words is the level.
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint16_t kOriginWord = 3, kRoutineSlot = 0x39E0, kFifoPort = 0x3100;
constexpr std::uint8_t kRunRoutine = 0xE0;
constexpr std::uint32_t kWordsPerRun = 512, kMostWords = 8192, kLevel512 = 2048;
constexpr int kPrimingWrites512 = 1, kPrimingWrites516 = 6;
constexpr std::uint32_t kLoopLabel = 0;

std::uint16_t programOrigin(Unit& unit) { return static_cast<std::uint16_t>((dspReadPM(unit, kOriginWord) >> 4) & 0x3FFF); }

// 512 times MR1 to the FIFO port through I3, then the answer byte and return.
void assembleFillRoutine(Unit& unit, std::uint16_t origin) {
  constexpr int kPadding = 10;
  for (std::uint8_t pass = 0; pass < 2; ++pass) {
    dspBeginPass(unit, origin, pass);
    for (std::uint32_t word : {0x371003u, 0x34000Bu, 0x340007u, 0x3C2005u}) dspEmitWord(unit, word);
    dspEmitWord(unit, 0x14000E | std::uint32_t{dspGetAddr(unit, kLoopLabel)} << 4);
    dspEmitWord(unit, 0x6800CF);
    for (int k = 0; k < kPadding; ++k) dspEmitWord(unit, 0);
    dspSetAddr(unit, kLoopLabel);
    dspEmitWord(unit, 0);
    dspEmitWord(unit, 0x3C0009);
    dspEmitWord(unit, 0x0A000F);
  }
}

}  // namespace

std::uint32_t armInitFifoHalfFull(Unit& unit, bool flag1, bool flag2) {
  Tremolux& engine = engineOf(unit);
  DspSequence sequence(unit);
  const bool family516 = engine.family516();
  dspFlush(unit);
  const bool packedBefore = (engine.fifo.commandShadow & fifo::kPacked) != 0;
  haltUnit(unit);
  adcFifoSetCmdShadow(unit, false, fifo::kPacked);
  adcFifoReset(unit, 0);

  const std::uint16_t origin = programOrigin(unit);
  dspWriteDM(unit, kRoutineSlot, origin);
  assembleFillRoutine(unit, origin);
  const int priming = family516 ? kPrimingWrites516 : kPrimingWrites512;
  for (int k = 0; k < priming; ++k) dspWriteDM(unit, kFifoPort, 0, true);

  std::uint32_t count = 0;
  while (true) {
    devDspWrite(unit, kRunRoutine);
    count += kWordsPerRun;
    devDspRead(unit);
    if (unit.link.online == 0 || (readRegister(unit, reg::kStatus) & fifo::kHalfFull) || count >= kMostWords) break;
  }
  engine.fifo.halfFullLevel = family516 ? count : kLevel512;

  if (!family516 && packedBefore) adcFifoSetCmdShadow(unit, true, fifo::kPacked);
  if (!flag1 && !flag2) adcFifoReset(unit, 0);
  flushingRead(unit);
  return takeDspCommFailure(unit) ? kDspCommFailed : 0;
}

}  // namespace drivers::portable::tremolux
