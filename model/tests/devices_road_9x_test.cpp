// The whole road under the 9x personality: the model's acquisition reaches
// each family's device through libvorq's 9x route and the VxD that serves
// it, and its two inputs come back from FetchData as their volts.
#include <functional>
#include <string>

#include "devices_road_fixture.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "sim/ostrane2000.h"
#include "sim/pelmora2000.h"

namespace devices_test {
namespace {

struct VxdFamily {
  const char* alias;  // the device's name in the default store
  const char* vxd;    // the VxD that serves it
  std::function<void(std::uint32_t input, const sim::InputSignal&)> setInput;
};

const VxdFamily kFamilies[] = {
    {"PciBoard", "VYX2K0", [](std::uint32_t input, const sim::InputSignal& signal) { Board().setInputSignal(input, signal); }},
    {"Unit1", "PELMR2K0",
     [](std::uint32_t input, const sim::InputSignal& signal) { ParallelUnit().setInputSignal(input, signal); }},
};

class Windows9xRoadTest : public RoadAcquisitionTest, public ::testing::WithParamInterface<VxdFamily> {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(kernel::OsFamily::Windows9x);
    RoadAcquisitionTest::SetUp();
  }
  void TearDown() override {
    RoadAcquisitionTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
  void ReleaseDevices() override { device_.Release(); }

  CComPtr<IDevice> device_;
};

TEST_P(Windows9xRoadTest, AThousandScansComeBackAsTheirVoltsThroughTheVxd) {
  const VxdFamily& family = GetParam();
  family.setInput(0, sim::InputSignal{.level = 8192});   // +2.5 V on -10..10 V
  family.setInput(1, sim::InputSignal{.level = 16384});  // +7.5 V on 0..10 V
  ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8(family.alias), Missing(), &device_), S_OK) << TakeErrorText();
  AddTwoInputs(device_);
  ASSERT_EQ(config_->put_ScanRate(10000.0f), S_OK);
  ASSERT_EQ(config_->put_ScanCount(1000), S_OK);
  // Twice: a second run right after the first goes through the same VxD.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == 1000; })) << "run " << run;
    EXPECT_EQ(Completion(), acsComplete);
    EXPECT_TRUE(kernel::IsDriverRunning(family.vxd));
    ExpectLevels(1000, 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, Windows9xRoadTest, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.alias); });

}  // namespace
}  // namespace devices_test
