// The Tremolux units (driver TRMLUX), on a parallel port or the network.
// Their configuration record carries the trigger in its own words (source,
// level, per-channel arrays) rather than an event block, and the unit's own
// information answers through ADC_HWINFO.
#include <algorithm>
#include <memory>
#include <span>

#include "driver_call.h"
#include "family.h"
#include "tremolux_trigger.h"

namespace vorq::api {
namespace {

using driver_contract::Command;

constexpr LONG kNotSupported = 67;
constexpr LONG kBadTriggerSource = 18;
constexpr DWORD kMaxEntries = 512;
// ADC_HWINFO items.
constexpr std::uint32_t kCardTypeItem = 3;  // word 1 channel, word 2 0 module / 1 option card
constexpr std::uint32_t kFifoTypeItem = 4;
constexpr std::uint32_t kFifoSizeItem = 5;
// ADC_START's trickle flag: below half full the driver still moves samples
// every few steps, so a slow run's scans reach the caller as they come
// rather than a half FIFO at a time (a block sized for fast runs, which at
// a few hundred scans a second takes seconds and overruns the buffer).
constexpr std::uint32_t kTrickleTransfer = 0x04;

// What a unit's main card tells of its model. The card cannot tell the "A"
// models from their plain ones, so a configured code of the card's group is
// kept; any other configured code gives way to the group's plain model.
constexpr std::uint32_t k512HCards[] = {0x09};
constexpr std::uint32_t k516Cards[] = {0x0F, 0x11, 0x1A, 0x1B};
constexpr std::int32_t k512HCodes[] = {16};
constexpr std::int32_t k516Codes[] = {12, 29, 30, 4126, 4127};
constexpr std::int32_t k512Codes[] = {11};
struct MainCardGroup {
  std::span<const std::uint32_t> cardTypes;  // empty: every other card
  std::span<const std::int32_t> codes;       // the first is the plain model
};
constexpr MainCardGroup kMainCardGroups[] = {
    {k512HCards, k512HCodes},
    {k516Cards, k516Codes},
    {{}, k512Codes},
};

LONG checkTrigger(const AcquisitionSetup&, const TriggerEvent& event, bool stop) {
  if (stop) return event.source == kSourceScanCount ? VYX_ERROR_NONE : kBadTriggerSource;
  return tremolux::checkStart(event);
}

LONG buildConfig(const Session& session, ConfigBuffers& buffers, CommandRecord& record) {
  const AcquisitionSetup& setup = session.setup;
  buffers.scanEntries = setup.scanList;
  const auto bytes = static_cast<std::uint32_t>(buffers.scanEntries.size() * sizeof(ScanEntry));
  buffers.scanToken = std::make_unique<kernel::ScopedCallerBuffer>(buffers.scanEntries.data(), bytes);
  if (bytes != 0 && buffers.scanToken->address() == 0) return VYX_ERROR_INTERNAL;
  record[AdcConfig::acqMode] = static_cast<std::uint32_t>(setup.mode);
  // Counts travel in samples.
  const auto count = static_cast<std::uint32_t>(buffers.scanEntries.size());
  record[AdcConfig::preCount] = setup.preScans * count;
  record[AdcConfig::postCount] = setup.postScans * count;
  record[AdcConfig::periodMs] = static_cast<std::uint32_t>(setup.periodNs / 1'000'000);
  record[AdcConfig::periodNs] = static_cast<std::uint32_t>(setup.periodNs % 1'000'000);
  record[AdcConfig::prePeriodMs] = static_cast<std::uint32_t>(setup.prePeriodNs / 1'000'000);
  record[AdcConfig::prePeriodNs] = static_cast<std::uint32_t>(setup.prePeriodNs % 1'000'000);
  record[AdcConfig::clockSource] = setup.clock;
  if ((setup.clock & 3) == 3) record[AdcConfig::periodNs] = setup.clockDivisor;
  record[AdcConfig::scanSequence] = buffers.scanToken->address();
  record[AdcConfig::chanCount] = static_cast<std::uint32_t>(buffers.scanEntries.size());
  return tremolux::startWords(session, buffers, record);
}

// I/O type 13 is a counter module's digital output byte, addressed by its
// channel (the driver's DIO kind 13); the unit's other ports are not served
// through these calls.
LONG ioAddress(LONG ioType, LONG, LONG channel, LONG, IoAddress* address) {
  constexpr LONG kModuleOutput = 13;
  if (ioType != kModuleOutput || channel < 0) return kNotSupported;
  *address = IoAddress{IoAddress::Kind::Digital, static_cast<std::uint32_t>(kModuleOutput), static_cast<std::uint32_t>(channel), 0};
  return VYX_ERROR_NONE;
}
LONG outputGroup(LONG, std::uint32_t*) { return kNotSupported; }
DWORD testResult(DWORD, DWORD result) { return result; }
LONG selectBank(Session&, LONG, LONG) { return kNotSupported; }
LONG cardOutputMode(LONG, LONG) { return kNotSupported; }
LONG writeCardOutput(Session&, LONG, LONG) { return kNotSupported; }
std::optional<LONG> cardOption(Session&, LONG, LONG, float) { return std::nullopt; }

// One ADC_HWINFO item's word 5.
LONG hardwareInfo(Session& session, std::uint32_t item, std::uint32_t channel, std::uint32_t which, DWORD* value) {
  CommandRecord record;
  record[HardwareInfo::selector] = item;
  record[HardwareInfo::position] = channel;
  record[HardwareInfo::channel] = which;
  if (const LONG error = sendCommand(session.host, Command::ADC_HWINFO, record)) return error;
  *value = record[HardwareInfo::value];
  return VYX_ERROR_NONE;
}

// vyxGetInfo item 0: the device-type code of the unit as its main card says.
LONG unitTypeCode(Session& session, DWORD* value) {
  DWORD mainCard = 0;
  if (const LONG error = hardwareInfo(session, kCardTypeItem, 0, 0, &mainCard)) return error;
  const auto group = std::ranges::find_if(kMainCardGroups, [mainCard](const MainCardGroup& g) {
    return g.cardTypes.empty() || std::ranges::find(g.cardTypes, mainCard) != g.cardTypes.end();
  });
  const std::int32_t configured = session.device.record.deviceType;
  const bool kept = std::ranges::find(group->codes, configured) != group->codes.end();
  *value = static_cast<DWORD>(kept ? configured : group->codes.front());
  return VYX_ERROR_NONE;
}

LONG info(Session& session, LONG channel, LONG item, DWORD* value) {
  const auto position = static_cast<std::uint32_t>(channel);
  switch (item) {
    case 0: return unitTypeCode(session, value);
    case 2: return hardwareInfo(session, kCardTypeItem, position, 0, value);
    case 3: return hardwareInfo(session, kCardTypeItem, position, 1, value);
    case 50: {
      // A type-2 FIFO serves the caller's status queries: all three bits usable.
      if (const LONG error = hardwareInfo(session, kFifoTypeItem, 0, 0, value)) return error;
      *value = *value != 0 ? 7 : 0;
      return VYX_ERROR_NONE;
    }
    case 51: return hardwareInfo(session, kFifoSizeItem, 0, 0, value);
    default: return kNotSupported;
  }
}

}  // namespace

const FamilyTraits kTremoluxFamily = {
    "Tremolux (TRMLUX)", kNotSupported, kMaxEntries, false,     buildConfig,     checkTrigger, ioAddress,
    outputGroup,         testResult,    selectBank,  info,      cardOutputMode,  writeCardOutput, cardOption,
    kTrickleTransfer,
};

}  // namespace vorq::api
