// One command request through the portable-unit shell: the client's open
// handle, the host's device-control path, the shell's dispatch and an
// engine that answers at once. A network unit, so no port is involved.
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "drivers/common/shell/unit_context.h"
#include "drivers/common/shell/unit_shell.h"
#include "kernel/client.h"
#include "testing/driver_machine.h"

namespace {

using namespace drivers::common;
using namespace driver_contract;

constexpr char kService[] = "BENCHUNIT";

bool bringUp(UnitDeviceContext&) { return true; }
void answer(UnitDeviceContext&, std::uint32_t, CommandRecord& record) {
  record[RegisterAccess::value] = record[RegisterAccess::index] + 1;
}
void tearDown(UnitDeviceContext&) {}

const UnitFamily kBenchFamily = {"BENCHU", "BenchUnit", 67, nullptr, &bringUp, &answer, &tearDown};

NTSTATUS entry(DRIVER_OBJECT* driver, UNICODE_STRING*) { return UnitShellDriverEntry(driver, kBenchFamily); }

// A temporary registry and runtime folder with one network unit, its driver
// started and its unit open; all removed at exit. No machine: a network
// unit needs no port.
class OpenUnit {
 public:
  OpenUnit() {
    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\vorq\\BENCHU0";
    if (!test_support::SetMachineDword(key, "Protocol", 7) || !test_support::SetMachineDword(key, "BasePortAddress", 0))
      return;
    if (rig_.startDriver(kService, entry) != STATUS_SUCCESS) return;
    handle_ = rig_.open("BENCHU0");
  }
  bool ok() const { return handle_ != kernel::INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }

 private:
  test_support::DriverMachine rig_{"driver-bench"};
  HANDLE handle_ = kernel::INVALID_HANDLE_VALUE;
};

void BM_CommandRoundTrip(benchmark::State& state) {
  OpenUnit unit;
  if (!unit.ok()) {
    state.SkipWithError("unit did not open");
    return;
  }
  std::array<std::byte, kRecordBytes> in{};
  std::array<std::byte, kRecordBytes> out{};
  CommandRecord record;
  record[RegisterAccess::index] = 41;
  record.toBytes(in);
  const DWORD code = commandCode(Command::REG_READ);
  for (auto _ : state) {
    DWORD returned = 0;
    const BOOL ok = kernel::DeviceIoControl(unit.handle(), code, in.data(), kRecordBytes, out.data(), kRecordBytes,
                                            &returned, nullptr);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(out);
  }
  if (CommandRecord::fromBytes(out)[RegisterAccess::value] != 42) state.SkipWithError("wrong answer");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CommandRoundTrip);

}  // namespace
