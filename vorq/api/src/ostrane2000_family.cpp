// The Ostrane/2000 boards (driver OSTRNE2K).
#include "driver_call.h"
#include "series2000_records.h"

namespace vorq::api {
namespace {

using driver_contract::Command;

constexpr LONG kNotSupported = 43;
constexpr DWORD kMaxEntries = 512;
constexpr std::uint32_t kTypeCodeInfo = 3;  // ADC_HWINFO selector

LONG buildConfig(const Session& session, ConfigBuffers& buffers, CommandRecord& record) {
  // The board's external clock has no divisor.
  return series2000::buildConfig(session, buffers, record, false);
}
LONG ioAddress(LONG ioType, LONG port, LONG channel, LONG expansionPort, IoAddress* address) {
  return series2000::ioAddress(ioType, port, channel, expansionPort, address, kNotSupported);
}
LONG outputGroup(LONG outputType, std::uint32_t* group) {
  return series2000::outputGroup(outputType, group, kNotSupported);
}

// Test 0 answers the board's location (bus << 16 | slot); callers read the
// bus from bits 8 to 15 and the slot from bits 0 to 7.
DWORD testResult(DWORD test, DWORD result) {
  if (test != 0) return result;
  return ((result >> 16) & 0xFF) << 8 | (result & 0xFF);
}

LONG info(Session& session, LONG /*channel*/, LONG item, DWORD* value) {
  switch (item) {
    case 0: {  // the board's device-type code, from the board itself
      CommandRecord record;
      record[HardwareInfo::selector] = kTypeCodeInfo;
      if (const LONG error = sendCommand(session.host, Command::ADC_HWINFO, record)) return error;
      *value = record[HardwareInfo::value];
      return VYX_ERROR_NONE;
    }
    case 2:   // no modules
    case 3:   // no option card
    case 50:  // no sample FIFO a caller can use
    case 51:
      *value = 0;
      return VYX_ERROR_NONE;
    default:
      return kNotSupported;
  }
}

}  // namespace

const FamilyTraits kOstrane2000Family = {
    "Ostrane/2000 (OSTRNE2K)", kNotSupported, kMaxEntries, true, buildConfig, series2000::checkTrigger,
    ioAddress, outputGroup, testResult, series2000::selectBank, info, series2000::cardOutputMode,
    series2000::writeCardOutput, series2000::cardOption,
};

}  // namespace vorq::api
