// One command request through the portable-unit shell: the client's open
// handle, the host's device-control path, the shell's dispatch and an
// engine that answers at once. A network unit, so no port is involved.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver_contract/command_codes.h"
#include "driver_contract/command_record.h"
#include "driver_contract/command_views.h"
#include "drivers/common/unit_context.h"
#include "drivers/common/unit_shell.h"
#include "kernel/client.h"
#include "kernel/driver.h"
#include "kernel/service.h"
#include "registry/database.h"
#include "registry/win32_registry.h"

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
// started and its unit open; all removed at exit.
class OpenUnit {
 public:
  OpenUnit() {
    std::string pattern = (std::filesystem::temp_directory_path() / "driver-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    registry::UseDatabase((folder_ / "registry.db").string());
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\vorq\\BENCHU0", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return;
    }
    const DWORD network = 7;
    const DWORD port = 0;
    RegSetValueExA(key, "Protocol", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&network), sizeof network);
    RegSetValueExA(key, "BasePortAddress", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port), sizeof port);
    RegCloseKey(key);
    if (kernel::StartDriver(kService) != STATUS_SUCCESS) return;
    handle_ = kernel::CreateFileA("\\\\.\\BENCHU0", GENERIC_READ | GENERIC_WRITE, 0, nullptr, kernel::OPEN_EXISTING, 0,
                                  nullptr);
  }
  ~OpenUnit() {
    if (ok()) kernel::CloseHandle(handle_);
    kernel::StopDriver(kService);
    registry::UseDatabase({});
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  bool ok() const { return handle_ != kernel::INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }

 private:
  std::filesystem::path folder_;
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

KERNEL_DRIVER_ENTRY(kService, entry)
