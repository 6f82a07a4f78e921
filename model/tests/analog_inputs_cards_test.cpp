// The Pxm80 card and the saved form of analog inputs: a device saved with
// its direct inputs and cards comes back with ranges, units, scaling and
// differential mode; the selected range is restored before the units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analog_inputs/input_channel.h"
#include "analog_inputs_test_support.h"
#include "quendo/kelthorn.h"
#include "base/create.h"
#include "errors/kind_predicates.h"
#include "persist/create_persist_node.h"
#include "persist/persist_io.h"
#include "persist/persist_keys.h"

namespace analog_inputs_test {
namespace {

// Exercises analog input cards through their public interfaces and then through their saved form.
// The card tests add an input to a fresh device, select ranges on its channels and compare gain
// codes, gains and converted counts with tables written out in the tests. The persistence tests
// pass an object to Save, which builds a node tree in memory, and let a second, newly made object
// consume the object's own node, so whatever reads back can only have come from the tree. One test
// edits that tree before loading to reach a state the setters did not produce, and the last uses a
// channel class defined here whose units depend on its selected range.
class CardTest : public AnalogInputsFixture {};

// ---- Pxm80 ----

TEST_F(CardTest, Pxm80HasSixteenChannelsWithTheRangesOfItsDevice) {
  struct Row {
    DeviceType device;
    size_t ranges;
  };
  for (const Row& row : {Row{dtPelmora2000, 13}, Row{dtOstrane2000, 13}, Row{dtPelmora100, 7}}) {
    SCOPED_TRACE(row.device);
    CComPtr<IAnalogInput> card;
    ASSERT_EQ(InputsOf(AddDevice(row.device))->Add(aitPxm80, dbcVyxChannel0, Missing(), &card), S_OK)
        << TakeErrorText();
    CComPtr<IPxm80Channels> channels;
    ASSERT_EQ(card.As<IPxm80>()->get_Channels(&channels), S_OK);
    EXPECT_EQ(devices_test::NameOf(channels), "Pxm80 Channels Collection");
    LONG count = 0;
    ASSERT_EQ(channels->get_Count(&count), S_OK);
    EXPECT_EQ(count, 16);
    CComPtr<IPxm80Channel> last;
    // Channel names count from zero, so Channel15 is the last of the sixteen; checking it shows
    // that the ranges reach the end of the card.
    ASSERT_EQ(channels->get_Channel15(&last), S_OK);
    EXPECT_EQ(devices_test::NameOf(last), "Channel15");
    EXPECT_EQ(RangeTypes(last).size(), row.ranges);
    EXPECT_EQ(SelectedType(last), rtBipolar10);
  }
}

TEST_F(CardTest, Pxm80GainCodesStepByFour) {
  CComPtr<IAnalogInput> card;
  ASSERT_EQ(InputsOf(AddDevice(dtOstrane2000))->Add(aitPxm80, dbcVyxChannel2, Missing(), &card), S_OK);
  CComPtr<IInputChannel> channel = FirstChannel(card);
  // The code is four times the base-two logarithm of the gain: gain 2 gives 4, and gain 64, which
  // is 2 to the 6th, gives 24. Unipolar10 and Bipolar5 both span 10 V and so share code 4 and gain
  // 2; only the flags, 4 against 6, tell them apart.
  const struct {
    RangeType range;
    LONG code;
    FLOAT gain;
    LONG flags;
  } rows[] = {{rtBipolar10, 0, 1, 6}, {rtUnipolar10, 4, 2, 4}, {rtBipolar5, 4, 2, 6}, {rtBipolar0_15625, 24, 64, 6}};
  for (const auto& row : rows) {
    Select(channel, row.range);
    const Entry entry = EntryOf(channel);
    EXPECT_EQ(entry.code, row.code);
    EXPECT_FLOAT_EQ(entry.gain, row.gain);
    EXPECT_EQ(entry.flags, row.flags);
  }
  // Channel n of a card at position 0 on base channel 2: 2 x 16 + 16 + n.
  CComPtr<IPxm80Channels> channels;
  ASSERT_EQ(card.As<IPxm80>()->get_Channels(&channels), S_OK);
  CComPtr<IPxm80Channel> third;
  // The names count from zero, so Channel03 is n = 3 and the expected number is 32 + 16 + 3 = 51.
  ASSERT_EQ(channels->get_Channel03(&third), S_OK);
  LONG vqx = 0;
  ASSERT_EQ(third.As<quendo::_IIntScannableOps>()->FetchVqxChannel(&vqx), S_OK);
  EXPECT_EQ(vqx, 48 + 3);
}

// Each range at its own gain: the code, the factor and the multiplier from
// the card's table, and the full-scale counts read as the range's limits.
TEST_F(CardTest, Pxm80ConvertsFullScaleToTheLimitsOfEveryRange) {
  // The gain is 20 V divided by the span of the range. Unipolar2_5 spans 2.5 V, which gives gain 8
  // and code 12, the same pair as Bipolar1_25.
  const struct {
    RangeType range;
    LONG code;
    FLOAT gain;
  } rows[] = {
      {rtBipolar10, 0, 1},       {rtBipolar5, 4, 2},       {rtBipolar2_5, 8, 4},       {rtBipolar1_25, 12, 8},
      {rtBipolar0_625, 16, 16},  {rtBipolar0_3125, 20, 32}, {rtBipolar0_15625, 24, 64}, {rtUnipolar10, 4, 2},
      {rtUnipolar5, 8, 4},       {rtUnipolar2_5, 12, 8},    {rtUnipolar1_25, 16, 16},   {rtUnipolar0_625, 20, 32},
      {rtUnipolar0_3125, 24, 64},
  };
  for (const DeviceType device : {dtOstrane2000, dtPelmora2000}) {
    CComPtr<IAnalogInput> card;
    ASSERT_EQ(InputsOf(AddDevice(device))->Add(aitPxm80, dbcVyxChannel0, Missing(), &card), S_OK) << TakeErrorText();
    CComPtr<IInputChannel> channel = FirstChannel(card);
    // The channel is listed once, at position 0, before the ranges change. The conversions below
    // therefore have to follow the range selected at that moment, not the one in force when the
    // channel was listed.
    ASSERT_EQ(card.As<_IIntExpansion>()->AddToVector(0, 0, channel.As<IScannable>()), S_OK);
    CComPtr<quendo::_IIntScannableOps> ops = channel.As<quendo::_IIntScannableOps>();
    for (const auto& row : rows) {
      SCOPED_TRACE(std::to_string(device) + " range " + std::to_string(row.range));
      Select(channel, row.range);
      // No row expects code -1 or gain 0, so a fetch that succeeds without storing its result
      // fails the comparisons.
      LONG code = -1;
      FLOAT gain = 0, multiplier = 0;
      ASSERT_EQ(ops->FetchGainCode(&code), S_OK);
      ASSERT_EQ(ops->FetchGain(&gain), S_OK);
      ASSERT_EQ(ops->FetchGainMultiplier(&multiplier), S_OK);
      EXPECT_EQ(code, row.code);
      // Exact comparison works here because the gains are powers of two, which a float holds
      // without rounding.
      EXPECT_EQ(gain, row.gain);
      EXPECT_EQ(multiplier, row.gain);

      // Full scale is taken as plus and minus 32767, not -32768. The negative count must read as
      // the range's minimum for unipolar ranges too. The output starts at -99, outside all the
      // ranges in the table, so a value left unwritten shows up.
      const std::vector<SHORT> raw = {32767, -32767};
      std::vector<FLOAT> out(raw.size(), -99.0f);
      // One output column, one raw column and two scans: the two counts are successive samples of
      // the same channel.
      const quendo::ConversionBlock block{out.data(), raw.data(), 1, 1, static_cast<LONG>(raw.size())};
      // ConvertScans takes both column counters by pointer, so they start again from zero for each
      // range instead of carrying over from the previous conversion.
      LONG rawColumn = 0, column = 0;
      ASSERT_EQ(card.As<quendo::_IIntExpansionScans>()->ConvertScans(block, &rawColumn, &column), S_OK);
      CComPtr<IRange> range;
      ASSERT_EQ(channel->get_SelectedRange(&range), S_OK);
      FLOAT minimum = 0, maximum = 0;
      ASSERT_EQ(range->get_Minimum(&minimum), S_OK);
      ASSERT_EQ(range->get_Maximum(&maximum), S_OK);
      EXPECT_NEAR(out[0], maximum, 1e-5f);
      EXPECT_NEAR(out[1], minimum, 1e-5f);
    }
  }
}

// The Kelthorn's blocks: the sensor channel last and named, the first
// ranges, and a compensation that refuses the calibration file and values
// outside its span and leaves the stored one.
TEST_F(CardTest, KelthornBlocksOfferTheirChannelsRangesAndCompensation) {
  // The channel count includes the sensor channel: 17 is sixteen inputs plus the sensor, and 9 is
  // eight plus the sensor.
  struct Block {
    AnalogInputType type;
    const char16_t* name;
    LONG channels;
    RangeType firstRange;
  };
  for (const Block& row : {Block{aitKthAnalogSE, u"AnalogSingleEndedMode", 17, rtBipolar5},
                           Block{aitKthAnalogDE, u"AnalogDifferentialMode", 9, rtTypeJ}}) {
    CComPtr<IAnalogInput> block;
    ASSERT_EQ(InputsOf(AddDevice(dtKelthorn66))->Add(row.type, dbcKelthornDirect, Missing(), &block), S_OK)
        << TakeErrorText();
    CComBSTR blockName;
    ASSERT_EQ(CComPtr<IAnalogInput>(block).As<IVyxBase>()->get_Name(&blockName), S_OK);
    EXPECT_EQ(blockName, row.name);
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(block->get_Channels(&channels), S_OK);
    LONG count = 0;
    ASSERT_EQ(channels->get_Count(&count), S_OK);
    EXPECT_EQ(count, row.channels);
    CComPtr<IInputChannel> first;
    ASSERT_EQ(channels->get_Item(1, &first), S_OK);
    CComPtr<IRange> range;
    ASSERT_EQ(first->get_SelectedRange(&range), S_OK);
    RangeType type = rtUnknown;
    ASSERT_EQ(range->get_RangeType(&type), S_OK);
    EXPECT_EQ(type, row.firstRange);
    CComPtr<IInputChannel> sensor;
    // Collection items count from one, so the channel count is also the index of the last item,
    // the sensor.
    ASSERT_EQ(channels->get_Item(row.channels, &sensor), S_OK);
    CComBSTR name;
    ASSERT_EQ(CComPtr<IInputChannel>(sensor).As<IVyxBase>()->get_Name(&name), S_OK);
    EXPECT_EQ(name, u"ChannelCJC");
    CComPtr<IKthAnalog> kelthorn = CComPtr<IAnalogInput>(block).As<IKthAnalog>();
    ASSERT_TRUE(kelthorn);
    // The accepted value goes in first, so the two refusals that follow have a stored value other
    // than the initial ctNone of `kept` to leave alone.
    EXPECT_EQ(kelthorn->put_Compensation(ctShortedChannel), S_OK);
    EXPECT_EQ(kelthorn->put_Compensation(ctCalFile), E_NOTIMPL);
    // The cast makes a value the property does not accept. It gets an error code of its own,
    // distinct from the E_NOTIMPL of the calibration file, and its text is read straight
    // afterwards because taking the thread's error object also clears it.
    EXPECT_EQ(kelthorn->put_Compensation(static_cast<CompensationType>(7)), VYX_E_INVALID_VALUE);
    EXPECT_EQ(TakeErrorText(), "Invalid value of Compensation property");
    CompensationType kept = ctNone;
    ASSERT_EQ(kelthorn->get_Compensation(&kept), S_OK);
    EXPECT_EQ(kept, ctShortedChannel);
  }
}

// ---- saved form ----

struct Saved {
  // The top-level node is held together with the object's own node, so the tree stays referenced
  // for as long as a test reads or edits it.
  CComPtr<IQvnPersistNode> top;
  CComPtr<IQvnPersistNode> node;
};

// The order matters: the top node must be initialized before it can hand out the document, and the
// object needs that document to create its own node, which is appended last. The first failure is
// returned at once and leaves `saved` partly filled.
HRESULT Save(IUnknown* object, Saved* saved) {
  RETURN_IF_FAILED(quendo::CreatePersistNode(&saved->top));
  RETURN_IF_FAILED(saved->top->Initialize(nullptr, quendo::PersistKey(quendo::pkTopLevelNode)));
  CComPtr<IUnknown> document;
  RETURN_IF_FAILED(saved->top->FetchTopLevelNode(&document));
  CComPtr<IQvnPersist> persist;
  RETURN_IF_FAILED(object->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&persist)));
  RETURN_IF_FAILED(persist->CreateOwnNode(document, &saved->node));
  return saved->top->AppendNode(saved->node);
}

