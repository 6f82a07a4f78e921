// The scan list's relay of the device events to its data and state
// listeners, with one device and with two.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "com/dispatch_sink.h"
#include "com/testing/leak_check.h"
#include "scan_list_fakes.h"

namespace scan_list_test {
namespace {

// One event a listener received: its DISPID and its arguments as "type:value".
struct Received {
  DISPID id;
  std::vector<std::string> args;
  bool operator==(const Received&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Received& r) {
  out << r.id << "(";
  for (const std::string& a : r.args) out << a << " ";
  return out << ")";
}

std::string Show(const VARIANT& v) {
  switch (v.vt) {
    case VT_I4:
      return "i4:" + std::to_string(v.lVal);
    case VT_I2:
      return "i2:" + std::to_string(v.iVal);
    case VT_BOOL:
      return "bool:" + std::to_string(v.boolVal);
    default:
      return "vt" + std::to_string(v.vt);
  }
}

// Listens to one of the scan list's outgoing interfaces, built from its table.
class Listener {
 public:
  Listener(IScanList* list, const IID& iid, std::span<const quendo::EventDescription> events) {
    std::vector<com::DispatchSink::Method> methods;
    for (const quendo::EventDescription& e : events) {
      methods.push_back({e.id, std::string(e.name), e.argCount, [this, id = e.id](const com::DispArgs& args) {
                           Received r{id, {}};
                           for (UINT i = 0; i < args.size(); ++i) r.args.push_back(Show(args[i]));
                           received.push_back(r);
                           return S_OK;
                         }});
    }
    sink_ = com::Make<com::DispatchSink>(iid, std::move(methods));
    CComPtr<IConnectionPointContainer> container = CComPtr<IScanList>(list).As<IConnectionPointContainer>();
    EXPECT_EQ(container->FindConnectionPoint(iid, &point_), S_OK);
    EXPECT_EQ(point_->Advise(sink_.As<IUnknown>(), &cookie_), S_OK);
  }
  ~Listener() { point_->Unadvise(cookie_); }

  std::vector<Received> received;

 private:
  CComPtr<com::DispatchSink> sink_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

// An acquisition with `devices` devices, one channel each, armed in simulated
// mode (so the scan list listens to them), and listeners on both sides.
struct ArmedRun {
  explicit ArmedRun(int devices) : acq(MakeAcq()) {
    for (int i = 1; i <= devices; ++i) {
      FakeDevice& device = acq->AddDevice(i);
      EXPECT_EQ(acq->List()->Add(acq->AddExpansion(device, 1, 1).channels[0], Missing()), S_OK);
      all.push_back(&device);
    }
    data.emplace(acq->List(), DIID__IScanListDataEvents, quendo::kScanListDataEventTable);
    state.emplace(acq->List(), DIID__IScanListStateEvents, quendo::kScanListStateEventTable);
    EXPECT_EQ(acq->Scan().ArmDevices(VARIANT_TRUE), S_OK);
  }
  ~ArmedRun() {
    if (acq) acq->Scan().UnsubscribeToDevices();
  }
  FakeDevice& operator[](std::size_t i) { return *all[i]; }

