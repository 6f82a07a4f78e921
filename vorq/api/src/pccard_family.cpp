// The PC cards (driver Vyxpcc): the shared unit record, the four digital
// lines of the card, no outputs, no counters.
#include "family.h"
#include "unit_records.h"

namespace vorq::api {
namespace {

constexpr LONG kNotSupported = 43;
constexpr LONG kBadParameter = 16;
constexpr DWORD kMaxEntries = 512;
constexpr LONG kOwnPorts = 12;

// I/O type 12, channel 0: the card's digital inputs and outputs.
LONG ioAddress(LONG ioType, LONG, LONG channel, LONG, IoAddress* address) {
  if (ioType != kOwnPorts) return kNotSupported;
  if (channel != 0) return kBadParameter;
  *address = {IoAddress::Kind::Digital, 0, 0, 0};
  return VYX_ERROR_NONE;
}

LONG noOutputs(LONG, std::uint32_t*) { return kNotSupported; }
DWORD testResult(DWORD, DWORD result) { return result; }
LONG noBank(Session&, LONG, LONG) { return VYX_ERROR_NONE; }
LONG info(Session&, LONG, LONG item, DWORD* value) {
  if (item != 2 && item != 3) return kNotSupported;  // no modules, no option card
  *value = 0;
  return VYX_ERROR_NONE;
}
LONG noCardOutputMode(LONG, LONG) { return kNotSupported; }
LONG noCardOutput(Session&, LONG, LONG) { return kNotSupported; }

}  // namespace

const FamilyTraits kPcCardFamily = {
    "PC card (Vyxpcc)", kNotSupported, kMaxEntries, true, unit_records::buildConfig, unit_records::checkTrigger,
    ioAddress, noOutputs, testResult, noBank, info, noCardOutputMode, noCardOutput, nullptr,
};

}  // namespace vorq::api
