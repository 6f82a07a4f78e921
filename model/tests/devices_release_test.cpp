// A run the client lets go of while it still goes (manual start and manual
// stop, so it never ends by itself): once the client has released the
// acquisition and closed the system, the device is free at once, in either
// apartment, the board and the parallel-port unit alike.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "api_fixture.h"
#include "com/apartment.h"
#include "devices_road_support.h"
#include "devices_test_support.h"
#include "quendo/analog_io.h"
#include "quendo/conditions.h"
#include "quendo/config.h"
#include "vorq/vorq.h"

namespace devices_test {
namespace {

struct ReleaseCase {
  const char* name;
  DWORD apartment;
  const char* alias;   // the device as libvorq names it
  bool byType;         // added by its type (the board) or by its name (the unit)
  bool keepDevice;     // the client still holds the device when the rest goes
};

void PrintTo(const ReleaseCase& c, std::ostream* out) { *out << c.name; }

const ReleaseCase kCases[] = {
    {"BoardInTheMta", COINIT_MULTITHREADED, "PciBoard", true, false},
    {"BoardInAnSta", COINIT_APARTMENTTHREADED, "PciBoard", true, false},
    {"UnitInTheMta", COINIT_MULTITHREADED, "Unit1", false, false},
    {"UnitInAnSta", COINIT_APARTMENTTHREADED, "Unit1", false, false},
    {"HeldBoardInAnSta", COINIT_APARTMENTTHREADED, "PciBoard", true, true},
    {"HeldUnitInTheMta", COINIT_MULTITHREADED, "Unit1", false, true},
};

class ReleaseTest : public vorq::api::testing::ApiTest, public ::testing::WithParamInterface<ReleaseCase> {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, GetParam().apartment)));
    entered_ = true;
  }
  void TearDown() override {
    device_.Release();
    acq_.Release();
    system_.Release();
    SetErrorInfo(0, nullptr);
    // An apartment that ends runs the releases still queued to it.
    if (entered_) CoUninitialize();
    ApiTest::TearDown();
  }

  // Arms a manual-start, manual-stop run over one direct input and starts it.
  void StartEndlessRun() {
    const ReleaseCase& c = GetParam();
    ASSERT_EQ(quendo::CreateSystemObject(IVyxSystem::iid, reinterpret_cast<void**>(&system_)), S_OK);
    ASSERT_EQ(system_->Add(&acq_), S_OK);
    CComPtr<IDevices> devices;
    ASSERT_EQ(acq_->get_Devices(&devices), S_OK);
    const HRESULT added = c.byType ? devices->Add(dtOstrane2000, Missing(), &device_)
                                   : devices->AddByName(CComBSTR::FromUtf8(c.alias), Missing(), &device_);
    ASSERT_EQ(added, S_OK) << TakeErrorText();
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(inputs->Add(aitDirect, dbcVyxChannel0, Missing(), &input), S_OK) << TakeErrorText();
    ASSERT_EQ(input->AddToScanList(), S_OK) << TakeErrorText();
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    CComPtr<IStart> start;
    ASSERT_EQ(starts->get_ItemByType(sttManual, &start), S_OK);
    ASSERT_EQ(start->UseAsAcqStart(), S_OK);
    CComPtr<IStops> stops;
    ASSERT_EQ(acq_->get_Stops(&stops), S_OK);
    CComPtr<IStop> stop;
    ASSERT_EQ(stops->get_ItemByType(sptManual, &stop), S_OK);
    ASSERT_EQ(stop->UseAsAcqStop(), S_OK);
    CComPtr<IConfig> config;
    ASSERT_EQ(acq_->get_Config(&config), S_OK);
    ASSERT_EQ(config->put_ScanRate(1000.0f), S_OK);
    ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    ASSERT_EQ(acq_->Start(), S_OK) << TakeErrorText();
    // Scans arriving: the run is under way on its transfer thread.
    ASSERT_TRUE(WaitFor([&] {
      DOUBLE scans = 0;
      return SUCCEEDED(acq_->get_AcquiredScans(&scans)) && scans > 0;
    }));
  }

  bool entered_ = false;
  CComPtr<IVyxSystem> system_;
  CComPtr<IAcq> acq_;
  CComPtr<IDevice> device_;
};

TEST_P(ReleaseTest, ADeviceOfARunTheClientLetsGoOfIsFreeAtOnce) {
  const ReleaseCase& c = GetParam();
  StartEndlessRun();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(open(c.alias), VYX_INVALID_HANDLE) << "the run holds the device";

  if (!c.keepDevice) device_.Release();
  acq_.Release();
  ASSERT_EQ(system_->Close(), S_OK);
  system_.Release();

  // In the multithreaded apartment the transfer thread may hold the last
  // reference to the acquisition for a moment (it reads the run's settings
  // through it); the run then ends on that thread just after Close returns.
  ASSERT_TRUE(WaitFor([&] { return open(c.alias) != VYX_INVALID_HANDLE; }))
      << "error " << vorq::api::testing::lastError();
  if (c.keepDevice) {
    // What the client holds lives on, its run over.
    DeviceType type = dtUnknown;
    EXPECT_EQ(device_->get_DeviceType(&type), S_OK);
    EXPECT_NE(type, dtUnknown);
  }
  // The driver stops at tear-down: nothing of the run holds it.
}

INSTANTIATE_TEST_SUITE_P(Runs, ReleaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devices_test
