// Thermocouple cards on the whole road of the default simulated machine: a
// Pxm19 and a Pxm81 on the Ostrane/2000 board's base channels 15 and 14,
// their inputs at known temperatures (and one at a known voltage) against a
// cold junction at 25.0 degC, through libvorq, the board's driver and the
// simulated cards, and back from FetchData in each channel's units. Then a
// table of single cards: a Pxm90 spanning four of the unit's base channels,
// and 82-series cards whose two cold junctions sit at different temperatures.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "acquisition_test_support.h"
#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "devices_road_support.h"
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

// Scans at 100 Hz started at once, and the helpers of the cases.
class ThermocoupleRoad : public RoadAcquisitionTest {
 protected:
  CComPtr<IAnalogInput> AddCard(IDevice* device, AnalogInputType type, DeviceBaseChannel base) {
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(device->get_AnalogInputs(&inputs), S_OK);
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
  void RunAndExpect(const std::vector<Expected>& expected) {
    ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    ASSERT_TRUE(WaitFor([&] { return Ended() && Available() == kScans; }));
    ASSERT_EQ(Completion(), acsComplete);
    com::SafeArray data;
    LONG returned = 0;
    ASSERT_EQ(store_->FetchData(&data, CComVariant(kScans), &returned), S_OK) << TakeErrorText();
    ASSERT_EQ(returned, kScans);
    auto values = data.Access<float>();
    const std::size_t width = expected.size();
    ASSERT_EQ(values.size(), width * kScans);
    for (std::size_t k = 0; k < static_cast<std::size_t>(kScans); ++k)
      for (std::size_t p = 0; p < width; ++p)
        ASSERT_NEAR(values[k * width + p], expected[p].value, expected[p].within) << "scan " << k << " item " << p;
    ASSERT_EQ(acq_->Disarm(), S_OK) << TakeErrorText();
  }
};

class ThermocoupleRoadTest : public ThermocoupleRoad {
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
    pxm19_ = AddCard(device_, aitPxm19, dbcVyxChannel15);
    pxm81_ = AddCard(device_, aitPxm81, dbcVyxChannel14);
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

  CComPtr<IDevice> device_;
  CComPtr<IAnalogInput> pxm19_;
  CComPtr<IAnalogInput> pxm81_;
};

TEST_F(ThermocoupleRoadTest, TemperaturesComeBackWithAndWithoutZeroCompensation) {
  RunAndExpect(kExpected);
  ASSERT_EQ(pxm19_.As<IPxm19>()->put_Compensation(ctNone), S_OK);
  RunAndExpect(kExpected);
}

TEST_F(ThermocoupleRoadTest, ASavedAcquisitionLoadsAndRunsTheSame) {
  ASSERT_EQ(pxm19_.As<IPxm19>()->put_Compensation(ctNone), S_OK);
  RunAndExpect(kExpected);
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
  RunAndExpect(kExpected);
}

// ---- one card per case ----

// A thermocouple on the card: its channel number, type and temperature.
struct Junction {
  LONG number;
  RangeType type;
  const char* letter;
  float celsius;
};

struct SingleCardCase {
  const char* name;
  bool onUnit;  // the parallel Pelmora/2000 unit, else the Ostrane/2000 board
  AnalogInputType type;
  const char* kind;
  unsigned base;
  std::vector<sim::Setting> settings;  // the card's cold junctions
  std::vector<Junction> scanned;       // in scan-list order
};

void PrintTo(const SingleCardCase& c, std::ostream* out) { *out << c.name; }

// Each of the Pxm90's four blocks reads the sensor at its own first position,
// the four at different temperatures.
const SingleCardCase kSingleCards[] = {
    {"Pxm90InAllFourBlocksOnTheUnit",
     true,
     aitPxm90,
     "Pxm90",
     2,
     {{"coldJunction1", "25"}, {"coldJunction2", "35"}, {"coldJunction3", "15"}, {"coldJunction4", "45"}},
     {{37, rtTypeK, "K", -40.0f},
      {5, rtTypeK, "K", 150.0f},
      {20, rtTypeJ, "J", 80.0f},
      {42, rtTypeK, "K", 600.0f},
      {50, rtTypeT, "T", 120.0f},
      {33, rtTypeJ, "J", 300.0f}}},
    {"Pxm83WithItsJunctionsApartOnTheBoard",
     false,
     aitPxm83,
     "Pxm83",
     3,
     {{"coldJunction1", "20"}, {"coldJunction2", "30"}},
     {{11, rtTypeK, "K", 400.0f}, {3, rtTypeK, "K", 200.0f}, {12, rtTypeJ, "J", 100.0f}, {7, rtTypeT, "T", -60.0f}}},
    {"Pxm84WithItsJunctionsApartOnTheUnit",
     true,
     aitPxm84,
     "Pxm84",
     12,
     {{"coldJunction1", "35"}, {"coldJunction2", "15"}},
     {{9, rtTypeE, "E", 250.0f}, {1, rtTypeJ, "J", 500.0f}}},
};

class SingleThermocoupleCard : public ThermocoupleRoad, public ::testing::WithParamInterface<SingleCardCase> {
 protected:
  void TearDown() override {
    const SingleCardCase& c = GetParam();
    if (c.onUnit) {
      ParallelUnit().removeCard(c.base);
    } else {
      Board().removeCard(c.base);
    }
    RoadAcquisitionTest::TearDown();
  }
  void ReleaseDevices() override {
    card_.Release();
    device_.Release();
  }

  CComPtr<IDevice> device_;
  CComPtr<IAnalogInput> card_;
};

TEST_P(SingleThermocoupleCard, ReadsEachThermocoupleAgainstItsOwnJunction) {
  const SingleCardCase& c = GetParam();
  sim::CardDescription description{c.kind, c.base, c.settings, {}};
  std::vector<Expected> expected;
  for (const Junction& j : c.scanned) {
    description.inputs.push_back(
        {static_cast<unsigned>(j.number), {{"celsius", std::to_string(j.celsius)}, {"type", j.letter}}});
    expected.push_back({j.celsius, kHalfDegreeC});
  }
  // The card as a machine description gives it, inputs of every block included.
  const sim::DescriptionResult read = sim::parseMachineDescription(sim::machineDescriptionToXml(
      sim::MachineDescription{"cards", {}, {sim::DeviceDescription{"ostrane2000", {}, {}, {description}}}}));
  ASSERT_TRUE(read.ok()) << read.error;
  description = read.description->devices.at(0).cards.at(0);
  if (c.onUnit) {
    ParallelUnit().fitCard(description);
    ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8("Unit1"), Missing(), &device_), S_OK) << TakeErrorText();
  } else {
    Board().fitCard(description);
    ASSERT_EQ(devices_->Add(dtOstrane2000, Missing(), &device_), S_OK) << TakeErrorText();
  }
  card_ = AddCard(device_, c.type, static_cast<DeviceBaseChannel>(c.base));
  ASSERT_TRUE(card_);
  for (const Junction& j : c.scanned) {
    CComPtr<IInputChannel> channel = Channel(card_, j.number + 1);
    ASSERT_TRUE(channel);
    Select(channel, j.type);
    ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  }
  UseScans();
  RunAndExpect(expected);
}

INSTANTIATE_TEST_SUITE_P(Cards, SingleThermocoupleCard, ::testing::ValuesIn(kSingleCards),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace devices_test
