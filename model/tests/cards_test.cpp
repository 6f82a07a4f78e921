// The expansion cards over the recording hardware fake: ranges, gain codes
// and factors, the conversions of raw counts (the RTD through the library's
// own conversion), the scan entries a run keeps, refusals that keep a card
// consistent, and the saved form of their settings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analog_inputs_test_support.h"
#include "persist/create_persist_node.h"
#include "persist/persist_keys.h"

namespace analog_inputs_test {
namespace {

// Checks expansion cards through their COM interfaces, with the hardware replaced by a recording
// fake. A typical test adds a card to a new device, takes one of its channels, sets a jumper,
// range or unit, lists the channel at a scan position and then hands raw counts to the card's
// conversion. Selection and scan entries are checked without listing, while conversion needs the
// channel to be listed first. The last test writes one device's inputs into a node tree and loads
// them into a second device. The helpers report failures with EXPECT, so a test goes on after one
// unless it asserts the result itself.
class CardsTest : public AnalogInputsFixture {
 protected:
  // Makes a new device on each call, so two cards in one test never compete for dbcVyxChannel0. If
  // Add fails the failure is recorded and the returned pointer is whatever Add left in it, which
  // is why the table test asserts that it is not null.
  CComPtr<IAnalogInput> AddCard(DeviceType device, AnalogInputType type) {
    CComPtr<IAnalogInput> card;
    EXPECT_EQ(InputsOf(AddDevice(device))->Add(type, dbcVyxChannel0, Missing(), &card), S_OK) << TakeErrorText();
    return card;
  }
  // `position` counts from one, while channel names count from zero: position 8 is Channel07.
  static CComPtr<IInputChannel> ChannelAt(IAnalogInput* card, LONG position) {
    CComPtr<IInputChannels> channels;
    EXPECT_EQ(card->get_Channels(&channels), S_OK);
    CComPtr<IInputChannel> channel;
    EXPECT_EQ(channels->get_Item(position, &channel), S_OK);
    return channel;
  }
  // The channel listed at scan position `position` of the card.
  static void List(IAnalogInput* card, IInputChannel* channel, LONG position) {
    // An ASSERT in a void helper leaves only the helper. The calling test continues after a failed
    // listing, and its conversion checks then fail as well.
    ASSERT_EQ(CComPtr<IAnalogInput>(card).As<_IIntExpansion>()->AddToVector(0, position,
                                                                             CComPtr<IInputChannel>(channel).As<IScannable>()),
              S_OK);
  }
  // The card's one listed channel converted from `raw` (one column per scan).
  static std::vector<FLOAT> Convert(IAnalogInput* card, const std::vector<SHORT>& raw, LONG rawStride = 1,
                                    HRESULT expected = S_OK) {
    // One output value per scan: four raw counts with a stride of 4 give one value, with a stride
    // of 1 four values. The -99 fill makes a value the card never wrote stand out from a converted
    // one.
    std::vector<FLOAT> out(raw.size() / static_cast<std::size_t>(rawStride), -99.0f);
    // In order: output, raw counts, output columns per scan, raw columns per scan, number of
    // scans. The single output column is why a channel converted through this helper has to be
    // listed at position 0.
    const quendo::ConversionBlock block{out.data(), raw.data(), 1, rawStride, static_cast<LONG>(out.size())};
    // Both cursors are in-out arguments. They start at 0 because the card under test is the only
    // one in the block.
    LONG rawColumn = 0, column = 0;
    EXPECT_EQ(CComPtr<IAnalogInput>(card).As<quendo::_IIntExpansionScans>()->ConvertScans(block, &rawColumn, &column),
              expected)
        << TakeErrorText();
    return out;
  }
  static FLOAT Maximum(IInputChannel* channel) {
    CComPtr<IRange> range;
    EXPECT_EQ(channel->get_SelectedRange(&range), S_OK);
    FLOAT maximum = 0;
    // With no range selected the result stays 0, a value that none of the tests expects as a
    // maximum.
    if (range) range->get_Maximum(&maximum);
    return maximum;
  }
};

TEST_F(CardsTest, EveryCardIsNamedWithItsChannelsAndCollection) {
  const struct {
    AnalogInputType type;
    LONG channels;
    const char* collection;
  } rows[] = {{aitPxm4, 2, "Pxm4 Channels Collection"},        {aitPxm7, 4, "Pxm7 Channels Collection"},
              {aitPxm8, 8, "Pxm8 Channels Collection"},        {aitPxm9, 8, "Pxm9 Channels Collection"},
              {aitPxm12, 16, "Pxm12 Channels Collection"},     {aitPxm13, 16, "Pxm13 Channels Collection"},
              {aitPxm15, 16, "Pxm15 Channels Collection"},     {aitPxm16, 2, "Pxm16 Channels Collection"},
              {aitPxm17, 4, "Pxm17 Channels Collection"},      {aitPxm18, 4, "Pxm18 Channels Collection"},
              {aitPxm42, 16, "Pxm42 Input Channel Collection"}, {aitPxm43, 8, "Pxm43 Channels Collection"},
              {aitPxm44, 2, "Pxm44 Input Channel Collection"}, {aitPxm45, 4, "Pxm45 Channels Collection"},
              {aitPxm50, 8, "Pxm50 Channels Collection"},      {aitPxm51, 8, "Pxm51 Channels Collection"},
              {aitPxm53, 16, "Pxm53 Channels Collection"},     {aitPxm54, 16, "Pxm54 Channels Collection"},
              {aitPxm70, 16, "Pxm70 Channels Collection"},     {aitPxm207, 16, "Pxm207 Input Channel Collection"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.collection);
    CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, row.type);
    // The assertion stops the test before a null card is dereferenced below.
    ASSERT_NE(card, nullptr);
    CComPtr<IInputChannels> channels;
    ASSERT_EQ(card->get_Channels(&channels), S_OK);
    EXPECT_EQ(devices_test::NameOf(channels), row.collection);
    LONG count = 0;
    ASSERT_EQ(channels->get_Count(&count), S_OK);
    EXPECT_EQ(count, row.channels);
    // Looks up the last channel, whose name carries its zero-based number in two digits: 8
    // channels end in Channel07. The fixed "Channel15" is right only while each card in the table
    // with more than ten channels has exactly 16; a 12-channel card would need another rule.
    EXPECT_EQ(devices_test::NameOf(ChannelAt(card, count)), count > 10 ? "Channel15" : "Channel0" + std::to_string(count - 1));
  }
}

TEST_F(CardsTest, NamedGettersAnswerTheirPositions) {
  CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, aitPxm13);
  CComPtr<IPxm13Channels> channels;
  ASSERT_EQ(card.As<IPxm13>()->get_Channels(&channels), S_OK);
  CComPtr<IPxm13Channel> named;
  ASSERT_EQ(channels->get_Channel07(&named), S_OK);
  // COM guarantees a stable pointer only for IUnknown, so two references are compared for identity
  // through that interface and not through the channel interfaces.
  EXPECT_EQ(named.As<IUnknown>(), ChannelAt(card, 8).As<IUnknown>());
  CComPtr<IPxm13Channel> byName;
  // The lower-case spelling is deliberate input: the lookup by name must ignore case and still
  // return the same object as the named getter.
  ASSERT_EQ(channels->get_ItemByName(CComBSTR(u"channel07"), &byName), S_OK);
  EXPECT_EQ(byName.As<IUnknown>(), named.As<IUnknown>());
  EXPECT_EQ(channels->get_Channel00(nullptr), VYX_E_NULL_POINTER);
}

