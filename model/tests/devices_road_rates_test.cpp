// The scan rates each family offers, on the whole road: the lowest and the
// highest MinScanRate and MaxScanRate give, with one input in the scan list,
// arm and are paced within 1 % of them. The pace is read where the
// simulated hardware keeps it: the pacer a driver programmed (the units,
// the ISA board, the PC card and the Pelmora/2000), or the hardware's own
// clock between the first scans (the Ostrane/2000 board and the Tremolux
// unit at their highest; their lowest, hours and 100 s a scan, only arm).
// A rate below the lowest, which the limits let through by the 1 Hz they
// are met within, is refused at the arm with a text naming both.
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "com/com_error.h"
#include "config/scan_rate_text.h"
#include "devices_road_fixture.h"
#include "sim/isa_board.h"
#include "sim/parallel_acq_unit.h"
#include "sim/pc_card.h"

namespace devices_test {
namespace {

// The PC card's period: divisor + 1 ticks of its time base.
std::optional<double> PcCardPeriodUs() {
  const sim::PcCard& card = DeviceOfMachine<sim::PcCard>();
  constexpr double kTickUs[] = {0, 0.2, 1, 10};
  return (card.pacerDivisor() + 1.0) * kTickUs[card.controlByte() >> 6 & 3];
}

// The Ostrane/2000 board's period between its first two scans, by its own clock.
std::optional<double> BoardPeriodUs() {
  const std::optional<std::int64_t> first = Board().scanMadeAt(1);
  const std::optional<std::int64_t> second = Board().scanMadeAt(2);
  if (!first || !second) return std::nullopt;
  return static_cast<double>(*second - *first) / 10;
}

// The Tremolux unit's period between its first two samples of one input.
std::optional<double> TremoluxPeriodUs() {
  const std::vector<std::int64_t> stores = TremoluxUnit().sampleStoreTimes();
  if (stores.size() < 2) return std::nullopt;
  return static_cast<double>(stores[1] - stores[0]) / 1000;
}

struct RateCase {
  const char* device;  // its name in the default store
  DeviceBaseChannel input;
  RangeType range;
  // The period the hardware paces, in microseconds; nothing until it shows.
  std::optional<double> (*pacedUs)();
  bool lowestMeasured;  // false: the lowest rate is too slow to wait for
};

const RateCase kRateCases[] = {
    {"Pelmora1", dbcVyxChannel0, rtBipolar5,
     []() -> std::optional<double> { return UnitOn(kPelmoraPort).scanPeriodTicks() / 10.0; }, true},
    {"Kelthorn1", dbcKelthornDirect, rtUnknown,
     []() -> std::optional<double> { return UnitOn(kKelthornPort).scanPeriodTicks() / 10.0; }, true},
    {"IsaBoard", dbcVyxChannel0, rtBipolar5,
     []() -> std::optional<double> { return DeviceOfMachine<sim::OstraneIsaBoard>().scanPeriodTicks() / 10.0; }, true},
    {"VyxPCCard0", dbcVyxChannel0, rtBipolar10, &PcCardPeriodUs, true},
    {"Unit1", dbcVyxChannel0, rtBipolar10,
     []() -> std::optional<double> { return ParallelUnit().pacerDivisor() + 1.0; }, true},
    {"PciBoard", dbcVyxChannel0, rtBipolar10, &BoardPeriodUs, false},
    {"Tremolux1", dbcTremoluxChannel1, rtBipolar10, &TremoluxPeriodUs, false},
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.device; }

class OfferedRatesTest : public RoadAcquisitionTest, public ::testing::WithParamInterface<RateCase> {
 protected:
  void ReleaseDevices() override { device_.Release(); }