TEST_F(CardTest, DeviceInputsComeBackWithRangesUnitsScalingAndDifferentialMode) {
  CComPtr<IDevice> device = AddDevice(dtOstrane2000);
  // Input 3 is later made differential, which needs input 11 as its partner. The other inputs sit
  // on 4 and 5, so the partner stays free both here and when the tree is loaded.
  CComPtr<IInputChannel> first = FirstChannel(AddDirect(device, dbcVyxChannel3));
  CComPtr<IInputChannel> second = FirstChannel(AddDirect(device, dbcVyxChannel4));
  CComPtr<IAnalogInput> card;
  ASSERT_EQ(InputsOf(device)->Add(aitPxm80, dbcVyxChannel5, Missing(), &card), S_OK);
  Select(first, rtBipolar2_5);
  ASSERT_EQ(first.As<IDirectAIChannel>()->put_DifferentialMode(VARIANT_TRUE), S_OK) << TakeErrorText();
  Select(second, rtUnipolar10);
  ASSERT_EQ(second->put_EngrUnits(utMillivolts), S_OK);
  ASSERT_EQ(second->put_UserM(3.0f), S_OK);
  Select(FirstChannel(card), rtUnipolar5);

  Saved file;
  ASSERT_EQ(Save(InputsOf(device), &file), S_OK) << TakeErrorText();

  CComPtr<IDevice> other = AddDevice(dtOstrane2000);
  ASSERT_EQ(InputsOf(other).As<IQvnPersist>()->ConsumeOwnNode(file.node), S_OK);
  // A load that succeeds must also leave no error object behind on the thread.
  EXPECT_EQ(TakeErrorText(), "");
  LONG count = 0;
  ASSERT_EQ(InputsOf(other)->get_Count(&count), S_OK);
  ASSERT_EQ(count, 3);
  CComPtr<IAnalogInput> a, b, c;
  ASSERT_EQ(InputsOf(other)->get_Item(1, &a), S_OK);
  ASSERT_EQ(InputsOf(other)->get_Item(2, &b), S_OK);
  ASSERT_EQ(InputsOf(other)->get_Item(3, &c), S_OK);
  DeviceBaseChannel base = dbcUnknown;
  // The base channel of the second item shows that the inputs come back in the order they were
  // added.
  ASSERT_EQ(b->get_BaseChannel(&base), S_OK);
  EXPECT_EQ(base, dbcVyxChannel4);
  EXPECT_EQ(SelectedType(FirstChannel(a)), rtBipolar2_5);
  VARIANT_BOOL mode = 0;
  ASSERT_EQ(FirstChannel(a).As<IDirectAIChannel>()->get_DifferentialMode(&mode), S_OK);
  // The mode was put as VARIANT_TRUE, which is -1, but reads back as 1, so comparing with
  // VARIANT_TRUE would fail.
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(SelectedType(FirstChannel(b)), rtUnipolar10);
  UnitType units = utUnknown;
  ASSERT_EQ(FirstChannel(b)->get_EngrUnits(&units), S_OK);
  EXPECT_EQ(units, utMillivolts);
  FLOAT m = 0;
  ASSERT_EQ(FirstChannel(b)->get_UserM(&m), S_OK);
  EXPECT_FLOAT_EQ(m, 3.0f);
  EXPECT_EQ(SelectedType(FirstChannel(c)), rtUnipolar5);
}

