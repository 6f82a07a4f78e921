// The end of a run as a client in the multithreaded apartment sees it: the
// run's end arrives on the transfer thread while the client polls, and once
// the acquisition reads as complete (or a handler hears it end), it takes new
// settings and arms again at once, the way the scan-list utility's
// auto-range restores what it changed.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "acquisition_test_support.h"
#include "api_fixture.h"
#include "com/dispatch_sink.h"
#include "devices_road_support.h"
#include "devices_test_support.h"
#include "quendo/analog_io.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "quendo/events.h"
#include "quendo/ranges_units.h"

namespace devices_test {
namespace {

class RunEndTest : public vorq::api::testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    entered_ = true;
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    CComPtr<IDevices> devices;
    ASSERT_EQ(acq_->get_Devices(&devices), S_OK);
    CComPtr<IDevice> board;
    ASSERT_EQ(devices->Add(dtOstrane2000, Missing(), &board), S_OK) << TakeErrorText();
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(board->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(inputs->Add(aitDirect, dbcVyxChannel0, Missing(), &input), S_OK) << TakeErrorText();
    ASSERT_EQ(input->AddToScanList(), S_OK) << TakeErrorText();
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(input->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
    ASSERT_EQ(channel->get_Ranges(&ranges_), S_OK);
    ASSERT_EQ(acq_->get_Config(&config_), S_OK);
    CComPtr<IStops> stops;
    ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
    ASSERT_EQ(stops->get_ItemByType(sptScanCount, &scanCountStop_), S_OK);
    ASSERT_EQ(scanCountStop_->UseAsAcqStop(), S_OK);
    ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK);
  }
  void TearDown() override {
    if (point_) point_->Unadvise(cookie_);
    point_.Release();
    sink_.Release();
    if (acq_) acq_->Abort();
    scanCountStop_.Release();
    ranges_.Release();
    config_.Release();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    SetErrorInfo(0, nullptr);
    if (entered_) CoUninitialize();
    ApiTest::TearDown();
  }

  // What the client does once the run reads as over, as the auto-range
  // does: a range chosen, the stop, scan count and rate given back.
  HRESULT Reconfigure(LONG scans) {
    CComPtr<IRange> range;
    RETURN_IF_FAILED(ranges_->get_Item(2, &range));
    RETURN_IF_FAILED(range->UseAsSelectedRange());
    RETURN_IF_FAILED(scanCountStop_->UseAsAcqStop());
    RETURN_IF_FAILED(config_->put_ScanCount(scans));
    return config_->put_ScanRate(1000.0f);
  }

  AcqCompletionStatus Completion() {
    AcqCompletionStatus status = acsPending;
    EXPECT_EQ(acq_->get_CompletionStatus(&status), S_OK);
    return status;
  }

  // A handler of the acquisition's CompletionStatusChanged that, whenever
  // the acquisition itself reads as over, reconfigures it on the spot.
  void ReconfigureFromTheEndEvent() {
    std::vector<com::DispatchSink::Method> methods;
    methods.push_back({quendo::acq_events::kCompletionStatusChanged, "CompletionStatusChanged", 1,
                       [this](const com::DispArgs&) {
                         if (Completion() == acsPending) return S_OK;
                         const HRESULT hr = Reconfigure(20);
                         const std::lock_guard lock(mutex_);
                         fromEvent_.push_back(hr);
                         return S_OK;
                       }});
    sink_ = com::Make<com::DispatchSink>(DIID__IAcqEvents, std::move(methods));
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(acq_->QueryInterface(IConnectionPointContainer::iid, reinterpret_cast<void**>(&container)), S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID__IAcqEvents, &point_), S_OK);
    ASSERT_EQ(point_->Advise(sink_, &cookie_), S_OK);
  }

  bool entered_ = false;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IConfig> config_;
  CComPtr<IStop> scanCountStop_;
  CComPtr<IRanges> ranges_;
  CComPtr<com::DispatchSink> sink_;
  CComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
  std::mutex mutex_;
  std::vector<HRESULT> fromEvent_;
};

TEST_F(RunEndTest, AnAcquisitionThatReadsCompleteTakesNewSettingsAndArmsAgainAtOnce) {
  ReconfigureFromTheEndEvent();
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(config_->put_ScanCount(10), S_OK) << TakeErrorText();
    ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    ASSERT_TRUE(WaitFor([&] { return Completion() != acsPending; }));
    EXPECT_EQ(Completion(), acsComplete);
    EXPECT_EQ(Reconfigure(10), S_OK) << TakeErrorText();
  }
  const std::lock_guard lock(mutex_);
  for (const HRESULT hr : fromEvent_) EXPECT_EQ(hr, S_OK) << "a handler that saw the run over could not reconfigure";
}

}  // namespace
}  // namespace devices_test
