// ADC_CONFIG: the check, the scan sequence, the pacer and the trigger.
#include <algorithm>
#include <cstring>

#include "driver_contract/acquisition_codes.h"
#include "driver_contract/error_numbers.h"
#include "driver_contract/scan_entry.h"
#include "drivers/parallel_isa/unit_core.h"
#include "drivers/parallel_isa/unit_records.h"

namespace drivers::parallel_isa {
namespace {

namespace acq_mode = driver_contract::acq_mode;
namespace trigger_source = driver_contract::trigger_source;

namespace err = driver_contract::err;
using driver_contract::ScanEntry;

// adcConfigure applies this bound before it locks the caller's list, so the byte size it computes
// stays small.
constexpr std::uint32_t kMaxChanCount = 512;
constexpr std::uint32_t kMaxChannel = 272;
constexpr std::uint32_t kMaxKelthornChannel = 19;
constexpr std::uint32_t kMaxGain = 15;
constexpr std::uint32_t kMidScale = 32768;
// Register 11 commands.
constexpr std::uint8_t kClearScanSequence = 64;
constexpr std::uint8_t kCloseScanSequence[] = {5, 6};
constexpr std::uint8_t kExpansionSequence = 8;
constexpr std::uint32_t kFlagSigned = 4;
constexpr std::uint32_t kFlagSameForAll = 8;
// The pacer's prescalers, the first that brings the count below 65,536.
constexpr std::uint32_t kPrescalers[] = {2, 5, 10, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 65535};

// For these models the trigger level is compared as unsigned, whatever the entry's flags say.
// slowModel's set also holds types 5 and 6, so one can't stand in for the other.
bool isSlowTriggerModel(std::uint32_t deviceType) {
  return deviceType == 0 || deviceType == 1 || deviceType == 2 || deviceType == 13;
}

// Register 26/27 word of one scan entry.
std::uint16_t scanWord(Model model, const ScanEntry& entry) {
  const std::uint32_t channel = entry.channel;
  const std::uint32_t gain = entry.gain;
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  if (model == Model::Kelthorn) {
    // Channel 17 with gain 5 and no flags: low takes channel bits 1 and gain bits 1, high takes
    // gain bits 1 and the channel's fifth bit, so both are 0x11 and the word is 0x1111.
    low = (channel & 0x0F) | ((gain >> 2) & 3) << 4;
    high = (gain & 3) << 4 | (channel >> 4 & 1);
  } else if (channel < ScanEntry::kFirstExpansionChannel) {
    high = (channel & 0x0F) | (gain & 3) << 4;
  } else {
    // Channel 35 with gain 6 gives low 0x23 and high 0x11, as (35 - 16) >> 4 is 1, so the word is
    // 0x1123.
    low = (channel & 0x0F) | (gain & 3) << 4;
    high = (((channel - 16) >> 4) & 0x0F) | ((gain >> 2) & 3) << 4;
  }
  std::uint32_t word = low | high << 8;
  // The flags go to bits 6, 7, 14 and 15, which the channel and gain fields above leave free.
  word |= (entry.flags >> 4 & 1) << 6 | (entry.flags >> 2 & 1) << 7 | (entry.flags & 3) << 14;
  return static_cast<std::uint16_t>(word);
}

}  // namespace

bool UnitCore::slowModel() const {
  switch (deviceType_) {
    case 0: case 1: case 2: case 5: case 6: case 13:
      return true;
    default:
      return false;
  }
}

// Returns the first error found, so the order of the tests decides which code a record with
// several gets. On the way it stores signedTrigger and triggerDacValue, which levelSearch and
// adcSetTrig use later.
std::uint32_t UnitCore::adcTestConfiguration(const CommandRecord& record, const std::vector<ScanEntry>& entries) {
  const std::uint32_t mode = record[AdcConfig::acqMode];
  const std::uint32_t chanCount = record[AdcConfig::chanCount];
  const std::uint32_t source = record[AdcTrigger::source] & ~AdcTrigger::kRising;
  const bool rising = (record[AdcTrigger::source] & AdcTrigger::kRising) != 0;
  const std::uint32_t clock = record[AdcConfig::clockSource];
  const std::uint32_t triggerIndex = record[AdcTrigger::channelIndex];
  if (mode == acq_mode::kAutoRearm) return err::kNotSupportedPelmora2k;
  if (chanCount > kMaxChanCount) return err::kBadCount;
  const std::uint32_t maxChannel = model_ == Model::Kelthorn ? kMaxKelthornChannel : kMaxChannel;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ScanEntry& entry = entries[i];
    if (entry.channel > maxChannel) return err::kBadParameter;
    if (entry.gain > kMaxGain) return err::kBadGain;
    // adcSetScanSeq writes this flag once for the whole scan, from the first entry, so the entries
    // have to agree.
    if ((entry.flags & kFlagSameForAll) != (entries[0].flags & kFlagSameForAll)) return err::kNotSupportedBoard;
    if (i == triggerIndex) {
      acq_.signedTrigger = isSlowTriggerModel(deviceType_) ? 0 : (entry.flags & kFlagSigned);
    }
  }
  if (model_ == Model::Kelthorn && source == trigger_source::kHardwareAnalog) return err::kNotSupportedBoard;
  if ((clock == 2 && source == trigger_source::kLevel) ||
      (mode == acq_mode::kPreTrigger && source != trigger_source::kLevel) || (source == 3 && clock == 0) ||
      (source == 2 && clock == 1)) {
    return 100;
  }
  if (model_ != Model::Kelthorn && source == trigger_source::kHardwareAnalog) {
    if (!output_.triggerDacAvailable) return err::kBadTriggerSource;
    // Twice the distance from mid-scale: 32,000 gives -1,536 and 32,768 gives 0. Level 0 gives
    // -65,536 and is refused, since the magnitude must fit 16 bits. The 64-bit arithmetic keeps a
    // large level from wrapping into range.
    const std::int64_t value = 2 * static_cast<std::int64_t>(record[AdcTrigger::level1]) - 2 * kMidScale;
    if (value < -65535 || value > 65535) return err::kBadTriggerLevel;
    acq_.triggerDacValue = static_cast<std::int32_t>(value);
  }
  if (source == trigger_source::kLevel) {
    const std::uint32_t level1 = record[AdcTrigger::level1];
    const std::uint32_t level2 = record[AdcTrigger::level2];
    bool ordered = false;
    if (acq_.signedTrigger == kFlagSigned) {
      const auto l1 = static_cast<std::int16_t>(level1);
      const auto l2 = static_cast<std::int16_t>(level2);
      ordered = rising ? l2 <= l1 : l1 <= l2;
    } else {
      ordered = rising ? level2 <= level1 : level1 <= level2;
    }
    // The search arms at level2 and fires at level1. A rising trigger arms at or below level2 and
    // fires at or above level1, so level2 may not lie above level1; a falling one mirrors this.
    // Equal levels pass.
    if (!ordered) return err::kBadTriggerLevel;
    // levelSearch reads the sample at this index of a scan, so it must lie inside the scan.
    if (triggerIndex >= chanCount) return err::kBadParameter;
  }
  return err::kNone;
}

