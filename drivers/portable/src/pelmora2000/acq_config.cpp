// ADC_CONFIG: the request's check, the pacer divisor, the FPGA scan list,
// the start and stop events; the pacer programming at arm; ADC_HWINFO.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "driver_contract/error_numbers.h"
#include "driver_contract/scan_entry.h"
#include "drivers/common/engine/trigger_level.h"
#include "drivers/portable/pelmora2000/handlers.h"

namespace drivers::portable::pelmora2000 {
namespace {

namespace err = driver_contract::err;
namespace cal = common::calibration;

// Besides bounding the scan list this is the highest analog channel number checkAnalog lets
// through, so a channel's block of 16 can come out as 64; the group lookups therefore test for a
// block below 64.
constexpr std::uint32_t kMaxEntries = 1024;
// Compared with the raw preCount, which counts samples over all entries; adcSetTrig later divides
// by the scan length to get scans.
constexpr std::uint32_t kMaxPreStart = 100'000;
constexpr std::uint32_t kContinuousMode = 2;
constexpr std::uint32_t kConfigLog = logcat::kAcquisition | logcat::kInfo;

// Error numbers of this area beyond the shared ones.
constexpr std::uint32_t kBadChannel = 16;
constexpr std::uint32_t kBadCombination = 100;
constexpr std::uint32_t kBadClockSource = 106;
constexpr std::uint32_t kNotDifferential = 124;
constexpr std::uint32_t kBadEntryKind = 129;
constexpr std::uint32_t kBadCondition = 135;
constexpr std::uint32_t kBadEventCount = 136;
constexpr std::uint32_t kBadTriggerPosition = 137;

using driver_contract::ScanEntry;
using driver_contract::ScanFlag;
namespace kind = driver_contract::scan_kind;

// Scan time of an entry in 5-us units.
std::uint32_t scanUnits(const ScanEntry& e) {
  // In microseconds: a plain entry takes 5, one with the 10-us flag 15, a long one 1005 and a long
  // one with the flag 1010.
  const bool settle = e.hasFlag(ScanFlag::Interval10us);
  if (e.hasFlag(ScanFlag::IntervalLong)) return settle ? 202 : 201;
  return settle ? 3 : 1;
}

// What the request carries, copied out of the caller's buffers.
struct ConfigRequest {
  // The check and the scan list both work from this copy, so a caller changing its buffer
  // meanwhile cannot make them disagree.
  std::vector<ScanEntry> entries;
  // With a count of 1 or 2, record 0 carries just the count, record 1 is the start and record 2
  // the stop. With a count of 0, record 0 is itself the start.
  std::array<driver_contract::EventRecord, driver_contract::EventRecord::kMaxInBlock> events{};
  std::uint32_t eventCount = 0;
};

// False means the caller's buffer could not be locked. adcConfigure calls this for counts of 1 to
// 1024, which keeps the resize and the byte size small.
bool readEntries(const Record& record, ConfigRequest& request) {
  const std::uint32_t count = record[AdcConfig::chanCount];
  request.entries.resize(count);
  if (count == 0) return true;
  common::UserBufferLock lock(record[AdcConfig::scanSequence], count * sizeof(ScanEntry));
  if (!lock.ok()) return false;
  std::memcpy(request.entries.data(), lock.bytes().data(), count * sizeof(ScanEntry));
  return true;
}

// A request with no event records starts at once and stops by count.
bool readEvents(const Record& record, ConfigRequest& request) {
  const std::uint32_t token = record[AdcConfig::triggerBlock];
  if (token == 0) return true;
  constexpr std::uint32_t recordBytes = sizeof(driver_contract::EventRecord);
  {
    // The number of records stands in the first one, so that one is locked and copied alone; its
    // lock ends with this scope, before the whole block is locked.
    common::UserBufferLock first(token, recordBytes);
    if (!first.ok()) return false;
    std::memcpy(&request.events[0], first.bytes().data(), recordBytes);
  }
  request.eventCount = request.events[0].count;
  // A count above 2 is no locking failure: adcTestConfiguration refuses it with its own error
  // number. Leaving here also keeps the copy below within three records.
  if (request.eventCount == 0 || request.eventCount > 2) return true;
  const std::uint32_t records = request.eventCount + 1;
  common::UserBufferLock all(token, records * recordBytes);
  if (!all.ok()) return false;
  // Record 0 is not copied again, so the count tested above remains the one in use.
  std::memcpy(&request.events[1], all.bytes().data() + recordBytes, (records - 1) * recordBytes);
  return true;
}

// Start and stop records from the count word of the first record.
void copyEvents(AcqConfig& config, const ConfigRequest& request, std::uint32_t mode) {
  // Needs an event count of at most 2. It runs once for the check and again in adcSetTrig, each
  // time from the untouched request.
  EventBlock& start = config.events[0];
  EventBlock& stop = config.events[1];
  start.event = request.eventCount == 0 ? request.events[0] : request.events[1];
  stop.event = {};
  if (request.eventCount == 2) {
    stop.event = request.events[2];
  } else {
    stop.event.type = kStopByCount;
  }
  // Comes last so that continuous mode overrides a stop record the caller supplied.
  if (mode == kContinuousMode) stop.event.type = kStopNone;
}

std::uint32_t checkAnalog(const Capabilities& caps, const ScanEntry& e, Unit& unit) {
  if (!caps.analogInput) return err::kNotSupportedBoard;
  if (e.channel > kMaxEntries) return kBadChannel;
  // Codes 0 to 6 are the indices of kGainWords, which analogWords uses without a further test.
  if (e.localGainCode() > 6) return err::kBadGain;
  if (e.localGainCode() == 0 && !e.bipolar()) {
    unit.log().print(kConfigLog, "adcTestConfiguration -- Invalid Local Gain on X1 Range = %d \r\n",
                     static_cast<int>(e.gain));
    return err::kBadGain;
  }
  if (e.differential() && e.channel > 7) return kNotDifferential;
  return 0;
}

// One instance lives through the whole scan list, so an entry is checked against those before it.
struct KindSeen {
  std::array<bool, 2> plainPair{};    // plain counter on 0/2 or 1/3
  std::array<bool, 2> cascadePair{};  // cascaded word on 0/2 or 1/3
  bool unitPort = false;
  bool expansionPort = false;
};

std::uint32_t checkDigital(const Capabilities& caps, const ScanEntry& e, KindSeen& seen) {
  const std::uint32_t k = e.kind();
  switch (k) {
    case kind::kHighSpeedPort:
      return caps.digitalIo ? 0 : err::kNotSupportedBoard;
    case kind::kCounter:
    case kind::kCascadeLow:
    case kind::kCascadeHigh: {
      if (!caps.counters) return err::kNotSupportedBoard;
      if (e.channel > 3) return kBadChannel;
      // A plain counter and a cascaded word of the same pair (0/2 or 1/3)
      // clash, whichever comes second.
      const unsigned pair = e.channel & 1;
      const bool plain = k == kind::kCounter;
      // Channels 0 and 2 share index 0, channels 1 and 3 index 1. A plain counter on 0 followed by
      // a cascaded word on 2 is refused, while two plain counters on 0 and 2 pass.
      if ((plain ? seen.cascadePair : seen.plainPair)[pair]) return kBadCombination;
      (plain ? seen.plainPair : seen.cascadePair)[pair] = true;
      return 0;
    }
    case kind::kBoardPort:
      if (!caps.digitalIo) return err::kNotSupportedBoard;
      if (e.channel > 3) return kBadChannel;
      // The two port kinds cannot share a list because digitalWords writes a different DIO control
      // value for each, and that control is set while the list is built, not per scan.
      if (seen.expansionPort) return kBadCombination;
      seen.unitPort = true;
      return 0;
    case kind::kExpansionPort:
      if (!caps.digitalIo) return err::kNotSupportedBoard;
      if (e.channel > 31) return kBadChannel;
      if (seen.unitPort) return kBadCombination;
      seen.expansionPort = true;
      return 0;
    default:
      return kBadEntryKind;
  }
}

// Conditions 0 to 3 are the rows of kHwEdges: rising edge, falling edge, above level, below level.
bool edgeOrLevel(std::uint32_t c) { return c <= 3; }
bool anyLevelOrWindow(std::uint32_t c) { return c <= 3 || c == 8 || c == 9; }
// Edges (0 and 1) are left out: a pattern is compared for its state.
bool patternCondition(std::uint32_t c) { return c == 2 || c == 3 || c == 8 || c == 9; }

std::uint32_t checkChannelEvent(const EventBlock& block, std::uint32_t entries) {
  // The position is an index into the scan list, not a channel number, so it must lie below the
  // entry count.
  if (block.position() >= entries) return kBadTriggerPosition;
  if (block.type() == 6) {
    if (!anyLevelOrWindow(block.condition())) return kBadCondition;
    if (!common::edgeLevelsHold(block.event, block.signedCompare())) return err::kBadTriggerLevel;
    return 0;
  }
  return patternCondition(block.condition()) ? 0 : kBadCondition;
}

std::uint32_t checkStart(const EventBlock& start, std::uint32_t preStart, std::uint32_t entries) {
  switch (start.type()) {
    case 0:
      // An immediate start leaves no time in which pre-start samples could be taken.
      return preStart == 0 ? 0 : err::kBadCount;
    case 1:
      return 0;
    case 4:
    case 5: {
      // Hardware starts take no pre-start samples either; adcSetTrig relies on this when it sets
      // their remaining scans to 0.
      if (preStart != 0) return err::kBadCount;
      if (!edgeOrLevel(start.condition())) return kBadCondition;
      // Type 5 has levels that become trigger DAC codes, so they must be consistent here; type 4
      // uses none.
      if (start.type() == 5) {
        if (!common::edgeLevelsHold(start.event, false)) return err::kBadTriggerLevel;
      }
      return 0;
    }
    case 6:
    case 8:
      return checkChannelEvent(start, entries);
    default:
      return err::kBadTriggerSource;
  }
}

std::uint32_t checkStop(const EventBlock& stop, std::uint32_t entries) {
  switch (stop.type()) {
    case 1:
    // copyEvents puts these two types in itself, without a stop record or in continuous mode, so
    // they have to pass.
    case kStopByCount:
    case kStopNone:
      return 0;
    case 6:
    case 8:
      return checkChannelEvent(stop, entries);
    default:
      return err::kBadTriggerSource;
  }
}

// With the nanosecond limit below, the longest period is 68,719,476,740 us, just above 2^36. Its
// divisor, one less, splits into a high word of 16 and a low word of 3.
constexpr std::uint64_t kMaxPeriodMs = 68'719'476;
constexpr std::uint32_t kMaxPeriodNsAtMax = 740'000;

// Takes the scan's time in 5-us units and, on success, writes the period that will really be used
// back into the record.
std::uint32_t checkRate(Unit& unit, Record& record, std::uint32_t units) {
  const std::uint32_t source = record[AdcConfig::clockSource] & 0xFF;
  const std::uint32_t entries = record[AdcConfig::chanCount];
  std::uint64_t minimumUs = 0;
  // For source 3 periodNs holds a clock divider, not a time, so it must leave before the range
  // test and the rewriting below.
  if (source == 3) return 0;
  if (source == 4) {
    // This source needs 10 us per entry whatever the interval flags say.
    minimumUs = std::uint64_t{entries} * 10;
  } else if (source == 0) {
    // Three plain entries and one with the 10-us flag make 3 + 3 = 6 units, so at least 30 us.
    minimumUs = std::uint64_t{units} * 5;
  } else {
    unit.log().print(kConfigLog, "adcTestConfiguration -- Invalid Clock source =%x\r\n",
                     record[AdcConfig::clockSource]);
    return kBadClockSource;
  }
  const std::uint64_t ms = record[AdcConfig::periodMs];
  const std::uint64_t ns = record[AdcConfig::periodNs];
  if (ms > kMaxPeriodMs || (ms == kMaxPeriodMs && ns > kMaxPeriodNsAtMax) || (ms == 0 && ns < 5000)) {
    return err::kBadPeriod;
  }
  std::uint64_t periodUs = ms * 1000 + ns / 1000;
  // A period that is too short for the scan is raised, not refused. Four plain entries need 20 us:
  // a request for 12,500 ns is cut to 12 us, raised to 20 and returned as 0 ms and 20,000 ns.
  periodUs = std::max(periodUs, minimumUs);
  record[AdcConfig::periodMs] = static_cast<std::uint32_t>(periodUs / 1000);
  record[AdcConfig::periodNs] = static_cast<std::uint32_t>(periodUs % 1000 * 1000);
  return 0;
}

// Answers the first error found, or 0. It writes no unit register, but it does overwrite the
// engine's event blocks, which is why adcConfigure clears the configured flag beforehand.
std::uint32_t adcTestConfiguration(Unit& unit, Record& record, const ConfigRequest& request) {
  Pelmora2000& engine = engineOf(unit);
  const std::uint32_t count = record[AdcConfig::chanCount];
  // Must come first: for a count outside the range adcConfigure reads no entries, and the loop
  // below would pass an empty list.
  if (count < 1 || count > kMaxEntries) {
    unit.log().print(kConfigLog, "adcTestConfiguration -- Invalid Channel Count = %d \r\n", static_cast<int>(count));
    return err::kBadCount;
  }
  std::uint32_t units = 0;
  KindSeen seen;
  for (const ScanEntry& e : request.entries) {
    units += scanUnits(e);
    const std::uint32_t result = e.isAnalog() ? checkAnalog(engine.caps, e, unit) : checkDigital(engine.caps, e, seen);
    if (result != 0) return result;
  }
  const std::uint32_t mode = record[AdcConfig::acqMode];
  if (record[AdcConfig::preCount] > kMaxPreStart) return err::kBadCount;
  // Fewer samples than one scan would give zero scans after the division in adcSetTrig; continuous
  // mode does not stop by count.
  if (mode != kContinuousMode && record[AdcConfig::postCount] < count) return err::kBadCount;
  // Has to precede copyEvents, since readEvents fetched no further records for such a count.
  if (request.eventCount > 2) return kBadEventCount;
  copyEvents(engine.config, request, mode);
  if (const std::uint32_t r = checkStart(engine.config.events[0], record[AdcConfig::preCount], count)) return r;
  if (const std::uint32_t r = checkStop(engine.config.events[1], count)) return r;
  // Kept last because it changes the record: a request refused for any other reason keeps its
  // period as asked.
  return checkRate(unit, record, units);
}

// Reads the period from the record after checkRate has adjusted it, so it must run after a
// successful check.
void computePacerDivisor(Unit& unit, const Record& record) {
  AcqConfig& config = engineOf(unit).config;
  const std::uint64_t periodUs = std::uint64_t{record[AdcConfig::periodMs]} * 1000 + record[AdcConfig::periodNs] / 1000;
  // The pacer takes the period in microseconds less one: 1000 us gives 999. A zero period stays 0
  // instead of wrapping, and the result is kept to the 48 bits of the two fields.
  const std::uint64_t divisor = (periodUs == 0 ? 0 : periodUs - 1) & 0xFFFFFFFFFFFFull;
  config.divisorHigh = static_cast<std::uint16_t>(divisor >> 32);
  config.divisorLow = static_cast<std::uint32_t>(divisor);
  // Source 3 replaces the low part with the caller's divider; setupPacerClock uses its low 16
  // bits.
  if ((record[AdcConfig::clockSource] & 0xFF) == 3) {
    config.divisorLow = record[AdcConfig::periodNs];
    unit.log().print(kConfigLog, "Pacer Clock  Divider = %d\r\n", static_cast<int>(record[AdcConfig::periodNs]));
  }
}

// Scan-list words of one entry.
struct ScanWords {
  // Stays 0 for both kinds of entry, but is still written, as each entry takes four words in the
  // list.
  std::uint16_t a = 0;
  // Entry flags in the low byte, calibration offset bits 0 to 7 in the high byte.
  std::uint16_t b = 0;
  // Low byte: multiplexer and expansion selection, or the source of a digital entry. Above it lie
  // offset bits 8 to 11, then gain bits 0 to 3.
  std::uint16_t c = 0;
  // Low byte: multiplexer code, gain and polarity; high byte: calibration gain bits 4 to 11.
  std::uint16_t d = 0;
};

constexpr std::array<std::uint16_t, 7> kGainWords = {0, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38};
// One code per four main channels; which of the four is meant goes into bits 6 and 7 of word c.
constexpr std::array<std::uint16_t, 4> kSingleEndedMux = {5, 6, 0x41, 0x42};

// 64-channel groups: main channel and sub-bank of every block in a group.
struct GroupMap {
  std::array<int, 64> mainChannel{};
  std::array<int, 64> subBank{};
  std::array<bool, 64> grouped{};
};

// Numbers the main channels along the blocks of 16: a group of four blocks uses up one main
// channel, an ungrouped block also one. With a group starting at block 1, blocks 1 to 4 get main
// channel 0 and sub-banks 0 to 3, and a group at block 5 gets main channel 1.
GroupMap mapGroups(const std::vector<ScanEntry>& entries) {
  std::array<bool, 64> groupStart{};
  for (const ScanEntry& e : entries) {
    if (e.isAnalog() && e.hasFlag(ScanFlag::ExpansionGroup) && (e.channel >> 4) < 64) groupStart[e.channel >> 4] = true;
  }
  GroupMap map;
  int m = 0;
  for (unsigned b = 0; b < 64; ++m) {
    if (groupStart[b]) {
      for (unsigned s = 0; s < 4 && b + s < 64; ++s) {
        // One less because block 0, channels 0 to 15, is the unit's own and uses up the first
        // count.
        map.mainChannel[b + s] = m - 1;
        map.subBank[b + s] = static_cast<int>(s);
        map.grouped[b + s] = true;
      }
      // Skips the whole group, so a flagged entry in one of its later blocks does not open another
      // group.
      b += 4;
    } else {
      ++b;
    }
  }
  return map;
}

// Main channels above 15 lie outside the multiplexer and the calibration
// tables: they use the multiplexer code of main & 15 and no calibration
// constants (zero offset and gain), so the FPGA words stay well-formed.
ScanWords analogWords(Unit& unit, const ScanEntry& e, const GroupMap& groups) {
  const cal::CalibrationMemory& calibration = *engineOf(unit).calibration;
  unsigned main = e.channel;
  std::uint16_t expansion = 0;
  const unsigned gainCode = e.localGainCode();
  // Channels 0 to 15 are main channels themselves; higher ones are expansion channels reached
  // through a main channel.
  if (e.channel > 15) {
    const unsigned block = e.channel >> 4;
    if (e.hasFlag(ScanFlag::ExpansionGroup) && block < 64 && groups.grouped[block]) {
      // A group opened at block 0 has main channel -1, which its later blocks would otherwise turn
      // into a huge unsigned number.
      main = static_cast<unsigned>(std::max(groups.mainChannel[block], 0));
      expansion = static_cast<std::uint16_t>((e.channel & 15) | groups.subBank[block] << 4);
    } else {
      main = block - 1;
      // Channel 37 without a group is block 2, so main channel 1 and expansion input 5; with
      // expansion gain 0 the low byte of word c becomes 0x45.
      expansion = static_cast<std::uint16_t>((e.channel & 15) | e.expansionGain() << 4);
    }
  }
  const bool differential = e.differential();
  const bool bipolar = e.bipolar();
  ScanWords w;
  w.c = static_cast<std::uint16_t>((main & 3) << 6);
  // Single-ended main channel 9 takes code 0x41 here and 0x40 in word c, as 9 is the second
  // channel of the third four.
  w.d = differential ? (main < 4 ? 1 : 2) : kSingleEndedMux[(main & 15) >> 2];
  w.c |= expansion;
  if (!bipolar) w.d |= 0x80;
  w.d |= kGainWords[gainCode];
  const auto table = differential ? cal::ChannelTable::Differential : cal::ChannelTable::SingleEnded;
  const cal::CalEntry entry = calibration.image.entry(table, main, gainCode, bipolar ? 1 : 0);
  // Offset and gain are spread over three words. Offset 0x123 and gain 0x456 put 0x23 in the high
  // byte of b, add 0x6100 to c and 0x4500 to d.
  w.b |= static_cast<std::uint16_t>((entry.offset & 0xFF) << 8);
  w.c |= static_cast<std::uint16_t>((entry.offset & 0xF00) | (entry.gain & 0xF) << 12);
  w.d |= static_cast<std::uint16_t>((entry.gain & 0xFFF0) << 4);
  return w;
}

constexpr std::array<std::uint16_t, 4> kCounterConfig = {0x171, 0x181, 0x191, 0x1A1};

// Starts from the words of the last analog entry, so multiplexer, gain and calibration bits stay
// as they were during the digital read. Besides building words it programs the counter and port
// controls.
ScanWords digitalWords(Unit& unit, const ScanEntry& e, const ScanWords& lastAnalog) {
  Pelmora2000& engine = engineOf(unit);
  ScanWords w = lastAnalog;
  w.b |= 1;
  w.c &= 0xFF00;
  // Remains the source for the high-speed port, the one kind checkDigital accepts that has no
  // branch below.
  std::uint32_t source = reg::kP3Data;
  const std::uint32_t k = e.kind();
  auto counterWord = [&e](unsigned n) {
    std::uint16_t v = kCounterConfig[n];
    // The table's words end in 1, so adding 4 just sets bit 2. Counter 0 with neither flag goes
    // from 0x171 to 0x175 and then 0x17D.
    if (!e.hasFlag(ScanFlag::Totalize)) v += 4;
    if (!e.hasFlag(ScanFlag::CountFalling)) v |= 8;
    return v;
  };
  if (k == kind::kCounter) {
    const unsigned n = e.channel & 3;
    source = reg::kCtrInput0 + n;
    engine.config.scannedCounters[n] = counterWord(n);
    // The control value goes by pair, 0x50 for counters 0 and 2 and 0x60 for 1 and 3; the cascaded
    // forms below have bit 0 set as well. The cascade field is kept in step with it.
    writeCtrTmrControl(unit, (n & 1) == 0 ? 0x50 : 0x60);
    engine.digital.counters[n & 1].cascade = false;
  } else if (k == kind::kCascadeLow || k == kind::kCascadeHigh) {
    const unsigned n = e.channel & 1;
    // The low word is read from counter n and the high word from counter n + 2, whichever channel
    // of the pair the entry names.
    source = (k == kind::kCascadeLow ? reg::kCtrInput0 : reg::kCtrInput0 + 2) + n;
    engine.config.scannedCounters[n] = counterWord(n);
    writeCtrTmrControl(unit, n == 0 ? 0x51 : 0x61);
    engine.digital.counters[n].cascade = true;
  } else if (k == kind::kBoardPort || k == kind::kExpansionPort) {
    writeDioControl(unit, k == kind::kBoardPort ? 0x30 : 0x32);
    source = reg::k8255Port0 + e.channel;
  }
  w.c |= static_cast<std::uint16_t>((2 * source) & 0xFF);
  return w;
}

void loadScanList(Unit& unit, const std::vector<ScanEntry>& entries) {
  Pelmora2000& engine = engineOf(unit);
  // Held for the whole list, so other holders of the lock cannot put register accesses between its
  // words.
  RegisterLock lock(unit);
  writeAcqControl(unit, 7);
  writeAcqControl(unit, 0);
  // digitalWords fills in the counters this list scans; those of an earlier list must not remain.
  engine.config.scannedCounters = {};
  const GroupMap groups = mapGroups(entries);
  // What a digital entry builds on when no analog entry precedes it. By the layout of analogWords:
  // differential main channel 0, bipolar, gain code 0, offset 0x800 and gain 0xC00.
  ScanWords lastAnalog{0, 0, 0x0800, 0xC001};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ScanEntry& e = entries[i];
    ScanWords w;
    if (e.isAnalog()) {
      w = analogWords(unit, e, groups);
      // Saved before the flags below are added, so one entry's flags do not pass to the digital
      // entries after it.
      lastAnalog = w;
    } else {
      w = digitalWords(unit, e, lastAnalog);
    }
    if (e.hasFlag(ScanFlag::SingleScan)) w.b |= 8;
    // Bit 2 is set on the last entry alone and marks the end of the list.
    if (i + 1 == entries.size()) w.b |= 4;
    if (e.hasFlag(ScanFlag::SignedSamples)) w.b |= 0x10;
    if (e.hasFlag(ScanFlag::Interval10us)) w.b |= 2;
    if (e.hasFlag(ScanFlag::IntervalLong)) w.b |= 0x20;
    if (e.hasFlag(ScanFlag::NoChannelCheck)) w.d |= 0x44;
    for (std::uint16_t word : {w.a, w.b, w.c, w.d}) writeScanListWord(unit, word);
  }
}

// Level (0..65535 of full scale) to a trigger DAC code.
std::uint16_t trigDacCode(const cal::CalEntry& constants, std::uint32_t level) {
  const std::int64_t off = constants.offset;
  // The calibration gain serves as the code at the upper end. With offset 100 and gain 3995 the
  // span is 3896, and level 32768 gives 100 + 1948 = 2048; level 0 gives the offset itself. Adding
  // 0x8000 rounds to nearest.
  const std::int64_t span = std::int64_t{constants.gain} - off + 1;
  return static_cast<std::uint16_t>(off + ((span * level + 0x8000) >> 16));
}

struct HwEdge {
  std::uint16_t control;
  unsigned polarity;
  const char* text;
};
// Indexed by the start condition. In the control value bit 1 tells level from edge, and bit 2
// falling or below from rising or above.
constexpr std::array<HwEdge, 4> kHwEdges = {{
    {1, 0, "adcSetTrig -- HW RISING EDGE  -- <trigControl = %04x>\r\n"},
    {5, 1, "adcSetTrig -- HW FALLING EDGE  -- <trigControl = %04x>\r\n"},
    {3, 0, "adcSetTrig -- HW ABOVE LEVEL  -- <trigControl = %04x>\r\n"},
    {7, 1, "adcSetTrig -- HW BELOW LEVEL  -- <trigControl = %04x>\r\n"},
}};

void adcSetTrig(Unit& unit, const Record& record, const ConfigRequest& request) {
  Pelmora2000& engine = engineOf(unit);
  AcqConfig& config = engine.config;
  EventBlock& start = config.events[0];
  EventBlock& stop = config.events[1];
  // Needs mode and scan length already stored in the configuration. The blocks are filled afresh
  // because level and hysteresis are replaced by DAC codes further down.
  copyEvents(config, request, config.mode);
  // Whole scans: 1000 samples of 3 entries make 333. The check has made sure the length is at
  // least 1.
  start.phaseScans = record[AdcConfig::preCount] / config.scanLength;
  stop.phaseScans = record[AdcConfig::postCount] / config.scanLength;
  start.remaining = start.phaseScans;
  stop.remaining = stop.phaseScans;
  // Starts of type 1, 6 and 8 leave this at 0 and keep their pre-start scans in remaining.
  config.hwTrigControl = 0;
  const std::uint32_t type = start.type();
  if (type == 0) {
    start.remaining = 0;
    unit.log().print(kConfigLog, "adcSetTrig -- IMMEDIATE START\r\n");
  } else if (type == 4 || type == 5) {
    const HwEdge& edge = kHwEdges[start.condition() & 3];
    config.hwTrigControl = edge.control;
    start.remaining = 0;
    if (type == 4) {
      config.hwTrigControl |= 0x10;
    } else {
      const cal::CalibrationImage& image = engine.calibration->image;
      const auto threshold =
          image.trigDac(edge.polarity == 0 ? cal::TrigDac::ThresholdPolarity0 : cal::TrigDac::ThresholdPolarity1);
      const auto hysteresis =
          image.trigDac(edge.polarity == 0 ? cal::TrigDac::HysteresisPolarity0 : cal::TrigDac::HysteresisPolarity1);
      start.event.level = trigDacCode(threshold, start.level() & 0xFFFF);
      start.event.hysteresis = trigDacCode(hysteresis, start.hysteresis() & 0xFFFF);
    }
    unit.log().print(kConfigLog, edge.text, config.hwTrigControl);
  }
}

}  // namespace

