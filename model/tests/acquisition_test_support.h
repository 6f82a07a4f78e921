// What the system and acquisition tests share: reading the thread's error
// object, a client sink that records the acquisition's events, and firing
// the scan list's state events the way the scan list does (to every sink
// connected to its state-event point), which stands in for running devices.
// Uses only the model's public interfaces, so it serves the tests that load
// the Quendo module as well.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "com/ccombstr.h"
#include "com/ccomvariant.h"
#include "com/com_ptr.h"
#include "com/connection_points.h"
#include "com/dispatch_call.h"
#include "com/dispatch_sink.h"
#include "com/error_info.h"
#include "quendo/acquisition.h"
#include "quendo/config.h"
#include "quendo/events.h"

namespace acquisition_test {

struct ReportedError {
  std::string description;
  GUID interfaceId{};
};

// Takes the thread's error object; an empty description when there is none.
inline ReportedError TakeError() {
  ReportedError error;
  CComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) != S_OK || !info) return error;
  CComBSTR text;
  info->GetDescription(&text);
  error.description = text.ToUtf8();
  info->GetGUID(&error.interfaceId);
  return error;
}

inline std::string TakeErrorText() { return TakeError().description; }

inline std::string NameOf(IVyxBase* object) {
  CComBSTR name;
  EXPECT_EQ(object->get_Name(&name), S_OK);
  return name.ToUtf8();
}

// One event a client sink received: its DISPID and its one argument.
struct ReceivedEvent {
  DISPID id;
  VARTYPE type;
  LONG value;
  bool operator==(const ReceivedEvent&) const = default;
};

// A client's sink for _IAcqEvents that keeps what it receives.
class AcqEventRecorder {
 public:
  AcqEventRecorder() {
    std::vector<com::DispatchSink::Method> methods;
    for (const quendo::EventDescription& event : quendo::kAcqEventTable) {
      methods.push_back(
          {event.id, std::string(event.name), event.argCount, [this, id = event.id](const com::DispArgs& args) {
             LONG value = 0;
             quendo::event_args::ReadLong(args[0], &value);
             received_.push_back({id, args[0].vt, value});
             return S_OK;
           }});
    }
    sink_ = com::Make<com::DispatchSink>(DIID__IAcqEvents, std::move(methods));
  }
  ~AcqEventRecorder() { Unadvise(); }
  AcqEventRecorder(const AcqEventRecorder&) = delete;
  AcqEventRecorder& operator=(const AcqEventRecorder&) = delete;

  // Connects to the acquisition's _IAcqEvents point, as a client does.
  void Advise(IAcq* acq) {
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(acq->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID__IAcqEvents, &point_), S_OK);
    ASSERT_EQ(point_->Advise(sink_, &cookie_), S_OK);
  }
  void Unadvise() {
    if (point_) point_->Unadvise(cookie_);
    point_.Release();
  }
  const std::vector<ReceivedEvent>& Received() const { return received_; }

 private:
  CComPtr<com::DispatchSink> sink_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  std::vector<ReceivedEvent> received_;
};

inline CComPtr<IScanList> ScanListOf(IAcq* acq) {
  CComPtr<IConfig> config;
  EXPECT_EQ(acq->get_Config(&config), S_OK);
  CComPtr<IScanList> scanList;
  if (config) {
    EXPECT_EQ(config->get_ScanList(&scanList), S_OK);
  }
  return scanList;
}

// Calls state event `id` with `value` on every sink connected to the scan
// list of `acq`; answers how many sinks were called.
inline int FireScanListStateEvent(IAcq* acq, DISPID id, const VARIANT& value) {
  CComPtr<IScanList> scanList = ScanListOf(acq);
  CComPtr<IConnectionPointContainer> container = scanList.As<IConnectionPointContainer>();
  CComPtr<IConnectionPoint> point;
  CComPtr<IEnumConnections> connections;
  if (!container || container->FindConnectionPoint(DIID__IScanListStateEvents, &point) != S_OK ||
      point->EnumConnections(&connections) != S_OK) {
    ADD_FAILURE() << "the scan list has no state-event point";
    return 0;
  }
  int called = 0;
  CONNECTDATA data{};
  while (connections->Next(1, &data, nullptr) == S_OK) {
    CComPtr<IUnknown> sink = CComPtr<IUnknown>::Adopt(data.pUnk);
    if (CComPtr<IDispatch> dispatch = sink.As<IDispatch>()) {
      EXPECT_EQ(com::InvokeMethod(dispatch, id, {value}), S_OK);
      ++called;
    }
  }
  return called;
}

// The item of a collection kept by type (a start, a stop), or a failure.
template <class Collection, class Kind>
auto ItemOfKind(Collection* collection, Kind kind) {
  using Item = typename std::remove_pointer_t<Collection>::ItemType;
  CComPtr<Item> item;
  EXPECT_EQ(collection->get_ItemByType(kind, &item), S_OK);
  return item;
}

}  // namespace acquisition_test