void UnitCore::adcSetScanSeq(const std::vector<ScanEntry>& entries) {
  // One guard spans the clear, the entries and the closing commands, so no other holder of the
  // register lock writes into the middle of the list.
  const Registers::Guard guard(registers_.lock());
  registers_.write(11, kClearScanSequence);
  bool expansion = false;
  for (const ScanEntry& entry : entries) {
    registers_.writeWord(26, scanWord(model_, entry));
    expansion = expansion || entry.channel >= ScanEntry::kFirstExpansionChannel;
  }
  const std::uint8_t extra = (expansion && model_ != Model::Kelthorn) ? kExpansionSequence : 0;
  for (std::uint8_t command : kCloseScanSequence) registers_.write(11, command | extra);
  const std::uint16_t sameForAll = entries.empty() ? 0 : static_cast<std::uint16_t>((entries[0].flags & 8) << 4);
  registers_.soReg(10, sameForAll, 0x80);
}

// Both values go out low byte first and only their low 16 bits are written, so n and k must not
// exceed 65,535.
void UnitCore::adcSetClock(std::uint32_t n, std::uint32_t k) {
  const Registers::Guard guard(registers_.lock());
  for (std::uint8_t control : {0xBA, 0x7A, 0xB4, 0x74}) registers_.write(15, control);
  registers_.write(14, static_cast<std::uint8_t>(k));
  registers_.write(14, static_cast<std::uint8_t>(k >> 8));
  registers_.write(13, static_cast<std::uint8_t>(n));
  registers_.write(13, static_cast<std::uint8_t>(n >> 8));
}