TEST_F(CardsTest, RangesCodesAndFactorsFollowTheCardsTables) {
  struct Row {
    DeviceType device;
    AnalogInputType type;
    RangeType select;  // rtUnknown: the first
    std::size_t ranges;
    // The expected scan entry of channel 1: gain code, gain factor and the low byte of the flags.
    // The rows that select a bipolar range expect flags 6, the one that selects a unipolar range
    // expects 4.
    LONG code;
    FLOAT gain;
    LONG flags;
  };
  // Some cards appear on two device types because the device decides the range list and the first
  // range. Pxm13 lists 48 ranges on dtOstrane2000 and starts with code 4 and gain 2, but lists 32
  // on dtPelmora200 and starts with code 0 and gain 1.
  const Row rows[] = {
      {dtOstrane2000, aitPxm13, rtUnknown, 48, 4, 2, 6},    {dtPelmora200, aitPxm13, rtUnknown, 32, 0, 1, 6},
      {dtOstrane2000, aitPxm12, rtUnknown, 18, 4, 2, 6},    {dtPelmora200, aitPxm12, rtUnknown, 14, 0, 1, 6},
      {dtOstrane2000, aitPxm50, rtBipolar300, 4, 7, 0.033333f, 6},
      {dtOstrane2000, aitPxm54, rtUnipolar10, 48, 4, 2, 4},  {dtOstrane2000, aitPxm70, rtUnknown, 1, 8, 4, 4},
      {dtOstrane2000, aitPxm16, rtUnknown, 2, 4, 2, 4},     {dtOstrane2000, aitPxm207, rtUnknown, 117, 4, 2, 6},
      {dtPelmora200, aitPxm207, rtUnknown, 117, 0, 1, 6},   {dtOstrane2000, aitPxm4, rtBipolar5, 16, 4, 2, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + " on " + std::to_string(row.device));
    CComPtr<IInputChannel> channel = ChannelAt(AddCard(row.device, row.type), 1);
    EXPECT_EQ(RangeTypes(channel).size(), row.ranges);
    // Without a selection the channel keeps the range it was created with, so those rows also pin
    // down the default.
    if (row.select != rtUnknown) Select(channel, row.select);
    const Entry entry = EntryOf(channel);
    EXPECT_EQ(entry.code, row.code);
    // EXPECT_FLOAT_EQ tolerates four units in the last place. The Pxm50 row therefore has to hold
    // the rounded 0.033333 of the card's table; the exact 10 / 300 is about 90 units away and
    // would fail.
    EXPECT_FLOAT_EQ(entry.gain, row.gain);
    // Bits above the low byte are masked off and are not checked here.
    EXPECT_EQ(entry.flags & 0xFF, row.flags);
  }
}