  // The case's device with its one input in the scan list (the Kelthorn's
  // single-ended block's first input).
  void AddOneInput() {
    const RateCase& c = GetParam();
    ASSERT_EQ(devices_->AddByName(CComBSTR::FromUtf8(c.device), Missing(), &device_), S_OK) << TakeErrorText();
    if (c.range != rtUnknown) {
      ASSERT_EQ(AddDirect(device_, c.input, c.range)->AddToScanList(), S_OK) << TakeErrorText();
      return;
    }
    CComPtr<IAnalogInputs> inputs;
    ASSERT_EQ(device_->get_AnalogInputs(&inputs), S_OK);
    CComPtr<IAnalogInput> block;
    ASSERT_EQ(inputs->Add(aitKthAnalogSE, c.input, Missing(), &block), S_OK) << TakeErrorText();
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(block->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    ASSERT_EQ(channels->get_Item(1, &channel), S_OK);
    ASSERT_EQ(channel->AddToScanList(), S_OK) << TakeErrorText();
  }

  // Arms at `rate` until the client stops, and checks the pace within 1 %
  // when `measured`; disarmed again at the end.
  void ArmAt(FLOAT rate, bool measured) {
    SCOPED_TRACE("at " + std::to_string(rate) + " Hz");
    ASSERT_EQ(config_->put_ScanRate(rate), S_OK) << TakeErrorText();
    ASSERT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
    if (measured) {
      std::optional<double> periodUs;
      ASSERT_TRUE(WaitFor([&] {
        periodUs = GetParam().pacedUs();
        return periodUs && *periodUs > 0;
      })) << "the hardware shows no pace";
      EXPECT_NEAR(1e6 / *periodUs, rate, rate * 0.01) << "paced every " << *periodUs << " us";
    }
    ASSERT_EQ(acq_->Abort(), S_OK) << TakeErrorText();
    ASSERT_TRUE(WaitFor([&] { return Ended(); }));
  }

  CComPtr<IDevice> device_;
};

TEST_P(OfferedRatesTest, TheLowestAndHighestOfferedRatesRunAsOffered) {
  AddOneInput();
  if (HasFatalFailure()) return;
  UseManualStop();
  FLOAT lowest = 0;
  FLOAT highest = 0;
  ASSERT_EQ(config_->get_MinScanRate(&lowest), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->get_MaxScanRate(&highest), S_OK) << TakeErrorText();
  ArmAt(highest, true);
  ArmAt(lowest, GetParam().lowestMeasured);
}

// 1 % above the highest the put refuses with the text naming both limits,
// and leaves no text of an earlier failure in its place. A client sees it as
// the installed programs do: through the wrapper that raises the COM error,
// where the configuration does not vouch for its errors.
TEST_P(OfferedRatesTest, ARateAboveTheHighestIsRefusedWithItsText) {
  AddOneInput();
  if (HasFatalFailure()) return;
  FLOAT lowest = 0;
  FLOAT highest = 0;
  ASSERT_EQ(config_->get_MinScanRate(&lowest), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->get_MaxScanRate(&highest), S_OK) << TakeErrorText();
  const std::string expected = "Scan rate must be between MinScanRate (" + quendo::GcvtText(lowest, 7) +
                               ") and MaxScanRate (" + quendo::GcvtText(highest, 7) + ").";
  // An earlier fetch's failure, its text left on the thread.
  CComPtr<ICreateErrorInfo> earlier;
  ASSERT_EQ(CreateErrorInfo(&earlier), S_OK);
  earlier->SetGUID(IDataStore::iid);
  earlier->SetDescription(const_cast<LPOLESTR>(u"Fewer scans are available than requested."));
  SetErrorInfo(0, earlier.As<IErrorInfo>());
  try {
    com::ThrowIfFailed(config_->put_ScanRate(highest * 1.01f), config_);
    ADD_FAILURE() << "the rate was kept";
  } catch (const com::ComError& e) {
    EXPECT_EQ(e.Error(), VYX_E_RATE_OUT_OF_RANGE);
    EXPECT_EQ(std::string(e.what()), expected);
  }
  // The thread's object, which the displays read, says the same.
  EXPECT_EQ(TakeErrorText(), expected);
  // Just inside the highest the rate is kept.
  EXPECT_EQ(config_->put_ScanRate(highest), S_OK) << TakeErrorText();
}

INSTANTIATE_TEST_SUITE_P(Families, OfferedRatesTest, ::testing::ValuesIn(kRateCases),
                         [](const auto& info) { return std::string(info.param.device); });

// The stored rate may lie up to 1 Hz past the limits; below the lowest the
// card's pacer cannot run, and the arm says so.
TEST_F(RoadAcquisitionTest, ARateBelowTheLowestIsRefusedNamingBoth) {
  CComPtr<IDevice> card;
  ASSERT_EQ(devices_->AddByName(CComBSTR(u"VyxPCCard0"), Missing(), &card), S_OK) << TakeErrorText();
  ASSERT_EQ(AddDirect(card, dbcVyxChannel0, rtBipolar10)->AddToScanList(), S_OK) << TakeErrorText();
  FLOAT lowest = 0;
  ASSERT_EQ(config_->get_MinScanRate(&lowest), S_OK) << TakeErrorText();
  ASSERT_EQ(config_->put_ScanRate(0.003f), S_OK) << TakeErrorText();
  EXPECT_EQ(acq_->Arm(), VYX_E_RATE_OUT_OF_RANGE);
  EXPECT_EQ(TakeErrorText(), "Scan rate 0.003 Hz is below 0.005999988 Hz, the lowest rate this device paces.");
  ASSERT_EQ(config_->put_ScanRate(lowest), S_OK) << TakeErrorText();
  EXPECT_EQ(acq_->Arm(), S_OK) << TakeErrorText();
}

}  // namespace
}  // namespace devices_test
