// The signal processor's set-up at bring-up: control registers, a first
// routine at the program origin that the processor runs at once, and the
// sample-interrupt vector of the family.
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint16_t kWaitStates = 0x3FFE, kControl2 = 0x3FF2, kControl1 = 0x3FF1, kRoutineSlot = 0x39E0;
constexpr std::uint16_t kOriginWord = 3, kVector = 4, kEndWords = 16;
constexpr std::uint32_t kInterruptControl = 0x3C0074, kRts = 0x0A000F, kRti = 0x0A001F;
constexpr std::uint8_t kRunRoutine = 0xE0;
constexpr std::uint32_t kInitLog = logcat::kAcquisition | logcat::kError;

struct FamilySetup {
  std::uint16_t waitStates, control1;
  std::uint32_t vector[4];  // PM words 4.. (unused trailing words 0)
  std::size_t vectorWords;
};
// /512: jump to the state in I7; words 16 and 17 store the sample and return.
constexpr FamilySetup k512 = {0x5000, 86, {0x0B00CF}, 1};
// /516: the next slot's entry into I6, the front end's word into AX1, then the state in I7.
constexpr FamilySetup k516 = {0x5040, 107, {0x700005, 0x0D0820, 0x823001, 0x0B00CF}, 4};

}  // namespace

std::uint32_t armInitDSPxxx(Unit& unit) {
  DspSequence sequence(unit);
  const bool family516 = engineOf(unit).family516();
  const FamilySetup& setup = family516 ? k516 : k512;
  dspWriteDM(unit, kWaitStates, setup.waitStates);
  dspWriteDM(unit, kControl2, 0x4000);
  dspWriteDM(unit, kControl1, setup.control1);
  const auto origin = static_cast<std::uint16_t>((dspReadPM(unit, kOriginWord) >> 4) & 0x3FFF);
  dspWriteDM(unit, kRoutineSlot, origin);
  dspWritePM(unit, origin, kInterruptControl);
  dspWritePM(unit, static_cast<std::uint16_t>(origin + 1), kRts);
  writeRegister(unit, reg::kMailbox, kRunRoutine);
  for (std::size_t k = 0; k < setup.vectorWords; ++k)
    dspWritePM(unit, static_cast<std::uint16_t>(kVector + k), setup.vector[k]);
  if (!family516) {
    dspWritePM(unit, kEndWords, 0x6800CF);
    dspWritePM(unit, kEndWords + 1, kRti);
  }
  if (!takeDspCommFailure(unit)) return 0;
  if (!family516) unit.log().print(kInitLog, "Dsp Comm Failure %x", kDspCommFailed);
  return kDspCommFailed;
}

}  // namespace drivers::portable::tremolux
