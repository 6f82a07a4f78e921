// The Pelmora/2000 units (driver PELMR2K), on a parallel port or the network.
#include "driver_call.h"
#include "series2000_records.h"

namespace vorq::api {
namespace {

using driver_contract::Command;

constexpr LONG kNotSupported = 128;
constexpr DWORD kMaxEntries = 1024;
// ADC_HWINFO selectors.
constexpr std::uint32_t kFifoSizeInfo = 2;  // answered through the caller's word
constexpr std::uint32_t kTypeCodeInfo = 3;

LONG buildConfig(const Session& session, ConfigBuffers& buffers, CommandRecord& record) {
  return series2000::buildConfig(session, buffers, record, true);
}
LONG ioAddress(LONG ioType, LONG port, LONG channel, LONG expansionPort, IoAddress* address) {
  return series2000::ioAddress(ioType, port, channel, expansionPort, address, kNotSupported);
}
LONG outputGroup(LONG outputType, std::uint32_t* group) {
  return series2000::outputGroup(outputType, group, kNotSupported);
}
DWORD testResult(DWORD, DWORD result) { return result; }

LONG fifoSize(Session& session, DWORD* value) {
  std::uint32_t size = 0;
  const kernel::ScopedCallerBuffer answer(&size, sizeof size);
  if (answer.address() == 0) return VYX_ERROR_INTERNAL;
  CommandRecord record;
  record[HardwareInfo::textBuffer] = answer.address();
  record[HardwareInfo::selector] = kFifoSizeInfo;
  if (const LONG error = sendCommand(session.host, Command::ADC_HWINFO, record)) return error;
  *value = size;
  return VYX_ERROR_NONE;
}

LONG info(Session& session, LONG /*channel*/, LONG item, DWORD* value) {
  switch (item) {
    case 0: {
      CommandRecord record;
      record[HardwareInfo::selector] = kTypeCodeInfo;
      if (const LONG error = sendCommand(session.host, Command::ADC_HWINFO, record)) return error;
      *value = record[HardwareInfo::value];
      return VYX_ERROR_NONE;
    }
    case 51:
      return fifoSize(session, value);
    case 2:   // no modules
    case 3:   // no option card
    case 50:  // the unit's FIFO serves the driver, not the caller
      *value = 0;
      return VYX_ERROR_NONE;
    default:
      return kNotSupported;
  }
}

}  // namespace

const FamilyTraits kPelmora2000Family = {
    "Pelmora/2000 (PELMR2K)", kNotSupported, kMaxEntries, true, buildConfig, series2000::checkTrigger,
    ioAddress, outputGroup, testResult, series2000::selectBank, info, series2000::cardOutputMode,
    series2000::writeCardOutput, series2000::cardOption,
};

}  // namespace vorq::api
