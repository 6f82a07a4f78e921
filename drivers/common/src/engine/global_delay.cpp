#include "drivers/common/engine/global_delay.h"

#include <algorithm>

#include "drivers/common/log/debug_log.h"
#include "drivers/common/host/elapsed_time.h"
#include "drivers/common/log/log_categories.h"
#include "vmm/sync.h"

namespace drivers::common {
namespace {

// The counter runs in 100-ns units (elapsed_time.h); a span between two
// readings is their difference.
std::uint64_t since(std::uint64_t stamp, std::uint64_t now) { return now > stamp ? now - stamp : 0; }

// A settling time is owed, not worked: the thread sleeps through all but
// the last stretch of a long one and spins only that stretch, so that a
// filter's 0.5 s or a module's 2 s costs no processor time, ends no earlier
// than the counter says, and a sleep's usual overrun falls in the stretch.
constexpr std::uint64_t kSpunUnits = 20'000;  // 2 ms in 100-ns units

void waitOwed(OsForm form, std::uint64_t owed) {
  if (form == OsForm::Vmm) {
    vmm::WaitMicroseconds(static_cast<std::uint32_t>((owed + 9) / 10));
  } else if (owed > 2 * kSpunUnits) {
    settleMilliseconds(form, static_cast<std::uint32_t>((owed - kSpunUnits) / 10'000));
  }
}

}  // namespace

void StartGlobalDelayAt(GlobalDelay& delay, std::uint32_t microseconds, std::uint64_t now, DebugLog* log) {
  if (log != nullptr) log->print(logcat::kGlobalDelay, "StartGlobalDelay: Entry...uSec=%u", microseconds);
  if (delay.pending != 0) {
    const std::uint64_t elapsed = since(delay.stamp, now);
    if (log != nullptr) {
      log->print(logcat::kGlobalDelay, "StartGlobalDelay: Info...GlobalDelayElapsedTime=%u",
                 static_cast<unsigned>(std::min<std::uint64_t>(elapsed, UINT32_MAX)));
    }
    delay.pending = elapsed >= delay.pending ? 0 : delay.pending - static_cast<std::uint32_t>(elapsed);
  }
  const std::uint64_t wanted = std::uint64_t{microseconds} * 10;
  if (delay.pending < wanted) delay.pending = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, UINT32_MAX));
  delay.stamp = now;
  if (log != nullptr) log->print(logcat::kGlobalDelay, "StartGlobalDelay: Exit...GlobalDelay=%u", delay.pending);
}

void StartGlobalDelay(GlobalDelay& delay, OsForm form, std::uint32_t microseconds, DebugLog* log) {
  StartGlobalDelayAt(delay, microseconds, getElapsedTime(form, 0), log);
}

void CompleteGlobalDelay(GlobalDelay& delay, OsForm form, DebugLog* log) {
  if (delay.pending == 0) return;
  if (log != nullptr) log->print(logcat::kGlobalDelay, "CompleteGlobalDelay: Entry...");
  for (std::uint64_t passed = getElapsedTime(form, delay.stamp); passed < delay.pending;
       passed = getElapsedTime(form, delay.stamp)) {
    waitOwed(form, delay.pending - passed);
  }
  delay.pending = 0;
  if (log != nullptr) log->print(logcat::kGlobalDelay, "CompleteGlobalDelay: Exit...");
}

}  // namespace drivers::common
