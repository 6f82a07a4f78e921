#include "acquisition/acq_state_relay.h"

#include <algorithm>
#include <string>
#include <vector>

#include "acquisition/acq.h"
#include "com/ccomvariant.h"
#include "com/dispatch_sink.h"
#include "quendo/events.h"

namespace quendo {

namespace {

// Which client event each scan-list state event becomes, and the type its
// value travels as to clients.
struct RelayRow {
  DISPID from;
  DISPID to;
  VARTYPE type;
};

constexpr RelayRow kRelayRows[] = {
    {scan_list_state_events::kAcqStateChanged, acq_events::kAcqStateChanged, VT_I4},
    {scan_list_state_events::kActiveChanged, acq_events::kActiveChanged, VT_I2},
    {scan_list_state_events::kCompletionStatusChanged, acq_events::kCompletionStatusChanged, VT_I4},
};

}  // namespace

CComPtr<IDispatch> AcqStateRelay::MakeSink(const std::shared_ptr<AcqStateRelay>& relay) {
  std::vector<com::DispatchSink::Method> methods;
  for (const EventDescription& event : kScanListStateEventTable) {
    const DISPID id = event.id;
    methods.push_back({id, std::string(event.name), event.argCount,
                       [relay, id](const com::DispArgs& args) { return relay->Relay(id, args[0]); }});
  }
  return com::Make<com::DispatchSink>(DIID__IScanListStateEvents, std::move(methods));
}

void AcqStateRelay::Cut() noexcept {
  const std::lock_guard lock(mutex_);
  acq_ = nullptr;
}

HRESULT AcqStateRelay::Relay(DISPID id, const VARIANT& value) noexcept {
  const auto row = std::ranges::find(kRelayRows, id, &RelayRow::from);
  LONG received = 0;
  if (row == std::end(kRelayRows) || !event_args::ReadLong(value, &received)) return DISP_E_TYPEMISMATCH;
  CComPtr<IAcq> acq;
  {
    const std::lock_guard lock(mutex_);
    if (!acq_ || !acq_->TryAddRef()) return S_OK;  // the acquisition is going
    acq = CComPtr<IAcq>::Adopt(acq_);
  }
  auto* target = static_cast<Acq*>(acq.Get());
  if (row->type == VT_I2) {
    target->FireAcqEvent(row->to, CComVariant(static_cast<SHORT>(received)));
  } else {
    target->FireAcqEvent(row->to, CComVariant(received));
  }
  return S_OK;
}

}  // namespace quendo
