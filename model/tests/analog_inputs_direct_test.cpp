// Direct inputs: the expansion classes by device family, their channels'
// ranges, gain codes, gain factors and flags, the differential mode, the
// scan entries and the conversion of raw counts, and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "analog_inputs_test_support.h"
#include "com/testing/leak_check.h"

namespace analog_inputs_test {
namespace {

// Adds direct analog inputs to device models and reads back what each family gives them: typed
// classes, ranges, gain codes, scan flags, differential pairing and hardware channel numbers. The
// usual path is AddDevice, AddDirect and FirstChannel, then a setting on the channel, then EntryOf
// or a getter to see its effect. ScanEntriesTest keeps one bipolar and one unipolar input ready
// for the scan-list and conversion tests; an input needs a list position before it yields scan
// entries. Refusal tests take the thread's error text straight after the failing call, before a
// later call can replace it.
class DirectInputTest : public AnalogInputsFixture {};

// ---- classes, names and ranges by family ----

struct FamilyRow {
  // One family and what a direct input on it must show: the typed interfaces of the input and its
  // channel, the number of ranges offered, and the range selected before anything picks one.
  DeviceType device;
  IID expansionInterface;
  IID channelInterface;
  size_t ranges;
  RangeType selected;
};

// The Pelmora 200 and 100 rows start at +/-5 V and the others at +/-10 V, so a change that gives
// every family the same default range fails here.
const FamilyRow kFamilies[] = {
    {dtOstrane2000, IVyx2000DirectAI::iid, IVyx2000DirectAIChannel::iid, 13, rtBipolar10},
    {dtPelmora2000, IVyx2000DirectAI::iid, IVyx2000DirectAIChannel::iid, 13, rtBipolar10},
    {dtVyx112, IVyx2000DirectAI::iid, IVyx2000DirectAIChannel::iid, 4, rtBipolar10},  // the gains its card sets
    {dtPelmora200, IVyx200DirectAI::iid, IVyx200DirectAIChannel::iid, 8, rtBipolar5},
    {dtPelmora100, IVyx100DirectAI::iid, IVyx100DirectAIChannel::iid, 8, rtBipolar5},
};

TEST_F(DirectInputTest, EachFamilyGetsItsClassRangesAndOneChannel) {
  for (const FamilyRow& row : kFamilies) {
    SCOPED_TRACE(row.device);
    CComPtr<IDevice> device = AddDevice(row.device);
    CComPtr<IAnalogInput> input = AddDirect(device, dbcVyxChannel0);
    ASSERT_NE(input, nullptr);
    CComPtr<IUnknown> own;
    // The typed interface is requested by IID from the generic input, which shows that Add picked
    // the class from the device, since the caller passed only aitDirect.
    EXPECT_EQ(input->QueryInterface(row.expansionInterface, reinterpret_cast<void**>(&own)), S_OK);
    AnalogInputType type = aitUnknown;
    LONG limit = 0;
    ASSERT_EQ(input->get_AnalogInputType(&type), S_OK);
    ASSERT_EQ(input->get_ModuleLimit(&limit), S_OK);
    EXPECT_EQ(type, aitDirect);
    EXPECT_EQ(limit, 1);
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(input->get_Channels(&channels), S_OK);
    LONG count = 0;
    ASSERT_EQ(channels->get_Count(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(devices_test::NameOf(channels), "Input Channel Collection");
    CComPtr<IInputChannel> channel = FirstChannel(input);
    EXPECT_EQ(devices_test::NameOf(channel), "Channel00");
    CComPtr<IUnknown> typed;
    EXPECT_EQ(channel->QueryInterface(row.channelInterface, reinterpret_cast<void**>(&typed)), S_OK);
    CComPtr<IDirectAIChannel> direct = channel.As<IDirectAIChannel>();
    EXPECT_NE(direct, nullptr);
    // Only the number of ranges is compared, so swapping one range for another of the same family
    // would pass here; the gain table below checks individual ranges.
    EXPECT_EQ(RangeTypes(channel).size(), row.ranges);
    EXPECT_EQ(SelectedType(channel), row.selected);
  }
}

// The input sits on base channel 2, yet its channel is still Channel0 of the typed collection: the
// name counts channels within the input, not places on the device.
TEST_F(DirectInputTest, Channel0OfTheTypedCollectionIsItemOne) {
  CComPtr<IDevice> device = AddDevice(dtOstrane2000);
  CComPtr<IAnalogInput> input = AddDirect(device, dbcVyxChannel2);
  CComPtr<IVyx2000DirectAIChannels> channels;
  ASSERT_EQ(input.As<IVyx2000DirectAI>()->get_Channels(&channels), S_OK);
  CComPtr<IVyx2000DirectAIChannel> named;
  ASSERT_EQ(channels->get_Channel0(&named), S_OK);
  // COM promises a stable pointer only for IUnknown, so both sides are brought to IUnknown before
  // the addresses are compared. Two other interface pointers to one object may differ.
  CComPtr<IUnknown> a = named.As<IUnknown>();
  CComPtr<IUnknown> b = FirstChannel(input).As<IUnknown>();
  EXPECT_EQ(a.Get(), b.Get());
}

// ---- gain codes, gain factors, flags ----

struct GainRow {
  // One selected range with the scan entry it must produce. The factor is 2 to the power of the
  // code in each row below, for example code 6 with factor 64.
  DeviceType device;
  RangeType range;
  LONG code;
  FLOAT gain;
  LONG flags;
};

// The factor follows from the span: at +/-10 V the span is 20 V with factor 1, so 0..10 V has half
// the span and factor 2, and +/-0.15625 V is 10 / 64. The +/-5 V families start from a 10 V span,
// so +/-0.625 V there is 5 / 8. Flags are 6 for bipolar rows and 4 for unipolar ones; the bit
// worth 2 marks the difference.
const GainRow kGains[] = {
    {dtOstrane2000, rtBipolar10, 0, 1, 6},      {dtOstrane2000, rtUnipolar10, 1, 2, 4},
    {dtOstrane2000, rtBipolar0_15625, 6, 64, 6}, {dtOstrane2000, rtUnipolar0_3125, 6, 64, 4},
    {dtPelmora200, rtBipolar5, 0, 1, 6},        {dtPelmora200, rtBipolar0_625, 3, 8, 6},
    {dtOstrane216, rtBipolar0_625, 3, 8, 6},    {dtPelmora100, rtUnipolar1_25, 3, 8, 4},
    {dtVyx112, rtBipolar2_5, 2, 4, 6},
};

TEST_F(DirectInputTest, SelectedRangeGivesGainCodeFactorAndFlags) {
  for (const GainRow& row : kGains) {
    // Names the row in a failure message, since the assertions below are the same for each one.
    SCOPED_TRACE(std::to_string(row.device) + " range " + std::to_string(row.range));
    CComPtr<IDevice> device = AddDevice(row.device);
    CComPtr<IInputChannel> channel = FirstChannel(AddDirect(device, dbcVyxChannel0));
    // The selection has to come before EntryOf, which takes a snapshot; an entry read earlier
    // would describe the family's default range.
    Select(channel, row.range);
    const Entry entry = EntryOf(channel);
    EXPECT_EQ(entry.code, row.code);
    EXPECT_FLOAT_EQ(entry.gain, row.gain);
    EXPECT_EQ(entry.flags, row.flags);
    // The code's multiplier comes from the same family table as the factor.
    FLOAT multiplier = 0;
    ASSERT_EQ(channel.As<quendo::_IIntScannableOps>()->FetchGainMultiplier(&multiplier), S_OK);
    EXPECT_FLOAT_EQ(multiplier, row.gain);
  }
}

TEST_F(DirectInputTest, SamplingIntervalAddsItsBitsOnTheSeries2000) {
  CComPtr<IInputChannel> channel = FirstChannel(AddDirect(AddDevice(dtOstrane2000), dbcVyxChannel0));
  ASSERT_EQ(channel->put_SamplingInterval(csi10us), S_OK) << TakeErrorText();
  // 0x800000 comes from the 10 us interval and the low 6 is the default bipolar range, so the
  // interval is added to the range's flags and does not replace them.
  EXPECT_EQ(EntryOf(channel).flags, 0x800006);
}

// ---- differential mode ----

TEST_F(DirectInputTest, DifferentialNeedsAFreePartnerAndSetsBit8) {
  // Channel 3 pairs with channel 11, eight places up. An input placed there first makes the switch
  // fail, and removing it makes the same call succeed.
  CComPtr<IDevice> device = AddDevice(dtOstrane2000);
  CComPtr<IInputChannel> channel = FirstChannel(AddDirect(device, dbcVyxChannel3));
  CComPtr<IDirectAIChannel> direct = channel.As<IDirectAIChannel>();
  CComPtr<IAnalogInput> partner = AddDirect(device, dbcVyxChannel11);
  EXPECT_EQ(direct->put_DifferentialMode(VARIANT_TRUE), VYX_E_POSITION_OCCUPIED);
  EXPECT_EQ(TakeErrorText(), "To set this Direct channel to be differential, base channel number 11 must be unoccupied.");
  // Starts as true so that the 0 checked below must have been written by the getter, and the
  // refused switch is seen to leave the mode off.
  VARIANT_BOOL mode = VARIANT_TRUE;
  ASSERT_EQ(direct->get_DifferentialMode(&mode), S_OK);
  EXPECT_EQ(mode, 0);

  // Indexes start at 1 and the partner was added second, so index 2 removes it and leaves the
  // channel under test in place.
  ASSERT_EQ(InputsOf(device)->RemoveByIndex(2), S_OK) << TakeErrorText();
  ASSERT_EQ(direct->put_DifferentialMode(VARIANT_TRUE), S_OK) << TakeErrorText();
  ASSERT_EQ(direct->get_DifferentialMode(&mode), S_OK);
  // The getter answers 1 although VARIANT_TRUE, which is -1, was put. Code that compares the
  // result with VARIANT_TRUE would take this as off.
  EXPECT_EQ(mode, 1);
  // 14 is the 6 of the bipolar range plus the 8 of differential mode.
  EXPECT_EQ(EntryOf(channel).flags, 14);
}

TEST_F(DirectInputTest, DifferentialRefusalsNameTheRule) {
  CComPtr<IDevice> board = AddDevice(dtOstrane2000);
  // Channel 9 is in the upper eight, which serve as partners, so it cannot lead a pair. Switching
  // the mode off is still accepted, because it asks for nothing the channel lacks.
  CComPtr<IDirectAIChannel> high = FirstChannel(AddDirect(board, dbcVyxChannel9)).As<IDirectAIChannel>();
  EXPECT_EQ(high->put_DifferentialMode(VARIANT_TRUE), VYX_E_NOT_SUPPORTED_BY_DEVICE);
  EXPECT_EQ(TakeErrorText(), "Only base channels 0 through 7 may be set to be differential.");
  EXPECT_EQ(high->put_DifferentialMode(VARIANT_FALSE), S_OK);

  // This device refuses the per-channel switch even on channel 0, which would be a valid lower
  // channel on the series 2000, so the text points to the device level and not to the channel
  // number.
  CComPtr<IDirectAIChannel> card = FirstChannel(AddDirect(AddDevice(dtVyx112), dbcVyxChannel0)).As<IDirectAIChannel>();
  EXPECT_EQ(card->put_DifferentialMode(VARIANT_TRUE), VYX_E_NOT_SUPPORTED_BY_DEVICE);
  EXPECT_EQ(TakeErrorText(), "This property can only be set at the device level.");
  EXPECT_EQ(card->put_DifferentialMode(VARIANT_FALSE), S_OK);
}

// The device-level switch: refused on the families that set the mode per
// channel, while an upper base channel is taken, and while a card is fitted;
// the device's mode stays off.
TEST_F(DirectInputTest, DeviceLevelDifferentialRefusalsNameWhatIsInTheWay) {
  struct Case {
    DeviceType device;
    AnalogInputType input;
    DeviceBaseChannel base;
    HRESULT code;
    const char* text;
  };
  // Channel 12 is in the upper eight that differential mode needs, so its place is the conflict.
  // Channel 3 is in the lower eight, so in the last row it is the card's type that stands in the
  // way.
  const Case cases[] = {
      {dtOstrane2000, aitDirect, dbcVyxChannel0, VYX_E_NOT_SUPPORTED_BY_DEVICE,
       "Cannot set input mode at the device-level for this device."},
      {dtPelmora2000, aitDirect, dbcVyxChannel0, VYX_E_NOT_SUPPORTED_BY_DEVICE,
       "Cannot set input mode at the device-level for this device."},
      {dtPelmora100, aitDirect, dbcVyxChannel12, VYX_E_SETUP_FAILED,
       "To set this device in differential mode, remove conflicting object on base channel 12"},
      {dtPelmora100, aitPxm80, dbcVyxChannel3, VYX_E_NOT_SUPPORTED_BY_DEVICE,
       "AnalogInput Pxm80 on base channel 3 cannot be set in differential mode.  Only Direct Analog Inputs "
       "(aitDirect) may be set to differential mode."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CComPtr<IDevice> device = AddDevice(c.device);
    CComPtr<IAnalogInput> input;
    ASSERT_EQ(InputsOf(device)->Add(c.input, c.base, Missing(), &input), S_OK) << TakeErrorText();
    CComPtr<_IIntDevice> inner = device.As<_IIntDevice>();
    EXPECT_EQ(inner->put_DiffMode(VARIANT_TRUE), c.code);
    EXPECT_EQ(TakeErrorText(), c.text);
    // Set to true beforehand so that a getter that writes nothing cannot pass for a mode that
    // stayed off.
    VARIANT_BOOL mode = VARIANT_TRUE;
    ASSERT_EQ(inner->get_DiffMode(&mode), S_OK);
    EXPECT_EQ(mode, 0);
  }
}

TEST_F(DirectInputTest, PelmoraChannelsStartWithTheUnitsDifferentialMode) {
  CComPtr<IDevice> device = AddDevice(dtPelmora100);
  // The unit is switched before the input is added, so the new channel has to pick the mode up
  // when it is created. The opposite order is covered by
  // TheDeviceLevelModeReachesTheChannelsAndTheUpperEight.
  ASSERT_EQ(device.As<IPelmora100>()->put_DifferentialMode(VARIANT_TRUE), S_OK) << TakeErrorText();
  CComPtr<IInputChannel> channel = FirstChannel(AddDirect(device, dbcVyxChannel2));
  VARIANT_BOOL mode = 0;
  ASSERT_EQ(channel.As<IDirectAIChannel>()->get_DifferentialMode(&mode), S_OK);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(EntryOf(channel).flags, 6 | 8);
}

// ---- the places a differential input takes ----

// Whether the device's free base channels offer each of `channels`.
std::vector<bool> Offered(IDevice* device, std::initializer_list<DeviceBaseChannel> channels) {
  // The collection is fetched anew on each call, so the answer reflects the device at that moment.
  // A failed fetch reports as a failed expectation and gives false for each channel instead of
  // dereferencing null.
  CComPtr<IAvailableBaseChannels> places;
  EXPECT_EQ(device->get_AvailableBaseChannels(&places), S_OK);
  std::vector<bool> offered;
  for (const DeviceBaseChannel channel : channels) {
    CComPtr<IBaseChannel> item;
    // A place counts as offered only when the lookup returns S_OK, so a taken place and one the
    // device does not know both give false.
    offered.push_back(places && places->get_ItemByType(channel, &item) == S_OK);
  }
  return offered;
}

TEST_F(DirectInputTest, ADifferentialChannelTakesItsPartnersPlaceUntilSwitchedBack) {
  CComPtr<IDevice> device = AddDevice(dtOstrane2000);
  CComPtr<IDirectAIChannel> channel = FirstChannel(AddDirect(device, dbcVyxChannel3)).As<IDirectAIChannel>();
  // Channel 3 is the input's own place, 11 its partner, and 12 a bystander that has to stay free
  // throughout.
  const auto places = [&] { return Offered(device, {dbcVyxChannel3, dbcVyxChannel11, dbcVyxChannel12}); };
  EXPECT_EQ(places(), (std::vector<bool>{false, true, true}));

  ASSERT_EQ(channel->put_DifferentialMode(VARIANT_TRUE), S_OK) << TakeErrorText();
  EXPECT_EQ(places(), (std::vector<bool>{false, false, true}));
  CComPtr<IAnalogInput> onPartner;
  // The partner's place holds no input of its own, yet Add refuses it. The pairing therefore
  // blocks the place itself as well as hiding it from the list of free ones.
  EXPECT_EQ(InputsOf(device)->Add(aitDirect, dbcVyxChannel11, Missing(), &onPartner), VYX_E_POSITION_OCCUPIED);
  EXPECT_NE(TakeErrorText(), "");

  ASSERT_EQ(channel->put_DifferentialMode(VARIANT_FALSE), S_OK) << TakeErrorText();
  // Switching back frees channel 11 again while channel 3 stays taken, because the input is still
  // there.
  EXPECT_EQ(places(), (std::vector<bool>{false, true, true}));
}

TEST_F(DirectInputTest, TheDeviceLevelModeReachesTheChannelsAndTheUpperEight) {
  CComPtr<IDevice> device = AddDevice(dtPelmora200);
  CComPtr<IInputChannel> channel = FirstChannel(AddDirect(device, dbcVyxChannel2));
  CComPtr<IPelmora200> unit = device.As<IPelmora200>();
  // Channel 10 is the partner of the input's channel 2. Channel 15 belongs to channel 7, which has
  // no input, so losing it shows that the device-level mode takes upper places without regard to
  // use.
  const auto places = [&] { return Offered(device, {dbcVyxChannel2, dbcVyxChannel3, dbcVyxChannel10, dbcVyxChannel15}); };
  const auto mode = [&] {
    // -2 is neither 0, 1 nor VARIANT_TRUE, so a getter that leaves the variable alone cannot match
    // an expected mode.
    VARIANT_BOOL differential = -2;
    EXPECT_EQ(channel.As<IDirectAIChannel>()->get_DifferentialMode(&differential), S_OK);
    return differential;
  };
  EXPECT_EQ(places(), (std::vector<bool>{false, true, true, true}));

  // Here the input already exists, so the switch has to reach its channel: the mode reads 1 and
  // the flags go from 6 to 14 without adding the input again.
  ASSERT_EQ(unit->put_DifferentialMode(VARIANT_TRUE), S_OK) << TakeErrorText();
  EXPECT_EQ(places(), (std::vector<bool>{false, true, false, false}));
  EXPECT_EQ(mode(), 1);
  EXPECT_EQ(EntryOf(channel).flags, 6 | 8);

  ASSERT_EQ(unit->put_DifferentialMode(VARIANT_FALSE), S_OK) << TakeErrorText();
  EXPECT_EQ(places(), (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(mode(), 0);
  EXPECT_EQ(EntryOf(channel).flags, 6);
}

// ---- the scan list and the device's engine ----

class ScanEntriesTest : public AnalogInputsFixture {
 protected:
  // The base call builds the model, so it comes before anything is added. The two inputs differ in
  // range on purpose: +/-10 V gives code 0 and flags 6, 0..10 V gives code 1 and flags 4, so
  // mixed-up entries show.
  void SetUp() override {
    AnalogInputsFixture::SetUp();
    device_ = AddDevice(dtOstrane2000);
    bipolar_ = AddDirect(device_, dbcVyxChannel0);
    unipolar_ = AddDirect(device_, dbcVyxChannel1);
    Select(FirstChannel(unipolar_), rtUnipolar10);
  }
  // The fixture's own references go first, so that none of them still holds a model object when
  // the base class tears the model down.
  void TearDown() override {
    unipolar_.Release();
    bipolar_.Release();
    device_.Release();
    AnalogInputsFixture::TearDown();
  }
  // What arming does: each expansion learns its channel's list position.
  void List(IAnalogInput* input, LONG position) {
    // Sets a position directly, without the scan list, so a conversion test can choose an order
    // that differs from the order in which the inputs were added.
    CComPtr<_IIntExpansion> expansion = CComPtr<IAnalogInput>(input).As<_IIntExpansion>();
    CComPtr<IScannable> channel = FirstChannel(input).As<IScannable>();
    ASSERT_EQ(expansion->AddToVector(0, position, channel), S_OK);
  }
  // Converts one column of interleaved scans. The number of scans is raw.size() / rawStride, so 6
  // counts with stride 2 make 3 scans. The caller must size `out` beforehand, since the block gets
  // a bare pointer to its data.
  static HRESULT Convert(IAnalogInput* input, const std::vector<SHORT>& raw, LONG rawStride, LONG rawColumn,
                         std::vector<float>* out, LONG outStride) {
    quendo::ConversionBlock block{out->data(), raw.data(), outStride, rawStride,
                                  static_cast<LONG>(raw.size() / rawStride)};
    // Both columns are passed by address, but these are local copies, so whatever the call does to
    // them is gone when it returns.
    LONG column = 0;
    return CComPtr<IAnalogInput>(input).As<quendo::_IIntExpansionScans>()->ConvertScans(block, &rawColumn, &column);
  }

  CComPtr<IDevice> device_;
  CComPtr<IAnalogInput> bipolar_;
  CComPtr<IAnalogInput> unipolar_;
};

TEST_F(ScanEntriesTest, ExpansionsJoinTheScanListAndGiveTheirEntries) {
  // The order of joining sets the positions: the bipolar input comes first and the unipolar one
  // second.
  ASSERT_EQ(bipolar_->AddToScanList(), S_OK);
  ASSERT_EQ(unipolar_->AddToScanList(), S_OK);
  LONG count = 0;
  ASSERT_EQ(acquisition_test::ScanListOf(acq_)->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);

  // Joining the scan list gave each expansion its channel's position.
  std::vector<DWORD> channels, gains, flags;
  // Both inputs write into the same three vectors, and each call appends its entry after those
  // already there. The calls must therefore run in list order for the columns to line up.
  for (IAnalogInput* input : {bipolar_.Get(), unipolar_.Get()})
    ASSERT_EQ(CComPtr<IAnalogInput>(input).As<quendo::_IIntExpansionScans>()->BuildScanArrays(-1, false, channels, gains,
                                                                                               flags),
              S_OK);
  EXPECT_EQ(channels, (std::vector<DWORD>{0, 1}));
  EXPECT_EQ(gains, (std::vector<DWORD>{0, 1}));
  EXPECT_EQ(flags, (std::vector<DWORD>{6, 4}));

  // The conditions get the same numbers through their own interface.
  CComPtr<_IIntConditionChannel> condition = FirstChannel(unipolar_).As<_IIntConditionChannel>();
  ASSERT_NE(condition, nullptr);
  LONG vqx = -1, code = -1, bits = -1, word = -1;
  EXPECT_EQ(condition->FetchVqxChannel(&vqx), S_OK);
  EXPECT_EQ(condition->FetchGainCode(&code), S_OK);
  EXPECT_EQ(condition->FetchScanFlags(&bits), S_OK);
  EXPECT_EQ(condition->get_ChannelWord(&word), S_OK);
  // These match the unipolar input's entry above: channel 1, gain code 1 and flags 4. Starting the
  // variables at -1 makes the expected 0 of the channel word a written value.
  EXPECT_EQ(std::vector<LONG>({vqx, code, bits, word}), (std::vector<LONG>{1, 1, 4, 0}));

  LONG first = -1;
  ASSERT_EQ(unipolar_.As<quendo::_IIntAnalogInputOps>()->FetchFirstVqxChannel(&first), S_OK);
  EXPECT_EQ(first, 1);
  // Clearing drops the input's list position. BuildScanArrays still succeeds afterwards but adds
  // nothing, so an input outside the list is not an error.
  ASSERT_EQ(unipolar_.As<_IIntExpansion>()->ClearVector(), S_OK);
  // Needed because BuildScanArrays appends; the entries from the calls above would otherwise keep
  // the vector from being empty.
  channels.clear();
  ASSERT_EQ(unipolar_.As<quendo::_IIntExpansionScans>()->BuildScanArrays(-1, false, channels, gains, flags), S_OK);
  EXPECT_TRUE(channels.empty());
}

TEST_F(ScanEntriesTest, RawCountsBecomeVoltsAtTheirListPositions) {
  // Raw scans of two columns at +2.5 V and +7.5 V, written in list order [unipolar, bipolar].
  List(bipolar_, 1);
  List(unipolar_, 0);
  const SHORT quarter = static_cast<SHORT>(std::lround(32767 * 0.25));
  const SHORT half = static_cast<SHORT>(std::lround(32767 * 0.5));
  // Three scans of {bipolar, unipolar}. A quarter of full scale is 2.5 V on +/-10 V. Half of full
  // scale on 0..10 V is 0.5 * 5 + 5 = 7.5 V. The last scan takes the two ends, -10 V and +10 V.
  const std::vector<SHORT> raw = {quarter, half, quarter, half, -32767, 32767};
  // -99 lies outside both ranges, so a slot that neither conversion wrote stands out.
  std::vector<float> out(6, -99.0f);
  ASSERT_EQ(Convert(bipolar_, raw, 2, 0, &out, 2), S_OK);
  ASSERT_EQ(Convert(unipolar_, raw, 2, 1, &out, 2), S_OK);
  // One count of the +/-10 V range, about 0.0003 V. Rounding a quarter of 32767 to 8192 shifts the
  // result by less than that.
  const float count = 10.0f / 32767;
  EXPECT_NEAR(out[0], 7.5f, count);  // 0..10 V: offset by half the span
  EXPECT_NEAR(out[1], 2.5f, count);
  EXPECT_NEAR(out[2], 7.5f, count);
  EXPECT_NEAR(out[3], 2.5f, count);
  EXPECT_NEAR(out[4], 10.0f, count);
  EXPECT_NEAR(out[5], -10.0f, count);
}

TEST_F(ScanEntriesTest, UnitsAndUserScaleApplyAfterVolts) {
  CComPtr<IInputChannel> channel = FirstChannel(bipolar_);
  List(bipolar_, 0);
  const std::vector<SHORT> raw = {static_cast<SHORT>(std::lround(32767 * 0.25))};
  std::vector<float> out(1);

  ASSERT_EQ(channel->put_EngrUnits(utMillivolts), S_OK) << TakeErrorText();
  ASSERT_EQ(Convert(bipolar_, raw, 1, 0, &out, 1), S_OK);
  // 2.5 V in millivolts. The count is rounded to 8192, which gives about 2500.08, hence the wider
  // tolerance.
  EXPECT_NEAR(out[0], 2500.0f, 0.5f);

  // Back to volts first, because user scaling works on the value in the channel's unit: 2 * 2.5 +
  // 1 = 6, whereas millivolts would give about 5001.
  ASSERT_EQ(channel->put_EngrUnits(utVolts), S_OK);
  ASSERT_EQ(channel->put_UserM(2.0f), S_OK);
  ASSERT_EQ(channel->put_UserB(1.0f), S_OK);
  ASSERT_EQ(channel->put_EnableUserScaling(VARIANT_TRUE), S_OK);
  ASSERT_EQ(Convert(bipolar_, raw, 1, 0, &out, 1), S_OK);
  EXPECT_NEAR(out[0], 6.0f, 0.001f);

  ASSERT_EQ(channel->put_EnableUserScaling(VARIANT_FALSE), S_OK);
  ASSERT_EQ(channel->put_EngrUnits(utRawData), S_OK);
  ASSERT_EQ(Convert(bipolar_, raw, 1, 0, &out, 1), S_OK);
  // Raw data skips the conversion to volts, so the count 8192 comes back exactly and can be
  // compared without a tolerance.
  EXPECT_EQ(out[0], static_cast<float>(raw[0]));
}

TEST_F(ScanEntriesTest, ConversionBetweenUnitsOfTheChannel) {
  CComPtr<_IIntScannable> channel = FirstChannel(bipolar_).As<_IIntScannable>();
  ASSERT_EQ(FirstChannel(bipolar_)->put_EngrUnits(utMillivolts), S_OK);
  FLOAT value = 0;
  // The channel's unit is millivolts, so 1500 goes back to 1.5 V.
  ASSERT_EQ(channel->ConvertFromOutputUnits(1500.0f, &value), S_OK);
  EXPECT_FLOAT_EQ(value, 1.5f);
  ASSERT_EQ(FirstChannel(bipolar_)->put_EngrUnits(utRawData), S_OK);
  EXPECT_EQ(channel->ConvertFromOutputUnits(3.0f, &value), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Cannot convert from desired output units.");
  // The refused call still writes its input through unchanged: `value` held 1.5 before and is 3
  // now. A caller that ignores the error gets the unconverted number.
  EXPECT_FLOAT_EQ(value, 3.0f);
  EXPECT_EQ(channel->ConvertToOutputUnits(3.0f, &value), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Cannot convert to desired output units.");
}

// ---- places and errors ----

TEST_F(DirectInputTest, HardwareChannelOfThePlace) {
  CComPtr<IDevice> device = AddDevice(dtOstrane2000);
  CComPtr<IAnalogInput> input = AddDirect(device, dbcVyxChannel1);
  LONG vqx = 0;
  ASSERT_EQ(input.As<_IIntAnalogInput>()->get_VqxChannel(&vqx), S_OK);
  // The sum is 32. This numbering differs from the one in the scan entries, where a direct input
  // on base channel 1 has channel 1.
  EXPECT_EQ(vqx, 0 * 1 + 1 * 16 + 16);
  // The setter accepts this place; the error comes only when the hardware channel is worked out
  // from it.
  ASSERT_EQ(input.As<_IIntAnalogInput>()->SetBaseChannel(dbcTremoluxExpansionPort), S_OK);
  EXPECT_EQ(input.As<_IIntAnalogInput>()->get_VqxChannel(&vqx), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Invalid value of BaseChannel property");
}

TEST_F(DirectInputTest, RefusalsWithTheirCodesAndTexts) {
  CComPtr<IDevice> device = AddDevice(dtOstrane2000);
  CComPtr<IAnalogInputs> inputs = InputsOf(device);
  CComPtr<IAnalogInput> input = AddDirect(device, dbcVyxChannel0);

  CComPtr<IAnalogInput> again;
  EXPECT_EQ(inputs->Add(aitDirect, dbcVyxChannel0, Missing(), &again), VYX_E_POSITION_OCCUPIED);
  EXPECT_NE(TakeErrorText(), "");
  EXPECT_EQ(inputs->Add(static_cast<AnalogInputType>(12345), dbcVyxChannel5, Missing(), &again),
            VYX_E_NOT_SUPPORTED_BY_DEVICE);
  EXPECT_NE(TakeErrorText(), "");
  // Channel 5 is free and the type is valid, so the null result pointer is the sole reason for the
  // refusal.
  EXPECT_EQ(inputs->Add(aitDirect, dbcVyxChannel5, Missing(), nullptr), VYX_E_NULL_POINTER);

  // 2 and -1 test the module position on both sides of its range.
  EXPECT_EQ(input->put_ModulePosition(static_cast<DeviceModulePosition>(2)), VYX_E_OUT_OF_RANGE);
  EXPECT_EQ(input->put_ModulePosition(static_cast<DeviceModulePosition>(-1)), VYX_E_OUT_OF_RANGE);

  CComPtr<IInputChannel> channel = FirstChannel(input);
  EXPECT_EQ(channel->put_SelectedRange(nullptr), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "The specified parameter is not a range.");
  // The cast hands over a live object that is not a range. The declared pointer type cannot reveal
  // that, so the setter has to ask the object itself, and it answers with the same text as for
  // null.
  EXPECT_EQ(channel->put_SelectedRange(reinterpret_cast<IRange*>(channel.Get())), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "The specified parameter is not a range.");
  // Neither refused call disturbed the selection, which is still the default.
  EXPECT_EQ(SelectedType(channel), rtBipolar10);

  VARIANT_BOOL working = VARIANT_FALSE;
  TestStatus status = static_cast<TestStatus>(0);
  // The call fails as not implemented but still fills in the status, so a caller can read
  // tsNotTestable despite the error code.
  EXPECT_EQ(input->Test(&working, 0, &status), E_NOTIMPL);
  EXPECT_EQ(status, tsNotTestable);
}

TEST_F(DirectInputTest, RemovalTakesTheExpansionOutOfTheScanList) {
  CComPtr<IDevice> device = AddDevice(dtOstrane2000);
  CComPtr<IAnalogInput> first = AddDirect(device, dbcVyxChannel0);
  CComPtr<IAnalogInput> second = AddDirect(device, dbcVyxChannel1);
  ASSERT_EQ(first->AddToScanList(), S_OK);
  ASSERT_EQ(second->AddToScanList(), S_OK);
  CComPtr<IAnalogInputs> inputs = InputsOf(device);
  // Nothing here touches the scan list directly, yet its count falls from 2 to 1 along with the
  // collection's: removing an input also takes it off the list.
  ASSERT_EQ(inputs->RemoveByName(CComBSTR(std::u16string_view(u"DIRECT"))), S_OK) << TakeErrorText();
  LONG count = 0;
  ASSERT_EQ(inputs->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  ASSERT_EQ(acquisition_test::ScanListOf(acq_)->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  LONG index = 0;
  ASSERT_EQ(second->get_Index(&index), S_OK);
  // The remaining input was second and is now first, so the indexes close up after a removal.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(inputs->RemoveByIndex(5), VYX_E_INDEX_OUT_OF_RANGE);
  EXPECT_NE(TakeErrorText(), "");
  // Removing everything has to clear the scan list as well, or the list would keep entries for
  // inputs the device no longer has.
  ASSERT_EQ(inputs->RemoveAll(), S_OK);
  ASSERT_EQ(acquisition_test::ScanListOf(acq_)->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace analog_inputs_test
