// Thermocouple cards on the whole road of the default simulated machine: a
// Pxm19 and a Pxm81 on the Ostrane/2000 board's base channels 15 and 14,
// their inputs at known temperatures (and one at a known voltage) against a
// cold junction at 25.0 degC, through libvorq, the board's driver and the
// simulated cards, and back from FetchData in each channel's units.
#include <gtest/gtest.h>

#include <vector>

#include "acquisition_test_support.h"
#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "quendo/cards_pxm.h"
#include "quendo/conditions.h"
#include "sim/machine_description.h"

namespace devices_test {
namespace {

constexpr LONG kScans = 10;
constexpr float kHalfDegreeC = 0.5f;
constexpr float kHalfDegreeF = 0.5f * 1.8f;

// What each listed channel reads, in scan-list order.
struct Expected {
  float value;
  float within;
};
// Pxm19: the sensor, 2 (J, 100 degC), 3 (K, 250 degC), 4 (J, -20 degC in degF);
// Pxm81: 1 (K, 300 degC), 2 (50 mV on its +-0.1 V range: 0.05 V at the card's
// gain factor of 99.915), 3 (J, 150 degC), 4 (K, -50 degC).
const std::vector<Expected> kExpected = {{25.0f, kHalfDegreeC},  {100.0f, kHalfDegreeC},   {250.0f, kHalfDegreeC},
                                         {-4.0f, kHalfDegreeF},  {300.0f, kHalfDegreeC},   {0.05f * 100.0f / 99.915f, 1e-4f},
                                         {150.0f, kHalfDegreeC}, {-50.0f, kHalfDegreeC}};

class ThermocoupleRoadTest : public RoadAcquisitionTest {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    if (HasFatalFailure()) return;
    Board().fitCard({"Pxm19", 15, {{"coldJunction", "25.0"}},
                     {{2, {{"celsius", "100"}}}, {3, {{"celsius", "250"}, {"type", "K"}}}, {4, {{"celsius", "-20"}}}}});
    Board().fitCard({"Pxm81", 14, {{"coldJunction", "25.0"}},
                     {{1, {{"celsius", "300"}, {"type", "K"}}},
                      {2, {{"volts", "0.05"}}},
                      {3, {{"celsius", "150"}}},
                      {4, {{"celsius", "-50"}, {"type", "K"}}}}});
    ASSERT_EQ(devices_->Add(dtOstrane2000, Missing(), &device_), S_OK) << TakeErrorText();
    pxm19_ = AddCard(aitPxm19, dbcVyxChannel15);
    pxm81_ = AddCard(aitPxm81, dbcVyxChannel14);
    ASSERT_TRUE(pxm19_ && pxm81_);
    Select(Channel(pxm19_, 3), rtTypeK);
    ASSERT_EQ(Channel(pxm19_, 4)->put_EngrUnits(utDegreesF), S_OK);
    Select(Channel(pxm81_, 2), rtTypeK);
    Select(Channel(pxm81_, 3), rtBipolar0_1);
    Select(Channel(pxm81_, 5), rtTypeK);
    for (LONG position : {1, 2, 3, 4}) ASSERT_EQ(Channel(pxm19_, position)->AddToScanList(), S_OK) << TakeErrorText();
    for (LONG position : {2, 3, 4, 5}) ASSERT_EQ(Channel(pxm81_, position)->AddToScanList(), S_OK) << TakeErrorText();
    UseScans();
  }
  void TearDown() override {
    Board().removeCard(14);
    Board().fitCard({"Pxm19", 15, {{"coldJunction", "25"}}, {{2, {{"celsius", "100"}}}, {3, {{"celsius", "250"}}}}});
    RoadAcquisitionTest::TearDown();
  }
  void ReleaseDevices() override {
    pxm19_.Release();
    pxm81_.Release();
    device_.Release();
  }