// Every element below `node` that carries a DifferentialMode gets `value`.
void SetSavedDifferentialMode(IQvnPersistNode* node, LONG value) {
  CComBSTR now;
  // Only an element that already has the key is rewritten. A failed read is the ordinary answer
  // for the others, not a test failure, and `node` itself is examined before its children.
  if (quendo::ReadKeyText(node, quendo::pkDifferentialMode, &now) == S_OK) {
    ASSERT_EQ(quendo::WriteKeyProperty(node, quendo::pkDifferentialMode, CComVariant(value)), S_OK);
  }
  // A read that finds no key may leave an error object; clearing it keeps it out of the error text
  // a test takes later.
  SetErrorInfo(0, nullptr);
  LONG count = 0;
  ASSERT_EQ(node->get_ChildCount(&count), S_OK);
  for (LONG i = 0; i < count; ++i) {
    CComPtr<IQvnPersistNode> child;
    ASSERT_EQ(node->LoadChildByIndex(i, &child), S_OK);
    // An ASSERT in this recursion ends only the call it is in, so the callers go on with the
    // remaining children while the test is already marked as failed.
    SetSavedDifferentialMode(child, value);
  }
}

// A differential mode whose partner input the file places before it is one
// this system never writes: the saved inputs are refused, naming it.
TEST_F(CardTest, SavedDifferentialModeWhosePartnerIsTakenIsRefused) {
  CComPtr<IDevice> device = AddDevice(dtOstrane2000);
  AddDirect(device, dbcVyxChannel11);
  AddDirect(device, dbcVyxChannel3);
  Saved file;
  ASSERT_EQ(Save(InputsOf(device), &file), S_OK);
  CComPtr<IQvnPersistNode> second;
  // Child nodes count from zero, unlike collection items, so index 1 is input 3. Input 11 was
  // added first and is therefore already loaded when input 3 asks for it as its partner.
  ASSERT_EQ(file.node->LoadChildByIndex(1, &second), S_OK);
  SetSavedDifferentialMode(second, 1);

  CComPtr<IDevice> other = AddDevice(dtOstrane2000);
  EXPECT_EQ(InputsOf(other).As<IQvnPersist>()->ConsumeOwnNode(file.node), VYX_E_INVALID_VALUE);
  EXPECT_NE(TakeErrorText().find("DifferentialMode=\"1\", which is not a valid value."), std::string::npos);
}

