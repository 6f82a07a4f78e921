// ADC_CONFIG: the request is checked, the unit disarmed, and the settings
// recorded for the program generated at the next arm.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "driver_contract/acquisition_codes.h"
#include "driver_contract/error_numbers.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/requests/user_buffer.h"
#include "drivers/portable/tremolux/handlers.h"

namespace drivers::portable::tremolux {
namespace {

namespace trigger_source = driver_contract::trigger_source;

namespace cerr = driver_contract::err;
using driver_contract::ScanEntry;
using driver_contract::ScanFlag;

// Turns an ADC_CONFIG record into the engine's AcqSettings without generating a program.
// adcConfigure checks the request under the run lock and copies the scan list out of the caller's
// buffer; only then does it disarm the unit and call adcInputStruct. That function stores counts,
// clock periods, scan table and trigger, and sets the reconfigure flag that the arm step acts on.
// Some record words are plain values and others are tokens of caller buffers, depending on the
// trigger source, so each case reads them in its own way.
constexpr std::uint32_t kConfigLog = logcat::kAcquisition | logcat::kParams;     // 0x100100
constexpr std::uint32_t kTriggerLog = logcat::kAcquisition | logcat::kStatus;    // 0x100040
constexpr std::uint32_t kRisingBit = 1u << 16;
constexpr std::uint32_t kExternalClock = 3;
constexpr std::uint16_t kPackedBit = 0x0001;

// Copies `count` elements of T from a caller's buffer; nullopt when it
// cannot be locked.
template <class T>
std::optional<std::vector<T>> readArray(std::uint32_t token, std::size_t count) {
  std::vector<T> out(count);
  // A count of zero is an empty result, not a failure, and no lock is tried. The byte size below
  // is cut to 32 bits, so callers bound the count first.
  if (count == 0) return out;
  const common::UserBufferLock lock(token, static_cast<std::uint32_t>(count * sizeof(T)));
  if (!lock.ok()) return std::nullopt;
  std::memcpy(out.data(), lock.bytes().data(), count * sizeof(T));
  return out;
}

template <class T>
T readValue(std::uint32_t token) {
  // A buffer that cannot be locked reads as zero, which the caller cannot tell from a stored zero.
  const std::optional<std::vector<T>> values = readArray<T>(token, 1);
  return values ? values->front() : T{};
}

// The operator string: up to its terminating zero, at most 71 characters,
// as far as the caller's buffer reaches.
std::string readOperatorText(std::uint32_t token) {
  // A lock covers the whole length or fails, so the length shrinks by one until a lock succeeds. A
  // string that ends close to the end of its buffer is thus still read.
  for (std::size_t n = kOperatorChars; n > 0; --n) {
    const common::UserBufferLock lock(token, static_cast<std::uint32_t>(n));
    if (!lock.ok()) continue;
    const char* text = reinterpret_cast<const char*>(lock.bytes().data());
    // strnlen keeps the scan inside the locked bytes when no terminating zero is found there.
    return std::string(text, strnlen(text, std::min(n, kOperatorChars - 1)));
  }
  return {};
}

// The first error of the request, or 0.
std::uint32_t checkRequest(const Record& record, const std::vector<ScanEntry>& entries) {
  if ((record[DspAdcConfig::triggerSource] & ~kRisingBit) == 3) return cerr::kBadTriggerSource;
  for (const ScanEntry& entry : entries) {
    // An entry with this flag skips the test below, so it may name analog channel 0. Digital
    // entries may use channel 0 in either case.
    if (entry.hasFlag(ScanFlag::NoChannelCheck)) continue;
    if (entry.channel == 0 && entry.isAnalog()) return cerr::kBadParameter;
  }
  return 0;
}

void recordScanTable(Unit& unit, const std::vector<ScanEntry>& entries) {
  Tremolux& engine = engineOf(unit);
  const bool is516 = engine.family516();
  // Entries beyond the table's size are dropped here, while acq.chanCount keeps the full requested
  // count. Slots past the stored ones keep their earlier contents.
  const std::size_t stored = std::min(entries.size(), kScanTableEntries);
  for (std::size_t i = 0; i < stored; ++i) {
    const ScanEntry& e = entries[i];
    ScanSlot& slot = engine.acq.scan[i];
    // Outside the 516 family a digital entry is stored as channel 0 whatever its number: digital
    // channel 3 becomes 0, though the log line still shows 3. The raw flags are likewise kept only
    // for the 516 family.
    slot.channel = static_cast<std::uint16_t>(!is516 && !e.isAnalog() ? 0 : e.channel);
    slot.gain = static_cast<std::uint8_t>(e.gain);
    slot.flagBit1 = e.hasFlag(ScanFlag::Bipolar);
    slot.flags = is516 ? e.flags : 0;
    unit.log().print(kConfigLog, "\tadcInputStruct: seq[%u]=c%02u,g%u,f0x%08x", static_cast<unsigned>(i),
                     static_cast<unsigned>(e.channel), static_cast<unsigned>(e.gain), e.flags);
  }
}

void recordEnhancedTrigger(Unit& unit, const Record& record) {
  AcqSettings& acq = engineOf(unit).acq;
  acq.triggerCount = record[DspAdcConfig::triggerCount];
  acq.operatorText = readOperatorText(record[DspAdcConfig::operatorText]);
  unit.log().print(kTriggerLog, "\tadcInputStruct: enhanced trigger, trigCount %d", static_cast<int>(acq.triggerCount));
  unit.log().print(kTriggerLog, "\tadcInputStruct: opstr %s", acq.operatorText.c_str());
  // Bounds both the reads from the caller's buffers and the writes to triggerChannels.
  const std::size_t n = std::min<std::size_t>(acq.triggerCount, kTriggerChannels);
  const auto channels = readArray<std::uint16_t>(record[DspAdcConfig::channels], n);
  const auto gains = readArray<std::uint8_t>(record[DspAdcConfig::gains], n);
  const auto polarities = readArray<std::uint8_t>(record[DspAdcConfig::polarities], n);
  // For the enhanced trigger the level and hysteresis words are tokens of arrays, one element per
  // channel, not the values themselves. Each array is locked separately, so one that fails zeroes
  // only its own field.
  const auto lows = readArray<std::int32_t>(record[DspAdcConfig::triggerLevel], n);
  const auto highs = readArray<std::int32_t>(record[DspAdcConfig::hysteresis], n);
  const auto senses = readArray<std::uint8_t>(record[DspAdcConfig::senses], n);
  for (std::size_t k = 0; k < n; ++k) {
    TriggerChannel& t = acq.triggerChannels[k];
    t.channel = channels ? (*channels)[k] : 0;
    t.gain = gains ? (*gains)[k] : 0;
    t.polarity = polarities ? (*polarities)[k] : 0;
    t.low = lows ? (*lows)[k] : 0;
    t.high = highs ? (*highs)[k] : 0;
    t.sense = senses ? (*senses)[k] : 0;
    unit.log().print(kConfigLog, "adcInputStruct: enhChan[%u]=c%u,g%u,b%u,l%d,h%d,r%u", static_cast<unsigned>(k),
                     t.channel, t.gain, t.polarity, t.low, t.high, t.sense);
  }
}

void recordTriggerSource(Unit& unit, const Record& record) {
  AcqSettings& acq = engineOf(unit).acq;
  // The low bits choose the source and bit 16 the edge: 0x10005 is code 5 rising and gives index
  // 3, while 0x00005 is falling and gives index 4.
  const std::uint32_t code = record[DspAdcConfig::triggerSource] & ~kRisingBit;
  const bool rising = (record[DspAdcConfig::triggerSource] & kRisingBit) != 0;
  switch (code) {
    case 0:
    case 2:
      acq.triggerIndex = 0;
      acq.immediate = true;
      unit.log().print(kConfigLog, "\tadcInputStruct: trig source Immediate");
      break;
    case 1:
    case 3:
      acq.triggerIndex = 0;
      acq.immediate = false;
      unit.log().print(kConfigLog, "\tadcInputStruct: trig source S/W");
      break;
    case 4:
      acq.triggerIndex = rising ? 1 : 2;
      unit.log().print(kConfigLog, "\tadcInput: trig source TTL %s", rising ? "rise" : "fall");
      break;
    case 5: {
      acq.triggerIndex = rising ? 3 : 4;
      acq.triggerLevel = record[DspAdcConfig::triggerLevel];
      acq.hysteresis = record[DspAdcConfig::hysteresis];
      const std::uint32_t senseToken = record[DspAdcConfig::senses];
      // Here level and hysteresis are plain values, but the sense word is a token. Without one the
      // sense follows the edge: 0 for rising, 1 for falling.
      acq.sense = senseToken != 0 ? readValue<std::uint32_t>(senseToken) : (rising ? 0 : 1);
      unit.log().print(kConfigLog, "\tadcInputStruct: trig source H/W %s", rising ? "rise" : "fall");
      unit.log().print(kConfigLog, "\tadcInputStruct: level %d", static_cast<int>(acq.triggerLevel));
      unit.log().print(kConfigLog, "\tadcInputStruct: hysteresis %d", static_cast<int>(acq.hysteresis));
      unit.log().print(kConfigLog, "\tadcInputStruct: sense %u", acq.sense);
      break;
    }
    case 7:
      acq.triggerIndex = 5;
      unit.log().print(kConfigLog, "\tadcInput: trig source Complex");
      break;
    case 8: {
      acq.triggerIndex = 6;
      // The level word is a token here too. Three 16-bit words are read, the first being the value
      // and the third the mask; the middle one is ignored.
      const auto pattern = readArray<std::uint16_t>(record[DspAdcConfig::triggerLevel], 3);
      acq.patternValue = pattern ? (*pattern)[0] : 0;
      acq.patternMask = pattern ? (*pattern)[2] : 0;  // 4 bytes further
      acq.patternMode = readValue<std::uint8_t>(record[DspAdcConfig::senses]);
      break;
    }
    case 9:
      acq.triggerIndex = 7;
      // For this source all three words are tokens of 32-bit values. The level read here replaces
      // the raw word that adcInputStruct may have stored just before.
      acq.triggerLevel = readValue<std::uint32_t>(record[DspAdcConfig::triggerLevel]);
      acq.hysteresis = readValue<std::uint32_t>(record[DspAdcConfig::hysteresis]);
      acq.sense = readValue<std::uint32_t>(record[DspAdcConfig::senses]);
      unit.log().print(kConfigLog, "\tadcInputStruct: trig source pulse");
      unit.log().print(kConfigLog, "\tadcInputStruct: LLT = %d", static_cast<int>(acq.triggerLevel));
      unit.log().print(kConfigLog, "\tadcInputStruct: LTT = %u", acq.hysteresis);
      unit.log().print(kConfigLog, "\tadcInputStruct: mode = %u", acq.sense);
      break;
    default:  // 6, and 10 and above, leave the trigger as it was
      break;
  }
}

// Expects nanoseconds below one million, as normalisePeriod leaves them, so the sum stays under a
// full second. 2500 ms and 100 ns become 2 s and 500,000,100 ns.
Period periodOf(std::uint32_t milliseconds, std::uint32_t nanoseconds) {
  return {milliseconds / 1000, (milliseconds % 1000) * 1'000'000 + nanoseconds};
}

}  // namespace

// Rounds a period in place to the nearest 50 ns and keeps it between 1 microsecond and 100
// seconds. Nanoseconds of a million or more are carried into the milliseconds.
void normalisePeriod(std::uint32_t& milliseconds, std::uint32_t& nanoseconds) {
  constexpr std::uint32_t kNsPerMs = 1'000'000;
  constexpr std::uint32_t kMaxMs = 100'000;
  // Adding half a step before the final cut to a multiple of 50 does the rounding: 1030 becomes
  // 1055 and then 1050, while 1020 becomes 1045 and then 1000. The 64-bit sums keep large inputs
  // from wrapping.
  std::uint64_t ns = std::uint64_t{nanoseconds} + 25;
  std::uint64_t ms = milliseconds + ns / kNsPerMs;
  ns %= kNsPerMs;
  if (ms == 0 && ns < 1000) ns = 1000;
  // From 100,000 ms up the period is pinned to exactly that, and the nanoseconds are dropped so
  // that they cannot pass the limit.
  if (ms > kMaxMs - 1) {
    ms = kMaxMs;
    ns = 0;
  }
  milliseconds = static_cast<std::uint32_t>(ms);
  nanoseconds = static_cast<std::uint32_t>(ns - ns % 50);
}

void adcInputStruct(Unit& unit, const Record& request, const std::vector<ScanEntry>& entries) {
  // normalisePeriod writes into the record's words, so the work is done on a copy and the request
  // stays as it came.
  Record record = request;
  AcqSettings& acq = engineOf(unit).acq;
  // Makes the next armStep build the program again; armStep clears the flag only after a
  // successful build.
  acq.reconfigure = true;
  const bool packed = record[DspAdcConfig::pack] != 0;
  adcFifoSetCmdShadow(unit, packed, kPackedBit);
  acq.mode = static_cast<std::uint8_t>(record[AdcConfig::acqMode]);
  acq.postCount = record[AdcConfig::postCount];
  acq.preCount = record[AdcConfig::preCount];
  unit.log().print(kConfigLog, "\tadcInputStruct: pack %d", packed ? 1 : 0);
  unit.log().print(kConfigLog, "\tadcInputStruct: acqMode %d", acq.mode);
  unit.log().print(kConfigLog, "\tadcInputStruct: PostCount %d", static_cast<int>(acq.postCount));
  unit.log().print(kConfigLog, "\tadcInputStruct: PreCount %d", static_cast<int>(acq.preCount));

  acq.clockSource = record[AdcConfig::clockSource];
  if ((acq.clockSource & 3) == kExternalClock) {
    // With the external clock the nanosecond word is a divisor, so it is stored as given; rounding
    // it as a period would change it. The stored periods are left alone.
    acq.externalDivisor = record[AdcConfig::periodNs];
    unit.log().print(kConfigLog, "\tadcInputStruct: external clock / %d", static_cast<int>(acq.externalDivisor));
  } else {
    normalisePeriod(record[AdcConfig::periodMs], record[AdcConfig::periodNs]);
    acq.post = periodOf(record[AdcConfig::periodMs], record[AdcConfig::periodNs]);
    unit.log().print(kConfigLog, "\tadcInputStruct: internal clock post = %d sec, %d nsec",
                     static_cast<int>(acq.post.seconds), static_cast<int>(acq.post.nanoseconds));
    // A pre-trigger period of zero means none was given, and acq.pre keeps its earlier value.
    // Without this test normalisePeriod would turn the zero into 1000 ns.
    if (record[AdcConfig::prePeriodMs] != 0 || record[AdcConfig::prePeriodNs] != 0) {
      normalisePeriod(record[AdcConfig::prePeriodMs], record[AdcConfig::prePeriodNs]);
      acq.pre = periodOf(record[AdcConfig::prePeriodMs], record[AdcConfig::prePeriodNs]);
      unit.log().print(kConfigLog, "\tadcInputStruct: internal clock pre = %d sec, %d nsec",
                       static_cast<int>(acq.pre.seconds), static_cast<int>(acq.pre.nanoseconds));
    }
  }

  acq.chanCount = record[AdcConfig::chanCount];
  unit.log().print(kConfigLog, "\tadcInputStruct: ChanCount %d", static_cast<int>(acq.chanCount));
  recordScanTable(unit, entries);
  // With a trigger count the level word is a token of an array, so it is taken as a level only
  // when the count is zero. This runs before recordTriggerSource, whose own reading of the level
  // must win.
  if (record[DspAdcConfig::triggerCount] == 0) acq.triggerLevel = record[DspAdcConfig::triggerLevel];
  const std::uint32_t source = record[DspAdcConfig::triggerSource] & ~kRisingBit;
  if (record[DspAdcConfig::triggerCount] >= 1 && source == trigger_source::kComplex)
    recordEnhancedTrigger(unit, record);
  recordTriggerSource(unit, record);
}

// Reports failure through the record's error code and leaves that code alone on success. Each
// refusal returns before adcDisarm, so a rejected request changes neither the unit nor the stored
// settings.
void adcConfigure(Unit& unit, Record& record) {
  // Kept off the event step, which may still drain a transfer.
  std::lock_guard guard(engineOf(unit).run.lock);
  if (acquisitionArmed(unit)) {
    record.errorCode() = cerr::kArmed;
    return;
  }
  const std::uint32_t count = record[AdcConfig::chanCount];
  if ((record[DspAdcConfig::triggerSource] & ~kRisingBit) == 3) {
    record.errorCode() = cerr::kBadTriggerSource;
    return;
  }
  // Must come before readArray, which allocates and locks memory by this count.
  if (count > kMaxChanCount || count == 0) {
    record.errorCode() = cerr::kBadCount;
    return;
  }
  // The scan list is copied once, so the check and the recording work on the same entries even if
  // the caller changes its buffer meanwhile.
  const std::optional<std::vector<ScanEntry>> entries = readArray<ScanEntry>(record[AdcConfig::scanSequence], count);
  if (!entries) {
    record.errorCode() = cerr::kBufferNotLocked;
    return;
  }
  if (const std::uint32_t error = checkRequest(record, *entries)) {
    record.errorCode() = error;
    return;
  }
  adcDisarm(unit);
  adcInputStruct(unit, record, *entries);
}

}  // namespace drivers::portable::tremolux
