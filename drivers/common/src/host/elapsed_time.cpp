#include "drivers/common/host/elapsed_time.h"

#include "drivers/common/vxd/vxd_time.h"
#include "kernel/timing.h"
#include "vmm/sync.h"

namespace drivers::common {
namespace {

constexpr std::uint64_t kUnitsPerSecond = 10'000'000;

std::uint64_t counterNow(std::uint64_t* frequency) {
  LARGE_INTEGER freq{};
  const LARGE_INTEGER now = KeQueryPerformanceCounter(&freq);
  if (frequency != nullptr) *frequency = static_cast<std::uint64_t>(freq.QuadPart);
  return static_cast<std::uint64_t>(now.QuadPart);
}

}  // namespace

std::uint64_t getElapsedTime(std::uint64_t start) {
  std::uint64_t frequency = 0;
  const std::uint64_t now = counterNow(&frequency);
  // A reading is used as a stamp whose 0 means "none", so it is never 0.
  if (start == 0) return now == 0 ? 1 : now;
  if (frequency == 0 || now <= start) return 0;
  const std::uint64_t delta = now - start;
  // Split so a long span cannot overflow the multiplication.
  return delta / frequency * kUnitsPerSecond + delta % frequency * kUnitsPerSecond / frequency;
}

std::uint64_t getElapsedTime(OsForm form, std::uint64_t start) {
  if (form != OsForm::Vmm) return getElapsedTime(start);
  if (start == 0) {
    const std::uint64_t now = vxdElapsedTime(VxdInt64{}).magnitude();
    return now == 0 ? 1 : now;
  }
  const VxdInt64 passed =
      vxdElapsedTime(VxdInt64::FromParts(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(start >> 32), true));
  return passed.positive() ? passed.magnitude() : 0;
}

void delayExecution(std::uint32_t microseconds) {
  const std::uint64_t start = counterNow(nullptr);
  const std::uint64_t wanted = std::uint64_t{microseconds} * 10;
  while (getElapsedTime(start) < wanted) {
  }
}

void delayExecution(OsForm form, std::uint32_t microseconds) {
  if (form == OsForm::Vmm) {
    vmm::WaitMicroseconds(microseconds);
  } else {
    delayExecution(microseconds);
  }
}

void settleMilliseconds(OsForm form, std::uint32_t milliseconds) {
  if (form == OsForm::Vmm) {
    vmm::WaitMicroseconds(milliseconds * 1000);
    return;
  }
  LARGE_INTEGER interval;
  interval.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10'000;  // relative, in 100-ns units
  KeDelayExecutionThread(KernelMode, FALSE, &interval);
}

}  // namespace drivers::common