void adcConfigure(Unit& unit, Record& record) {
  Pelmora2000& engine = engineOf(unit);
  std::lock_guard guard(engine.runLock);
  // Refused before anything is changed, so the running acquisition keeps its configuration.
  if (common::adcStatusTestShared(unit.status, common::acqbit::kAcqActive)) {
    record.errorCode() = err::kArmed;
    return;
  }
  // Cleared until the last step, so a request refused on the way leaves the unit unconfigured and
  // not with a mixture of old and new settings.
  engine.config.configured = false;
  ConfigRequest request;
  // A count outside the range skips the reading; adcTestConfiguration then answers the count
  // error.
  if (record[AdcConfig::chanCount] >= 1 && record[AdcConfig::chanCount] <= kMaxEntries) {
    if (!readEntries(record, request) || !readEvents(record, request)) {
      record.errorCode() = err::kBufferNotLocked;
      return;
    }
  }
  engine.config.mode = record[AdcConfig::acqMode];
  const std::uint32_t result = adcTestConfiguration(unit, record, request);
  if (result != 0) {
    record.errorCode() = result;
    return;
  }
  // From here the request is accepted. Scan length must be stored before adcSetTrig divides by it.
  engine.config.scanLength = record[AdcConfig::chanCount];
  engine.config.clockSource = record[AdcConfig::clockSource];
  computePacerDivisor(unit, record);
  loadScanList(unit, request.entries);
  adcSetTrig(unit, record, request);
  engine.config.configured = true;
}

