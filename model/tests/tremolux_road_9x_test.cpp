// The whole road to a Tremolux unit under the 9x personality: on a machine
// with the unit on LPT1, the model's acquisition reaches it through
// libvorq's 9x route and TRMLUX0, and its two direct inputs come back from
// FetchData as their volts, in two runs back to back.
#include <gtest/gtest.h>

#include <string>

#include "devices_road_fixture.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "quendo/devices.h"
#include "sim/tremolux.h"
#include "tremolux_first_port.h"

namespace devices_test {
namespace {

using vorq::api::testing::FirstPortTremolux;
using vorq::api::testing::kFirstPortTremolux;

class TremoluxWindows9xRoadTest : public RoadAcquisitionTest {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(kernel::OsFamily::Windows9x);
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(vorq::api::testing::UseTremoluxOnFirstPort(folder_), "");
  }
  void TearDown() override {
    RoadAcquisitionTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
  void ReleaseDevices() override { unit_.Release(); }

  CComPtr<IDevice> unit_;
};

TEST_F(TremoluxWindows9xRoadTest, AThousandScansOfTwoDirectInputsComeBackAsTheirVoltsTwice) {
  // +2.5 V and +7.5 V on -10..10 V, in the converter's codes.
  FirstPortTremolux().setInputSignal(1, sim::InputSignal{.level = 8192});
  FirstPortTremolux().setInputSignal(2, sim::InputSignal{.level = 24575});
  ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8(kFirstPortTremolux), Missing(), &unit_), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(unit_, dbcTremoluxChannel1, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(unit_, dbcTremoluxChannel2, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanRate(2000.0f), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanCount(1000), S_OK) << TakeErrorText();
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == 1000; })) << "run " << run;
    ASSERT_EQ(Completion(), acsComplete) << "run " << run << ": " << TakeErrorText();
    EXPECT_TRUE(kernel::IsDriverRunning("TRMLUX0"));
    EXPECT_FALSE(kernel::IsDriverRunning("TRMLUX")) << "the 9x route loads no NT driver";
    ExpectLevels(1000, 1000);
  }
}

}  // namespace
}  // namespace devices_test
