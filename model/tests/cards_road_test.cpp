// Signal-conditioning cards on the whole road: a card channel of the model
// scans the simulated card fitted on the board's (or the unit's) base
// channel through libvorq and the driver, and comes back in the channel's
// units at the physical input the card was given; the card saw the bank,
// the gain code and the channel options the model chose. An acquisition
// with cards, saved and loaded, scans the same values again.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "acquisition_test_support.h"
#include "com/safe_array.h"
#include "devices_road_fixture.h"
#include "devices_road_support.h"
#include "devices_test_support.h"
#include "quendo/cards_pxm.h"
#include "testing/temp_folder.h"

namespace devices_test {
namespace {

using Options = std::map<std::pair<unsigned, unsigned>, std::uint32_t>;

// One card on both sides of the road: the simulated card with its physical input, and the model
// card with its settings. The two descriptions have to agree, or the value read back will not
// match the input.
struct CardRoadCase {
  const char* name;
  bool onUnit;  // the parallel Pelmora/2000 unit, else the Ostrane/2000 board
  AnalogInputType type;
  sim::CardDescription card;  // its base channel is the model card's too
  // The model counts channels from 1, so channel 9 here is item 10 there.
  unsigned channel;           // on the card, from 0
  // Runs after the card is added and before the channel joins the scan list.
  std::function<void(IInputChannel*)> settle;  // the model channel's settings
  UnitType units;
  float value;
  float tolerance;
  unsigned gainCode;  // of the card's last scan entry
  // Empty when the card must not see a bank at all.
  std::optional<int> bank;
  // Keyed by channel on the card and option number: {{1, 0}, 5} means option 0 of channel 1 was
  // set to 5.
  Options options;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it, a failing case would be printed as raw bytes.
void PrintTo(const CardRoadCase& c, std::ostream* out) { *out << c.name; }

// Quantities belong to the one channel given, while settings apply to the whole card.
sim::CardDescription Card(std::string kind, unsigned base, unsigned channel,
                          std::vector<sim::Setting> quantities, std::vector<sim::Setting> settings = {}) {
  return {std::move(kind), base, std::move(settings), {{channel, std::move(quantities)}}};
}

// A failed assertion returns from this helper only. Callers have to ask HasFatalFailure if they
// must not go on with the wrong range.
void SelectRange(IInputChannel* channel, RangeType type) {
  CComPtr<IRanges> ranges;
  ASSERT_EQ(channel->get_Ranges(&ranges), S_OK);
  CComPtr<IRange> range;
  ASSERT_EQ(ranges->get_ItemByType(type, &range), S_OK) << "range " << type;
  ASSERT_EQ(channel->put_SelectedRange(range), S_OK) << TakeErrorText();
}

// Returns an owning pointer, which keeps the interface alive until the end of the expression that
// calls a setter on it.
template <class Channel>
CComPtr<Channel> As(IInputChannel* channel) {
  return CComPtr<IInputChannel>(channel).As<Channel>();
}

// SavedCards picks rows by index, so a row inserted or moved here changes which cards it runs. The
// base channels differ from row to row, which lets several of these cards sit on one device at
// once.
const CardRoadCase kCases[] = {
    {"Pxm8AttenuatingTo50V", false, aitPxm8, Card("Pxm8", 2, 1, {{"volts", "30"}, {"jumper", "1"}}), 1,
     [](IInputChannel* c) { ASSERT_EQ(As<IPxm8Channel>(c)->put_AttenuationJumper(das50V), S_OK); }, utVolts, 30.0f,
     0.01f, 4, std::nullopt, {}},
    {"Pxm13AtAGainOf100", false, aitPxm13, Card("Pxm13", 4, 9, {{"volts", "0.0321"}}), 9,
     [](IInputChannel* c) { SelectRange(c, rtBipolar0_05); }, utVolts, 0.0321f, 1e-5f, 6, std::nullopt, {}},
    {"Pxm12AtAGainOf8OnTheUnit", true, aitPxm12, Card("Pxm12", 3, 0, {{"volts", "-0.2"}}), 0,
     [](IInputChannel* c) { SelectRange(c, rtBipolar0_3125); }, utVolts, -0.2f, 1e-4f, 11, std::nullopt, {}},
    {"Pxm15BehindItsDivider", false, aitPxm15,
     Card("Pxm15", 5, 3, {{"volts", "4"}, {"resistorA", "10"}, {"resistorB", "990"}}), 3,
     [](IInputChannel* c) {
       // Matches the resistorB of 990 fitted on the simulated card; a different figure would make
       // the model scale the reading by the wrong factor.
       ASSERT_EQ(As<IPxm15Channel>(c)->put_ResistorBOhms(990), S_OK);
       ASSERT_EQ(As<IPxm15Channel>(c)->put_ResistorBLoadType(rbltResistor), S_OK);
     },
     utVolts, 4.0f, 1e-3f, 4, std::nullopt, {}},
    {"Pxm18SwitchedToX100", false, aitPxm18, Card("Pxm18", 6, 2, {{"volts", "0.0123"}, {"jumper", "2"}}), 2,
     [](IInputChannel* c) {
       // The gain is set first, then the range is looked up. The input of 0.0123 V lies inside the
       // 0.025 V range chosen.
       ASSERT_EQ(As<IPxm18Channel>(c)->put_GainSetting(dgsPxm18x100), S_OK);
       SelectRange(c, rtBipolar0_025);
     },
     utVolts, 0.0123f, 1e-5f, 8, std::nullopt, {}},
    {"Pxm70Unipolar", false, aitPxm70, Card("Pxm70", 7, 12, {{"volts", "3.3"}}), 12, [](IInputChannel*) {}, utVolts,
     3.3f, 1e-3f, 8, std::nullopt, {}},
    {"Pxm42With5B31_03", false, aitPxm42, Card("Pxm42", 8, 4, {{"value", "6"}, {"low", "-10"}, {"high", "10"}}), 4,
     [](IInputChannel* c) { SelectRange(c, rt5B31_03); }, utVolts, 6.0f, 2e-3f, 4, std::nullopt, {}},
    {"Pxm4OnBank4WithItsOptions", false, aitPxm4, Card("Pxm4", 9, 1, {{"volts", "0.3"}}), 1,
     [](IInputChannel* c) {
       // Shows up as value 5 of option 0. The other three expected options are those of an
       // untouched channel.
       ASSERT_EQ(As<IPxm4Channel>(c)->put_CutoffFrequency(dcf563Hz), S_OK);
       SelectRange(c, rtBipolar0_5);
     },
     utVolts, 0.3f, 1e-4f, 5, 4, {{{1, 0}, 5}, {{1, 1}, 0}, {{1, 2}, 1}, {{1, 3}, 1}}},
    {"Pxm7OnBank5InHertz", false, aitPxm7, Card("Pxm7", 10, 3, {{"hertz", "250"}, {"maxHz", "1000"}}), 3,
     [](IInputChannel* c) { ASSERT_EQ(As<IPxm7Channel>(c)->put_MaxFreq(1000.0f), S_OK); }, utHz, 250.0f, 0.1f, 4, 5,
     {{{3, 0}, 1}, {{3, 1}, 0}, {{3, 2}, 0}, {{3, 3}, 1000}}},
    {"Pxm9RtdInDegrees", false, aitPxm9, Card("Pxm9", 11, 5, {{"celsius", "123.4"}}), 5, [](IInputChannel*) {},
     utDegreesC, 123.4f, 0.2f, 7, std::nullopt, {}},
    {"Pxm16QuarterBridge", false, aitPxm16, Card("Pxm16", 12, 0, {{"microstrain", "4000"}}), 0,
     [](IInputChannel*) {}, utVolts, 2.0f, 1e-3f, 4, std::nullopt, {}},
    {"Pxm50OnBank1", false, aitPxm50, Card("Pxm50", 13, 6, {{"volts", "60"}}), 6,
     [](IInputChannel* c) { SelectRange(c, rtBipolar100); }, utVolts, 60.0f, 0.05f, 6, 1, {}},
    {"Pxm51OnBank1OnTheUnit", true, aitPxm51, Card("Pxm51", 14, 7, {{"volts", "0.7"}}), 7,
     [](IInputChannel* c) { SelectRange(c, rtBipolar1); }, utVolts, 0.7f, 1e-4f, 6, 1, {}},
};

// A run of kScans scans at 1 kHz, started at once.
constexpr LONG kScans = 20;

// Gives each test a short acquisition and a way to fit the same card to the simulated device and
// to the model. AddCase prepares a card, RunToEnd scans, and ExpectSeen asks the simulated card
// what reached it.
class CardRoadTest : public RoadAcquisitionTest {
 protected:
  void SetUp() override {
    RoadAcquisitionTest::SetUp();
    // An assertion that fails in the base SetUp ends only that function, so without this check the
    // lines below would use members that may not be set.
    if (HasFatalFailure()) return;
    // At 1000 scans per second, the 20 scans take about 20 ms.
    ASSERT_EQ(config_->put_ScanRate(1000.0f), S_OK);
    ASSERT_EQ(config_->put_ScanCount(kScans), S_OK);
    CComPtr<IStarts> starts;
    ASSERT_EQ(acq_->get_Starts(&starts), S_OK);
    CComPtr<IStart> immediate;
    ASSERT_EQ(starts->get_ItemByType(sttImmediate, &immediate), S_OK);
    ASSERT_EQ(immediate->UseAsAcqStart(), S_OK);
  }
  void TearDown() override {
    // The simulated devices do not belong to the fixture object, so a card left fitted could be
    // met by a later test. A card fitted twice is listed twice, and its base is then removed
    // twice.
    for (const auto& [onUnit, base] : fitted_) {
      if (onUnit) {
        ParallelUnit().removeCard(base);
      } else {
        Board().removeCard(base);
      }
    }
    RoadAcquisitionTest::TearDown();
  }
  // Lets go of the device references this class holds itself.
  void ReleaseDevices() override {
    board_.Release();
    unit_.Release();
  }

