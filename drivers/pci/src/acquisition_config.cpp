// ADC_CONFIG: checking the record, the pacer divisor, the scan list with its
// calibration constants, and the start and stop events.
#include "drivers/pci/acquisition_config.h"

#include <cstring>
#include <optional>
#include <vector>

#include "driver_contract/error_numbers.h"
#include "drivers/common/engine/trigger_level.h"
#include "drivers/pci/commands.h"
#include "drivers/pci/engine_parts.h"

namespace drivers::pci {
namespace {

namespace cerr = driver_contract::err;
using common::calibration::ChannelTable;

constexpr std::uint32_t kMaxChannel = 271;
// The longest period is the two limits together, 68,719,476 ms plus 740,000 ns; checkRate applies
// the nanosecond limit at the top millisecond value alone.
constexpr std::uint32_t kMaxMilliseconds = 68'719'476;
constexpr std::uint32_t kMaxNanosecondsAtMax = 740'000;
constexpr std::uint32_t kMinNanoseconds = 5'000;

namespace kind = driver_contract::scan_kind;
using driver_contract::ScanFlag;

// cfgChGain: the D bits of a board gain code.
constexpr std::uint16_t kGainBits[7] = {0, 0x10, 0x18, 0x20, 0x28, 0x30, 0x38};

// An expansion channel holds its main channel in the bits above the low four, counted from one:
// channel 35 gives 35 >> 4 = 2, so main channel 1. The low four bits, here 3, go into the c word
// in adcSetScanSeq.
std::uint32_t mainChannel(const ScanEntry& entry) {
  return entry.isExpansion() ? (entry.channel >> 4) - 1 : entry.channel;
}

// cfgChNum row words for a main channel.
struct MuxWords {
  std::uint16_t a, b, c, d;
};
// The two low bits of the main channel become bits 6 and 7 of c, and its group of four picks d.
// Single-ended channel 6 gives c = 0x80 and d = 6; differential channel 6 gives the same c and d =
// 2.
MuxWords muxWords(std::uint32_t main, bool isDifferential) {
  static constexpr std::uint16_t kSingleEndedD[4] = {5, 6, 0x41, 0x42};
  const auto c = static_cast<std::uint16_t>((main & 3) << 6);
  if (isDifferential) return {0, 0, c, static_cast<std::uint16_t>(main < 4 ? 1 : 2)};
  return {0, 0, c, kSingleEndedD[(main >> 2) & 3]};
}

// The kind of a digital or counter entry as the board reads it. A counter
// scanned at 10 us carries bit 8 beside bit 23 (the double scan weight); the
// bit names no kind of its own, so the board leaves it out of the kind.
constexpr std::uint32_t kTenMicrosecondCounterMark = 1u << 8;
std::uint32_t boardKind(const ScanEntry& entry) { return entry.kind() & ~kTenMicrosecondCounterMark; }

// The counter-pair conflict: a plain counter and a cascaded word of one pair.
std::uint32_t pairOf(std::uint32_t channel) { return channel & 1; }

// Adds to weight, so the caller passes it in as zero, and its value counts only when the result is
// kNone, since the first bad entry ends the loop.
std::uint32_t checkEntries(const BoardDeviceContext& board, const std::vector<ScanEntry>& entries,
                           std::uint32_t& weight) {
  const Capabilities& caps = board.capabilities;
  bool plainInPair[2] = {false, false};
  bool cascadedInPair[2] = {false, false};
  bool boardPorts = false;
  bool expansionPorts = false;
  for (const ScanEntry& entry : entries) {
    // A 10 us entry counts double in the minimum period of clock sources 0 and 3: two plain
    // entries and one such entry weigh 4.
    weight += entry.hasFlag(ScanFlag::Interval10us) ? 2 : 1;
    if (entry.isAnalog()) {
      if (!caps.hasAnalogInput) return cerr::kNotSupportedBoard;
      if (entry.channel > kMaxChannel) return cerr::kBadParameter;
      // kGainBits has elements for codes 0 to 6, and adcSetScanSeq indexes it without a further
      // test.
      if (entry.localGainCode() > 6) return cerr::kBadGain;
      if (entry.localGainCode() == 0 && !entry.bipolar()) return cerr::kBadGain;
      if (entry.differential() && entry.channel > 7) return err::kBadSelection;
      continue;
    }
    switch (boardKind(entry)) {
      case kind::kHighSpeedPort:
        if (!caps.hasDigitalIo) return cerr::kNotSupportedBoard;
        break;
      case kind::kCounter:
      case kind::kCascadeLow:
      case kind::kCascadeHigh: {
        if (!caps.hasCounters) return cerr::kNotSupportedBoard;
        if (entry.channel > 3) return cerr::kBadParameter;
        const bool plain = boardKind(entry) == kind::kCounter;
        (plain ? plainInPair : cascadedInPair)[pairOf(entry.channel)] = true;
        // Tested after the flag is set, so the order of the entries does not matter: plain counter
        // 0 and a cascaded word of channel 2 both fall in pair 0 and conflict whichever comes
        // first.
        if (plainInPair[pairOf(entry.channel)] && cascadedInPair[pairOf(entry.channel)]) return err::kConflict;
        break;
      }
      case kind::kBoardPort:
        if (!caps.hasDigitalIo) return cerr::kNotSupportedBoard;
        if (entry.channel > 3) return cerr::kBadParameter;
        boardPorts = true;
        if (expansionPorts) return err::kConflict;
        break;
      case kind::kExpansionPort:
        if (!caps.hasDigitalIo) return cerr::kNotSupportedBoard;
        if (entry.channel > 31) return cerr::kBadParameter;
        expansionPorts = true;
        if (boardPorts) return err::kConflict;
        break;
      default:
        return err::kBadKind;
    }
  }
  return cerr::kNone;
}

// Level rule of conditions 0 and 1: rising needs level >= hysteresis,
// falling level <= hysteresis.
bool conditionIn(std::uint32_t condition, std::initializer_list<std::uint32_t> allowed) {
  for (std::uint32_t value : allowed) {
    if (condition == value) return true;
  }
  return false;
}

// The position must lie inside the scan: with 4 channels, 0 to 3 pass. Conditions 0 and 1 are
// accepted for kLevel alone, and only there are level and hysteresis compared.
std::uint32_t checkChannelEvent(const EventBlock& block, std::uint32_t chanCount) {
  if (block.position() >= chanCount) return err::kBadTriggerPosition;
  if (block.type() == acq::kLevel) {
    if (!conditionIn(block.condition(), {0, 1, 2, 3, 8, 9})) return err::kBadTriggerCondition;
    if (!common::edgeLevelsHold(block.event, block.isSigned())) return cerr::kBadTriggerLevel;
  } else if (!conditionIn(block.condition(), {2, 3, 8, 9})) {
    return err::kBadTriggerCondition;
  }
  return cerr::kNone;
}

std::uint32_t checkStart(const EventBlock& start, const ConfigRequest& request) {
  switch (start.type()) {
    case acq::kImmediate:
      // An immediate start has no scans before it, so a pre-trigger count is refused; a software
      // start may have one.
      return request.preCount == 0 ? cerr::kNone : cerr::kBadCount;
    case acq::kSoftware:
      return cerr::kNone;
    case acq::kDigitalTrigger:
    case acq::kAnalogTrigger:
      if (request.preCount != 0) return cerr::kBadCount;
      if (start.condition() > 3) return err::kBadTriggerCondition;
      // Compared as unsigned whatever the block's own sign flag says, which matches triggerCode,
      // where the level is read as 0 to 0xFFFF.
      if (start.type() == acq::kAnalogTrigger && !common::edgeLevelsHold(start.event, false)) return cerr::kBadTriggerLevel;
      return cerr::kNone;
    case acq::kLevel:
    case acq::kPattern:
      return checkChannelEvent(start, request.chanCount);
    default:
      return cerr::kBadTriggerSource;
  }
}

std::uint32_t checkStop(const EventBlock& stop, const ConfigRequest& request) {
  switch (stop.type()) {
    case acq::kLevel:
    case acq::kPattern:
      return checkChannelEvent(stop, request.chanCount);
    case acq::kSoftware:
    // copyEvents fills in this type when the caller gives no stop event, so the default passes
    // here.
    case acq::kAfterCount:
      return cerr::kNone;
    default:
      return cerr::kBadTriggerSource;
  }
}

// The start and stop blocks from the caller's trigger groups.
std::uint32_t copyEvents(const ConfigRequest& request, EventBlock& start, EventBlock& stop) {
  // Group 0 carries the count. With 0 it is itself the start event; with 1 the start is group 1
  // and the stop defaults to kAfterCount; with 2 the stop is group 2.
  const std::uint32_t count = request.triggerGroups[0].count;
  if (count > 2) return err::kBadTriggerCount;
  start = {};
  stop = {};
  start.event = request.triggerGroups[count == 0 ? 0 : 1];
  if (count == 2) {
    stop.event = request.triggerGroups[2];
  } else {
    stop.event.type = acq::kAfterCount;
  }
  return cerr::kNone;
}

// Step 7: the period against the clock's minimum; the record's words are
// rewritten with what will be used.
std::uint32_t checkRate(ConfigRequest& request, std::uint32_t weight) {
  std::uint64_t minimumNs = 0;
  // Sources 0 and 3 scale the minimum with the weight, at 5 us and 1 us a unit; source 4 takes 10
  // us a channel and ignores the weight. Bits above the low byte play no part in the choice.
  switch (request.clockSource & 0xFF) {
    case 0:
      minimumNs = weight * 5'000ull;
      break;
    case 3:
      minimumNs = weight * 1'000ull;
      break;
    case 4:
      minimumNs = request.chanCount * 10'000ull;
      break;
    default:
      return err::kBadClock;
  }
  const std::uint32_t ms = request.periodMs;
  const std::uint32_t ns = request.periodNs;
  // A period outside the fixed limits is refused, while one too short for this scan list is raised
  // below. The lower limit also keeps the divisor in configureAcquisition at 4 or more.
  if (ms > kMaxMilliseconds || (ms == kMaxMilliseconds && ns > kMaxNanosecondsAtMax) ||
      (ms == 0 && ns < kMinNanoseconds)) {
    return cerr::kBadPeriod;
  }
  // Rounded down to whole microseconds, the unit of the pacer divisor.
  request.periodNs = ns / 1000 * 1000;
  const std::uint64_t periodNs = ms * 1'000'000ull + request.periodNs;
  // With source 0 and weight 4 the minimum is 20,000 ns, so a request for 12,345 ns is cut to
  // 12,000 and then raised to 20,000. The result is still kNone; the rewritten period tells the
  // caller.
  if (periodNs < minimumNs) {
    request.periodMs = static_cast<std::uint32_t>(minimumNs / 1'000'000);
    request.periodNs = static_cast<std::uint32_t>(minimumNs % 1'000'000);
  }
  return cerr::kNone;
}

// The low byte goes first, in a write of its own: 0x1234 is sent as 0x34, then 0x12. The four
// words of an entry so take eight writes to one register.
void writeScanWord(const BoardRegisters& registers, std::uint16_t word) {
  registers.write16(fpga::kAcqScanList, word & 0xFF);
  registers.write16(fpga::kAcqScanList, word >> 8);
}

}  // namespace

// Checks the whole request without changing the board; the period is all it may rewrite. The
// entries must already number chanCount, as readRequest arranges.
std::uint32_t adcTestConfiguration(const BoardDeviceContext& board, ConfigRequest& request) {
  if (request.chanCount < 1 || request.chanCount > acq::kMaxChannels) return cerr::kBadCount;
  std::uint32_t weight = 0;
  if (const std::uint32_t error = checkEntries(board, request.entries, weight)) return error;
  if (request.preCount > acq::kMaxPreCount) return cerr::kBadCount;
  // adcSetTrig divides the post count by chanCount, so a smaller one would give a stop phase of
  // zero scans. Continuous mode is exempt because its stop event is dropped.
  if (request.acqMode != acq::kContinuousMode && request.postCount < request.chanCount) return cerr::kBadCount;
  EventBlock start;
  EventBlock stop;
  if (const std::uint32_t error = copyEvents(request, start, stop)) return error;
  if (const std::uint32_t error = checkStart(start, request)) return error;
  if (const std::uint32_t error = checkStop(stop, request)) return error;
  return checkRate(request, weight);
}

// Needs a list that checkEntries has passed, because gain codes and counter channels index arrays
// here without a test.
void adcSetScanSeq(BoardDeviceContext& board, const std::vector<ScanEntry>& entries) {
  const BoardRegisters& registers = board.registers;
  AcquisitionState& state = board.acquisition;
  registers.write16(fpga::kAcqControl, 0x04);
  // A counter missing from the new list must not keep the set-up of an earlier one.
  state.scannedCounters = {};
  // Used as the previous analog entry when the list opens with a digital or counter entry.
  MuxWords lastAnalog{0, 0, 0x0800, 0xC001};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ScanEntry& entry = entries[i];
    MuxWords w{};
    if (entry.isAnalog()) {
      const std::uint32_t main = mainChannel(entry);
      const std::uint32_t gainCode = entry.localGainCode();
      w = muxWords(main, entry.differential());
      // Channel 35 has main channel 1, which gives 0x40; its low bits add 3, so c is 0x43 at
      // expansion gain 0.
      if (entry.isExpansion()) w.c |= static_cast<std::uint16_t>((entry.channel & 15) | entry.expansionGain() << 4);
      if (!entry.bipolar()) w.d |= 0x80;
      w.d |= kGainBits[gainCode];
      const auto cal =
          board.calibration.image.entry(entry.differential() ? ChannelTable::Differential : ChannelTable::SingleEnded,
                                        main, gainCode, entry.bipolar() ? 1 : 0);
      // The calibration constants are split over three words. Offset 0xABC puts 0xBC in the high
      // byte of b and 0xA in bits 8 to 11 of c; gain 0x123 puts 3 in the top four bits of c and
      // 0x12 in the high byte of d.
      w.b |= static_cast<std::uint16_t>((cal.offset & 0xFF) << 8);
      w.c |= static_cast<std::uint16_t>((cal.offset & 0xF00) | (cal.gain & 0xF) << 12);
      w.d |= static_cast<std::uint16_t>((cal.gain & 0xFFF0) << 4);
      // Saved before the flag bits at the end of the loop are added, so they do not pass on to the
      // digital entries that follow.
      lastAnalog = w;
    } else {
      // A digital or counter entry repeats the previous analog entry's words, calibration
      // included. It sets bit 0 of b, and the low byte of c is cleared to take the port or counter
      // to read.
      w = lastAnalog;
      w.b |= 1;
      w.c &= 0xFF00;
      const std::uint32_t channel = entry.channel;
      switch (boardKind(entry)) {
        case kind::kHighSpeedPort:
          w.c |= fpga::kHighSpeedPort;
          break;
        case kind::kCounter: {
          w.c |= static_cast<std::uint16_t>(fpga::kCounter0 + 2 * channel);
          // Counter 2 starts from 0x191; without Totalize it becomes 0x195, and without
          // CountFalling as well 0x19D.
          std::uint16_t config = static_cast<std::uint16_t>(0x171 + 0x10 * channel);
          if (!entry.hasFlag(ScanFlag::Totalize)) config += 4;
          if (!entry.hasFlag(ScanFlag::CountFalling)) config |= 8;
          state.scannedCounters[channel] = config;
          // The write and the cascade flags cover the whole pair, so counter 2 acts on counter 0
          // too. checkEntries has ruled out a cascaded word of the same pair, which would write
          // 0x51 or 0x61 here instead.
          registers.write16(fpga::kTmrCtrControl, pairOf(channel) == 0 ? 0x50 : 0x60);
          board.counters.counters[pairOf(channel)].cascade = 0;
          board.counters.counters[pairOf(channel) + 2].cascade = 0;
          break;
        }
        case kind::kCascadeLow:
        case kind::kCascadeHigh: {
          // The two words of a cascade are read at the two counters of the pair: for channel 1 the
          // low word is at kCounter0 + 2 and the high word at kCounter0 + 6, the place of counter
          // 3.
          const std::uint32_t base = boardKind(entry) == kind::kCascadeLow ? fpga::kCounter0 : fpga::kCounter0 + 4;
          w.c |= static_cast<std::uint16_t>(base + 2 * (channel & 1));
          const std::uint32_t counter = channel & 1;
          std::uint16_t config = static_cast<std::uint16_t>(0x171 + 0x10 * counter);
          if (!entry.hasFlag(ScanFlag::Totalize)) config += 4;
          if (!entry.hasFlag(ScanFlag::CountFalling)) config |= 8;
          // Both words store their set-up under the lower counter of the pair, so if their flags
          // differ, the later entry wins.
          state.scannedCounters[counter] = config;
          registers.write16(fpga::kTmrCtrControl, counter == 0 ? 0x51 : 0x61);
          board.counters.counters[counter].cascade = 1;
          board.counters.counters[counter + 2].cascade = 1;
          break;
        }
        case kind::kBoardPort:
          // Expansion ports write another value to this same register, and the last write holds
          // for the whole list; the conflict test in checkEntries keeps the two kinds apart.
          registers.write16(fpga::kDioControl, 0x30);
          w.c |= static_cast<std::uint16_t>(fpga::kPort0 + 2 * channel);
          break;
        case kind::kExpansionPort:
          registers.write16(fpga::kDioControl, 0x32);
          w.c |= static_cast<std::uint16_t>(fpga::kPort0 + 2 * channel);
          break;
        default:
          break;
      }
    }
    if (entry.hasFlag(ScanFlag::SingleScan)) w.b |= 8;
    if (i + 1 == entries.size()) w.b |= 4;
    if (entry.hasFlag(ScanFlag::SignedSamples)) w.b |= 0x10;
    if (entry.hasFlag(ScanFlag::Interval10us)) w.b |= 2;
    if (entry.hasFlag(ScanFlag::NoChannelCheck)) w.d |= 0x44;
    for (std::uint16_t word : {w.a, w.b, w.c, w.d}) writeScanWord(registers, word);
  }
}

