// The ADC flash: unit register 13 selects one of its four pages, DM 0x2300
// takes its commands and gives its status, DM 0x3500 its block address.
// Erase polls the status; a write runs a small routine the driver uploads
// to the processor once per word; a read lets the processor copy the page
// into the sample FIFO.
#include <array>

#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/link/link_ops.h"
#include "drivers/portable/tremolux/flash.h"
#include "drivers/portable/tremolux/fifo.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

constexpr std::uint16_t kWaitStates = 0x3FFE, kCommandPort = 0x2300, kBlockAddress = 0x3500;
constexpr std::uint16_t kFlashWaitStates = 0x51C0;
constexpr std::uint16_t kNextAddress = 0x3800, kNextWord = 0x3801, kRoutineSlot = 0x39E0;
constexpr std::uint16_t kOriginWord = 3;
constexpr std::uint16_t kErase = 0x20, kConfirm = 0xD0, kReadStatus = 0x70, kReadArray = 0xFF, kReady = 0x80;
constexpr std::uint32_t kPageRegister = 13;
constexpr std::uint8_t kPageSelect[flash::kAdcPages] = {0x86, 0x96, 0x8E, 0x9E};
constexpr std::uint8_t kDeselected = 1;
constexpr std::uint8_t kRunRoutine = 0xE0;
constexpr int kStatusPolls = 1000;
constexpr std::uint32_t kPollUs = 1000;
constexpr std::uint32_t kReadFrequency = 1000, kReadMode = 2;
constexpr std::uint32_t kErrorLog = logcat::kDspMemory | logcat::kError;
constexpr std::uint32_t kWaitLabel = 0;

bool inRange(std::uint32_t start, unsigned page, std::size_t count) {
  return page < flash::kAdcPages && start + count <= flash::kAdcPageWords;
}

void selectPage(Unit& unit, unsigned page) { writeRegister(unit, kPageRegister, kPageSelect[page]); }

// The flash's wait states for the time of an operation.
class AdcFlashFrame {
 public:
  explicit AdcFlashFrame(Unit& unit) : unit_(unit), sequence_(unit), saved_(dspReadDM(unit, kWaitStates)) {
    dspWriteDM(unit, kWaitStates, kFlashWaitStates);
  }
  void restore() { dspWriteDM(unit_, kWaitStates, saved_, true); }

 private:
  Unit& unit_;
  DspSequence sequence_;
  std::uint16_t saved_;
};

// The block addresses one erase clears: the whole page, or the four blocks
// of page 3 (its boot block split in three).
std::span<const std::uint16_t> eraseBlocks(unsigned page) {
  static constexpr std::uint16_t kWhole[] = {0};
  static constexpr std::uint16_t kSplit[] = {0, 0xC000, 0xD000, 0xE000};
  return page == 3 ? std::span<const std::uint16_t>(kSplit) : std::span<const std::uint16_t>(kWhole);
}

bool eraseBlock(Unit& unit, std::uint16_t block) {
  dspWriteDM(unit, kBlockAddress, block, true);
  for (std::uint16_t command : {kErase, kConfirm, kReadStatus}) dspWriteDM(unit, kCommandPort, command, true);
  for (int poll = 0; poll < kStatusPolls; ++poll) {
    if (unit.link.online == 0 || (dspReadDM(unit, kCommandPort) & kReady) != 0) return true;
    common::delayExecution(unit.link.os, kPollUs);
  }
  unit.log().print(kErrorLog, "readAdcFlash: Status Register Busy\r");
  return false;
}

// The routine that programs the word at DM 0x3801 at the address in DM
// 0x3800 (and steps the address), then waits for the device's ready bit.
void assembleWriter(Unit& unit, std::uint16_t origin) {
  static constexpr std::uint32_t kProgramWord[] = {0x83800A, 0x93500A, 0x400014, 0x22620F, 0x93800A,
                                                   0x40040A, 0x92300A, 0x83801A, 0x92300A, 0x40070A,
                                                   0x92300A, 0x82300A, 0x400804};
  static constexpr std::uint32_t kJumpWhileBusy = 0x180000;
  for (std::uint8_t pass = 0; pass < 2; ++pass) {
    dspBeginPass(unit, origin, pass);
    for (std::uint32_t word : kProgramWord) dspEmitWord(unit, word);
    dspSetAddr(unit, kWaitLabel);
    dspEmitWord(unit, 0x82300A);
    dspEmitWord(unit, 0x23820F);
    dspEmitWord(unit, std::uint32_t{dspGetAddr(unit, kWaitLabel)} << 4 | kJumpWhileBusy);
    dspEmitWord(unit, 0x3C0009);
    dspEmitWord(unit, 0x0A000F);
  }
}

std::uint32_t linkResult(Unit& unit, std::uint32_t result) {
  return takeDspCommFailure(unit) ? kDspCommFailed : result;
}

}  // namespace

std::uint32_t adcFlashErase(Unit& unit, unsigned page) {
  if (page >= flash::kAdcPages) return flash::kBadRange;
  AdcFlashFrame frame(unit);
  selectPage(unit, page);
  for (std::uint16_t block : eraseBlocks(page))
    if (!eraseBlock(unit, block)) return linkResult(unit, flash::kDeviceTimeout);
  dspWriteDM(unit, kCommandPort, kReadArray, true);
  writeRegister(unit, kPageRegister, kDeselected);
  frame.restore();
  return linkResult(unit, 0);
}

std::uint32_t adcFlashWrite(Unit& unit, std::uint32_t start, unsigned page, std::span<const std::uint16_t> words) {
  if (!inRange(start, page, words.size())) return flash::kBadRange;
  DspSequence sequence(unit);
  haltUnit(unit);
  const auto origin = static_cast<std::uint16_t>((dspReadPM(unit, kOriginWord) >> 4) & dsp::kAddressMask);
  dspWriteDM(unit, kRoutineSlot, origin, true);
  assembleWriter(unit, origin);
  AdcFlashFrame frame(unit);
  selectPage(unit, page);
  dspWriteDM(unit, kNextAddress, static_cast<std::uint16_t>(start), true);
  for (std::uint16_t word : words) {
    if (unit.link.online == 0) break;
    dspWriteDM(unit, kNextWord, word, true);
    devDspWrite(unit, kRunRoutine);
    devDspRead(unit);
  }
  dspWriteDM(unit, kCommandPort, kReadArray, true);
  writeRegister(unit, kPageRegister, kDeselected);
  frame.restore();
  return linkResult(unit, unit.link.online == 0 ? flash::kDeviceTimeout : 0);
}

std::uint32_t adcFlashRead(Unit& unit, std::uint32_t start, unsigned page, std::span<std::uint16_t> words) {
  if (!inRange(start, page, words.size())) return flash::kBadRange;
  AdcFlashFrame frame(unit);
  selectPage(unit, page);
  const auto count = static_cast<std::uint32_t>(words.size());
  std::uint32_t result = armSimulatedAcquisition(unit, 0, count, kReadFrequency, kReadMode, static_cast<std::uint16_t>(start));
  if (result == 0 && !waitForIdle(unit, "adcFlashRead", count)) result = flash::kDeviceTimeout;
  if (result == 0) common::linkReadFifo(unit.link, words);
  adcDisarm(unit);
  writeRegister(unit, kPageRegister, kDeselected);
  frame.restore();
  return linkResult(unit, result);
}

}  // namespace drivers::portable::tremolux