void UnitCore::adcSetPeriod(CommandRecord& record) {
  std::uint64_t ms = record[AdcConfig::periodMs];
  std::uint64_t ns = record[AdcConfig::periodNs];
  const std::uint64_t chanCount = record[AdcConfig::chanCount];
  acq_.reducedPeriod = false;
  if (ms < 6) {
    const std::uint64_t total = ms * 1'000'000 + ns;
    const std::uint64_t minimum = chanCount * (slowModel() ? 20'000 : 10'000);
    if (total < minimum) {
      // A period too short for the scan becomes 10,000 ns per channel: 250 channels give 2 ms and
      // 500,000 ns. Slow models get the same value, and reducedPeriod then makes adcArm send one
      // more command on clock sources 0 and 1.
      ms = chanCount / 100;
      ns = (chanCount % 100) * 10'000;
      acq_.reducedPeriod = slowModel();
    }
  }
  if (ms > 999'999) {
    ms = 1'000'000;
    ns = 0;
  }
  std::uint64_t base = 1'000'000;  // the units' 1 MHz
  if (model_ == Model::IsaBoard) {
    std::uint16_t code = 0;
    // Longer periods get a slower base, which holds the tick count near 100,000,000: 10 s at 10
    // MHz, 100 s at 1 MHz and 1,000 s at 100 kHz each come to that.
    if (ms <= 10'000) {
      base = 10'000'000;
      code = 0;
    } else if (ms <= 100'000) {
      code = 2;
    } else {
      base = 100'000;
      code = 3;
    }
    registers_.soReg(3, static_cast<std::uint16_t>(code << 4), 0x30);
  }
  // The 5,000 rounds the nanosecond part to the nearest tick: at 1 MHz, 25,000 ns gives (250,000 +
  // 5,000) / 10,000 = 25 ticks.
  const std::uint64_t ticks = ((base / 100'000) * ns + 5'000) / 10'000 + (base / 1'000) * ms;
  std::uint64_t k = kPrescalers[std::size(kPrescalers) - 1];
  for (std::uint32_t prescaler : kPrescalers) {
    // 2,500,000 ticks are too many for 2, 5 and 10 and settle on 100, with n at 25,000.
    if (ticks / prescaler < 65'536) {
      k = prescaler;
      break;
    }
  }
  const std::uint64_t n = std::min<std::uint64_t>(ticks / k, 65'535);
  const std::uint64_t perMs = base / 1'000;
  // The record gets back the period really set, which the division may shorten: at 1 MHz, 25 ticks
  // with k 2 give n 12, so 25,000 ns comes back as 24,000.
  record[AdcConfig::periodMs] = static_cast<std::uint32_t>(n * k / perMs);
  record[AdcConfig::periodNs] = static_cast<std::uint32_t>((n * k % perMs) * (1'000'000'000 / base));
  adcSetClock(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(k));
  const std::uint32_t source = record[AdcTrigger::source] & ~AdcTrigger::kRising;
  const bool external = source == 3 || record[AdcConfig::clockSource] == 1;
  registers_.soReg(10, external ? 1 : 0, 1);
}

void UnitCore::adcSetTrig(std::uint32_t sourceWord) {
  const std::uint32_t source = sourceWord & ~AdcTrigger::kRising;
  const bool rising = (sourceWord & AdcTrigger::kRising) != 0;
  switch (source) {
    case 2:
    case 3:
      acq_.triggerSelect = 0x00;
      break;
    case 4:
      acq_.triggerSelect = rising ? 0x30 : 0x20;
      break;
    case 5: {
      const std::int32_t value = acq_.triggerDacValue;
      dacWriteLocal(1, static_cast<std::uint16_t>(value < 0 ? -value : value));
      // The DAC got only the magnitude, so the code has to carry the sign: -1,536 writes 1,536 and
      // selects 0x50 for rising or 0x40 for falling.
      if (value < 0) {
        acq_.triggerSelect = rising ? 0x50 : 0x40;
      } else {
        acq_.triggerSelect = rising ? 0x60 : 0x70;
      }
      break;
    }
    default:
      acq_.triggerSelect = 0x10;
      break;
  }
}

void UnitCore::adcConfigure(CommandRecord& record) {
  if (armed()) {
    record.errorCode() = err::kArmed;
    return;
  }
  const std::uint32_t chanCount = record[AdcConfig::chanCount];
  std::vector<ScanEntry> entries;
  // A count of 0 or above 512 locks nothing; the check then refuses the large one, while 0 goes on
  // with an empty list.
  if (chanCount > 0 && chanCount <= kMaxChanCount) {
    common::UserBufferLock scan(record[AdcConfig::scanSequence], chanCount * sizeof(ScanEntry));
    if (!scan.ok()) {
      record.errorCode() = err::kBufferNotLocked;
      return;
    }
    entries.resize(chanCount);
    std::memcpy(entries.data(), scan.bytes().data(), chanCount * sizeof(ScanEntry));
  }
  if (const std::uint32_t error = adcTestConfiguration(record, entries)) {
    record.errorCode() = error;
    return;
  }
  applyConfiguration(record, entries);
}

// The disarm comes first so that the scan list and the pacer don't change under a running
// acquisition. The record is copied last, once adcSetPeriod has put the real period into it;
// adcArm takes its counts, levels and mode from that copy.
void UnitCore::applyConfiguration(CommandRecord& record, const std::vector<ScanEntry>& entries) {
  adcDisarm();
  adcSetScanSeq(entries);
  adcSetPeriod(record);
  adcSetTrig(record[AdcTrigger::source]);
  std::copy_n(record.word.begin(), acq_.config.size(), acq_.config.begin());
}

// Skips the armed test and the check, so the caller stops and disarms first. The stored
// configuration is replaced by this one.
void UnitCore::configureForTest(std::uint32_t post, std::uint32_t periodNs) {
  CommandRecord record = CommandRecord::with({{AdcConfig::postCount, post},
                                              {AdcConfig::periodNs, periodNs},
                                              {AdcConfig::chanCount, 1}});
  applyConfiguration(record, {ScanEntry{}});
}

}  // namespace drivers::parallel_isa