namespace {

// t = lo + ((hi - lo + 1) * level + 0x8000) >> 16 over a calibration pair.
std::uint16_t triggerCode(common::calibration::CalEntry pair, std::uint32_t level) {
  // Here the pair's offset and gain fields are the two ends of a range. With lo = 100 and hi =
  // 4099, level 0x8000 gives 100 + 2000 = 2100.
  const std::int64_t lo = pair.offset;
  const std::int64_t hi = pair.gain;
  return static_cast<std::uint16_t>(lo + (((hi - lo + 1) * static_cast<std::int64_t>(level & 0xFFFF) + 0x8000) >> 16));
}

// Runs after adcTestConfiguration has passed the same request, so copyEvents cannot fail here and
// chanCount is not zero.
void adcSetTrig(BoardDeviceContext& board, const ConfigRequest& request) {
  using common::calibration::TrigDac;
  AcquisitionState& state = board.acquisition;
  copyEvents(request, state.start, state.stop);
  // The counts are in samples and the phases in whole scans: 1,003 samples over 8 channels make
  // 125 scans, and the other 3 are dropped.
  state.start.phaseScans = request.preCount / request.chanCount;
  state.stop.phaseScans = request.postCount / request.chanCount;
  state.start.remaining = state.start.phaseScans;
  state.stop.remaining = state.stop.phaseScans;
  // Comes after copyEvents, so it overrides both a stop event from the caller and the default one.
  if (request.acqMode == acq::kContinuousMode) state.stop.event.type = acq::kNone;
  state.triggerControl = 0;
  const std::uint32_t type = state.start.type();
  if (type == acq::kDigitalTrigger || type == acq::kAnalogTrigger) {
    static constexpr std::uint16_t kByCondition[4] = {1, 5, 3, 7};
    // The condition's bit 0 adds 4 and its bit 1 adds 2 to a base of 1. A digital trigger with
    // condition 1 gives 5 | 0x10 = 0x15.
    state.triggerControl = kByCondition[state.start.condition() & 3];
    if (type == acq::kDigitalTrigger) state.triggerControl |= 0x10;
  }
  if (type == acq::kImmediate || type == acq::kDigitalTrigger || type == acq::kAnalogTrigger) {
    state.start.remaining = 0;
  }
  if (type == acq::kAnalogTrigger) {
    const bool polarityOne = (state.start.condition() & 1) != 0;
    const auto& image = board.calibration.image;
    state.threshold = triggerCode(image.trigDac(polarityOne ? TrigDac::ThresholdPolarity1 : TrigDac::ThresholdPolarity0),
                                  state.start.level());
    state.hysteresis = triggerCode(
        image.trigDac(polarityOne ? TrigDac::HysteresisPolarity1 : TrigDac::HysteresisPolarity0), state.start.hysteresis());
    // From here on the event holds converted codes. Both are computed before either field is
    // overwritten, and the next set-up copies the caller's levels afresh.
    state.start.event.level = state.threshold;
    state.start.event.hysteresis = state.hysteresis;
  }
}

// Reads the scan entries and the trigger groups the record names.
std::uint32_t readRequest(const driver_contract::CommandRecord& record, ConfigRequest& request) {
  request.acqMode = record[AdcConfig::acqMode];
  request.preCount = record[AdcConfig::preCount];
  request.postCount = record[AdcConfig::postCount];
  request.periodMs = record[AdcConfig::periodMs];
  request.periodNs = record[AdcConfig::periodNs];
  request.chanCount = record[AdcConfig::chanCount];
  request.clockSource = record[AdcConfig::clockSource];
  // Tested before chanCount sizes the lock and the vector below.
  if (request.chanCount < 1 || request.chanCount > acq::kMaxChannels) return driver_contract::err::kBadCount;
  {
    common::UserBufferLock entries(record[AdcConfig::scanSequence], request.chanCount * sizeof(ScanEntry));
    if (!entries.ok()) return driver_contract::err::kBufferNotLocked;
    request.entries.resize(request.chanCount);
    // The checks and the scan list both work on this copy, so a later change in the caller's
    // buffer cannot reach them.
    std::memcpy(request.entries.data(), entries.bytes().data(), request.chanCount * sizeof(ScanEntry));
    // The board reads only the low half of the gain word.
    for (ScanEntry& entry : request.entries) entry.gain &= 0xFFFF;
  }
  // Groups not copied below stay zero; without a trigger block the count is therefore 0.
  request.triggerGroups = {};
  if (record[AdcConfig::triggerBlock] != 0) {
    std::uint32_t count = 0;
    {
      common::UserBufferLock first(record[AdcConfig::triggerBlock], sizeof count);
      if (!first.ok()) return driver_contract::err::kBufferNotLocked;
      std::memcpy(&count, first.bytes().data(), sizeof count);
    }
    // The count, read first, tells how much to lock: a count of 2 takes 3 groups. One of
    // kMaxInBlock or more takes group 0 alone and leaves copyEvents to judge the count.
    const std::uint32_t groups = count < driver_contract::EventRecord::kMaxInBlock ? count + 1 : 1;
    common::UserBufferLock block(record[AdcConfig::triggerBlock], groups * sizeof(driver_contract::EventRecord));
    if (!block.ok()) return driver_contract::err::kBufferNotLocked;
    std::memcpy(request.triggerGroups.data(), block.bytes().data(), groups * sizeof(driver_contract::EventRecord));
  }
  return driver_contract::err::kNone;
}

}  // namespace