  static std::optional<sim::CardObservation> Seen(bool onUnit, unsigned base) {
    return onUnit ? ParallelUnit().cardObservation(base) : Board().cardObservation(base);
  }
  void Fit(bool onUnit, const sim::CardDescription& card) {
    if (onUnit) {
      ParallelUnit().fitCard(card);
    } else {
      Board().fitCard(card);
    }
    fitted_.emplace_back(onUnit, card.baseChannel);
  }
  IDevice* DeviceFor(bool onUnit) {
    // A reference to the member, so the created device is remembered and later cards on the same
    // hardware share it. The raw pointer returned is owned by that member.
    CComPtr<IDevice>& device = onUnit ? unit_ : board_;
    if (!device) {
      const HRESULT hr = onUnit ? devices_->AddByName(CComBSTR::FromUtf8("Unit1"), Missing(), &device)
                                : devices_->Add(dtOstrane2000, Missing(), &device);
      EXPECT_EQ(hr, S_OK) << TakeErrorText();
    }
    return device;
  }
  // The model's card of the case with its channel set and in the scan list.
  CComPtr<IInputChannel> AddCase(const CardRoadCase& c) {
    // The hardware comes first, so the model card is added for a base channel that already has its
    // card.
    Fit(c.onUnit, c.card);
    CComPtr<IAnalogInputs> inputs;
    EXPECT_EQ(DeviceFor(c.onUnit)->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> card;
    EXPECT_EQ(inputs->Add(c.type, static_cast<DeviceBaseChannel>(c.card.baseChannel), Missing(), &card), S_OK)
        << TakeErrorText();
    // The function returns a value, so ASSERT macros cannot be used in it. Null tells the caller
    // to stop.
    if (!card) return nullptr;
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(card->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(static_cast<LONG>(c.channel) + 1, &channel), S_OK);
    if (!channel) return nullptr;
    c.settle(channel);
    // The order of these calls fixes the column order of the scanned data.
    EXPECT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
    return channel;
  }
  // Runs `acq` to its end; its last scan.
  static std::vector<float> RunToEnd(IAcq* acq, std::size_t columns) {
    // Arming is enough to get data, because the immediate start needs no trigger.
    EXPECT_EQ(acq->Arm(), S_OK) << TakeErrorText();
    EXPECT_TRUE(WaitFor([&] {
      AcqCompletionStatus status = acsPending;
      // Any status but pending ends the wait, a failed run included; the check after it demands
      // completion. A failing query just keeps waiting.
      return SUCCEEDED(acq->get_CompletionStatus(&status)) && status != acsPending;
    }));
    AcqCompletionStatus status = acsPending;
    EXPECT_EQ(acq->get_CompletionStatus(&status), S_OK);
    EXPECT_EQ(status, acsComplete);
    CComPtr<IDataStore> store;
    EXPECT_EQ(acq->get_DataStore(&store), S_OK);
    com::SafeArray data;
    LONG returned = 0;
    EXPECT_EQ(store->FetchData(&data, CComVariant(kScans), &returned), S_OK) << TakeErrorText();
    EXPECT_EQ(returned, kScans);
    auto values = data.Access<float>();
    // Protects the iterator arithmetic below: with fewer values than one scan, stepping back from
    // the end would leave the array.
    if (returned != kScans || values.size() != columns * kScans) {
      ADD_FAILURE() << values.size() << " values for " << columns << " columns";
      return {};
    }
    // Scans are stored one after another, so the last one is the tail. With 6 columns and 20 scans
    // there are 120 values, and those at 114 to 119 are returned.
    return {values.end() - static_cast<std::ptrdiff_t>(columns), values.end()};
  }
  // What the card of `c` saw matches what the model chose.
  static void ExpectSeen(const CardRoadCase& c) {
    const std::optional<sim::CardObservation> seen = Seen(c.onUnit, c.card.baseChannel);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->gainCode, c.gainCode);
    EXPECT_EQ(seen->cardChannel, c.channel);
    // Comparing optionals makes an empty expectation fail if a bank did arrive.
    EXPECT_EQ(seen->bank, c.bank);
    // The whole map is compared, so an option that was not expected fails as well as one that is
    // missing.
    EXPECT_EQ(seen->options, c.options);
  }

