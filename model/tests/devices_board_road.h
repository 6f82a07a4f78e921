// The acquisition most whole-road tests start from: the default machine's
// Ostrane/2000 board with two direct inputs, +2.5 V on a -10..10 V input and
// +7.5 V on a 0..10 V one, both in the scan list, in a pumping
// single-threaded apartment.
#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "acquisition_test_support.h"
#include "api_fixture.h"
#include "com/safe_array.h"
#include "devices_road_support.h"
#include "devices_test_support.h"
#include "quendo/analog_io.h"
#include "quendo/config.h"
#include "quendo/data_store.h"
#include "quendo/ranges_units.h"

namespace devices_test {

// Gives each test a configured but unarmed acquisition on the simulated board and takes it down
// afterwards. SetUp sets the board's two levels, then walks from the system object through
// acquisition, device and inputs to the scan list, and keeps the interfaces needed later in
// members. A test arms acq_, polls Completion, Ended or Available, and checks the fetched samples
// with ExpectLevels. TearDown has to cope with a SetUp that stopped at a failed assertion, and it
// releases the interfaces before it leaves the apartment.
class BoardRoadTest : public vorq::api::testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    Board().setInputSignal(0, sim::InputSignal{.level = 8192});   // +2.5 V on -10..10 V
    // Levels are signed counts: 8192 / 32768 x 10 V is 2.5 V, while on the unipolar range (16384 +
    // 32768) / 65536 x 10 V is 7.5 V.
    Board().setInputSignal(1, sim::InputSignal{.level = 16384});  // +7.5 V on 0..10 V
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    CComPtr<IDevices> devices;
    ASSERT_EQ(acq_->get_Devices(&devices), S_OK);
    ASSERT_EQ(devices->Add(dtOstrane2000, Missing(), &device_), S_OK);
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
    // The order of the pairs is the order in the scan list, and so the order of the samples within
    // a scan.
    for (const auto& [base, range] : {std::pair{dbcVyxChannel0, rtBipolar10}, std::pair{dbcVyxChannel1, rtUnipolar10}}) {
      CComPtr<IAnalogInput> input;
      ASSERT_EQ(inputs->Add(aitDirect, base, Missing(), &input), S_OK);
      CComPtr<IInputChannels> channels;
      ASSERT_EQ(input->get_Channels(&channels), S_OK);
      CComPtr<IInputChannel> channel;
      ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
      CComPtr<IRanges> ranges;
      ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
      CComPtr<IRange> selected;
      ASSERT_EQ(ranges->get_ItemByType(range, &selected), S_OK);
      ASSERT_EQ(channel->put_SelectedRange(selected), S_OK);
      ASSERT_EQ(input->AddToScanList(), S_OK);
    }
    ASSERT_EQ(acq_->get_Config(&config_), S_OK);
    ASSERT_EQ(acq_->get_DataStore(&store_), S_OK);
  }
  void TearDown() override {
    // Null when SetUp failed before the acquisition was added.
    if (acq_) acq_->Abort();
    device_.Release();
    config_.Release();
    store_.Release();
    acq_.Release();
    if (system_) system_->Close();
    system_.Release();
    // Drops the thread's pending error object while COM is still up, so the next test doesn't find
    // it.
    SetErrorInfo(0, nullptr);
    CoUninitialize();
    ApiTest::TearDown();
  }

  AcqCompletionStatus Completion() {
    // A failed call leaves this at pending, so Ended() doesn't report an end.
    AcqCompletionStatus status = acsPending;
    EXPECT_EQ(acq_->get_CompletionStatus(&status), S_OK);
    return status;
  }
  bool Ended() { return Completion() != acsPending; }
  LONG Available() {
    CComPtr<_IIntScanList> list = acquisition_test::ScanListOf(acq_).As<_IIntScanList>();
    // -1 is no valid count, so a failed call matches no expected number.
    LONG scans = -1;
    EXPECT_EQ(list->get_AvailableScans(&scans), S_OK);
    return scans;
  }
  // `desired` scans (0: all there are) come back as `expected` scans, each
  // [2.5 V, 7.5 V] within one count.
  void ExpectLevels(LONG desired, LONG expected) {
    com::SafeArray data;
    LONG returned = 0;
    ASSERT_EQ(store_->FetchData(&data, CComVariant(desired), &returned), S_OK) << TakeErrorText();
    ASSERT_EQ(returned, expected);
    auto values = data.Access<float>();
    // Two interleaved values per scan: 2000 scans give 4000 floats.
    ASSERT_EQ(values.size(), static_cast<std::size_t>(2 * expected));
    for (LONG k = 0; k < expected; ++k) {
      ASSERT_NEAR(values[2 * k], 2.5f, kBipolarCount) << "scan " << k;
      ASSERT_NEAR(values[2 * k + 1], 7.5f, kUnipolarCount) << "scan " << k;
    }
  }

  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevice> device_;
  CComPtr<IConfig> config_;
  CComPtr<IDataStore> store_;
};

}  // namespace devices_test
