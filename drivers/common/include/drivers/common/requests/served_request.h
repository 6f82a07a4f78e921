// The request a shell's dispatch routine serves on this thread. Command
// handlers see only the command record; one that waits for the engine
// (ADC_STATUS_CHG) waits within the request through this, so that cancelling
// the request ends the wait and the host's pending-request limit bounds it.
// The shell completes a request whose wait was cancelled as cancelled.
#pragma once

#include <cstdint>

#include "driver_contract/command_record.h"
#include "kernel/irp.h"

namespace drivers::common {

enum class WaitEnd { Signalled, TimedOut, Cancelled };

class ServedRequest {
 public:
  // From here until destruction `irp` is the request this thread serves.
  explicit ServedRequest(IRP* irp);
  ~ServedRequest();
  ServedRequest(const ServedRequest&) = delete;
  ServedRequest& operator=(const ServedRequest&) = delete;

  // A wait within the request was ended by its cancellation.
  bool cancelled() const { return cancelled_; }

 private:
  friend WaitEnd waitWithinRequest(KEVENT& event, std::uint32_t milliseconds);

  IRP* irp_;
  ServedRequest* outer_;
  bool cancelled_ = false;
};

// Waits for `event` up to `milliseconds` of host time within the request
// this thread serves; cut at the host's pending-request limit (TimedOut).
// Outside a served request, a plain wait of `milliseconds`.
WaitEnd waitWithinRequest(KEVENT& event, std::uint32_t milliseconds);

// ADC_STATUS_CHG of every engine: waits for the engine's status-change event
// for word 1 milliseconds; word 2 = 1 when the wait timed out (also when it
// was cut at the host's limit); then the event is reset. A cancelled wait
// leaves the event and the record as they are.
void waitForStatusChange(KEVENT& statusChange, driver_contract::CommandRecord& record);

}  // namespace drivers::common
