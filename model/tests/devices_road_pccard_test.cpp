// A PC card on the whole road: the default machine's Vyx/216B in socket 0,
// found by its name in the default store, its two inputs coming back from
// FetchData at their simulated levels. Under the NT personality Vyxpcc
// drives it (the host gave it the card through Plug and Play); under the 9x
// personality the one VxD of every card, VYXPCC, bound to it by its name.
#include <stdexcept>

#include "devices_road_fixture.h"
#include "kernel/os_family.h"
#include "kernel/service.h"
#include "sim/pc_card.h"

namespace devices_test {
namespace {

struct Personality {
  const char* name;
  kernel::OsFamily family;
  const char* driver;  // what serves the card
};

const Personality kPersonalities[] = {
    {"NT", kernel::OsFamily::WindowsNT, "Vyxpcc"},
    {"Windows9x", kernel::OsFamily::Windows9x, "VYXPCC"},
};

class PcCardRoadTest : public RoadAcquisitionTest, public ::testing::WithParamInterface<Personality> {
 protected:
  void SetUp() override {
    kernel::SetOsFamily(GetParam().family);
    RoadAcquisitionTest::SetUp();
  }
  void TearDown() override {
    RoadAcquisitionTest::TearDown();
    kernel::SetOsFamily(kernel::OsFamily::WindowsNT);
  }
  void ReleaseDevices() override { device_.Release(); }

  sim::PcCard& Card() {
    for (const auto& model : sim::runningMachine()->devices()) {
      if (auto* card = dynamic_cast<sim::PcCard*>(model.get())) return *card;
    }
    throw std::runtime_error("no PC card in the machine");
  }

  CComPtr<IDevice> device_;
};

TEST_P(PcCardRoadTest, TwoDirectInputsComeBackAtTheirLevels) {
  Card().setInputVolts(0, 2.5);
  Card().setInputVolts(1, -4.0);
  ASSERT_EQ(devices_->AddByName(CComBSTR(u"VyxPCCard0"), Missing(), &device_), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel0, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(device_, dbcVyxChannel1, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  // Fast enough that the card's FIFO passes its threshold before long.
  ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanCount(100), S_OK);
  ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
  EXPECT_TRUE(kernel::IsDriverRunning(GetParam().driver));
  ASSERT_TRUE(WaitFor([&] { return Ended(); })) << "the run did not end";
  EXPECT_EQ(Completion(), acsComplete);
  com::SafeArray data;
  LONG returned = 0;
  ASSERT_EQ(store_->FetchData(&data, CComVariant(0), &returned), S_OK) << TakeErrorText();
  ASSERT_EQ(returned, 100);
  const auto values = data.Access<float>();
  ASSERT_EQ(values.size(), 200u);
  for (std::size_t k = 0; k < values.size(); k += 2) {
    ASSERT_NEAR(values[k], 2.5f, 0.001f) << "scan " << k / 2;
    ASSERT_NEAR(values[k + 1], -4.0f, 0.001f) << "scan " << k / 2;
  }
}

INSTANTIATE_TEST_SUITE_P(Personalities, PcCardRoadTest, ::testing::ValuesIn(kPersonalities),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devices_test