TEST_F(CardsTest, CountsConvertToEachCardsQuantity) {
  // Pxm8 at 50 V attenuation: one range of +-50 V, full scale 50 V.
  CComPtr<IAnalogInput> pxm8 = AddCard(dtOstrane2000, aitPxm8);
  CComPtr<IInputChannel> attenuated = ChannelAt(pxm8, 1);
  // The jumper replaces the range list, so it is set before the ranges are read and before the
  // channel is listed.
  ASSERT_EQ(attenuated.As<IPxm8Channel>()->put_AttenuationJumper(das50V), S_OK);
  EXPECT_EQ(RangeTypes(attenuated), std::vector<RangeType>{rtBipolar50});
  List(pxm8, attenuated, 0);
  EXPECT_NEAR(Convert(pxm8, {32767})[0], 50.0f, 1e-4f);

  // Pxm70 on a ten-volt device: 0 .. 5 V.
  CComPtr<IAnalogInput> pxm70 = AddCard(dtOstrane2000, aitPxm70);
  List(pxm70, ChannelAt(pxm70, 1), 0);
  // Full scale is 32767 in both directions, so the bottom of a unipolar range is -32767 and not
  // -32768 or 0.
  const std::vector<FLOAT> unipolar = Convert(pxm70, {-32767, 32767});
  EXPECT_NEAR(unipolar[0], 0.0f, 1e-5f);
  EXPECT_NEAR(unipolar[1], 5.0f, 1e-5f);

  // A 5B module: (s + 32767) x scale + offset, in the module's unit.
  CComPtr<IAnalogInput> pxm42 = AddCard(dtOstrane2000, aitPxm42);
  CComPtr<IInputChannel> module = ChannelAt(pxm42, 1);
  Select(module, rt5B31_03);
  UnitType units = utUnknown;
  ASSERT_EQ(module->get_EngrUnits(&units), S_OK);
  EXPECT_EQ(units, utVolts);
  List(pxm42, module, 0);
  // The first count makes (s + 32767) zero and leaves the offset, -10. The second multiplies the
  // scale by 65534, so a top of 9.99967 means a scale of about 19.99967 / 65534 = 0.00030518.
  const std::vector<FLOAT> fiveB = Convert(pxm42, {-32767, 32767});
  EXPECT_FLOAT_EQ(fiveB[0], -10.0f);
  EXPECT_NEAR(fiveB[1], 9.99967f, 1e-4f);

  // Pxm7: MinFreq 0 and MaxFreq 1000 Hz span -5 .. 5 V.
  CComPtr<IAnalogInput> pxm7 = AddCard(dtOstrane2000, aitPxm7);
  CComPtr<IInputChannel> frequency = ChannelAt(pxm7, 1);
  // MinFreq is left at its default of 0, so the span becomes 0 to 1000 Hz and the range maximum
  // follows it.
  ASSERT_EQ(frequency.As<IPxm7Channel>()->put_MaxFreq(1000.0f), S_OK);
  EXPECT_FLOAT_EQ(Maximum(frequency), 1000.0f);
  List(pxm7, frequency, 0);
  // Count 0 is 0 V, the middle of -5 to 5 V and so 500 Hz; the positive end gives 1000 Hz and the
  // negative end 0 Hz.
  const std::vector<FLOAT> hertz = Convert(pxm7, {0, 32767, -32767});
  EXPECT_FLOAT_EQ(hertz[0], 500.0f);
  EXPECT_FLOAT_EQ(hertz[1], 1000.0f);
  EXPECT_NEAR(hertz[2], 0.0f, 1e-3f);
  // The unit is changed without listing the channel again: the conversion uses the channel's
  // current unit, and the same counts now give 0 V and 5 V.
  ASSERT_EQ(frequency->put_EngrUnits(utVolts), S_OK);
  const std::vector<FLOAT> volts = Convert(pxm7, {0, 32767});
  EXPECT_NEAR(volts[0], 0.0f, 1e-5f);
  EXPECT_NEAR(volts[1], 5.0f, 1e-5f);
}

