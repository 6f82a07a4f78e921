// The scan list between the devices and its own listeners: it listens to
// every device of its table during a run and relays the devices' events,
// merged, to the data store (_IScanListDataEvents) and the acquisition
// (_IScanListStateEvents). With several devices the state values relayed
// are those of the whole acquisition, so a value reaches the listeners once.
#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "com/guarded.h"
#include "scan_list/scan_list.h"

namespace quendo {

namespace {

using Handler = HRESULT (ScanList::*)(const com::DispArgs&);

struct DeviceEventHandler {
  DISPID id;
  Handler handler;
};

}  // namespace

// Joins kDeviceEventTable with the handler rows by event id. The table decides the order, the
// names and the argument counts, and the rows only say which member answers. Every id in the table
// needs a row, because the row found is used directly; an event added there must be added here as
// well.
std::vector<com::DispatchSink::Method> ScanList::DeviceEventHandlers(const WeakObjectRef& self) {
  const auto handlers = std::to_array<DeviceEventHandler>({
      {device_events::kDeviceDataAvailable, &ScanList::OnDataAvailable},
      {device_events::kDeviceAcqFinished, &ScanList::OnAcqFinished},
      {device_events::kDeviceAcqStarted, &ScanList::OnAcqStarted},
      {device_events::kDeviceAcqStateChanged, &ScanList::OnStateChanged},
      {device_events::kDeviceActiveChanged, &ScanList::OnActiveChanged},
      {device_events::kDeviceCompletionStatusChanged, &ScanList::OnCompletionChanged},
  });
  std::vector<com::DispatchSink::Method> methods;
  for (const EventDescription& event : kDeviceEventTable) {
    const auto row = std::ranges::find(handlers, event.id, &DeviceEventHandler::id);
    const Handler handler = row->handler;
    // The sink's method holds only the weak reference, so an advised sink does not keep the list
    // alive. Locking it holds the list for the length of one call, and an event that arrives after
    // the list has gone answers S_OK.
    methods.push_back({event.id, std::string(event.name), event.argCount, [self, handler](const com::DispArgs& args) {
                         const CComPtr<IUnknown> alive = self.Lock();
                         auto* list = dynamic_cast<ScanList*>(alive.Get());
                         return list ? std::invoke(handler, *list, args) : S_OK;
                       }});
  }
  return methods;
}

// ---- subscriptions ----

HRESULT ScanList::SubscribeToDevices() {
  return com::Guarded(CLSID_ScanList, _IIntScanList::iid, [&] { return Subscribe(); });
}

HRESULT ScanList::UnsubscribeToDevices() {
  return com::Guarded(CLSID_ScanList, _IIntScanList::iid, [&] { return Unsubscribe(); });
}

// Advises the sink on each live device and stops at the first failure. Devices advised before it
// stay advised and subscribed_ stays true, so a caller that gets a failure has to unsubscribe, as
// ArmDevices does.
HRESULT ScanList::Subscribe() {
  // Cookies still held are given back first: forgetting them would leave the
  // sink advised twice and every event delivered twice.
  Unsubscribe();
  std::vector<DeviceTableEntry> table;
  {
    // The devices are called on a copy of the table, without the lock held. subscribed_ is set
    // before the first Advise, and from then on get_CompletionStatus answers acsPending.
    const std::lock_guard lock(ObjectLock());
    subscribed_ = true;
    table = table_;
  }
  HRESULT last = S_OK;
  for (std::size_t i = 0; i < table.size() && SUCCEEDED(last); ++i) {
    const CComPtr<IConnectionPointContainer> source = table[i].device.LockAs<IConnectionPointContainer>();
    if (!source) continue;  // the device has gone: nothing to listen to
    CComPtr<IConnectionPoint> point;
    DWORD cookie = kNoCookie;
    last = source->FindConnectionPoint(DIID__IDeviceEvents, &point);
    if (SUCCEEDED(last)) last = point->Advise(deviceSink_.As<IUnknown>(), &cookie);
    const std::lock_guard lock(ObjectLock());
    // The lock was free during Advise, so the index is checked against the table as it is now.
    if (i < table_.size()) table_[i].cookie = SUCCEEDED(last) ? cookie : kNoCookie;
  }
  return last;
}

HRESULT ScanList::Unsubscribe() {
  std::vector<DeviceTableEntry> table;
  {
    // Cookies are copied and cleared under one lock, so a second call finds kNoCookie and does not
    // unadvise the same connection twice.
    const std::lock_guard lock(ObjectLock());
    table = table_;
    for (DeviceTableEntry& entry : table_) entry.cookie = kNoCookie;
    subscribed_ = false;
  }
  // A device that fails does not keep the others from being let go; the result is that of the last
  // connection tried.
  HRESULT last = S_OK;
  for (const DeviceTableEntry& entry : table) {
    if (entry.cookie == kNoCookie) continue;
    const CComPtr<IConnectionPointContainer> source = entry.device.LockAs<IConnectionPointContainer>();
    if (!source) continue;  // its connection point went with it
    CComPtr<IConnectionPoint> point;
    last = source->FindConnectionPoint(DIID__IDeviceEvents, &point);
    if (SUCCEEDED(last)) last = point->Unadvise(entry.cookie);
  }
  return last;
}

// ---- the relay ----

HRESULT ScanList::OnDataAvailable(const com::DispArgs& args) {
  if (DeviceCount() <= 1) {
    std::vector<VARIANT> received;
    for (UINT i = 0; i < args.size(); ++i) received.push_back(args[i]);
    dataEvents_.Fire(scan_list_data_events::kDeviceDataAvailable, received);
  } else {
    // No one device's scan number stands for the acquisition.
    dataEvents_.Fire(scan_list_data_events::kDeviceDataAvailable,
                     {event_args::NoData(), event_args::Long(-1), event_args::Long(-1)});
  }
  return S_OK;
}

// Counts the devices that have finished and relays one event for the run. With three devices the
// first two calls only raise finished_ to 1 and 2, and the third fires. The test is for equality,
// so the count has to start each run at 0. An empty table fires at once.
HRESULT ScanList::OnAcqFinished(const com::DispArgs&) {
  bool last = false;
  {
    const std::lock_guard lock(ObjectLock());
    ++finished_;
    last = table_.empty() || finished_ == static_cast<LONG>(table_.size());
  }
  if (last) {
    // The devices are let go first: a listener that hears the run end may
    // set the acquisition up again at once.
    UnsubscribeToDevices();
    dataEvents_.Fire(scan_list_data_events::kDeviceAcqFinished);
  }
  return S_OK;
}

HRESULT ScanList::OnAcqStarted(const com::DispArgs&) {
  bool last = false;
  {
    const std::lock_guard lock(ObjectLock());
    ++started_;
    last = table_.empty() || started_ == static_cast<LONG>(table_.size());
  }
  if (last) FireStartedToDataListeners();
  return S_OK;
}

// Calls each listener itself instead of using Fire, because the result of every call matters: a
// listener may refuse the run. The refusal is left in startRefusal_ and startError_, which
// ArmDevices clears before arming and reads once the devices are armed.
void ScanList::FireStartedToDataListeners() {
  CComPtr<IEnumConnections> connections;
  if (FAILED(dataEvents_.EnumConnections(&connections)) || !connections) return;
  CONNECTDATA connection{};
  ULONG fetched = 0;
  while (connections->Next(1, &connection, &fetched) == S_OK && fetched == 1) {
    CComPtr<IUnknown> sink;
    // Next hands over a reference with pUnk; Attach takes it without adding another, so it is
    // released at the end of each round.
    sink.Attach(connection.pUnk);
    const CComPtr<IDispatch> listener = sink.As<IDispatch>();
    if (!listener) continue;
    DISPPARAMS none{};
    const HRESULT hr =
        listener->Invoke(scan_list_data_events::kDeviceAcqStarted, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr,
                         nullptr, nullptr);
    if (FAILED(hr)) {
      CComPtr<IErrorInfo> error;
      // Taken straight after the failed call, since the error object belongs to the thread and a
      // later COM call could replace it.
      GetErrorInfo(0, &error);
      const std::lock_guard lock(ObjectLock());
      // The first refusal is kept; later listeners are still told of the start but do not
      // overwrite it.
      if (SUCCEEDED(startRefusal_)) {
        startRefusal_ = hr;
        startError_ = error;
      }
    }
  }
}

HRESULT ScanList::OnStateChanged(const com::DispArgs& args) {
  LONG received = asIdle;
  if (!event_args::ReadLong(args[0], &received)) return S_OK;
  auto state = static_cast<AcqState>(received);
  bool relay = true;
  if (DeviceCount() > 1) {
    // AggregateStatus may have lowered the value before a device failed, so the received state is
    // put back.
    if (FAILED(AggregateStatus(&state))) state = static_cast<AcqState>(received);
    const std::lock_guard lock(ObjectLock());
    // Comparing and storing under one lock keeps two devices reporting at once from both relaying
    // the same value.
    relay = state != lastState_;
    lastState_ = state;
  } else {
    const std::lock_guard lock(ObjectLock());
    lastState_ = state;  // one device: every change goes through, repeats too
  }
  if (relay) {
    stateEvents_.Fire(scan_list_state_events::kAcqStateChanged, {event_args::Long(state)});
    RelayActiveIfChanged();
  }
  return S_OK;
}

// Derives the active flag from the devices after a state change. lastActive_ is shared with
// OnActiveChanged, so with several devices whichever handler sees the change first relays it and
// the other stays silent.
void ScanList::RelayActiveIfChanged() {
  bool active = false;
  AggregateActive(&active);
  bool changed = false;
  {
    const std::lock_guard lock(ObjectLock());
    changed = active != lastActive_;
    lastActive_ = active;
  }
  if (changed) stateEvents_.Fire(scan_list_state_events::kActiveChanged, {event_args::Flag16(active)});
}

HRESULT ScanList::OnActiveChanged(const com::DispArgs& args) {
  bool active = false;
  if (!event_args::ReadFlag(args[0], &active)) return S_OK;
  bool relay = true;
  if (DeviceCount() > 1) {
    // The device's own flag is replaced: with three devices, one that answers asIdle makes the
    // whole acquisition inactive.
    AggregateActive(&active);
    const std::lock_guard lock(ObjectLock());
    relay = active != lastActive_;
    lastActive_ = active;
  } else {
    const std::lock_guard lock(ObjectLock());
    lastActive_ = active;
  }
  if (relay) stateEvents_.Fire(scan_list_state_events::kActiveChanged, {event_args::Flag16(active)});
  return S_OK;
}

HRESULT ScanList::OnCompletionChanged(const com::DispArgs& args) {
  LONG received = acsComplete;
  if (!event_args::ReadLong(args[0], &received)) return S_OK;
  auto status = static_cast<AcqCompletionStatus>(received);
  bool relay = true;
  if (DeviceCount() > 1) {
    // The aggregate is the highest status among the devices, so one device above acsComplete
    // outweighs the others. If a device cannot answer, the received status is used.
    if (FAILED(AggregateCompletion(&status))) status = static_cast<AcqCompletionStatus>(received);
    const std::lock_guard lock(ObjectLock());
    relay = status != lastStatus_;
    lastStatus_ = status;
  } else {
    const std::lock_guard lock(ObjectLock());
    lastStatus_ = status;
  }
  if (relay) stateEvents_.Fire(scan_list_state_events::kCompletionStatusChanged, {event_args::Long(status)});
  return S_OK;
}

}  // namespace quendo
