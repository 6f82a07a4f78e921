// A PC card on the whole road: the default machine's Vyx/216B in socket 0,
// found by its name in the default store, its two inputs coming back from
// FetchData at their simulated levels. Under the NT personality Vyxpcc
// drives it (the host gave it the card through Plug and Play); under the 9x
// personality the one VxD of every card, VYXPCC, bound to it by its name.
#include <stdexcept>
#include <string>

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

// Every range the card's input offers reads a level held at 80 % of its top
// within two counts of that range: the gain the channel asks for is the one
// the card sets.
TEST_P(PcCardRoadTest, EveryOfferedRangeReadsTheLevelHeld) {
  ASSERT_EQ(devices_->AddByName(CComBSTR(u"VyxPCCard0"), Missing(), &device_), S_OK) << TakeErrorText();
  CComPtr<IInputChannel> channel = AddDirect(device_, dbcVyxChannel0, rtBipolar10);
  ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanCount(20), S_OK);
  CComPtr<IRanges> ranges;
  ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
  LONG offered = 0;
  ASSERT_EQ(ranges->get_Count(&offered), S_OK);
  ASSERT_GT(offered, 0);
  for (LONG index = 1; index <= offered; ++index) {
    CComPtr<IRange> range;
    ASSERT_EQ(ranges->get_Item(index, &range), S_OK);
    FLOAT top = 0;
    ASSERT_EQ(range->get_Maximum(&top), S_OK);
    SCOPED_TRACE("range of +/-" + std::to_string(top) + " V");
    ASSERT_EQ(channel->put_SelectedRange(range), S_OK) << TakeErrorText();
    const double held = 0.8 * top;
    Card().setInputVolts(0, held);
    ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    ASSERT_TRUE(WaitFor([&] { return Ended(); })) << "the run did not end";
    ASSERT_EQ(Completion(), acsComplete);
    com::SafeArray data;
    LONG returned = 0;
    ASSERT_EQ(store_->FetchData(&data, CComVariant(0), &returned), S_OK) << TakeErrorText();
    ASSERT_EQ(returned, 20);
    const float count = top / 32768;
    for (float value : data.Access<float>()) ASSERT_NEAR(value, held, 2 * count);
  }
}

INSTANTIATE_TEST_SUITE_P(Personalities, PcCardRoadTest, ::testing::ValuesIn(kPersonalities),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devices_test