  CComPtr<FakeAcq> acq;
  std::vector<FakeDevice*> all;
  std::optional<Listener> data;
  std::optional<Listener> state;
};

namespace ids {
using namespace quendo::scan_list_data_events;
inline constexpr DISPID kState = quendo::scan_list_state_events::kAcqStateChanged;
inline constexpr DISPID kActive = quendo::scan_list_state_events::kActiveChanged;
inline constexpr DISPID kStatus = quendo::scan_list_state_events::kCompletionStatusChanged;
}  // namespace ids

struct RelayCase {
  const char* name;
  int devices;
  std::function<void(ArmedRun&)> before;  // what the devices fired before the listeners' record starts
  std::function<void(ArmedRun&)> events;  // what the devices fire
  std::vector<Received> data;             // what the data store hears
  std::vector<Received> state;            // what the acquisition hears
};

TEST(EventRelayTest, Rules) {
  const RelayCase cases[] = {
      {"one device: data goes through as it came",
       1,
       {},
       [](ArmedRun& r) { r[0].FireData(-1, -1); },
       {{ids::kDeviceDataAvailable, {"bool:0", "i4:-1", "i4:-1"}}},
       {}},
      {"two devices: data without a device's scan number",
       2,
       {},
       [](ArmedRun& r) { r[1].FireData(2, 7); },
       {{ids::kDeviceDataAvailable, {"bool:0", "i4:-1", "i4:-1"}}},
       {}},
      {"one device: started and finished",
       1,
       {},
       [](ArmedRun& r) { r[0].FireStarted(), r[0].FireFinished(); },
       {{ids::kDeviceAcqStarted, {}}, {ids::kDeviceAcqFinished, {}}},
       {}},
      {"two devices: started and finished once, after the last device",
       2,
       {},
       [](ArmedRun& r) { r[0].FireStarted(), r[1].FireStarted(), r[0].FireFinished(), r[1].FireFinished(); },
       {{ids::kDeviceAcqStarted, {}}, {ids::kDeviceAcqFinished, {}}},
       {}},
      {"one device: every state, repeats too, and Active once",
       1,
       {},
       [](ArmedRun& r) { r[0].FireState(asAcquiringData), r[0].FireState(asAcquiringData), r[0].FireState(asIdle); },
       {},
       {{ids::kState, {"i4:3"}},
        {ids::kActive, {"i2:-1"}},
        {ids::kState, {"i4:3"}},
        {ids::kState, {"i4:0"}},
        {ids::kActive, {"i2:0"}}}},
      {"two devices: from waiting to acquiring, one state change for the acquisition",
       2,
       [](ArmedRun& r) { r[0].FireState(asWaitingForStart), r[1].FireState(asWaitingForStart); },
       [](ArmedRun& r) { r[0].FireState(asAcquiringData), r[1].FireState(asAcquiringData); },
       {},
       {{ids::kState, {"i4:3"}}}},
      {"two devices: one acquiring while the other still waits: the acquisition still waits",
       2,
       [](ArmedRun& r) { r[0].FireState(asWaitingForStart), r[1].FireState(asWaitingForStart); },
       [](ArmedRun& r) { r[0].FireState(asAcquiringData); },
       {},
       {}},
      {"two devices: the first idle device makes the acquisition idle, once",
       2,
       [](ArmedRun& r) { r[0].FireState(asWaitingForStart), r[1].FireState(asWaitingForStart); },
       [](ArmedRun& r) {
         r[0].FireState(asAcquiringData), r[1].FireState(asAcquiringData);
         r[0].FireState(asIdle), r[1].FireState(asIdle);
       },
       {},
       {{ids::kState, {"i4:3"}}, {ids::kState, {"i4:0"}}, {ids::kActive, {"i2:0"}}}},
      {"one device: every completion status",
       1,
       {},
       [](ArmedRun& r) { r[0].FireCompletion(acsComplete), r[0].FireCompletion(acsComplete); },
       {},
       {{ids::kStatus, {"i4:0"}}, {ids::kStatus, {"i4:0"}}}},
      {"two devices: complete only when both are",
       2,
       [](ArmedRun& r) { r[0].FireCompletion(acsPending), r[1].FireCompletion(acsPending); },
       [](ArmedRun& r) { r[0].FireCompletion(acsComplete), r[1].FireCompletion(acsComplete); },
       {},
       {{ids::kStatus, {"i4:0"}}}},
      {"two devices: an abort outranks the other's completion",
       2,
       [](ArmedRun& r) { r[0].FireCompletion(acsPending), r[1].FireCompletion(acsPending); },
       [](ArmedRun& r) { r[0].FireCompletion(acsComplete), r[1].FireCompletion(acsAborted); },
       {},
       {{ids::kStatus, {"i4:2"}}}},
      {"one device: Active as it comes",
       1,
       {},
       [](ArmedRun& r) { r[0].FireActive(true), r[0].FireActive(true); },
       {},
       {{ids::kActive, {"i2:-1"}}, {ids::kActive, {"i2:-1"}}}},
  };
  for (const RelayCase& c : cases) {
    ArmedRun run(c.devices);
    // Arming left the devices waiting for the start and pending; the relay
    // memory starts from an idle, complete, inactive acquisition.
    if (c.before) c.before(run);
    run.data->received.clear();
    run.state->received.clear();
    c.events(run);
    EXPECT_EQ(run.data->received, c.data) << c.name;
    EXPECT_EQ(run.state->received, c.state) << c.name;
  }
}

TEST(EventRelayTest, TheLastDeviceToFinishEndsTheSubscriptions) {
  ArmedRun run(2);
  ASSERT_EQ(run[0].Listeners(), 1u);
  ASSERT_EQ(run[1].Listeners(), 1u);
  run[0].FireFinished();
  EXPECT_TRUE(run.data->received.empty());
  EXPECT_EQ(run[1].Listeners(), 1u);
  run[1].FireFinished();
  EXPECT_EQ(run.data->received, (std::vector<Received>{{ids::kDeviceAcqFinished, {}}}));
  EXPECT_EQ(run[0].Listeners(), 0u);
  EXPECT_EQ(run[1].Listeners(), 0u);
}

TEST(EventRelayTest, ADeviceThatOutlivesTheScanListFindsNobody) {
  ArmedRun run(1);
  CComPtr<FakeDevice> device(&run[0]);
  run.data.reset();
  run.state.reset();
  run.acq.Release();  // the acquisition, its configuration and scan list go
  EXPECT_EQ(device->Listeners(), 0u);
  device->FireState(asIdle);  // nobody listens, nothing breaks
}

}  // namespace
}  // namespace scan_list_test
