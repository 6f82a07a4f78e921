/*
 * Turns register numbers into byte transfers on the unit's link, whatever its protocol. Words go
 * through one write and one read routine, which check the number, take the register lock and log;
 * the helpers for clocks, DACs, EEPROM and option data are built on these two. Helpers that need
 * several accesses take the lock around the whole group and the inner calls take it again, so the
 * mutex must let its holder re-enter. DAC and EEPROM helpers also poll busy bits before they
 * return.
 */
#include "drivers/portable/pelmora2000/registers.h"

#include <array>

#include "drivers/common/link/link_ops.h"
#include "drivers/common/net/net_unit_ops.h"
#include "drivers/portable/pelmora2000/engine.h"

namespace drivers::portable::pelmora2000 {
namespace {

using common::protocol::kNetwork;

constexpr std::uint32_t kRegisterLog = 0x40200;

struct RegisterName {
  std::uint32_t index;
  std::string_view name;
};
// Serves the log lines only; numbers in the gaps are reported as undefined, yet can still be read
// and written.
constexpr RegisterName kNames[] = {
    {0, "FpgaAcqControl"},          {1, "FpgaAcqScanListFIFO"},   {2, "FpgaAcqPacerClockDivLow"},
    {3, "FpgaAcqPacerClockDivMed"}, {4, "FpgaAcqScanCounter"},    {5, "FpgaAcqPacerClockDivHigh"},
    {6, "FpgaAcqTriggerCount"},     {8, "FpgaAcqResultsFIFOLow"}, {9, "FpgaAcqResultsFIFOHigh"},
    {10, "FpgaAcqResultsShadow"},   {12, "FpgaAcqAdcResult"},     {14, "FpgaDacScanCounter"},
    {16, "FpgaDacControl"},         {18, "FpgaDacFIFOLow"},       {19, "FpgaDacFIFOHigh"},
    {20, "FpgaWaveformOutput"},     {21, "FpgaDacPacerClockDiv"}, {22, "FpgaRefDacs"},
    {24, "FpgaDioControl"},         {25, "FpgaDioP3hsioData"},    {26, "FpgaDioP3Control"},
    {27, "FpgaCalEepromControl"},   {28, "FpgaDacSetting0"},      {29, "FpgaDacSetting1"},
    {30, "FpgaDacSetting2"},        {31, "FpgaDacSetting3"},      {40, "FpgaCtrTmrControl"},
    {44, "FpgaCtrInput0"},          {45, "FpgaCtrInput1"},        {46, "FpgaCtrInput2"},
    {47, "FpgaCtrInput3"},          {48, "FpgaDioP28255A"},       {49, "FpgaDioP28255B"},
    {50, "FpgaDioP28255C"},         {51, "FpgaDioP28255Control"}, {80, "FpgaTimerDivisor0"},
    {81, "FpgaTimerDivisor1"},      {88, "FpgaDmaControl"},       {89, "FpgaTrigControl"},
    {92, "FpgaCalEeprom"},          {93, "FpgaDigitalMark"},      {94, "FpgaTriggerDacs"},
    {116, "FpgaExtClockDiv"},       {118, "FpgaMasterClock"},     {120, "FpgaCommand"},
    {121, "FpgaCommandData"},       {122, "FpgaFIFOStatus"},      {124, "FpgaFIFOLow"},
    {125, "FpgaFIFOHigh"},          {126, "FpgaFIFOAlt"},         {127, "FpgaInterruptControl"},
    {253, "FpgaVerifyStatus"},      {254, "FpgaResultsShadow"},   {255, "FpgaPause"},
};

// One network transaction of two reads on the same command word.
std::uint16_t fpgaReadWordNetwork(Unit& unit, std::uint32_t reg) {
  // A missing link and a failed transaction both read as 0, which the caller cannot tell from a
  // register holding 0.
  if (unit.link.netLink == nullptr) return 0;
  const std::uint16_t word = common::registerReadWord(reg);
  const std::array<std::uint16_t, 2> words = {word, word};
  std::array<std::uint8_t, 2> bytes{};
  if (!NT_SUCCESS(common::zntTcpLptIO(*unit.link.netLink, words, bytes))) return 0;
  // The first read delivers the low byte and the second the high byte.
  return static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
}

// Gives up without a word after kBusyPolls reads, so a stuck busy bit delays the caller but does
// not hang it.
void pollClear(Unit& unit, std::uint16_t bit) {
  for (int i = 0; i < kBusyPolls; ++i) {
    if ((VyxioReadWord(unit, reg::kDacControl) & bit) == 0) return;
  }
}

void logCalBusyTimeout(Unit& unit, const char* who) {
  unit.log().print(logcat::kCalibration | logcat::kError, "%s: ERROR...timeout during CalBusy status loop\n", who);
}

}  // namespace

// Holds the unit's register mutex for the lifetime of the object, so each early return releases
// it.
RegisterLock::RegisterLock(Unit& unit) : mutex_(engineOf(unit).registerMutex) { common::osMutexWait(mutex_); }
RegisterLock::~RegisterLock() { common::osMutexRelease(mutex_); }

void VyxioWriteWord(Unit& unit, std::uint32_t reg, std::uint16_t value) {
  // An unknown number is dropped silently; the caller gets no sign of it.
  if (reg >= reg::kCount) return;
  RegisterLock lock(unit);
  // Asked first so that the name search is skipped while this log is off.
  if (unit.log().enabled(kRegisterLog)) {
    const std::string_view name = fpgaRegisterName(reg);
    unit.log().print(kRegisterLog, "VyxioWriteWord: Info...write to %.*s, 0x%04x-->reg(0x%02x)\n",
                     static_cast<int>(name.size()), name.data(), value, reg);
  }
  common::LinkContext& link = unit.link;
  const std::uint16_t word = common::registerWriteWord(reg);
  // Both bytes go to the same command word, low byte first: 0x1234 is sent as 0x34, then 0x12.
  // Registers above kLastWide get the low byte alone. The lock keeps another thread from slipping
  // a byte between the two.
  common::linkOps(link).write(link, word, static_cast<std::uint8_t>(value));
  if (reg <= reg::kLastWide) common::linkOps(link).write(link, word, static_cast<std::uint8_t>(value >> 8));
}

std::uint16_t VyxioReadWord(Unit& unit, std::uint32_t reg) {
  if (reg >= reg::kCount) return 0;
  RegisterLock lock(unit);
  common::LinkContext& link = unit.link;
  std::uint16_t value = 0;
  if (link.protocol == kNetwork) {
    value = fpgaReadWordNetwork(unit, reg);
  } else {
    const std::uint16_t word = common::registerReadWord(reg);
    const std::uint8_t low = common::linkOps(link).read(link, word);
    // Mirrors the write: above kLastWide there is no second read and the high byte is 0.
    const std::uint8_t high = reg <= reg::kLastWide ? common::linkOps(link).read(link, word) : 0;
    value = static_cast<std::uint16_t>(high << 8 | low);
  }
  if (unit.log().enabled(kRegisterLog)) {
    const std::string_view name = fpgaRegisterName(reg);
    unit.log().print(kRegisterLog, "VyxioReadWord: Info...read from %.*s, reg(0x%02x)-->0x%04x\n",
                     static_cast<int>(name.size()), name.data(), reg, value);
  }
  return value;
}

void VyxioReadFifo(Unit& unit, std::span<std::uint16_t> samples) {
  RegisterLock lock(unit);
  common::LinkContext& link = unit.link;
  if (link.protocol != kNetwork) {
    common::linkOps(link).readFifo(link, samples);
    return;
  }
  // On the network each sample is put together from two single reads, the low byte first, each
  // from its own register.
  for (std::uint16_t& sample : samples) {
    const std::uint8_t low = common::linkReadRegister(link, reg::kFifoLow);
    const std::uint8_t high = common::linkReadRegister(link, reg::kFifoAlt);
    sample = static_cast<std::uint16_t>(high << 8 | low);
    unit.log().print(kRegisterLog, "VyxioReadFifo: Info...sample=0x%04x\n", sample);
  }
}

std::string_view fpgaRegisterName(std::uint32_t reg) {
  for (const RegisterName& entry : kNames) {
    if (entry.index == reg) return entry.name;
  }
  return "Undefined Register";
}

// Halves the caller's index and moves three ranges elsewhere. Index 64 gives 32 and becomes
// register 48, 128 gives 64 and becomes 40, and 136 gives 68 and becomes 42; 36 simply becomes 18.
// An odd index lands on the same register as the even one below it. The range check comes last, on
// the moved number.
std::optional<std::uint32_t> translateRegisterIndex(std::uint32_t apiIndex) {
  const std::uint32_t i = apiIndex / 2;
  std::uint32_t reg = i;
  if (i >= 32 && i <= 35) {
    reg = i + 16;
  } else if (i == 64) {
    reg = 40;
  } else if (i >= 68 && i <= 71) {
    reg = i - 26;
  }
  if (reg >= reg::kCount) return std::nullopt;
  return reg;
}

// Splits the word into two register writes, low byte first; the outer lock keeps the pair
// together.
void writeScanListWord(Unit& unit, std::uint16_t word) {
  RegisterLock lock(unit);
  VyxioWriteWord(unit, reg::kScanListFifo, word & 0xFF);
  VyxioWriteWord(unit, reg::kScanListFifo, word >> 8);
}

void resetFifo(Unit& unit) {
  RegisterLock lock(unit);
  for (std::uint16_t v : {0x80, 0, 0, 0}) VyxioWriteWord(unit, reg::kInterruptControl, v);
}

void writeAcqPacerClock(Unit& unit, std::uint16_t high, std::uint32_t low) {
  RegisterLock lock(unit);
  // The divider spans three registers, lowest 16 bits first: a low part of 0x00012345 is written
  // as 0x2345 and then 0x0001, followed by the high part.
  VyxioWriteWord(unit, reg::kPacerLow, static_cast<std::uint16_t>(low));
  VyxioWriteWord(unit, reg::kPacerMed, static_cast<std::uint16_t>(low >> 16));
  VyxioWriteWord(unit, reg::kPacerHigh, high);
  unit.log().print(logcat::kAcquisition | logcat::kInfo, "writeAcqPacerClock:(LOW)= %d (HIGH)= %d> \r\n",
                   static_cast<int>(low), static_cast<int>(high));
}

void writePacerClockDivider(Unit& unit, std::uint16_t d) {
  VyxioWriteWord(unit, reg::kExtClockDiv, d);
  unit.log().print(logcat::kAcquisition | logcat::kInfo, "writePacerClockDivider: < Pacer Clock Divider = %d> \r\n",
                   static_cast<int>(d));
}

void writeCommandData16(Unit& unit, std::uint16_t v) {
  RegisterLock lock(unit);
  VyxioWriteWord(unit, reg::kCommandData, v & 0xFF);
  VyxioWriteWord(unit, reg::kCommandData, v >> 8);
}

void writeDacSetting(Unit& unit, std::uint32_t channel, std::uint16_t v) {
  RegisterLock lock(unit);
  // The channel is taken modulo 4, for the register as well as for the busy bit: channel 2 uses
  // the third setting register and the first busy bit shifted left by 2. Polling under the lock
  // keeps the next write from arriving while this output is busy.
  VyxioWriteWord(unit, reg::kDacSetting0 + (channel & 3), v);
  pollClear(unit, static_cast<std::uint16_t>(dacbit::kOutput0Busy << (channel & 3)));
}

void writeHysteresisDac(Unit& unit, std::uint16_t v) {
  RegisterLock lock(unit);
  VyxioWriteWord(unit, reg::kTriggerDacs, v & 0xFFF);
  pollClear(unit, dacbit::kTriggerDacsBusy);
}

void writeThresholdDac(Unit& unit, std::uint16_t v) {
  RegisterLock lock(unit);
  // Shares its register with the hysteresis value; bit 15 tells the two apart. 0x1ABC is cut to 12
  // bits and sent as 0x8ABC here, but as 0x0ABC by writeHysteresisDac.
  VyxioWriteWord(unit, reg::kTriggerDacs, static_cast<std::uint16_t>((v & 0xFFF) | 0x8000));
  pollClear(unit, dacbit::kTriggerDacsBusy);
}

void writeCalEeprom(Unit& unit, std::uint16_t v) {
  RegisterLock lock(unit);
  VyxioWriteWord(unit, reg::kCalEeprom, v);
  for (int i = 0; i < kBusyPolls; ++i) {
    if ((VyxioReadWord(unit, reg::kDacControl) & dacbit::kCalEepromBusy) == 0) return;
  }
  // Reached only when the busy bit outlasted all polls. The time-out is logged and not returned.
  logCalBusyTimeout(unit, "writeCalEeprom");
}

std::uint16_t readCalEeprom(Unit& unit) {
  RegisterLock lock(unit);
  const std::uint16_t value = VyxioReadWord(unit, reg::kCalEeprom);
  if ((VyxioReadWord(unit, reg::kDacControl) & dacbit::kCalEepromBusy) != 0) {
    int i = 0;
    for (; i < kBusyPolls; ++i) {
      if ((VyxioReadWord(unit, reg::kDacControl) & dacbit::kCalEepromBusy) == 0) break;
    }
    // A break leaves the counter below the limit, so equality means that each poll found the bit
    // set.
    if (i == kBusyPolls) logCalBusyTimeout(unit, "readCalEeprom");
  }
  return value;
}

}  // namespace drivers::portable::pelmora2000