// Turns the stored clock source and divisor into register writes and leaves the select word in the
// configuration. The low byte of the source is its kind, the higher bits are options.
void setupPacerClock(Unit& unit) {
  Pelmora2000& engine = engineOf(unit);
  AcqConfig& config = engine.config;
  RegisterLock lock(unit);
  const std::uint32_t clock = config.clockSource;
  std::uint16_t select = 0;
  if ((clock & 0xFF) == 3) {
    select = (clock & 0x100) != 0 ? 0x32 : 0x132;
    // Bit 14 takes precedence when bits 13 and 14 are both set.
    writeMasterClock(unit, (clock & 0x4000) != 0 ? 1 : ((clock & 0x2000) != 0 ? 2 : 0));
    // The divider register takes the value less one, so 10 is written as 9; a value whose low 16
    // bits are 0 counts as 1 and does not wrap to 65535.
    const std::uint16_t d =
        static_cast<std::uint16_t>(config.divisorLow) == 0 ? 1 : static_cast<std::uint16_t>(config.divisorLow);
    writePacerClockDivider(unit, static_cast<std::uint16_t>(d - 1));
  } else if ((clock & 0xFF) == 4) {
    writeAcqControl(unit, 0x61);
    writeAcqPacerClock(unit, config.divisorHigh, config.divisorLow);
    select = (clock & 0x1000) != 0 ? 0x38 : 0x30;
  } else {
    writeAcqControl(unit, 0x30);
    writeAcqPacerClock(unit, config.divisorHigh, config.divisorLow);
    select = (clock & 0x1000) != 0 ? 0x38 : 0x30;
    writeMasterClock(unit, 2);
  }
  // The exchange uses the request up, so it affects this one pacer set-up and has to be made again
  // for the next.
  if (engine.output.startWithAcquisition.exchange(false)) select |= 0x34;
  config.select = select;
}