  CComPtr<IAnalogInput> AddCard(AnalogInputType type, DeviceBaseChannel base) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> card;
    EXPECT_EQ(inputs->Add(type, base, Missing(), &card), S_OK) << TakeErrorText();
    return card;
  }
  static CComPtr<IInputChannel> Channel(IAnalogInput* card, LONG position) {
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(card->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(position, &channel), S_OK);
    return channel;
  }
  static void Select(IInputChannel* channel, RangeType type) {
    CComPtr<IRanges> ranges;
    ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
    CComPtr<IRange> range;
    ASSERT_EQ(ranges->get_ItemByType(type, &range), S_OK);
    ASSERT_EQ(channel->put_SelectedRange(range), S_OK);
  }
  void UseScans() {
    ASSERT_EQ(config_->put_ScanRate(100.0f), S_OK);
    ASSERT_EQ(config_->put_ScanCount(kScans), S_OK);
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    CComPtr<IStart> immediate;
    ASSERT_EQ(starts->get_ItemByType(sttImmediate, &immediate), S_OK);
    ASSERT_EQ(immediate->UseAsAcqStart(), S_OK);
  }
  // Arms, runs the scans to the end and checks every value of every scan.
  void RunAndExpect() {
    ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == kScans; }));
    ASSERT_EQ(Completion(), acsComplete);
    com::SafeArray data;
    LONG returned = 0;
    ASSERT_EQ(store_->FetchData(&data, CComVariant(kScans), &returned), S_OK) << TakeErrorText();
    ASSERT_EQ(returned, kScans);
    auto values = data.Access<float>();
    const std::size_t width = kExpected.size();
    ASSERT_EQ(values.size(), width * kScans);
    for (std::size_t k = 0; k < static_cast<std::size_t>(kScans); ++k)
      for (std::size_t p = 0; p < width; ++p)
        ASSERT_NEAR(values[k * width + p], kExpected[p].value, kExpected[p].within) << "scan " << k << " item " << p;
    ASSERT_EQ(acq_->Disarm(), S_OK) << TakeErrorText();
  }

  CComPtr<IDevice> device_;
  CComPtr<IAnalogInput> pxm19_;
  CComPtr<IAnalogInput> pxm81_;
};

TEST_F(ThermocoupleRoadTest, TemperaturesComeBackWithAndWithoutZeroCompensation) {
  RunAndExpect();
  ASSERT_EQ(pxm19_.As<IPxm19>()->put_Compensation(ctNone), S_OK);
  RunAndExpect();
}

TEST_F(ThermocoupleRoadTest, ASavedAcquisitionLoadsAndRunsTheSame) {
  ASSERT_EQ(pxm19_.As<IPxm19>()->put_Compensation(ctNone), S_OK);
  RunAndExpect();
  const CComBSTR file = CComBSTR::FromUtf8((folder_ / "thermocouples.xml").string());
  ASSERT_EQ(system_->SaveAcq(1, file), S_OK) << TakeErrorText();
  ReleaseDevices();
  devices_.Release();
  config_.Release();
  store_.Release();
  ASSERT_EQ(system_->RemoveByIndex(1), S_OK);
  acq_.Release();

  ASSERT_EQ(system_->LoadAcq(file, &acq_), S_OK) << TakeErrorText();
  ASSERT_EQ(acq_->get_Config(&config_), S_OK);
  ASSERT_EQ(acq_->get_DataStore(&store_), S_OK);
  ASSERT_EQ(acq_->get_Devices(&devices_), S_OK);
  ASSERT_EQ(devices_->get_Item(1, &device_), S_OK);
  CComPtr<IAnalogInputs> inputs;
  ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
  CComPtr<IAnalogInput> card;
  ASSERT_EQ(inputs->get_Item(1, &card), S_OK);
  CompensationType compensation = ctShortedChannel;
  ASSERT_EQ(card.As<IPxm19>()->get_Compensation(&compensation), S_OK);
  EXPECT_EQ(compensation, ctNone);
  RunAndExpect();
}

}  // namespace
}  // namespace devices_test