// A temperature channel as the thermocouple cards make them: selecting a
// thermocouple range installs the temperature units.
class TemperatureChannel final : public quendo::InputChannel<IChannelTemperature> {
 public:
  // The temperature units are not added here; they arrive only when a thermocouple range is
  // selected.
  HRESULT Init() override {
    RETURN_IF_FAILED(InitInputChannel());
    return AddRanges(std::array{rtBipolar10, rtTypeJ});
  }
  HRESULT put_SelectedRange(IRange* range) override {
    // The selection has to be stored first, because the test below reads the type back from the
    // input. Units added by an earlier thermocouple selection are not removed here when another
    // range is chosen.
    RETURN_IF_FAILED(Input().SetSelectedRange(range));
    if (quendo::IsThermocoupleRange(Input().SelectedType())) {
      for (UnitType unit : {utDegreesC, utDegreesF}) RETURN_IF_FAILED(Core().Units()->Add(unit));
    }
    return S_OK;
  }
  // The comma expression stores the result and then yields S_OK. Code 0 and gain 1 hold whatever
  // range is selected.
  HRESULT FetchGainCode(LONG* code) override { return *code = 0, S_OK; }
  HRESULT FetchGain(FLOAT* gain) override { return *gain = 1.0f, S_OK; }
};

TEST_F(CardTest, TheRangeIsRestoredBeforeTheUnitsItBrings) {
  CComPtr<IInputChannel> saved;
  ASSERT_EQ(quendo::CreateChild<TemperatureChannel>(nullptr, &saved), S_OK);
  // The range must come before the units: Fahrenheit is added to the channel's units only by
  // selecting the thermocouple range.
  Select(saved, rtTypeJ);
  ASSERT_EQ(saved->put_EngrUnits(utDegreesF), S_OK) << TakeErrorText();
  Saved file;
  ASSERT_EQ(Save(saved, &file), S_OK);

  CComPtr<IInputChannel> loaded;
  ASSERT_EQ(quendo::CreateChild<TemperatureChannel>(nullptr, &loaded), S_OK);
  // The new channel has not had the thermocouple range selected, so loading must go through the
  // range first; restoring the units first would ask for Fahrenheit before the channel offers it.
  ASSERT_EQ(loaded.As<IQvnPersist>()->ConsumeOwnNode(file.node), S_OK);
  EXPECT_EQ(SelectedType(loaded), rtTypeJ);
  UnitType units = utUnknown;
  ASSERT_EQ(loaded->get_EngrUnits(&units), S_OK);
  EXPECT_EQ(units, utDegreesF);
}

}  // namespace
}  // namespace analog_inputs_test