  CComPtr<IDevice> board_;
  CComPtr<IDevice> unit_;
  // Pairs of unit-or-board and base channel, filled by Fit and used up by TearDown.
  std::vector<std::pair<bool, unsigned>> fitted_;
};

class EachCard : public CardRoadTest, public ::testing::WithParamInterface<CardRoadCase> {};

TEST_P(EachCard, ScansItsInputInTheChannelsUnits) {
  const CardRoadCase& c = GetParam();
  CComPtr<IInputChannel> channel = AddCase(c);
  ASSERT_TRUE(channel);
  // The assertions inside settle leave only their own function. This stops the test before it
  // scans a channel that was not set as the case asks.
  ASSERT_FALSE(HasFatalFailure());
  UnitType units = utUnknown;
  ASSERT_EQ(channel->get_EngrUnits(&units), S_OK);
  EXPECT_EQ(units, c.units);
  // One channel is listed, so a scan is a single value.
  const std::vector<float> scan = RunToEnd(acq_, 1);
  ASSERT_EQ(scan.size(), 1u);
  EXPECT_NEAR(scan[0], c.value, c.tolerance);
  ExpectSeen(c);
}

INSTANTIATE_TEST_SUITE_P(Cards, EachCard, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CardRoadCase>& info) {
                           // Becomes part of the test's name, so the names in the table must be
                           // unique and hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

using SavedCards = CardRoadTest;

// Cards with banks, options, four-gain entries and a leading entry, on both
// devices: saved, removed, loaded and run again, the same values come back
// and the cards see the same bank and options again.
TEST_F(SavedCards, ALoadedAcquisitionScansTheSameValues) {
  // By index these are Pxm4, Pxm7, Pxm9 and Pxm13 on the board, then Pxm12 and Pxm51 on the unit.
  // Both devices therefore exist when the loop over them runs later.
  const std::vector<const CardRoadCase*> chosen = {&kCases[7], &kCases[8], &kCases[9], &kCases[1], &kCases[2],
                                                   &kCases[12]};
  for (const CardRoadCase* c : chosen) ASSERT_TRUE(AddCase(*c)) << c->name;
  const std::vector<float> first = RunToEnd(acq_, chosen.size());
  ASSERT_EQ(first.size(), chosen.size());
  // Column i belongs to chosen[i], because the cards were listed in this order.
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    SCOPED_TRACE(chosen[i]->name);
    EXPECT_NEAR(first[i], chosen[i]->value, chosen[i]->tolerance);
  }

  const test_support::TempFolder folder;
  const CComBSTR path = CComBSTR::FromUtf8((folder / "cards.xml").string());
  ASSERT_EQ(system_->SaveAcq(1, path), S_OK) << TakeErrorText();
  for (IDevice* device : {board_.Get(), unit_.Get()}) {
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(device->get_AnalogInputs(&inputs), S_OK);
    // With the cards gone from the model, the loaded acquisition must bring them back from the
    // file.
    ASSERT_EQ(inputs->RemoveAll(), S_OK) << TakeErrorText();
  }
  ASSERT_EQ(acq_->Abort(), S_OK);
  // Fitted afresh, the cards have seen nothing yet.
  for (const CardRoadCase* c : chosen) Fit(c->onUnit, c->card);

  CComPtr<IAcq> loaded;
  ASSERT_EQ(system_->LoadAcq(path, &loaded), S_OK) << TakeErrorText();
  // RunToEnd again insists on 20 complete scans without setting anything, so the scan count and
  // the start must have come back from the file too.
  const std::vector<float> again = RunToEnd(loaded, chosen.size());
  ASSERT_EQ(again.size(), chosen.size());
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    SCOPED_TRACE(chosen[i]->name);
    // Compared with the first run rather than the nominal input, since the aim is that saving and
    // loading change nothing.
    EXPECT_NEAR(again[i], first[i], chosen[i]->tolerance);
    // The cards were fitted anew after the first run, so a match here can only come from the
    // loaded acquisition.
    ExpectSeen(*chosen[i]);
  }
  EXPECT_EQ(loaded->Abort(), S_OK);
}

}  // namespace
}  // namespace devices_test