namespace {

// Answers through the caller's text buffer; a null token answers nothing.
void answerBytes(const Record& record, const void* data, std::uint32_t size) {
  if (record[HardwareInfo::textBuffer] == 0) return;
  common::UserBufferLock lock(record[HardwareInfo::textBuffer], size);
  // A buffer that cannot be locked gets no answer, and the record's error code is left as it was.
  if (lock.ok()) std::memcpy(lock.bytes().data(), data, size);
}
void answerDword(const Record& record, std::uint32_t value) { answerBytes(record, &value, 4); }
void answerText(const Record& record, std::string_view text) {
  // The copy supplies the terminating zero, which a string_view need not have; the size sent
  // includes it.
  std::string copy(text);
  answerBytes(record, copy.c_str(), static_cast<std::uint32_t>(copy.size() + 1));
}

constexpr std::uint32_t kFifoSizeAnswer = 65535;
constexpr std::uint32_t kOutputBufferAnswer = 256'000;

}  // namespace

void adcGetHWInfo(Unit& unit, Record& record) {
  Pelmora2000& engine = engineOf(unit);
  const std::uint32_t code = record[HardwareInfo::selector];
  constexpr std::uint32_t kParams = logcat::kAcquisition | logcat::kParams;
  unit.log().print(kParams, "adcGetHWInfo: Param...adcHWInfo=0x%08x\n", code);
  unit.log().print(kParams, "adcGetHWInfo: Param...chan=%u\n", record[HardwareInfo::position]);
  unit.log().print(kParams, "adcGetHWInfo: Param...option=%u\n", record[HardwareInfo::channel]);
  unit.log().print(kParams, "adcGetHWInfo: Param...dtEnum=%u\n", record[HardwareInfo::value]);
  unit.log().print(kParams, "adcGetHWInfo: Param...usrPtr=0x%08x\n", record[HardwareInfo::textBuffer]);
  switch (code) {
    case 0:
      answerText(record, engine.calibration->image.timeText());
      break;
    case 1:
      answerText(record, engine.calibration->image.dateText());
      break;
    case 2:
    case 4:
    case 5:
      unit.log().print(kConfigLog, "Get HW Info <FIFO Size = 65535\r\n");
      answerDword(record, kFifoSizeAnswer);
      break;
    case 3:
      // Answered in the record itself, unlike the codes that go through the text buffer.
      record[HardwareInfo::value] = kDeviceType;
      break;
    case 6:
    case 7:
      record.errorCode() = err::kNotSupportedPelmora2k;
      break;
    case 8:
      // Code 8 gives the version without its low four bits and code 10 those four bits: 0x53
      // answers 5 and 3.
      answerDword(record, fpgaVersion(unit) >> 4);
      break;
    case 9: {
      // Serial number 0 is answered as an empty text, not as "0".
      const std::string text = engine.serialNumber == 0 ? std::string() : std::to_string(engine.serialNumber);
      unit.log().print(kConfigLog, "Get HW Info <Serial Number = %d\r\n", static_cast<int>(engine.serialNumber));
      answerText(record, text);
      break;
    }
    case 10:
      answerDword(record, fpgaVersion(unit) & 0xF);
      break;
    case 11:
      answerDword(record, engine.caps.analogOutput ? kOutputCount : 0);
      break;
    case 12:
      answerDword(record, engine.caps.analogOutput ? kOutputBufferAnswer : 0);
      break;
    default:
      record.errorCode() = err::kBadSubCode;
      break;
  }
}

}  // namespace drivers::portable::pelmora2000