// 123.4 degC on a 100-ohm RTD: the four readings at the card's four gains
// (full scales of 4, 2, 1 and 0.5 nominal resistances), the finer two clipped.
TEST_F(CardsTest, Pxm9TurnsFourReadingsIntoATemperatureThroughTheLibrary) {
  CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, aitPxm9);
  CComPtr<IInputChannel> channel = ChannelAt(card, 1);
  ASSERT_EQ(channel->put_EngrUnits(utDegreesF), S_OK);
  List(card, channel, 0);
  const double t = 123.4;
  // The resistance of a platinum RTD above 0 degC. For 123.4 degC it gives about 147.349 ohms.
  const double ohms = 100.0 * (1.0 + 3.9083e-3 * t - 5.775e-7 * t * t);
  const auto count = [&](double fullScale) {
    // The limit has to come before the cast, because the finer readings do not fit a SHORT. The
    // four counts are 12070, 24141 and, for the last two, 32767 in place of 48282 and 96564.
    return static_cast<SHORT>(std::min(32767.0, std::round(ohms / (fullScale * 100.0) * 32767.0)));
  };
  // The order must match the four scan entries, coarsest full scale first, since the conversion
  // tells the readings apart by column alone.
  std::vector<SHORT> raw = {count(4), count(2), count(1), count(0.5)};
  // A run's entries: four per channel, gain codes 4 to 7 on a ten-volt device.
  std::vector<DWORD> channels, gains, flags;
  ASSERT_EQ(card.As<quendo::_IIntExpansionScans>()->BuildScanArrays(-1, true, channels, gains, flags), S_OK);
  EXPECT_EQ(gains, (std::vector<DWORD>{4, 5, 6, 7}));
  // The parentheses matter: this is four entries of channel 16, one for each gain, while braces
  // would make a list of the two values 4 and 16.
  EXPECT_EQ(channels, (std::vector<DWORD>(4, 16)));
  // The four columns make up one scan and one temperature: 123.4 x 1.8 + 32 = 254.12 degF.
  EXPECT_NEAR(Convert(card, raw, 4)[0], 254.12f, 1e-3f);
  EXPECT_EQ(card.As<IPxm9>()->put_RTDTypeJumpers(static_cast<Pxm9RTDType>(3)), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Invalid RTD type -- must be 100ohmx, 500ohms, or 1000ohms.");
}

TEST_F(CardsTest, Pxm15RangesFollowItsResistorsAndAZeroBResistorIsRefused) {
  CComPtr<IInputChannel> channel = ChannelAt(AddCard(dtOstrane2000, aitPxm15), 1);
  CComPtr<IPxm15Channel> pxm15 = channel.As<IPxm15Channel>();
  EXPECT_FLOAT_EQ(Maximum(channel), 5.0f);
  // Resistor B still has its default value here, and that value cannot be used as a load, so the
  // load type is refused until a resistance is set.
  EXPECT_EQ(pxm15->put_ResistorBLoadType(rbltResistor), VYX_E_OUT_OF_RANGE);
  EXPECT_NE(TakeErrorText(), "");
  // Starts at the refused value, so the check passes only if the getter really writes rbltOpen.
  ResistorBLoadType load = rbltResistor;
  ASSERT_EQ(pxm15->get_ResistorBLoadType(&load), S_OK);
  EXPECT_EQ(load, rbltOpen);
  // Resistance first, load type second; the other order was refused above. The maximum then rises
  // to 5 x 1000 / 990 = 5.0505 V.
  ASSERT_EQ(pxm15->put_ResistorBOhms(990), S_OK);
  ASSERT_EQ(pxm15->put_ResistorBLoadType(rbltResistor), S_OK);
  EXPECT_NEAR(Maximum(channel), 5.0505f, 1e-4f);
  EXPECT_EQ(pxm15->put_ResistorBOhms(0), VYX_E_OUT_OF_RANGE);
  EXPECT_NE(TakeErrorText(), "");
}

