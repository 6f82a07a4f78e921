// What the Ostrane/2000 boards and the Pelmora/2000 units share: one
// configuration record with its scan sequence and trigger block, the same
// event sources, and the same digital ports, counters and output groups.
#include "series2000_records.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "driver_call.h"

namespace vorq::api::series2000 {
namespace {

constexpr LONG kBadParameter = 16;
constexpr LONG kBadTriggerSource = 18;
constexpr DWORD kExternalClock = 3;

// Event sources the board's start and stop take.
constexpr LONG kTtl = 4;
constexpr LONG kHardwareAnalog = 5;
constexpr LONG kLevel = 6;
constexpr LONG kPattern = 8;
constexpr LONG kStartSources[] = {kSourceImmediate, kSourceSoftware, kTtl, kHardwareAnalog, kLevel, kPattern};
constexpr LONG kStopSources[] = {kSourceSoftware, kLevel, kPattern, kSourceScanCount};

using driver_contract::EventRecord;

constexpr double kFullScaleVolts = 10.0;

template <std::size_t N>
bool oneOf(const LONG (&values)[N], LONG value) {
  return std::find(std::begin(values), std::end(values), value) != std::end(values);
}

// An analog input's span: 10 V over 2^(gain code), signed when bipolar.
struct Span {
  double fullScale;
  bool bipolar;
};
Span spanOf(const ScanEntry& entry) {
  const DWORD code = entry.localGainCode();
  return {kFullScaleVolts / static_cast<double>(1u << std::min<DWORD>(code, 6)), entry.bipolar()};
}

// Volts as the raw count the board delivers for them; nullopt beyond the span.
std::optional<std::int32_t> countsOf(double volts, const Span& span) {
  const double counts = span.bipolar ? volts / span.fullScale * 32768.0 : volts / span.fullScale * 65536.0;
  const double low = span.bipolar ? -32768.0 : 0.0;
  const double high = span.bipolar ? 32767.0 : 65535.0;
  if (!(counts >= low - 0.5 && counts <= high + 0.5)) return std::nullopt;
  return static_cast<std::int32_t>(std::clamp(std::round(counts), low, high));
}

// A counter or port delivers its count or its lines as they are: its
// levels are raw codes, 0 .. 65535; nullopt beyond them.
std::optional<std::int32_t> rawCodeOf(double value) {
  if (!(value >= -0.5 && value <= 65535.5)) return std::nullopt;
  return static_cast<std::int32_t>(std::clamp(std::round(value), 0.0, 65535.0));
}

// Whether `entry` scans what the event's flags name: an analog channel, or
// a counter or port of the same kind (analog inputs, counters and ports
// share channel numbers).
bool sameSource(const ScanEntry& entry, const TriggerEvent& event) {
  const ScanEntry watched{static_cast<DWORD>(event.channel), 0, static_cast<DWORD>(event.flags), 0};
  if (entry.channel != watched.channel || entry.isAnalog() != watched.isAnalog()) return false;
  return entry.isAnalog() || entry.kind() == watched.kind();
}

// The scan-list position of the event's channel.
std::optional<std::size_t> positionOf(const AcquisitionSetup& setup, const TriggerEvent& event) {
  for (std::size_t i = 0; i < setup.scanList.size(); ++i) {
    if (sameSource(setup.scanList[i], event)) return i;
  }
  return std::nullopt;
}

bool watchesChannel(const TriggerEvent& event) {
  return event.source == kLevel || event.source == kPattern || event.source == kHardwareAnalog;
}

// The event's record; 0 or an error number.
LONG eventRecord(const AcquisitionSetup& setup, const TriggerEvent& event, EventRecord& record) {
  record.type = static_cast<std::uint32_t>(event.source);
  record.condition = static_cast<std::uint32_t>(event.sense);
  if (!watchesChannel(event)) return VYX_ERROR_NONE;
  const std::optional<std::size_t> position = positionOf(setup, event);
  if (!position) return kBadParameter;
  record.position = static_cast<std::uint32_t>(*position);
  if (event.source == kPattern) {
    record.level = static_cast<std::uint32_t>(event.level) & 0xFFFF;
    record.hysteresis = static_cast<std::uint32_t>(event.variance) & 0xFFFF;
    return VYX_ERROR_NONE;
  }
  const ScanEntry& entry = setup.scanList[*position];
  const Span span = spanOf(entry);
  // The board's comparator takes unsigned codes over -10 .. +10 V.
  const auto toCounts = [&](double volts) {
    if (!entry.isAnalog()) return rawCodeOf(volts);
    return event.source == kHardwareAnalog ? countsOf(volts + kFullScaleVolts, {2 * kFullScaleVolts, false})
                                           : countsOf(volts, span);
  };
  // An edge re-arms on the far side of the hysteresis; a window is a width.
  double second = 0;
  switch (event.sense) {
    case 0: second = event.level - event.variance; break;
    case 1: second = event.level + event.variance; break;
    case 8:
    case 9: second = event.variance; break;
    default: second = event.level; break;
  }
  const auto level = toCounts(event.level);
  const bool width = (event.sense == 8 || event.sense == 9) && entry.isAnalog();
  const auto hysteresis = width ? countsOf(second, span) : toCounts(second);
  if (!level || !hysteresis) return VYX_ERROR_START_TRIGGER_LEVEL;
  record.level = static_cast<std::uint32_t>(*level) & 0xFFFF;
  record.hysteresis = static_cast<std::uint32_t>(*hysteresis) & 0xFFFF;
  if (entry.isAnalog() && span.bipolar && event.source == kLevel) record.flags |= EventRecord::kSignedCompare;
  return VYX_ERROR_NONE;
}

}  // namespace

LONG checkTrigger(const AcquisitionSetup& setup, const TriggerEvent& event, bool stop) {
  if (!(stop ? oneOf(kStopSources, event.source) : oneOf(kStartSources, event.source))) return kBadTriggerSource;
  if ((event.sense == 0 || event.sense == 1) && event.variance < 0) return VYX_ERROR_START_TRIGGER_LEVEL;
  // With the scan list known, the level must lie in the channel's span.
  EventRecord record;
  const LONG error = eventRecord(setup, event, record);
  return error == kBadParameter ? VYX_ERROR_NONE : error;
}

LONG buildConfig(const Session& session, ConfigBuffers& buffers, CommandRecord& record, bool divisorWhenExternal) {
  const AcquisitionSetup& setup = session.setup;
  const auto count = static_cast<std::uint32_t>(setup.scanList.size());
  buffers.scanEntries = setup.scanList;
  // The first record says which follow: 1 a start, 2 a start and a stop
  // event (a scan-count stop is the board's own).
  auto& block = buffers.triggerBlock;
  const bool stopEvent = setup.stop.source != kSourceScanCount;
  block[0].count = stopEvent ? 2 : 1;
  if (const LONG error = eventRecord(setup, setup.start, block[1])) return error;
  if (stopEvent) {
    if (const LONG error = eventRecord(setup, setup.stop, block[2])) return error;
  }
  buffers.scanToken = std::make_unique<kernel::ScopedCallerBuffer>(buffers.scanEntries.data(),
                                                                   buffers.scanEntries.size() * sizeof(ScanEntry));
  buffers.triggerToken =
      std::make_unique<kernel::ScopedCallerBuffer>(buffers.triggerBlock.data(), sizeof buffers.triggerBlock);
  if (buffers.scanToken->address() == 0 || buffers.triggerToken->address() == 0) return VYX_ERROR_INTERNAL;

  // Counts travel in samples.
  record[AdcConfig::acqMode] = static_cast<std::uint32_t>(setup.mode);
  record[AdcConfig::preCount] = setup.preScans * count;
  record[AdcConfig::postCount] = setup.postScans * count;
  record[AdcConfig::periodMs] = static_cast<std::uint32_t>(setup.periodNs / 1'000'000);
  record[AdcConfig::periodNs] = static_cast<std::uint32_t>(setup.periodNs % 1'000'000);
  if (divisorWhenExternal && (setup.clock & 0xFF) == kExternalClock) record[AdcConfig::periodNs] = setup.clockDivisor;
  record[AdcConfig::scanSequence] = buffers.scanToken->address();
  record[AdcConfig::chanCount] = count;
  record[AdcConfig::clockSource] = setup.clock;
  record[AdcConfig::prePeriodMs] = static_cast<std::uint32_t>(setup.prePeriodNs / 1'000'000);
  record[AdcConfig::prePeriodNs] = static_cast<std::uint32_t>(setup.prePeriodNs % 1'000'000);
  record[AdcConfig::triggerBlock] = buffers.triggerToken->address();
  return VYX_ERROR_NONE;
}

// I/O types of the callers: 12 the board's 8255 ports, 1 the high-speed
// port, 3 to 6 ports of expansion cards, 2 the counters.
LONG ioAddress(LONG ioType, LONG port, LONG channel, LONG /*expansionPort*/, IoAddress* address, LONG notSupported) {
  if (channel < 0) return kBadParameter;
  const auto c = static_cast<std::uint32_t>(channel);
  constexpr std::uint32_t kBoardPorts = 1;
  constexpr std::uint32_t kExpansionPorts = 2;
  constexpr LONG kConfigurationPort = 3;
  switch (ioType) {
    case 12:  // port 0: data of port `channel`; port 3: the configuration register
      *address = {IoAddress::Kind::Digital, kBoardPorts, port == kConfigurationPort ? 3u : c, 1};
      return port == 0 || port == kConfigurationPort ? VYX_ERROR_NONE : kBadParameter;
    case 1:  // port 0: data, port 1: direction
      *address = {IoAddress::Kind::Digital, kBoardPorts, port == 1 ? 1u : 0u, 2};
      return port == 0 || port == 1 ? VYX_ERROR_NONE : kBadParameter;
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
      return notSupported;
  }
}

// Output type 0: the board's DACs (group 0).
LONG outputGroup(LONG outputType, std::uint32_t* group, LONG notSupported) {
  if (outputType != 0) return notSupported;
  *group = 0;
  return VYX_ERROR_NONE;
}

namespace {

constexpr LONG kFirstCardChannel = 16;
constexpr LONG kLastCardChannel = 16 + 16 * 16 - 1;
// The expansion port bus: port 30 latches an expansion channel, port 31
// writes an output card's value there, port 29 selects the bank of the card
// on that channel's base channel, ports 28, 27 and 26 carry a channel option
// of that card (code, value high word, value low word).
constexpr std::uint32_t kCardOptionLowPort = 26;
constexpr std::uint32_t kCardOptionHighPort = 27;
constexpr std::uint32_t kCardOptionPort = 28;
constexpr std::uint32_t kCardBankPort = 29;
constexpr std::uint32_t kCardAddressPort = 30;
constexpr std::uint32_t kCardDataPort = 31;
constexpr std::uint32_t kExpansionPortGroup = 2;
constexpr std::uint32_t kWholeWord = 0xFFFF;

LONG writeExpansionPort(Session& session, std::uint32_t port, std::uint32_t value) {
  CommandRecord record;
  record[DigitalIo::value] = value;
  record[DigitalIo::group] = kExpansionPortGroup;
  record[DigitalIo::port] = port;
  record[DigitalIo::mask] = kWholeWord;
  return sendCommand(session.host, driver_contract::Command::DIO_WRITE, record);
}

}  // namespace

LONG cardOutputMode(LONG channel, LONG mode) {
  if (channel < kFirstCardChannel || channel > kLastCardChannel || mode < 0) return kBadParameter;
  return mode == 0 ? VYX_ERROR_NONE : kBadParameter;
}

LONG writeCardOutput(Session& session, LONG channel, LONG counts) {
  if (channel < kFirstCardChannel || channel > kLastCardChannel || counts < 0 || counts > 0xFFFF) return kBadParameter;
  if (const LONG error = writeExpansionPort(session, kCardAddressPort, static_cast<std::uint32_t>(channel))) return error;
  return writeExpansionPort(session, kCardDataPort, static_cast<std::uint32_t>(counts));
}

// The card on an expansion channel's base channel takes the bank over the
// expansion port bus; a channel below the cards' has no card to tell.
LONG selectBank(Session& session, LONG channel, LONG bankType) {
  if (channel < 0 || bankType < 0 || bankType > 0xFFFF) return kBadParameter;
  if (channel < kFirstCardChannel || channel > kLastCardChannel) return VYX_ERROR_NONE;
  if (const LONG error = writeExpansionPort(session, kCardAddressPort, static_cast<std::uint32_t>(channel))) return error;
  return writeExpansionPort(session, kCardBankPort, static_cast<std::uint32_t>(bankType));
}

std::optional<LONG> cardOption(Session& session, LONG channel, LONG option, float value) {
  if (channel < kFirstCardChannel) return std::nullopt;
  constexpr double kLargest = 4294967295.0;
  if (channel > kLastCardChannel || option < 0 || option > 0xFFFF || !(value >= 0.0f) ||
      static_cast<double>(value) > kLargest)
    return kBadParameter;
  const auto word = static_cast<std::uint32_t>(value);
  const std::pair<std::uint32_t, std::uint32_t> writes[] = {
      {kCardAddressPort, static_cast<std::uint32_t>(channel)},
      {kCardOptionPort, static_cast<std::uint32_t>(option)},
      {kCardOptionHighPort, word >> 16},
      {kCardOptionLowPort, word & 0xFFFF},
  };
  for (const auto& [port, data] : writes) {
    if (const LONG error = writeExpansionPort(session, port, data)) return error;
  }
  return VYX_ERROR_NONE;
}

}  // namespace vorq::api::series2000