// Takes no lock itself; adcConfigure holds acquisitionLock around it. The check comes first, so a
// refused request leaves the board and its state as they were, apart from the period in the
// request.
std::uint32_t configureAcquisition(BoardDeviceContext& board, ConfigRequest& request) {
  AcquisitionState& state = board.acquisition;
  if (const std::uint32_t error = adcTestConfiguration(board, request)) return error;
  state.chanCount = request.chanCount;
  state.oddChanCount = (request.chanCount & 1) != 0;
  state.acqMode = request.acqMode;
  state.clockSource = request.clockSource;
  // computePacerClockDivisor: T in microseconds, divisor T - 1.
  const std::uint64_t microseconds = request.periodMs * 1000ull + request.periodNs / 1000;
  // A period of 20 us gives 19. One of 5,000,000 ms gives 4,999,999,999, which splits into 1 in
  // pacerHigh and 705,032,703 in pacerLow.
  const std::uint64_t divisor = microseconds - 1;
  state.pacerLow = static_cast<std::uint32_t>(divisor);
  state.pacerHigh = static_cast<std::uint16_t>(divisor >> 32);
  adcSetScanSeq(board, request.entries);
  adcSetTrig(board, request);
  state.configured = true;
  return driver_contract::err::kNone;
}

void adcConfigure(BoardDeviceContext& board, driver_contract::CommandRecord& record) {
  std::lock_guard guard(board.acquisitionLock);
  AcquisitionState& state = board.acquisition;
  // Cleared before the checks, so a refusal, even the one for an active acquisition, leaves it
  // false.
  state.configured = false;
  if ((state.status & acq::kActive) != 0) {
    record.errorCode() = driver_contract::err::kArmed;
    return;
  }
  ConfigRequest request;
  std::uint32_t error = readRequest(record, request);
  if (error == driver_contract::err::kNone) error = configureAcquisition(board, request);
  // Written back on failure too; readRequest fills both words before its first return, so they
  // hold at least the caller's own values.
  record[AdcConfig::periodMs] = request.periodMs;
  record[AdcConfig::periodNs] = request.periodNs;
  record.errorCode() = error;
}

}  // namespace drivers::pci