TEST_F(CardsTest, Pxm7RefusesAnEmptyFrequencySpan) {
  CComPtr<IPxm7Channel> channel = ChannelAt(AddCard(dtOstrane2000, aitPxm7), 1).As<IPxm7Channel>();
  ASSERT_EQ(channel->put_MaxFreq(1000.0f), S_OK);
  // A minimum equal to the maximum leaves no span for -5 to 5 V to map onto. The refused value
  // must not be stored, so the minimum reads back as 0.
  EXPECT_EQ(channel->put_MinFreq(1000.0f), VYX_E_OUT_OF_RANGE);
  EXPECT_NE(TakeErrorText(), "");
  FLOAT minimum = -1;
  ASSERT_EQ(channel->get_MinFreq(&minimum), S_OK);
  EXPECT_EQ(minimum, 0.0f);
}

TEST_F(CardsTest, GainSettingKeepsThePositionAndARefusalChangesNothing) {
  CComPtr<IInputChannel> channel = ChannelAt(AddCard(dtOstrane2000, aitPxm18), 1);
  Select(channel, rtBipolar2_5);
  EXPECT_EQ(EntryOf(channel).code, 8);
  EXPECT_FLOAT_EQ(EntryOf(channel).gain, 4.0f);
  // The channel keeps its place in the range list while the list changes: +-2.5 V becomes 2.5 /
  // 100 = +-0.025 V, and the gain factor goes from 4 to 4 x 100 = 400.
  ASSERT_EQ(channel.As<IPxm18Channel>()->put_GainSetting(dgsPxm18x100), S_OK);
  EXPECT_EQ(SelectedType(channel), rtBipolar0_025);
  EXPECT_FLOAT_EQ(EntryOf(channel).gain, 400.0f);
  EXPECT_EQ(channel.As<IPxm18Channel>()->put_GainSetting(static_cast<Pxm18GainSetting>(5)), VYX_E_INVALID_VALUE);
  EXPECT_EQ(TakeErrorText(), "Invalid gain setting -- must be X1, X10, X100, X200, X500.");
  EXPECT_EQ(SelectedType(channel), rtBipolar0_025);
}

// A Pxm4 first in the list leads with (0, 0, 2); a count placed elsewhere
// does not change the layout the run converts with.
TEST_F(CardsTest, Pxm4LeadsTheListAndARunKeepsItsLayout) {
  CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, aitPxm4);
  List(card, ChannelAt(card, 1), 0);
  List(card, ChannelAt(card, 2), 1);
  auto scans = card.As<quendo::_IIntExpansionScans>();
  std::vector<DWORD> channels, gains, flags;
  ASSERT_EQ(scans->BuildScanArrays(-1, true, channels, gains, flags), S_OK);
  // The leading entry uses channel 0; the card's own two channels follow as 16 and 17.
  EXPECT_EQ(channels, (std::vector<DWORD>{0, 16, 17}));
  EXPECT_EQ(gains, (std::vector<DWORD>{0, 0, 0}));
  EXPECT_EQ(flags[0], 2u);
  // Counting behind another device's entries: no leading entry, nothing kept.
  std::vector<DWORD> c2(3), g2(3), f2(3);
  // The arrays already hold three entries and the card appends to them: 3 + 2 = 5. With a leading
  // entry the size would be 6.
  ASSERT_EQ(scans->BuildScanArrays(-1, false, c2, g2, f2), S_OK);
  EXPECT_EQ(c2.size(), 5u);
  // The run's conversion skips the leading column.
  std::vector<FLOAT> out(2, -99.0f);
  // The first column belongs to the leading entry. The other two are half of a 10 V full scale,
  // 16384 / 32767 x 10 = 5.0 V and its negative. Without the skip, out[0] would come from 32767
  // instead.
  const std::vector<SHORT> raw = {32767, 16384, -16384};
  const quendo::ConversionBlock block{out.data(), raw.data(), 2, 3, 1};
  LONG rawColumn = 0, column = 0;
  ASSERT_EQ(scans->ConvertScans(block, &rawColumn, &column), S_OK);
  // The skipped column counts as consumed, so a card converted next would start at the right raw
  // column.
  EXPECT_EQ(rawColumn, 3);
  EXPECT_NEAR(out[0], 5.0f, 1e-3f);
  EXPECT_NEAR(out[1], -5.0f, 1e-3f);
}

