// vyxGetInfo and vyxTest.
#include "driver_call.h"
#include "family.h"
#include "session_call.h"
#include "transfer.h"

namespace vorq::api {
namespace {

constexpr LONG kScanCounterItem = 66;
// The period the driver's pacer runs at since the last arm: its whole
// milliseconds and the nanoseconds beyond them.
constexpr LONG kPacedMillisecondsItem = 67;
constexpr LONG kPacedNanosecondsItem = 68;

LONG pacedPeriod(const Session& session, LONG item, DWORD* value) {
  const std::uint64_t period = session.transfer.pacedPeriodNs;
  *value = static_cast<DWORD>(item == kPacedMillisecondsItem ? period / 1'000'000 : period % 1'000'000);
  return VYX_ERROR_NONE;
}

// The driver's sample count over the scan length: scans transferred.
LONG scanCounter(Session& session, DWORD* value) {
  std::uint32_t samples = 0;
  const LONG error = refreshStatus(session, nullptr, &samples);
  if (error == VYX_ERROR_DRIVER_CALL) return error;
  const std::size_t perScan = session.setup.scanList.size();
  *value = perScan == 0 ? 0 : static_cast<DWORD>(samples / perScan);
  return VYX_ERROR_NONE;
}

}  // namespace
}  // namespace vorq::api

using namespace vorq::api;

extern "C" {

LONG vyxGetInfo(LONG handle, LONG channel, LONG item, DWORD* value) {
  return withSession("vyxGetInfo", handle, [&](Session& session) {
    if (value == nullptr) return VYX_ERROR_BAD_ARGUMENT;
    if (item == kScanCounterItem) return scanCounter(session, value);
    // Only once a driver has said its pace: before, and for the families
    // whose drivers do not say it, the items are the family's own.
    if ((item == kPacedMillisecondsItem || item == kPacedNanosecondsItem) && session.transfer.pacedPeriodNs != 0) {
      return pacedPeriod(session, item, value);
    }
    return session.family->info(session, channel, item, value);
  });
}

LONG vyxTest(LONG handle, LONG test, LONG count, DWORD* available, DWORD* result) {
  return withSession("vyxTest", handle, [&](Session& session) {
    if (available == nullptr || result == nullptr || test < 0) return VYX_ERROR_BAD_ARGUMENT;
    CommandRecord record;
    record[VyxTest::test] = static_cast<std::uint32_t>(test);
    record[VyxTest::argument] = static_cast<std::uint32_t>(count);
    if (const LONG error = sendCommand(session.host, driver_contract::Command::VYX_TEST, record)) return error;
    *available = record[VyxTest::ran];
    if (*available == 0 && test < 32 && (session.family->testsRunUnmarked >> test & 1u) != 0) *available = 1;
    *result = session.family->testResult(static_cast<DWORD>(test), record[VyxTest::result]);
    return VYX_ERROR_NONE;
  });
}

}  // extern "C"
