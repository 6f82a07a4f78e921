// Auto-ranging on the simulated machine: the test acquisition runs through
// the model, libvorq and the driver on the simulated Ostrane/2000 board, and
// each channel ends on the range its signal calls for.
#include <cstdint>

#include "quendo/cards_pxm.h"
#include "quendo/digital_io.h"
#include "road_fixture.h"

namespace scanlist_test {
namespace {

class AutoRangeRoadTest : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    if (HasFatalFailure()) return;
    board_ = AddDevice(dtOstrane2000);
    ASSERT_TRUE(board_);
  }
  void TearDown() override {
    board_.Release();
    RoadTest::TearDown();
  }

  // A direct input on `base` with `volts` at its input, left on the
  // narrowest bipolar range, in the scan list.
  CComPtr<IInputChannel> AddDirectAt(DeviceBaseChannel base, double volts) {
    Board().setInputSignal(static_cast<unsigned>(base), sim::InputSignal{.level = Code(volts)});
    CComPtr<IInputChannel> channel = ChannelAt(AddInput(board_, aitDirect, base), 1);
    Select(channel, rtBipolar0_15625);
    EXPECT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
    return channel;
  }

  // What a completed run must put back as it was.
  struct Settings {
    float rate;
    LONG count;
    IUnknown* start;
    IUnknown* stop;
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  Settings CurrentSettings() {
    Settings settings{};
    EXPECT_EQ(config_->get_ScanRate(&settings.rate), S_OK);
    EXPECT_EQ(config_->get_ScanCount(&settings.count), S_OK);
    CComPtr<IStart> start;
    EXPECT_EQ(config_->get_SelectedStart(&start), S_OK);
    CComPtr<IStop> stop;
    EXPECT_EQ(config_->get_SelectedStop(&stop), S_OK);
    settings.start = Identity(start);
    settings.stop = Identity(stop);
    return settings;
  }