TEST_F(CardsTest, ConversionReportsTheFirstFailure) {
  CComPtr<IAnalogInput> card = AddCard(dtOstrane2000, aitPxm13);
  CComPtr<IInputChannel> first = ChannelAt(card, 1);
  CComPtr<IInputChannel> second = ChannelAt(card, 2);
  ASSERT_EQ(first->put_EngrUnits(utMillivolts), S_OK);
  // The block has one output column, so position 0 is the only valid one.
  List(card, first, 5);  // outside the block: refused
  List(card, second, 0);
  std::vector<FLOAT> out(1, -99.0f);
  const std::vector<SHORT> raw = {100, 200};
  const quendo::ConversionBlock block{out.data(), raw.data(), 1, 2, 1};
  LONG rawColumn = 0, column = 0;
  EXPECT_EQ(card.As<quendo::_IIntExpansionScans>()->ConvertScans(block, &rawColumn, &column), VYX_E_INVALID_VALUE);
  EXPECT_NE(out[0], -99.0f);  // the later channel is still converted
  // The refused channel still uses up its raw column. Otherwise the channel after it would be
  // converted from the wrong count.
  EXPECT_EQ(rawColumn, 2);
}

// ---- saved form ----

HRESULT SaveAndLoad(IUnknown* from, IUnknown* to) {
  // Saves and loads through one node tree in memory: the writer builds its node, which is attached
  // to the top node, and the reader consumes that same node. Turning the tree into text or a file
  // is not part of this check.
  CComPtr<IQvnPersistNode> top;
  RETURN_IF_FAILED(quendo::CreatePersistNode(&top));
  RETURN_IF_FAILED(top->Initialize(nullptr, quendo::PersistKey(quendo::pkTopLevelNode)));
  CComPtr<IUnknown> document;
  RETURN_IF_FAILED(top->FetchTopLevelNode(&document));
  CComPtr<IQvnPersistNode> node;
  CComPtr<IQvnPersist> writer;
  RETURN_IF_FAILED(from->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&writer)));
  RETURN_IF_FAILED(writer->CreateOwnNode(document, &node));
  RETURN_IF_FAILED(top->AppendNode(node));
  CComPtr<IQvnPersist> reader;
  RETURN_IF_FAILED(to->QueryInterface(IQvnPersist::iid, reinterpret_cast<void**>(&reader)));
  return reader->ConsumeOwnNode(node);
}

