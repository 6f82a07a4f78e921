// adcConfigure: the scan list, the pacer, the trigger and the acquisition
// mode, each applied on its own; a refused pacer or trigger step leaves that
// part as it was.
#include <algorithm>
#include <span>

#include "driver_contract/acquisition_codes.h"
#include "driver_contract/command_views.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/requests/user_buffer.h"
#include "engine.h"

namespace drivers::pccard {
namespace {

namespace acq_mode = driver_contract::acq_mode;
namespace trigger_source = driver_contract::trigger_source;

using driver_contract::recordWord;
using driver_contract::RecordWord;
using driver_contract::ScanFlag;
using driver_contract::record_views::AdcConfig;

constexpr RecordWord kTriggerSource = recordWord(6);
constexpr RecordWord kTriggerLevel = recordWord(7);
constexpr RecordWord kHysteresis = recordWord(8);
constexpr RecordWord kTriggerChannel = recordWord(9);
// Shares a word with the source: the low 16 bits name the source and bit 16 the edge, so 0x10000
// is source 0 on a rising edge.
constexpr std::uint32_t kRisingBit = 1u << 16;

constexpr std::uint32_t kNsPerEntry = 10'000;
constexpr std::uint32_t kMaxEntries = 4096;
constexpr std::uint32_t kContinuousPostCount = 1024;
constexpr std::uint32_t kClockSourceNoPacer = 2;
constexpr std::uint16_t kDefaultHysteresis = 300;

// The time bases, slowest first: (code, divisor, its least, the tick). The
// pacer counts divisor + 1 ticks a scan.
struct TimeBase {
  std::uint32_t code;
  // Gives the period's ticks less one, since the pacer counts divisor + 1: 1 ms on the 5 MHz base
  // is 5,000 ticks, divisor 4,999. The unsigned subtraction would wrap for a period under one
  // tick, which pacerFor() refuses beforehand.
  std::uint64_t (*divisor)(std::uint64_t ms, std::uint64_t ns);
  std::uint64_t least;
  std::uint64_t tickNs;
};
// timeBaseFor() picks these by position, so a change of order must be made there too.
constexpr TimeBase kTimeBases[] = {
    {3, [](std::uint64_t ms, std::uint64_t ns) { return ns / 10'000 + ms * 100 - 1; }, 1, 10'000},   // 100 kHz
    {2, [](std::uint64_t ms, std::uint64_t ns) { return ms * 1'000 + ns / 1'000 - 1; }, 10, 1'000},  // 1 MHz
    {1, [](std::uint64_t ms, std::uint64_t ns) { return ns * 5 / 1'000 + ms * 5'000 - 1; }, 50, 200},  // 5 MHz
};

// Which time base: 100 kHz past 16,778 ms, 1 MHz past 3,355 ms, else 5 MHz.
const TimeBase& timeBaseFor(std::uint64_t ms) {
  // The divisor has 24 bits, at most 16,777,215. At 16,779 ms the 1 MHz base would need
  // 16,778,999, so the slower base takes over from there.
  if (ms * 596 > 10'000'000) return kTimeBases[0];
  if (ms * 298 > 1'000'000) return kTimeBases[1];
  return kTimeBases[2];
}

// The two scan-list bytes of an entry.
std::pair<std::uint8_t, std::uint8_t> scanBytes(const driver_contract::ScanEntry& entry, bool first) {
  const std::uint32_t c = entry.channel;
  const std::uint32_t g = entry.gain;
  const std::uint8_t lead = first ? 0x80 : 0x00;
  const std::uint8_t singleScanMark = entry.hasFlag(ScanFlag::SingleScan) ? 0x40 : 0x00;
  const std::uint8_t differentialMark = entry.hasFlag(ScanFlag::Differential) ? 0x40 : 0x00;
  const auto local = static_cast<std::uint8_t>(((g & 3) << 4) | (c & 0x0F));
  // Channels 0 to 15 put channel and gain in the second byte; the first carries just the marks.
  if (c <= 15) return {static_cast<std::uint8_t>(lead | singleScanMark), static_cast<std::uint8_t>(local | differentialMark)};
  // Higher channels move the low bits of channel and gain to the first byte, and the second takes
  // the rest. Channel 37 with gain 6 as the first entry, without flags: local is 0x25, so the
  // first byte is 0xA5; (37 - 16) >> 4 is 1 and the gain's upper bits give 0x10, so the second is
  // 0x11.
  return {static_cast<std::uint8_t>(lead | local | singleScanMark),
          static_cast<std::uint8_t>((((c - 16) >> 4) & 0x0F) | ((g & 0x0C) << 2) | differentialMark)};
}

}  // namespace

std::optional<PacerSetting> pacerFor(std::uint32_t ms, std::uint32_t ns, std::uint32_t entries) {
  // The longest period taken is 166,666 ms, whose 100 kHz divisor still fits 24 bits. The product
  // is formed in 64 bits so that a huge ms cannot wrap past the check.
  if ((ms == 0 && ns < kNsPerEntry) || static_cast<std::uint64_t>(ms) * 6 > 1'000'000) return std::nullopt;
  const std::uint64_t least = static_cast<std::uint64_t>(std::max<std::uint32_t>(entries, 1)) * kNsPerEntry;
  std::uint64_t s = ns;
  // With ms at 0 the whole floor goes into the nanoseconds, which may then pass a million: 250
  // entries raise s to 2,500,000.
  if (ms == 0) s = std::max(s, least);
  // Without the entry check the unsigned difference would wrap for a short list: 80 entries give
  // 800,000 - 1,000,000.
  if (ms == 1 && entries > 100) s = std::max(s, least - 1'000'000);
  if (ms == 2 && entries > 200) s = std::max(s, least - 2'000'000);
  const TimeBase& base = timeBaseFor(ms);
  // Just below a change of base the divisor can pass 24 bits and is cut: 3,355 ms and 999,999 ns
  // give 16,779,998, which becomes 16,777,215, a period of 3,355,443,200 ns.
  const std::uint64_t divisor = std::min<std::uint64_t>(std::max(base.divisor(ms, s), base.least), 0xFFFFFF);
  return PacerSetting{base.code, static_cast<std::uint32_t>(divisor), (divisor + 1) * base.tickNs};
}

// Returns 0 or an error number. A count above kMaxEntries is cut without an error.
std::uint32_t Engine::loadScanList(std::uint32_t token, std::uint32_t count) {
  const std::uint32_t n = std::min(count, kMaxEntries);
  common::UserBufferLock entries(token, n * sizeof(driver_contract::ScanEntry));
  // Left before the first command, so a buffer that cannot be locked changes neither the card's
  // list nor entries_.
  if (n > 0 && !entries.ok()) return kErrorBuffer;
  std::span<const driver_contract::ScanEntry> list;
  // The span points into the locked buffer, so the lock object must live until the last entry is
  // written.
  if (n > 0) list = {reinterpret_cast<const driver_contract::ScanEntry*>(entries.bytes().data()), n};
  ports_.reset();
  ports_.command(command::kResetSecond);
  ports_.command(command::kScanListOpen);
  bool expanded = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto [firstByte, secondByte] = scanBytes(list[i], i == 0);
    ports_.write(Port::ScanList, firstByte);
    ports_.write(Port::ScanList, secondByte);
    expanded = expanded || list[i].channel > 15;
  }
  ports_.command(command::kScanListClose);
  control_ = expanded ? static_cast<std::uint8_t>(control_ | control_bit::kExpandedChannels)
                      : static_cast<std::uint8_t>(control_ & ~control_bit::kExpandedChannels);
  writeControl();
  // An empty list counts as one entry, because the transfer step takes positions modulo entries_
  // and must not divide by zero.
  entries_ = std::max<std::uint32_t>(n, 1);
  return 0;
}

// Reads entries_ for the least period, so the scan list has to be loaded first.
std::optional<std::uint64_t> Engine::programPacer(std::uint32_t ms, std::uint32_t ns) {
  const std::optional<PacerSetting> pacer = pacerFor(ms, ns, entries_);
  // pacedNs_ keeps the earlier period here, and configure() reports that one back.
  if (!pacer) return std::nullopt;
  control_ = static_cast<std::uint8_t>((control_ & ~control_bit::kClockCode) | pacer->clockCode << control_bit::kClockShift);
  writeControl();
  // Low byte first to offsets 4, 5 and 6: divisor 4,999 (0x1387) goes out as 0x87, 0x13, 0x00.
  for (unsigned k = 0; k < 3; ++k) {
    ports_.writeOffset(static_cast<unsigned>(Port::Divisor) + k, static_cast<std::uint8_t>(pacer->divisor >> (8 * k)));
  }
  pacedNs_ = pacer->pacedNs;
  return pacedNs_;
}

bool Engine::programTrigger(const CommandRecord& record) {
  const std::uint32_t word = record[kTriggerSource];
  const std::uint32_t source = word & 0xFFFF;
  // Checked before anything is stored, so a refused source leaves the trigger fields and control_
  // alone.
  if (source > trigger_source::kLevel) return false;
  const bool rising = (word & kRisingBit) != 0;
  // The pacer runs off the card's clock for every clock source but 2.
  std::uint8_t control = record[AdcConfig::clockSource] == kClockSourceNoPacer
                             ? static_cast<std::uint8_t>(control_ & ~control_bit::kInternalClock)
                             : static_cast<std::uint8_t>(control_ | control_bit::kInternalClock);
  control &= static_cast<std::uint8_t>(~(control_bit::kRising | control_bit::kHardwareTrigger));
  if (source == trigger_source::kTtl) {
    control |= control_bit::kHardwareTrigger;
    if (rising) control |= control_bit::kRising;
  }
  control_ = control;
  writeControl();
  triggerSource_ = source;
  rising_ = rising;
  level_ = static_cast<std::uint16_t>(record[kTriggerLevel]);
  triggerChannel_ = record[kTriggerChannel];
  hysteresis_ = static_cast<std::uint16_t>(record[kHysteresis]);
  // Zero asks for the default. The search in serviceBlock() first wants a sample on the far side
  // of hysteresis_, then one that reaches level_; a gap between the two keeps noise around the
  // level from firing the trigger.
  if (hysteresis_ == 0) {
    if (rising) {
      // Rising arms below the level: 32,768 gives 32,468. A level under 300 stands for itself, as
      // the difference would wrap to a high count.
      hysteresis_ = level_ < kDefaultHysteresis ? level_ : static_cast<std::uint16_t>(level_ - kDefaultHysteresis);
    } else {
      // Falling arms above the level; past 65,235 the sum would not fit 16 bits, so the level
      // itself is used.
      hysteresis_ = level_ > 0xFFFF - kDefaultHysteresis ? level_ : static_cast<std::uint16_t>(level_ + kDefaultHysteresis);
    }
  }
  return true;
}

void Engine::configure(CommandRecord& record) {
  if (armed_) {
    record.errorCode() = kErrorArmed;
    return;
  }
  // A buffer error ends the command here, with pacer, trigger and mode untouched. A refused pacer
  // or trigger does not: the steps after it still run.
  if (const std::uint32_t error = loadScanList(record[AdcConfig::scanSequence], record[AdcConfig::chanCount])) {
    record.errorCode() = error;
    return;
  }
  const std::optional<std::uint64_t> paced = programPacer(record[AdcConfig::periodMs], record[AdcConfig::periodNs]);
  const bool triggerTaken = programTrigger(record);
  mode_ = record[AdcConfig::acqMode];
  preCount_ = record[AdcConfig::preCount];
  // In continuous mode this bounds a single read in serviceBlock() and does not end the transfer.
  postCount_ = mode_ == acq_mode::kContinuous ? kContinuousPostCount : record[AdcConfig::postCount];
  // The period in force is the one the pacer counts: its ticks may round
  // the one asked (the least divisor of the 5 MHz base makes 10.2 us).
  record[AdcConfig::periodMs] = static_cast<std::uint32_t>(pacedNs_ / 1'000'000);
  record[AdcConfig::periodNs] = static_cast<std::uint32_t>(pacedNs_ % 1'000'000);
  // One error fits the record, so a bad period hides a bad trigger source.
  record.errorCode() = !paced ? kErrorPeriod : !triggerTaken ? kErrorTriggerSource : 0;
}

}  // namespace drivers::pccard
