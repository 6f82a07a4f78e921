// The FIFO's address and data bus test and its memory-cell test, run by
// VYX_TEST 7 and 8: what the event status shows at each step of a filling,
// and the words (or their CRC) that a simulated acquisition leaves. (The
// run's interrupt-id bits and AcqDataPresent are the run's to clear when it
// starts, as after any FIFO reset.)
#include "drivers/common/link/link_ops.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

// Runs two self-tests on the sample FIFO, each built on a simulated acquisition that is armed,
// waited for and disarmed. The bus test first pushes a few words through DM 0x3100 and checks the
// event bits, then has an acquisition fill the FIFO and reads the words back. The cell test reads
// no samples: it compares a CRC reported by the FIFO with a table keyed by size. Both take
// fifo.size as already detected, and both end in a plain reset whatever the outcome.
constexpr std::uint32_t kTestLog = logcat::kSampleFifo | logcat::kStatus;  // 0x800040
constexpr std::uint8_t kEventBits = 0x0E;
constexpr std::uint16_t kFifoPort = 0x3100, kTestWord = 0x55AA;
constexpr std::uint16_t kFlagTest = 0x0500, kBusTestCommand = 0x0508, kCellTestCommand = 0x2008;
constexpr std::uint16_t kShadowFields = 0x1FF0, kKeep = 0x4000;
constexpr std::uint32_t kBusTestFrequency = 1000, kCellTestFrequency = 2000;
enum Select : std::uint16_t { kCrcLow = 6 << 4, kCrcHigh = 7 << 4 };

struct CellCrc {
  std::uint32_t size, crc;
};
// The sizes are those adcFifoTypeAndSize derives from codes 1, 4 and 8.
constexpr CellCrc kCellCrcs[] = {{0x800000, 0x0BD9C402}, {0x2000000, 0x11946078}, {0x4000000, 0xDB6EE256}};

std::uint8_t eventStatus(Unit& unit) { return readRegister(unit, reg::kStatus) & kEventBits; }
bool online(Unit& unit) { return unit.link.online != 0; }

// The steps while the FIFO fills; 0 or the number of the failed step.
std::uint32_t busTestSteps(Unit& unit, std::uint32_t testSize) {
  adcFifoReset(unit, kFlagTest);
  // A lost link fails here too, as step 10.
  if (eventStatus(unit) != 0 || !online(unit)) return 10;
  for (int k = 0; k < 2; ++k) dspWriteDM(unit, kFifoPort, kTestWord, true);
  if (eventStatus(unit) != 8) return 11;
  // Five words are in now; the event bits must have moved from 8 after two words to 12.
  for (int k = 0; k < 3; ++k) dspWriteDM(unit, kFifoPort, kTestWord, true);
  if (eventStatus(unit) != 12) return 12;
  adcFifoReset(unit, kFlagTest);
  if (eventStatus(unit) != 0) return 1;
  armSimulatedAcquisition(unit, kBusTestCommand, testSize, kBusTestFrequency, 0);
  if (!waitForIdle(unit, "adcTestFifoAddrDataBusTest", testSize) || eventStatus(unit) != 14) return 2;
  std::uint16_t expect = 1;
  for (std::uint32_t k = 0; k + 1 < testSize && online(unit); ++k) {
    std::uint16_t word = 0;
    common::linkReadFifo(unit.link, std::span<std::uint16_t>(&word, 1));
    if (word != expect) {
      unit.log().print(kTestLog, "\tt:FAIL curRd:%lu rd:%04x expect:%04x eStat:%02x", static_cast<unsigned long>(k),
                       word, expect, readRegister(unit, reg::kStatus));
    }
    // The first 16 words walk a single bit from 0x0001 to 0x8000, one data line at a time. When
    // the top bit shifts out, 0x1021 is folded in, so 0x8000 is followed by 0x1021 and then
    // 0x2042.
    expect = static_cast<std::uint16_t>(expect << 1 ^ (expect & 0x8000 ? 0x1021 : 0));
  }
  return eventStatus(unit) != 0 ? 3 : 0;
}

}  // namespace

std::uint32_t adcTestFifoAddrDataBusTest(Unit& unit) {
  DspSequence sequence(unit);
  // A size of 0x800000 gives 4096 + 7 = 4103 samples.
  const std::uint32_t testSize = (engineOf(unit).fifo.size >> 11) + 7;
  unit.log().print(kTestLog, "\tadcTestFifoAddrDataBusTest:acqSize %lu", static_cast<unsigned long>(testSize));
  const std::uint32_t result = busTestSteps(unit, testSize);
  // busTestSteps returns here from every step, failed or not, so this cleanup is not skipped. The
  // fields cleared from the shadow include the 0x0500 of kFlagTest.
  adcDisarm(unit);
  adcFifoSetCmdShadow(unit, false, kShadowFields);
  adcFifoSetCmdShadow(unit, true, kKeep);
  adcFifoReset(unit, 0);
  return result;
}

std::uint32_t adcTestFifoMemCellTest(Unit& unit) {
  DspSequence sequence(unit);
  const std::uint32_t size = engineOf(unit).fifo.size;
  armSimulatedAcquisition(unit, kCellTestCommand, 11 * size, kCellTestFrequency, 1);
  const bool idle = waitForIdle(unit, "adcTestFifoMemCellTest", 11ull * size);
  std::uint16_t low = 0, high = 0;
  fifoWrCmd(unit, static_cast<std::uint16_t>(engineOf(unit).fifo.commandShadow | kCrcLow), &low);
  fifoWrCmd(unit, static_cast<std::uint16_t>(engineOf(unit).fifo.commandShadow | kCrcHigh), &high);
  fifoWrCmd(unit, engineOf(unit).fifo.commandShadow);
  // Halves 0x0BD9 and 0xC402 make 0x0BD9C402, the table's form.
  const std::uint32_t crc = std::uint32_t{high} << 16 | low;
  unit.log().print(kTestLog, "\tadcTestFifoMemCellTest:CRC %08x", crc);
  // Stays 1 when the size has no table entry; a known size gives 0, or 2 for a timeout or a
  // different CRC.
  std::uint32_t result = 1;
  for (const CellCrc& c : kCellCrcs)
    if (c.size == size) result = idle && c.crc == crc ? 0 : 2;
  adcDisarm(unit);
  adcFifoReset(unit, 0);
  unit.log().print(kTestLog, "\tadcTestFifoMemCellTest:ret %lu", static_cast<unsigned long>(result));
  return result;
}

}  // namespace drivers::portable::tremolux