  CComPtr<IDevice> board_;
};

struct SignalCase {
  const char* what;
  double volts;
  RangeType expected;
};

// A time under a second asks for one scan (at 1 kHz here), waited for
// for up to twice the time.
constexpr float kRate = 1000.0f;
constexpr std::int32_t kOneScanMs = 999;

TEST_F(AutoRangeRoadTest, EveryChannelGetsTheNarrowestRangeOfItsPolarityThatHoldsItsSignal) {
  const SignalCase direct[] = {
      {"0.3 V", 0.3, rtUnipolar0_3125},
      {"-0.4 V", -0.4, rtBipolar0_625},
      {"12 V reads the full scale of the first range, 10 V: the widest unipolar range", 12.0, rtUnipolar10},
      {"-12 V: below every range, the first", -12.0, rtBipolar10},
      {"3 V", 3.0, rtUnipolar5},
  };
  std::vector<CComPtr<IInputChannel>> channels;
  for (std::size_t i = 0; i < std::size(direct); ++i) {
    channels.push_back(AddDirectAt(static_cast<DeviceBaseChannel>(dbcVyxChannel0 + static_cast<LONG>(i)),
                                   direct[i].volts));
  }
  // A port between the channels is passed over.
  CComPtr<IDigitalIOs> cards;
  ASSERT_EQ(board_->get_DigitalIOs(&cards), S_OK);
  CComPtr<IDigitalIO> card;
  ASSERT_EQ(cards->Add(diotDirectP2, dbaP2Address0, CComVariant(0L), &card), S_OK) << TakeErrorText();
  CComPtr<IPorts> ports;
  ASSERT_EQ(card->get_Ports(&ports), S_OK);
  CComPtr<IPort> port;
  ASSERT_EQ(ports->get_Item(1, &port), S_OK);
  ASSERT_EQ(port->AddToScanList(), S_OK) << TakeErrorText();
  // Two channels of a Pxm80 card on base channel 5 (expansion channels 96 to 111).
  const SignalCase card80[] = {{"Pxm80 -2 V", -2.0, rtBipolar2_5}, {"Pxm80 1 V", 1.0, rtUnipolar1_25}};
  const CComPtr<IInputChannels> pxm80 = AddInput(board_, aitPxm80, dbcVyxChannel5);
  ASSERT_TRUE(pxm80);
  for (LONG k = 0; k < 2; ++k) {
    Board().setExpansionSignal(96 + static_cast<unsigned>(k), sim::InputSignal{.level = Code(card80[k].volts)});
    channels.push_back(ChannelAt(pxm80, k + 1));
    Select(channels.back(), rtBipolar0_15625);
    ASSERT_EQ(channels.back()->AddToScanList(), S_OK) << TakeErrorText();
  }
  const Settings before = CurrentSettings();

  EXPECT_EQ(ScanListLibrary().AutoRangeItems(ScanListObject(), kRate, kOneScanMs), scanlist_util::kAutoRangeDone);

  EXPECT_EQ(boxes_.boxes, std::vector<Box>{});
  for (std::size_t i = 0; i < std::size(direct); ++i) {
    EXPECT_EQ(SelectedType(channels[i]), direct[i].expected) << direct[i].what;
  }
  for (std::size_t k = 0; k < std::size(card80); ++k) {
    EXPECT_EQ(SelectedType(channels[std::size(direct) + k]), card80[k].expected) << card80[k].what;
  }
  EXPECT_EQ(CurrentSettings(), before);
}

// A Pxm8's attenuation jumper is a switch on the card: the auto-range
// measures and chooses with each channel's jumper as it is set.
TEST_F(AutoRangeRoadTest, APxm8ChannelKeepsItsAttenuationJumper) {
  constexpr unsigned kBase = 6;
  Board().fitCard({"Pxm8", kBase, {}, {{0, {{"volts", "42"}, {"jumper", "1"}}}, {1, {{"volts", "-7.5"}, {"jumper", "0"}}}}});
  const struct {
    Pxm8AttenuationSetting jumper;
    RangeType range;
  } cases[] = {{das50V, rtBipolar50}, {das10V, rtBipolar10}};
  const CComPtr<IInputChannels> card = AddInput(board_, aitPxm8, static_cast<DeviceBaseChannel>(kBase));
  ASSERT_TRUE(card);
  std::vector<CComPtr<IPxm8Channel>> channels;
  for (LONG k = 0; k < 2; ++k) {
    const CComPtr<IInputChannel> channel = ChannelAt(card, k + 1);
    channels.push_back(channel.As<IPxm8Channel>());
    ASSERT_EQ(channels.back()->put_AttenuationJumper(cases[k].jumper), S_OK) << TakeErrorText();
    ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  }

  EXPECT_EQ(ScanListLibrary().AutoRangeItems(ScanListObject(), kRate, kOneScanMs), scanlist_util::kAutoRangeDone);

  Board().removeCard(kBase);
  EXPECT_EQ(boxes_.boxes, std::vector<Box>{});
  for (std::size_t k = 0; k < 2; ++k) {
    Pxm8AttenuationSetting jumper = das100V;
    EXPECT_EQ(channels[k]->get_AttenuationJumper(&jumper), S_OK);
    EXPECT_EQ(jumper, cases[k].jumper) << "channel " << k + 1;
    EXPECT_EQ(SelectedType(channels[k].As<IInputChannel>()), cases[k].range) << "channel " << k + 1;
  }
}

TEST_F(AutoRangeRoadTest, OneEntryIsRangedAndTheOthersKeepTheirs) {
  const CComPtr<IInputChannel> first = AddDirectAt(dbcVyxChannel0, 0.3);
  const CComPtr<IInputChannel> second = AddDirectAt(dbcVyxChannel1, -0.4);

  EXPECT_EQ(ScanListLibrary().AutoRangeItem(ScanListObject(), kRate, kOneScanMs, 2), scanlist_util::kAutoRangeDone);

  EXPECT_EQ(boxes_.boxes, std::vector<Box>{});
  EXPECT_EQ(SelectedType(first), rtBipolar0_15625);
  EXPECT_EQ(SelectedType(second), rtBipolar0_625);
}

TEST_F(AutoRangeRoadTest, AnActiveAcquisitionIsLeftAlone) {
  const CComPtr<IInputChannel> channel = AddDirectAt(dbcVyxChannel0, 0.3);
  ArmWaiting();
  const Settings before = CurrentSettings();

  EXPECT_EQ(ScanListLibrary().AutoRangeItems(ScanListObject(), kRate, kOneScanMs), scanlist_util::kAutoRangeActive);

  EXPECT_EQ(boxes_.boxes, std::vector<Box>{});
  EXPECT_EQ(SelectedType(channel), rtBipolar0_15625);
  EXPECT_EQ(CurrentSettings(), before);
}

TEST_F(AutoRangeRoadTest, ATestAcquisitionThatDoesNotEndInTimeTimesOutAndItsFetchFindsNothing) {
  const CComPtr<IInputChannel> channel = AddDirectAt(dbcVyxChannel0, 0.3);
  float slowest = 0.0f;
  ASSERT_EQ(config_->get_MinScanRate(&slowest), S_OK);
  ASSERT_LE(slowest, 0.1f);

  // 100 ms: one scan, waited for 200 ms; at 0.1 Hz it comes after 10 s.
  EXPECT_EQ(ScanListLibrary().AutoRangeItems(ScanListObject(), 0.1f, 100), scanlist_util::kAutoRangeFailed);

  ASSERT_EQ(boxes_.boxes.size(), 2u);
  EXPECT_EQ(boxes_.boxes[0], (Box{"Function: AutoRangeItem Timeout", "QvnHelper", ui::MessageBoxIcon::None}));
  EXPECT_EQ(boxes_.boxes[1].caption, "Quendo error");
  EXPECT_FALSE(boxes_.boxes[1].text.empty());
  EXPECT_EQ(SelectedType(channel), rtBipolar10) << "the preparation's first range stays";
}

}  // namespace
}  // namespace scanlist_test
