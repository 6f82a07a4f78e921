// The older parallel-port units (drivers PELMR and KELTHN) and the Ostrane
// ISA board (driver OSTRNE): one configuration record with the trigger in
// its own words, the scan sequence by token, and the register windows the
// drivers name by group and offset.
#include <algorithm>
#include <cmath>
#include <optional>

#include "driver_call.h"
#include "family.h"
#include "session.h"
#include "unit_records.h"

namespace vorq::api {
namespace {

using driver_contract::Command;
using driver_contract::recordWord;

constexpr LONG kNotSupported = 43;
constexpr LONG kBadParameter = 16;
constexpr LONG kBadTriggerSource = 18;
constexpr DWORD kMaxEntries = 512;

// ADC_CONFIG's trigger words.
constexpr driver_contract::RecordWord kTriggerSource = recordWord(6);
constexpr driver_contract::RecordWord kTriggerLevel = recordWord(7);
constexpr driver_contract::RecordWord kHysteresisLevel = recordWord(8);
constexpr driver_contract::RecordWord kTriggerIndex = recordWord(9);
constexpr std::uint32_t kRising = 1u << 16;

// Start sources: immediate, software, external clock and gate, TTL,
// hardware analog, software level. The stop is the scan count.
constexpr LONG kLevelSource = 6;
constexpr LONG kHardwareAnalogSource = 5;
constexpr LONG kStartSources[] = {kSourceImmediate, kSourceSoftware, 2, 3, 4, kHardwareAnalogSource, kLevelSource};

// The converter's span: the units and the board take +-10 V over 2^gain,
// the Kelthorn +-5 V over its amplifier's factor.
struct Span {
  double fullScale;
  bool bipolar;
};
constexpr double kKelthornGainFactors[16] = {1, 2, 5, 10, 1, 20, 50, 100, 1, 1, 1, 200, 1, 1, 1, 1};

Span unitSpan(const ScanEntry& entry) {
  return {10.0 / static_cast<double>(1u << std::min<DWORD>(entry.gain & 7, 6)), entry.bipolar()};
}
Span kelthornSpan(const ScanEntry& entry) { return {5.0 / kKelthornGainFactors[entry.gain & 15], true}; }

std::optional<std::uint32_t> countsOf(double volts, const Span& span) {
  const double counts = span.bipolar ? volts / span.fullScale * 32768.0 + 32768.0 : volts / span.fullScale * 65536.0;
  if (!(counts >= -0.5 && counts <= 65535.5)) return std::nullopt;
  return static_cast<std::uint32_t>(std::clamp(std::round(counts), 0.0, 65535.0));
}

std::optional<std::size_t> positionOf(const AcquisitionSetup& setup, const TriggerEvent& event) {
  for (std::size_t i = 0; i < setup.scanList.size(); ++i) {
    if (setup.scanList[i].channel == static_cast<DWORD>(event.channel)) return i;
  }
  return std::nullopt;
}

}  // namespace

LONG unit_records::checkTrigger(const AcquisitionSetup&, const TriggerEvent& event, bool stop) {
  if (stop) return event.source == kSourceScanCount ? VYX_ERROR_NONE : kBadTriggerSource;
  if (std::find(std::begin(kStartSources), std::end(kStartSources), event.source) == std::end(kStartSources)) {
    return kBadTriggerSource;
  }
  if ((event.sense == 0 || event.sense == 1) && event.variance < 0) return VYX_ERROR_START_TRIGGER_LEVEL;
  return VYX_ERROR_NONE;
}

namespace {

using unit_records::checkTrigger;

// The trigger words: the source with its edge, and for the level and
// analog triggers the levels in the channel's counts.
LONG triggerWords(const AcquisitionSetup& setup, Span (*span)(const ScanEntry&), CommandRecord& record) {
  const TriggerEvent& start = setup.start;
  const bool rising = start.sense == 0;
  record[kTriggerSource] = static_cast<std::uint32_t>(start.source) | (rising ? kRising : 0);
  if (start.source != kLevelSource && start.source != kHardwareAnalogSource) return VYX_ERROR_NONE;
  const std::optional<std::size_t> position = positionOf(setup, start);
  if (!position) return kBadParameter;
  const Span s = span(setup.scanList[*position]);
  // Rising: armed below level - variance, fired at level; falling the mirror.
  const double second = rising ? start.level - start.variance : start.level + start.variance;
  const std::optional<std::uint32_t> level = countsOf(start.level, s);
  const std::optional<std::uint32_t> hysteresis = countsOf(second, s);
  if (!level || !hysteresis) return VYX_ERROR_START_TRIGGER_LEVEL;
  record[kTriggerLevel] = *level;
  record[kHysteresisLevel] = *hysteresis;
  record[kTriggerIndex] = static_cast<std::uint32_t>(*position);
  return VYX_ERROR_NONE;
}

LONG buildRecord(const Session& session, ConfigBuffers& buffers, CommandRecord& record,
                 Span (*span)(const ScanEntry&)) {
  const AcquisitionSetup& setup = session.setup;
  const auto count = static_cast<std::uint32_t>(setup.scanList.size());
  buffers.scanEntries = setup.scanList;
  buffers.scanToken = std::make_unique<kernel::ScopedCallerBuffer>(buffers.scanEntries.data(),
                                                                   buffers.scanEntries.size() * sizeof(ScanEntry));
  if (buffers.scanToken->address() == 0) return VYX_ERROR_INTERNAL;
  record[AdcConfig::acqMode] = static_cast<std::uint32_t>(setup.mode);
  record[AdcConfig::preCount] = setup.preScans * count;
  record[AdcConfig::postCount] = setup.postScans * count;
  record[AdcConfig::periodMs] = static_cast<std::uint32_t>(setup.periodNs / 1'000'000);
  record[AdcConfig::periodNs] = static_cast<std::uint32_t>(setup.periodNs % 1'000'000);
  record[AdcConfig::scanSequence] = buffers.scanToken->address();
  record[AdcConfig::chanCount] = count;
  record[AdcConfig::clockSource] = setup.clock;
  return triggerWords(setup, span, record);
}

}  // namespace

LONG unit_records::buildConfig(const Session& session, ConfigBuffers& buffers, CommandRecord& record) {
  return buildRecord(session, buffers, record, unitSpan);
}

namespace {

LONG buildUnitConfig(const Session& session, ConfigBuffers& buffers, CommandRecord& record) {
  return unit_records::buildConfig(session, buffers, record);
}
LONG buildKelthornConfig(const Session& session, ConfigBuffers& buffers, CommandRecord& record) {
  return buildRecord(session, buffers, record, kelthornSpan);
}

// I/O types: 12 the unit's 8255 ports A, B, C and their control register
// (group 1: registers 16 to 19), 3 to 6 the expansion cards' banks (group 2,
// the expansion bus), 2 the counters. Group 0 (registers 3 and 4) is no
// caller's port: register 3 also holds the ISA board's time base. The P3
// port is read by the units' scans alone.
LONG ioAddress(LONG ioType, LONG port, LONG channel, LONG /*expansionPort*/, IoAddress* address) {
  if (channel < 0) return kBadParameter;
  const auto c = static_cast<std::uint32_t>(channel);
  constexpr std::uint32_t kUnitPorts = 1;
  constexpr std::uint32_t kExpansionPorts = 2;
  constexpr LONG kConfigurationPort = 3;
  switch (ioType) {
    case 12:  // port 0: data of port `channel`; port 3: the control register
      *address = {IoAddress::Kind::Digital, kUnitPorts, port == kConfigurationPort ? 3u : c, 0};
      return port == 0 || port == kConfigurationPort ? VYX_ERROR_NONE : kBadParameter;
    case 3:
    case 4:
    case 5:
    case 6:  // a card's bank at `channel`: its ports, then its configuration three on
      *address = {IoAddress::Kind::Digital, kExpansionPorts, port == kConfigurationPort ? c + 3 : c, 0};
      return port == 0 || port == kConfigurationPort ? VYX_ERROR_NONE : kBadParameter;
    case 2:
      *address = {IoAddress::Kind::Counter, 0, c, 0};
      return VYX_ERROR_NONE;
    default:
      return kNotSupported;
  }
}

LONG outputGroup(LONG outputType, std::uint32_t* group) {
  if (outputType != 0) return kNotSupported;
  *group = 0;
  return VYX_ERROR_NONE;
}
LONG noOutputs(LONG, std::uint32_t*) { return kNotSupported; }

DWORD testResult(DWORD, DWORD result) { return result; }
LONG noBank(Session&, LONG, LONG) { return VYX_ERROR_NONE; }
LONG info(Session&, LONG, LONG item, DWORD* value) {
  switch (item) {
    case 2:  // no modules
    case 3:  // no option card
      *value = 0;
      return VYX_ERROR_NONE;
    default:
      return kNotSupported;
  }
}
LONG noCardOutputMode(LONG, LONG) { return kNotSupported; }
LONG noCardOutput(Session&, LONG, LONG) { return kNotSupported; }

// The unit drivers run the communication test (0), the FIFO input speed (3)
// and the digital speeds (5, 6) but leave the "ran" word at 0; the ISA
// board's drivers set it themselves.
constexpr std::uint32_t kUnitTestsRunUnmarked = 1u << 0 | 1u << 3 | 1u << 5 | 1u << 6;

}  // namespace

const FamilyTraits kPelmoraFamily = {
    "Pelmora (PELMR)", kNotSupported, kMaxEntries, true, buildUnitConfig, checkTrigger, ioAddress, outputGroup,
    testResult, noBank, info, noCardOutputMode, noCardOutput, nullptr, 0, kUnitTestsRunUnmarked,
};

const FamilyTraits kKelthornFamily = {
    "Kelthorn (KELTHN)", kNotSupported, kMaxEntries, true, buildKelthornConfig, checkTrigger, ioAddress, noOutputs,
    testResult, noBank, info, noCardOutputMode, noCardOutput, nullptr, 0, kUnitTestsRunUnmarked,
};

const FamilyTraits kOstraneIsaFamily = {
    "Ostrane ISA (OSTRNE)", kNotSupported, kMaxEntries, true, buildUnitConfig, checkTrigger, ioAddress, outputGroup,
    testResult, noBank, info, noCardOutputMode, noCardOutput, nullptr,
};

}  // namespace vorq::api
