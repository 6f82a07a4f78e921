// AcqStateRelay: hands the scan list's state events on to the acquisition's
// clients as _IAcqEvents. The scan list belongs to the acquisition and holds
// the sink, so the sink holds the acquisition only weakly: the acquisition
// cuts the link as it goes.
#pragma once

#include <memory>
#include <mutex>

#include "com/com_ptr.h"
#include "com/dispatch.h"

namespace quendo {

class Acq;

class AcqStateRelay {
 public:
  explicit AcqStateRelay(Acq* acq) noexcept : acq_(acq) {}
  AcqStateRelay(const AcqStateRelay&) = delete;
  AcqStateRelay& operator=(const AcqStateRelay&) = delete;

  // A new _IScanListStateEvents sink that relays to `relay`'s acquisition
  // (throws std::bad_alloc).
  static CComPtr<IDispatch> MakeSink(const std::shared_ptr<AcqStateRelay>& relay);

  // From now on events reach no acquisition.
  void Cut() noexcept;

 private:
  // Fires the _IAcqEvents counterpart of scan-list event `id` with the value
  // passed through unchanged, as the client interface types it.
  HRESULT Relay(DISPID id, const VARIANT& value) noexcept;

  std::mutex mutex_;  // guards acq_ only; never held while firing
  Acq* acq_;
};

}  // namespace quendo