TEST_F(CardsTest, CardsComeBackWithTheirSettings) {
  CComPtr<IDevice> device = AddDevice(dtOstrane2000);
  // Unlike AddCard, this puts the cards on one device, so each call names a base channel of its
  // own.
  const auto add = [&](AnalogInputType type, DeviceBaseChannel base) {
    CComPtr<IAnalogInput> card;
    EXPECT_EQ(InputsOf(device)->Add(type, base, Missing(), &card), S_OK) << TakeErrorText();
    return card;
  };
  CComPtr<IAnalogInput> pxm4 = add(aitPxm4, dbcVyxChannel0);
  CComPtr<IAnalogInput> pxm9 = add(aitPxm9, dbcVyxChannel1);
  CComPtr<IAnalogInput> pxm17 = add(aitPxm17, dbcVyxChannel2);
  CComPtr<IAnalogInput> pxm43 = add(aitPxm43, dbcVyxChannel3);
  CComPtr<IAnalogInput> pxm15 = add(aitPxm15, dbcVyxChannel4);
  ASSERT_EQ(pxm4.As<IPxm4>()->put_CurrentLevelJumper(dcl4mA), S_OK);
  CComPtr<IInputChannel> accel = ChannelAt(pxm4, 1);
  ASSERT_EQ(accel.As<IPxm4Channel>()->put_LPFJumperEnabled(VARIANT_FALSE), S_OK);
  Select(accel, rtBipolar0_31585);
  ASSERT_EQ(pxm9.As<IPxm9>()->put_RTDTypeJumpers(drt500ohms), S_OK);
  CComPtr<IInputChannel> gain = ChannelAt(pxm17, 2);
  ASSERT_EQ(gain.As<IPxm17Channel>()->put_GainSetting(dgsPxm17x200), S_OK);
  // Selected after the gain setting, because a new gain setting can move the selection to another
  // range, as the Pxm18 test shows.
  Select(gain, rtUnipolar0_025);
  ASSERT_EQ(gain.As<IPxm17Channel>()->put_SSHJumperEnabled(VARIANT_FALSE), S_OK);
  ASSERT_EQ(pxm43.As<IPxm43>()->put_CalNormSwitch(VARIANT_TRUE), S_OK);
  ASSERT_EQ(ChannelAt(pxm43, 3).As<IPxm43Channel>()->put_CalibrationMode(cmSetScalingGain), S_OK);
  // The resistance has to be stored before the load type, which is refused while resistor B has
  // its default value.
  ASSERT_EQ(ChannelAt(pxm15, 1).As<IPxm15Channel>()->put_ResistorBOhms(990), S_OK);
  ASSERT_EQ(ChannelAt(pxm15, 1).As<IPxm15Channel>()->put_ResistorBLoadType(rbltResistor), S_OK);

  // The target has the same device type because range lists depend on it, and it starts without
  // cards, so the load has to create them.
  CComPtr<IDevice> other = AddDevice(dtOstrane2000);
  ASSERT_EQ(SaveAndLoad(InputsOf(device), InputsOf(other)), S_OK) << TakeErrorText();
  // Indices count from one in the order the cards were added: Pxm4 is 1, Pxm9 2, Pxm17 3, Pxm43 4
  // and Pxm15 5.
  const auto loaded = [&](LONG index) {
    CComPtr<IAnalogInput> card;
    EXPECT_EQ(InputsOf(other)->get_Item(index, &card), S_OK);
    return card;
  };
  // This and the later result variables start with a value other than the expected one, so a
  // getter that wrote nothing would fail the check.
  Pxm4CurrentLevel level = dcl2mA;
  ASSERT_EQ(loaded(1).As<IPxm4>()->get_CurrentLevelJumper(&level), S_OK);
  EXPECT_EQ(level, dcl4mA);
  EXPECT_EQ(SelectedType(ChannelAt(loaded(1), 1)), rtBipolar0_31585);
  Pxm9RTDType rtd = drt100ohms;
  ASSERT_EQ(loaded(2).As<IPxm9>()->get_RTDTypeJumpers(&rtd), S_OK);
  EXPECT_EQ(rtd, drt500ohms);
  CComPtr<IInputChannel> gainBack = ChannelAt(loaded(3), 2);
  Pxm17GainSetting setting = dgsPxm17x1;
  ASSERT_EQ(gainBack.As<IPxm17Channel>()->get_GainSetting(&setting), S_OK);
  EXPECT_EQ(setting, dgsPxm17x200);
  EXPECT_EQ(SelectedType(gainBack), rtUnipolar0_025);
  VARIANT_BOOL ssh = VARIANT_TRUE;
  ASSERT_EQ(gainBack.As<IPxm17Channel>()->get_SSHJumperEnabled(&ssh), S_OK);
  EXPECT_EQ(ssh, 0);
  VARIANT_BOOL cal = 0;
  ASSERT_EQ(loaded(4).As<IPxm43>()->get_CalNormSwitch(&cal), S_OK);
  // The switch was set with VARIANT_TRUE, which is -1 in COM, but reads back as 1 after loading.
  // Code that uses it should test for nonzero and not compare with VARIANT_TRUE.
  EXPECT_EQ(cal, 1);
  CalibrationMode mode = cmReadBridge;
  ASSERT_EQ(ChannelAt(loaded(4), 3).As<IPxm43Channel>()->get_CalibrationMode(&mode), S_OK);
  EXPECT_EQ(mode, cmSetScalingGain);
  // The 5.0505 V maximum comes back only if both the resistance and the load type were restored;
  // with B open it would be 5 V.
  EXPECT_NEAR(Maximum(ChannelAt(loaded(5), 1)), 5.0505f, 1e-4f);
}

}  // namespace
}  // namespace analog_inputs_test
