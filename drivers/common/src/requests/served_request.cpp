#include "drivers/common/requests/served_request.h"

#include "driver_contract/command_views.h"
#include "kernel/clock.h"

namespace drivers::common {

using driver_contract::CommandRecord;
using namespace driver_contract::record_views;

namespace {

// Initial-exec: the driver modules are loaded with dlopen, and a dynamic TLS
// block of theirs on a thread that outlives the call is one the leak
// checker's thread walk at exit trips over; one pointer fits the static
// space the loader keeps for such modules.
__attribute__((tls_model("initial-exec"))) thread_local ServedRequest* served = nullptr;

}  // namespace

ServedRequest::ServedRequest(IRP* irp) : irp_(irp), outer_(served) { served = this; }

ServedRequest::~ServedRequest() { served = outer_; }

WaitEnd waitWithinRequest(KEVENT& event, std::uint32_t milliseconds) {
  LARGE_INTEGER timeout;
  timeout.QuadPart = -static_cast<LONGLONG>(milliseconds) * kernel::kTicksPerMillisecond;
  if (served == nullptr) {
    return KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT ? WaitEnd::TimedOut
                                                                                                  : WaitEnd::Signalled;
  }
  switch (IoWaitWithinRequest(served->irp_, &event, &timeout)) {
    case STATUS_SUCCESS:
      return WaitEnd::Signalled;
    case STATUS_CANCELLED:
      served->cancelled_ = true;
      return WaitEnd::Cancelled;
    default:
      return WaitEnd::TimedOut;
  }
}

void waitForStatusChange(KEVENT& statusChange, CommandRecord& record) {
  const WaitEnd end = waitWithinRequest(statusChange, record[AdcStatusChange::timeoutMs]);
  if (end == WaitEnd::Cancelled) return;
  if (end == WaitEnd::TimedOut) record[AdcStatusChange::timedOut] = 1;
  KeResetEvent(&statusChange);
}

}  // namespace drivers::common
